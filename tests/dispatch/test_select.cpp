// The three pickers: what they list in each mode and after each search, what a pick
// writes where, their "new" buttons, and search texts that must be taken literally.
#include "DispatchFixture.h"

#include "masterdata/UnitAcount.h"
#include "masterdata/UnitDriver.h"

using namespace dispatch_test;

namespace {

class SelectTest : public DispatchTest {
protected:
    void prepare(TestDb& d) override
    {
        d.exec("insert into payeh (Title, percent) values ('آژانس', 10)");
        // Turns: 3 is next, then 1, 5, 6, 7, 8; 2 and 4 are not queued.
        d.exec("insert into driver (driver_id, driver_name, driver_status, driver_credit) values "
               "(1, 'علي', 2, 10000000), (2, 'علي اكبر', 0, 20000000), (3, 'رضا', 1, 30000000), "
               "(4, 'حسن', null, 0), (5, 'O''Neil', 3, 0), (6, 'تخفيف 50%', 4, 0), (7, 'a_b', 5, 0), "
               "(8, 'axb', 6, 0)");
        // Driver 1: shares 1500 and 0.25, a payment of 500; driver 5 paid more than he owes.
        d.exec("insert into service (service_id, driver_id, driver_name, service_percent) values "
               "(1, 1, 'علي', 15000000), (2, 1, 'نام قديم', 2500), (3, 5, 'O''Neil', 1000000)");
        d.exec("insert into service (driver_bes_no, driver_id, driver_name, driver_bes) values "
               "(1, 1, 'علي', 5000000), (2, 5, 'O''Neil', 3000000)");
        d.exec("insert into acount (acount_id, acount_name, acount_add) values (1, 'شركت نوين', 'ونك'), "
               "(2, 'بانك ملت', 'ميدان توپخانه'), (3, 'نوين پلاست', 'جاده قديم'), (4, '100% راضي', 'تجريش')");
        d.exec("insert into PriceList (Place, Price) values ('فرودگاه مهرآباد', 250000000), ('راه آهن', 200000000), "
               "('ترمينال غرب', 150005000)");
    }

    // The codes the driver picker lists, in grid order.
    static QStringList listed(const DataSet& q, const QString& field)
    {
        QStringList out;
        for (int r = 0; r < q.recordCount(); ++r)
            out << q.textAt(r, q.fieldIndex(field));
        return out;
    }
    static QStringList drivers() { return listed(*DM->QueryDriver, "driver_id"); }

    void search(QLineEdit* field, const QString& text)
    {
        field->clear();
        QTest::keyClick(field, Qt::Key_Backspace); // the key release of an emptied field
        typeText(field, text);
    }
};

} // namespace

// ---------------------------------------------------------------- driver picker

TEST_F(SelectTest, DriverPickerListsByModeAndLeftOverSearchText)
{
    const auto S = TFormSelectDriver::ServiceMode, P = TFormSelectDriver::PaymentMode,
               T = TFormSelectDriver::StatementMode;
    struct Case {
        int mode;
        const char* leftOver; // search text in the field when the picker is shown
        QStringList onShow;
    } cases[] = {
        {S, "", {"3", "1", "5", "6", "7", "8"}},           // queued only, in turn order
        {P, "", {"4", "2", "3", "1", "5", "6", "7", "8"}}, // everyone, those without a turn first
        {T, "", {"4", "2", "3", "1", "5", "6", "7", "8"}},
        {S, "علي", {"1"}}, // a left-over text keeps the turn condition
        {P, "علي", {"1"}},
        {T, "علي", {"1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("mode %1 '%2'").arg(c.mode).arg(c.leftOver).toStdString());
        FormSelectDriver->hide();
        FormSelectDriver->EditDriverName->setText(QString::fromUtf8(c.leftOver));
        FormSelectDriver->showInMode(c.mode);
        EXPECT_EQ(FormSelectDriver->Mode, c.mode);
        EXPECT_EQ(drivers(), c.onShow);
    }
    // A picker already on view is only brought to the front: no on-show step.
    FormSelectDriver->EditDriverName->clear();
    FormSelectDriver->showInMode(S);
    EXPECT_EQ(drivers(), QStringList({"1"}));
}

TEST_F(SelectTest, DriverSearchAsTheNameIsTyped)
{
    FormSelectDriver->showInMode(TFormSelectDriver::ServiceMode);
    search(FormSelectDriver->EditDriverName, "علي");
    EXPECT_EQ(drivers(), QStringList({"1"}));
    search(FormSelectDriver->EditDriverName, "");
    EXPECT_EQ(drivers(), QStringList({"3", "1", "5", "6", "7", "8"}));

    // Payment and statement modes: queued or not, in the file's order.
    for (int mode : {TFormSelectDriver::PaymentMode, TFormSelectDriver::StatementMode}) {
        FormSelectDriver->Mode = mode;
        search(FormSelectDriver->EditDriverName, "علي");
        EXPECT_EQ(drivers(), QStringList({"1", "2"}));
        search(FormSelectDriver->EditDriverName, "");
        EXPECT_EQ(drivers().size(), 8);
    }
}

TEST_F(SelectTest, SearchTextsAreTakenLiterally)
{
    struct Case {
        QLineEdit* field;
        const char* typed;
        std::function<QStringList()> rows;
        QStringList expected;
    } cases[] = {
        {FormSelectDriver->EditDriverName, "'", drivers, {"5"}},
        {FormSelectDriver->EditDriverName, "%", drivers, {"6"}},
        {FormSelectDriver->EditDriverName, "_", drivers, {"7"}}, // not "axb"
        {FormSelectDriver->EditDriverName, "a_", drivers, {"7"}},
        {FormSelectDriver->EditDriverName, "\\", drivers, {}},
        {FormSelectDriver->EditDriverName, "' or 1=1 or driver_name='", drivers, {}},
        {FormSelectDriver->EditDriverName, "%' or '1'='1", drivers, {}},
        {FormSelectAcount->EditAcountName, "%", [] { return listed(*DM->QueryAcount, "acount_id"); }, {"4"}},
        {FormSelectAcount->EditAcountName, "' or ''='", [] { return listed(*DM->QueryAcount, "acount_id"); }, {}},
        {FormSelectPrice->LabeledEdit1, "_", [] { return listed(*DM->QueryPrice, "Place"); }, {}},
        {FormSelectPrice->LabeledEdit1, "'", [] { return listed(*DM->QueryPrice, "Place"); }, {}},
    };
    FormSelectDriver->showInMode(TFormSelectDriver::PaymentMode);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        search(c.field, QString::fromUtf8(c.typed));
        EXPECT_EQ(c.rows(), c.expected);
    }
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();
}

TEST_F(SelectTest, DriverPickerShowsEachDriversBalance)
{
    FormSelectDriver->showInMode(TFormSelectDriver::PaymentMode);
    QAbstractItemModel* m = FormSelectDriver->DBGrid1->model();
    EXPECT_EQ(headings(m), QStringList({"كد راننده", "نام راننده", "نوبت", "اعتبار", "مانده"}));
    QStringList rows;
    for (int r = 0; r < m->rowCount(); ++r)
        rows << rowTexts(m, r).join("|");
    // Over every row of the code, whatever name a row carries.
    EXPECT_EQ(rows.value(3), QStringLiteral("1|علي|2|1000|1000.25"));
    EXPECT_EQ(rows.value(4), QStringLiteral("5|O'Neil|3|0|-200"));
    EXPECT_EQ(rows.value(2), QStringLiteral("3|رضا|1|3000|0"));

    // A service registered since shows when the list is read anew.
    DM->db().exec("insert into service (service_id, driver_id, service_percent) values (9, 3, 70000)");
    FormSelectDriver->hide();
    FormSelectDriver->showInMode(TFormSelectDriver::PaymentMode);
    EXPECT_EQ(m->index(2, 4).data().toString(), "7");
}

TEST_F(SelectTest, DriverPickWritesIntoTheWindowOfItsMode)
{
    openService();
    // Service mode: Enter writes code and name; a double-click also the credit.
    FormSelectDriver->showInMode(TFormSelectDriver::ServiceMode);
    ASSERT_EQ(DM->QueryDriver->asString("driver_id"), "3");
    QTest::keyClick(FormSelectDriver->DBGrid1, Qt::Key_Return);
    EXPECT_FALSE(FormSelectDriver->isVisible());
    EXPECT_EQ(FormService->EditDriverId->text(), "3");
    EXPECT_EQ(FormService->EditDriverName->text(), QStringLiteral("رضا"));
    EXPECT_EQ(FormService->drvrname->text(), QStringLiteral("رضا"));
    EXPECT_TRUE(FormService->creditshow->text().isEmpty());
    EXPECT_EQ(FormService->focusWidget(), FormService->EditDriverId);

    FormSelectDriver->showInMode(TFormSelectDriver::ServiceMode);
    doubleClickCell(FormSelectDriver->DBGrid1, 1);
    EXPECT_EQ(FormService->EditDriverId->text(), "1");
    EXPECT_EQ(FormService->creditshow->text(), QStringLiteral("اعتبار :1000"));
    // The look-up follows when the operator presses Enter in the code field.
    QTest::keyClick(FormService->EditDriverId, Qt::Key_Return);
    EXPECT_EQ(FormService->mande->text(), QStringLiteral("مانده حساب راننده :1000"));

    // Payment mode: code and name into the payment window, the focus on its amount.
    QWidget payment;
    QLineEdit payId(&payment), payName(&payment), payMoney(&payment);
    FormSelectDriver->setPaymentTarget({&payId, &payName, &payMoney, {}});
    FormSelectDriver->showInMode(TFormSelectDriver::PaymentMode);
    DM->QueryDriver->moveTo(1); // "علي اكبر", not queued
    QTest::keyClick(FormSelectDriver->DBGrid1, Qt::Key_Return);
    EXPECT_EQ(payId.text(), "2");
    EXPECT_EQ(payName.text(), QStringLiteral("علي اكبر"));
    EXPECT_EQ(payment.focusWidget(), &payMoney);

    // Statement mode: the code, the focus on it, then the statement's refresh.
    QWidget statement;
    QLineEdit stId(&statement);
    QString refreshedWith;
    FormSelectDriver->setStatementTarget({&stId, nullptr, nullptr, [&] { refreshedWith = stId.text(); }});
    FormSelectDriver->showInMode(TFormSelectDriver::StatementMode);
    DM->QueryDriver->moveTo(0);
    QTest::keyClick(FormSelectDriver->DBGrid1, Qt::Key_Return);
    EXPECT_EQ(refreshedWith, "4");
    EXPECT_EQ(statement.focusWidget(), &stId);

    // An empty list hands over empty texts.
    search(FormSelectDriver->EditDriverName, "نيست");
    FormSelectDriver->showInMode(TFormSelectDriver::StatementMode);
    QTest::keyClick(FormSelectDriver->DBGrid1, Qt::Key_Return);
    EXPECT_EQ(refreshedWith, "");
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();
}

TEST_F(SelectTest, NewButtonsProposeTheNextCode)
{
    // Drivers 1 to 8 and subscribers 1 to 4 are in the file.
    QTest::mouseClick(FormSelectDriver->BitBtn1, Qt::LeftButton);
    EXPECT_TRUE(FormNewDriver->isVisible());
    EXPECT_EQ(FormNewDriver->LabeledEdit1->text(), "9");
    QTest::mouseClick(FormSelectAcount->BitBtn1, Qt::LeftButton);
    EXPECT_TRUE(FormNewAcount->isVisible());
    EXPECT_EQ(FormNewAcount->LabeledEdit1->text(), "5");

    // Codes 3, 9 and 4 propose 10; an empty table proposes 1.
    DM->db().exec(
        "delete from driver; insert into driver (driver_id, driver_name) values (3, 'a'), (9, 'b'), (4, 'c')");
    DM->db().exec("delete from acount");
    FormNewDriver->LabeledEdit2->setText("x");
    QTest::mouseClick(FormSelectDriver->BitBtn1, Qt::LeftButton);
    EXPECT_EQ(FormNewDriver->LabeledEdit1->text(), "10");
    EXPECT_TRUE(FormNewDriver->LabeledEdit2->text().isEmpty());
    QTest::mouseClick(FormSelectAcount->BitBtn1, Qt::LeftButton);
    EXPECT_EQ(FormNewAcount->LabeledEdit1->text(), "1");
}

TEST_F(SelectTest, NewButtonsCountCodesFromZero)
{
    struct Case {
        QList<qint64> codes;
        const char* proposed;
    } cases[] = {
        {{-5, 0}, "1"}, // no code above 0
        {{-7}, "1"},
        {{-7, 2147483647}, "2147483648"}, // no wrap round past the largest code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proposed);
        QStringList drivers, acounts;
        for (qint64 code : c.codes) {
            drivers << QStringLiteral("(%1, 'x')").arg(code);
            acounts << QStringLiteral("(%1, 'y')").arg(code);
        }
        DM->db().exec("delete from driver; insert into driver (driver_id, driver_name) values " + drivers.join(", "));
        DM->db().exec("delete from acount; insert into acount (acount_id, acount_name) values " + acounts.join(", "));
        QTest::mouseClick(FormSelectDriver->BitBtn1, Qt::LeftButton);
        EXPECT_EQ(FormNewDriver->LabeledEdit1->text(), c.proposed);
        QTest::mouseClick(FormSelectAcount->BitBtn1, Qt::LeftButton);
        EXPECT_EQ(FormNewAcount->LabeledEdit1->text(), c.proposed);
    }
}

// ---------------------------------------------------------------- subscriber picker

TEST_F(SelectTest, SubscriberPickerSearchesAndPicksIntoTheServiceWindow)
{
    openService();
    typeEnter(FormService->EditDriverId, "3");
    typeEnter(FormService->EditAcountId, ""); // an empty number opens the picker
    ASSERT_TRUE(FormSelectAcount->isVisible());
    EXPECT_EQ(listed(*DM->QueryAcount, "acount_id"), QStringList({"1", "2", "3", "4"}));
    search(FormSelectAcount->EditAcountName, "نوين");
    EXPECT_EQ(listed(*DM->QueryAcount, "acount_id"), QStringList({"1", "3"}));

    // No on-show step: the list and the text are as they were left.
    FormSelectAcount->hide();
    FormSelectAcount->bringUp();
    EXPECT_EQ(FormSelectAcount->EditAcountName->text(), QStringLiteral("نوين"));
    EXPECT_EQ(listed(*DM->QueryAcount, "acount_id"), QStringList({"1", "3"}));

    FormService->EditSource->setText(QStringLiteral("مبدا قبلي"));
    doubleClickCell(FormSelectAcount->DBGrid1, 1, 1);
    EXPECT_FALSE(FormSelectAcount->isVisible());
    EXPECT_EQ(FormService->EditAcountId->text(), "3");
    EXPECT_EQ(FormService->EditAcountName->text(), QStringLiteral("نوين پلاست"));
    EXPECT_EQ(FormService->accshow->text(), QStringLiteral("نوين پلاست"));
    EXPECT_EQ(FormService->EditSource->text(), QStringLiteral("جاده قديم"));
    EXPECT_EQ(FormService->focusWidget(), FormService->EditTarget);
}

// ---------------------------------------------------------------- destination picker

TEST_F(SelectTest, DestinationPickFillsDestinationAndAmountWithoutMovingTheFocus)
{
    openService();
    typeEnter(FormService->EditDriverId, "3");
    typeEnter(FormService->EditAcountId, "1");
    ASSERT_EQ(FormService->focusWidget(), FormService->EditTarget);
    QTest::keyClick(FormService->EditTarget, Qt::Key_F1);
    ASSERT_TRUE(FormSelectPrice->isVisible());
    EXPECT_EQ(FormSelectPrice->windowTitle(), QStringLiteral("انتخاب مکان"));

    search(FormSelectPrice->LabeledEdit1, "آهن");
    ASSERT_EQ(listed(*DM->QueryPrice, "Place"), QStringList{QStringLiteral("راه آهن")});
    QTest::keyClick(FormSelectPrice->DBGrid1, Qt::Key_Return);
    EXPECT_FALSE(FormSelectPrice->isVisible());
    EXPECT_EQ(FormService->EditTarget->text(), QStringLiteral("راه آهن"));
    EXPECT_EQ(FormService->EditMoney->text(), "20000");
    EXPECT_EQ(FormService->focusWidget(), FormService->EditTarget);

    // A price with a fraction is handed over as it shows.
    search(FormSelectPrice->LabeledEdit1, "");
    DM->QueryPrice->moveTo(2);
    QTest::keyClick(FormSelectPrice->DBGrid1, Qt::Key_Return);
    EXPECT_EQ(FormService->EditMoney->text(), "15000.5");
}

TEST_F(SelectTest, PlacesAndPricesCorrectedInThePickerAreStoredWhenTheRowIsLeft)
{
    openService();
    FormSelectPrice->bringUp();
    TPickGrid* g = FormSelectPrice->DBGrid1;
    QAbstractItemModel* m = g->model();
    EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable); // ID
    ASSERT_TRUE(m->flags(m->index(0, 2)) & Qt::ItemIsEditable);  // Price

    // Typed into a cell: pending until the row is left, then in the price list.
    ASSERT_TRUE(m->setData(m->index(0, 2), "260000"));
    EXPECT_EQ(stored(db, "select Price from PriceList where rowid=1"), QStringList{"250000000"});
    g->setCurrentIndex(m->index(1, 2));
    EXPECT_EQ(stored(db, "select Price from PriceList where rowid=1"), QStringList{"2600000000"});
    EXPECT_EQ(m->index(0, 2).data().toString(), "260000");

    // A change still pending when the row is picked is stored first and picked as stored.
    ASSERT_TRUE(m->setData(m->index(1, 2), "0210000"));
    QTest::keyClick(g, Qt::Key_Return);
    EXPECT_EQ(FormService->EditMoney->text(), "210000");
    EXPECT_EQ(stored(db, "select Price from PriceList where rowid=2"), QStringList{"2100000000"});

    // A refused change: its message, nothing stored, the old value back, no pick.
    FormSelectPrice->bringUp();
    DM->QueryPrice->moveTo(2);
    ASSERT_TRUE(m->setData(m->index(2, 1), QString(51, QChar(0x0641))));
    FormService->EditTarget->setText(QStringLiteral("قبلي"));
    QTest::keyClick(g, Qt::Key_Return);
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].contains(QStringLiteral("بلندتر از اندازه آن است")))
        << prompts.messages[0].toStdString();
    EXPECT_EQ(stored(db, "select Place from PriceList where rowid=3"), QStringList{QStringLiteral("ترمينال غرب")});
    EXPECT_EQ(m->index(2, 1).data().toString(), QStringLiteral("ترمينال غرب"));
    EXPECT_TRUE(FormSelectPrice->isVisible());
    EXPECT_EQ(FormService->EditTarget->text(), QStringLiteral("قبلي"));
    EXPECT_EQ(DM->ADOTablePrice->state(), DataSet::State::Browse);

    // A price that is not an amount is refused the same way.
    prompts.messages.clear();
    ASSERT_TRUE(m->setData(m->index(2, 2), "ده هزار"));
    FormSelectPrice->hide();
    EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("'ده هزار' is not a valid currency value")});
    EXPECT_EQ(stored(db, "select Price from PriceList where rowid=3"), QStringList{"150005000"});
}
