// Service entry: look-ups and the credit test, numbering, register and edit, the
// window's modes and keys, and input that must not store anything.
#include "DispatchFixture.h"

#include "reports/Document.h"

using namespace dispatch_test;

namespace {

class ServiceTest : public DispatchTest {
protected:
    void prepare(TestDb& d) override
    {
        d.exec("insert into payeh (Title, percent, \"Add\", Tel) values ('آژانس نمونه', 15, 'خيابان يك', '5551')");
        // Four queued drivers with a credit of 1000 rials.
        d.exec("insert into driver (driver_id, driver_name, driver_status, driver_credit) values "
               "(1, 'راننده يك', 1, 10000000), (2, 'راننده دو', 2, 10000000), (3, 'راننده سه', 3, 10000000), "
               "(4, 'راننده چهار', 4, 10000000)");
        d.exec("insert into acount (acount_id, acount_name, acount_add) values (1, 'مشترك يك', 'خيابان ولي عصر'), "
               "(2, 'مشترك دو', 'ميدان آرژانتين')");
        d.exec("insert into PriceList (Place, Price) values ('فرودگاه', 250000000)");
        // Services 1 to 7 on the working date and one on the day before, of a driver
        // who is not in the driver table.
        for (int n = 1; n <= 7; ++n)
            d.exec(
                QStringLiteral("insert into service (service_id, driver_id, driver_name, service_date, Service_time, "
                               "service_action, service_moeny, service_percent, service_start_add, "
                               "service_target_add) values (%1, 99, 'ديگر', '%2', '08:0%1:00', "
                               "'بابت انجام سرويس بشماره %1', 100000000, 15000000, 'مبدا %1', 'مقصد %1')")
                    .arg(n)
                    .arg(kDay));
        d.exec("insert into service (service_id, driver_id, service_date) values (30, 99, '1405/09/19')");
    }

    // A complete service in the window, ready to register: driver and subscriber looked
    // up by keys, destination and amount typed.
    void fillService(const QString& driver = "2", const QString& acount = "1")
    {
        typeEnter(FormService->EditDriverId, driver);
        typeEnter(FormService->EditAcountId, acount);
        retype(FormService->EditTarget, QStringLiteral("ميدان ونك"));
        retype(FormService->EditMoney, "15000");
    }

    void setPercent(int percent)
    {
        Table& payeh = *DM->ADOTablePayeh;
        payeh.edit();
        payeh.setAsInteger("percent", percent);
        payeh.post();
    }

    QString lastRow(const QString& columns)
    {
        return stored(db, "select " + columns + " from service order by id desc limit 1").value(0);
    }
};

} // namespace

// ---------------------------------------------------------------- look-ups

namespace {

class ServiceCreditTest : public ServiceTest {
protected:
    void prepare(TestDb& d) override
    {
        ServiceTest::prepare(d);
        // Credits against balances (shares minus payments), in ten-thousandths of a rial.
        d.exec("insert into driver (driver_id, driver_name, driver_credit) values (11, 'برابر', 10000000), "
               "(12, 'يك ريال بيشتر', 10000000), (13, 'نيم ريال', 10000000), (14, 'نيم ريال فرد', 10010000), "
               "(15, 'بي حساب', 0), (16, 'دو نام', 10000000), (17, 'بي اعتبار', null), "
               "(18, 'اعتبار نيم ريال', 10005000), (19, 'اعتبار كسري', 10006000)");
        d.exec("insert into service (service_id, driver_id, driver_name, service_percent) values "
               "(1, 11, 'برابر', 10000000), (2, 11, 'برابر', 5000000), (1, 12, 'يك ريال بيشتر', 10010000), "
               "(1, 13, 'نيم ريال', 10005000), (1, 14, 'نيم ريال فرد', 10015000), "
               "(1, 16, 'الف', 1000000), (2, 16, 'ب', 50000000), (1, 17, 'بي اعتبار', 5000), "
               "(1, 18, 'اعتبار نيم ريال', 10010000), (1, 19, 'اعتبار كسري', 10010000)");
        d.exec(
            "insert into service (driver_bes_no, driver_id, driver_name, driver_bes) values (1, 11, 'برابر', 5000000)");
    }
};

} // namespace

TEST_F(ServiceCreditTest, CreditTestComparesWholeRialsHalvesToEven)
{
    struct Case {
        const char* code;
        const char* credit;  // as the credit box shows it
        const char* balance; // as the balance box shows it
        bool pass;
    } cases[] = {
        {"11", "1000", "1000", true},    // shares 1500 less a payment of 500: equal
        {"12", "1000", "1001", false},   // one rial above
        {"13", "1000", "1000.5", true},  // counts as 1000
        {"14", "1001", "1001.5", false}, // counts as 1002
        {"15", "0", "", true},           // no row in the balances
        {"16", "1000", "100", true},     // two names: the first line, 100, not 5100
        {"17", "", "0.5", true},         // no credit counts as 0; half a rial counts as 0
        {"18", "1000.5", "1001", false}, // the credit, too, is rounded: 1000.5 counts as 1000
        {"19", "1000.6", "1001", true},  // and 1000.6 as 1001, not cut to 1000
    };
    openService();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        prompts.messages.clear();
        typeEnter(FormService->EditDriverId, c.code);
        EXPECT_EQ(FormService->creditshow->text(), QStringLiteral("اعتبار :") + c.credit);
        EXPECT_EQ(FormService->mande->text(), QStringLiteral("مانده حساب راننده :") + c.balance);
        const QColor expected = c.pass ? TFormService::passColour() : TFormService::failColour();
        EXPECT_EQ(ground(FormService->creditshow), expected);
        EXPECT_EQ(ground(FormService->mande), expected);
        // The warning comes once, and registering stays possible: the focus moved on.
        EXPECT_EQ(prompts.messages, c.pass ? QStringList() : QStringList{kNoCredit});
        EXPECT_EQ(FormService->focusWidget(), FormService->EditAcountId);
    }
}

TEST_F(ServiceTest, DriverLookUpByCodeOrPicker)
{
    openService();
    typeEnter(FormService->EditDriverId, "3");
    EXPECT_EQ(FormService->drvrname->text(), QStringLiteral("راننده سه"));
    EXPECT_EQ(FormService->EditDriverName->text(), QStringLiteral("راننده سه"));
    EXPECT_FALSE(FormSelectDriver->isVisible());

    // A code that no driver has: the message, the focus back, the picker in service
    // mode; the previous driver's name and boxes stay.
    typeEnter(FormService->EditDriverId, "55");
    EXPECT_EQ(prompts.messages, QStringList{kNoSuchCode});
    EXPECT_EQ(FormService->focusWidget(), FormService->EditDriverId);
    EXPECT_TRUE(FormSelectDriver->isVisible());
    EXPECT_EQ(FormSelectDriver->Mode, TFormSelectDriver::ServiceMode);
    EXPECT_EQ(FormService->drvrname->text(), QStringLiteral("راننده سه"));
    EXPECT_EQ(FormService->creditshow->text(), QStringLiteral("اعتبار :1000"));
    FormSelectDriver->hide();

    // An empty code opens the picker without a message.
    prompts.messages.clear();
    typeEnter(FormService->EditDriverId, "");
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_TRUE(FormSelectDriver->isVisible());
    EXPECT_EQ(FormService->focusWidget(), FormService->EditDriverId);
    FormSelectDriver->hide();

    // Text that is not a whole number: the conversion message, nothing looked up.
    typeEnter(FormService->EditDriverId, "3x");
    EXPECT_EQ(prompts.messages, QStringList{"'3x' is not a valid integer value"});
    EXPECT_FALSE(FormSelectDriver->isVisible());
}

TEST_F(ServiceTest, LeavingTheCodeFieldsLooksUpOnceWithinTheWindow)
{
    openService();
    ASSERT_EQ(QApplication::activeWindow(), FormService);
    FormService->EditDriverId->setFocus();
    typeText(FormService->EditDriverId, "4");
    QTest::keyClick(FormService->EditDriverId, Qt::Key_Tab);
    EXPECT_EQ(FormService->drvrname->text(), QStringLiteral("راننده چهار"));
    EXPECT_EQ(QApplication::focusWidget(), FormService->EditAcountId);

    // The subscriber, by leaving the field with the mouse: the origin replaces what was
    // typed, and the focus goes on to the destination.
    FormService->EditSource->setText(QStringLiteral("مبدا تايپ شده"));
    typeText(FormService->EditAcountId, "2");
    FormService->MaskEdit1->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(FormService->accshow->text(), QStringLiteral("مشترك دو"));
    EXPECT_EQ(FormService->EditSource->text(), QStringLiteral("ميدان آرژانتين"));
    EXPECT_EQ(QApplication::focusWidget(), FormService->EditTarget);
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();

    // Enter on a code runs the look-up once, though the look-up itself moves the focus.
    DM->db().exec("update driver set driver_credit=0 where driver_id=1");
    DM->db().exec(
        "insert into service (service_id, driver_id, driver_name, service_percent) values (1, 1, 'x', 10000)");
    DM->ADOTableDriver->refresh();
    FormService->EditDriverId->setFocus();
    typeEnter(FormService->EditDriverId, "1");
    EXPECT_EQ(prompts.messages, QStringList{kNoCredit});
    EXPECT_EQ(QApplication::focusWidget(), FormService->EditAcountId);
}

TEST_F(ServiceTest, SubscriberLookUpByNumberOrPicker)
{
    openService();
    typeEnter(FormService->EditDriverId, "1");
    FormService->EditSource->setText(QStringLiteral("مبدا قبلي"));
    typeEnter(FormService->EditAcountId, "1");
    EXPECT_EQ(FormService->accshow->text(), QStringLiteral("مشترك يك"));
    EXPECT_EQ(FormService->EditAcountName->text(), QStringLiteral("مشترك يك"));
    EXPECT_EQ(FormService->EditSource->text(), QStringLiteral("خيابان ولي عصر"));
    EXPECT_EQ(FormService->focusWidget(), FormService->EditTarget);

    struct Case {
        const char* typed;
        QStringList messages;
        bool picker;
    } cases[] = {
        {"77", {kNoSuchCode}, true},
        {"", {}, true},
        {"يك", {"'يك' is not a valid integer value"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        prompts.messages.clear();
        FormSelectAcount->hide();
        typeEnter(FormService->EditAcountId, QString::fromUtf8(c.typed));
        EXPECT_EQ(prompts.messages, c.messages);
        EXPECT_EQ(FormSelectAcount->isVisible(), c.picker);
        EXPECT_EQ(FormService->focusWidget(), FormService->EditAcountId);
        EXPECT_EQ(FormService->EditSource->text(), QStringLiteral("خيابان ولي عصر"));
        EXPECT_EQ(FormService->accshow->text(), QStringLiteral("مشترك يك"));
    }
}

// ---------------------------------------------------------------- numbering

TEST_F(ServiceTest, NumberOfTheDayFollowsTheWorkingDateNotTheTypedDate)
{
    openService();
    EXPECT_EQ(FormService->EditServiceId->text(), "8");

    // Another day typed into the date field: still 8, and the row goes under that day.
    FormService->MaskEdit1->setFocus();
    FormService->MaskEdit1->setCursorPosition(2);
    QTest::keyClicks(FormService->MaskEdit1, "050918");
    ASSERT_EQ(FormService->MaskEdit1->text(), "1405/09/18");
    EXPECT_EQ(FormService->EditServiceId->text(), "8");
    const QString typedDay = FormService->MaskEdit1->text();
    typeEnter(FormService->EditDriverId, "1");
    typeEnter(FormService->EditAcountId, "1");
    retype(FormService->EditTarget, QStringLiteral("ميدان ونك"));
    FormService->MaskEdit1->setText(typedDay);
    QTest::mouseClick(FormService->BitBtn1, Qt::LeftButton);
    EXPECT_EQ(lastRow("service_id || ' ' || service_date"), "8 1405/09/18");

    // The working date still has 7 services: the next number is 8 again.
    EXPECT_EQ(FormService->MaskEdit1->text(), kDay);
    EXPECT_EQ(FormService->EditServiceId->text(), "8");

    // A working date without services starts at 1; other dates do not count.
    FormService->hide();
    FormMain->setWorkingDate("1405/10/01");
    openService();
    EXPECT_EQ(FormService->EditServiceId->text(), "1");
    EXPECT_EQ(FormService->MaskEdit1->text(), "1405/10/01");
}

// ---------------------------------------------------------------- register

TEST_F(ServiceTest, RegisterStoresTheExactShareAtTheAgencyPercent)
{
    struct Case {
        int percent;
        const char* amount;
        const char* share; // as stored, in ten-thousandths of a rial
    } cases[] = {
        {15, "1005", "1507500"},   // 150.75
        {15, "15000", "22500000"}, // 2250
        {15, "0", "0"},
        {0, "1005", "0"},
        {100, "2147483647", "21474836470000"},
        {33, "-100", "-330000"},
    };
    openService();
    int rows = serviceRows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        setPercent(c.percent);
        fillService();
        retype(FormService->EditMoney, c.amount);
        prompts.messages.clear(); // the credit warnings of the look-ups
        QTest::mouseClick(FormService->BitBtn1, Qt::LeftButton);
        ASSERT_EQ(serviceRows(), ++rows) << prompts.messages.join("\n").toStdString();
        EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();
        EXPECT_EQ(lastRow("service_moeny || ' ' || service_percent"),
                  QString::number(QString(c.amount).toLongLong() * 10000) + " " + c.share);
    }
}

TEST_F(ServiceTest, RegisterMovesTheRotationWhoeverIsServed)
{
    // Serving the third of four; then a driver who is not queued still moves the rest.
    openService();
    fillService("3");
    QTest::mouseClick(FormService->BitBtn1, Qt::LeftButton);
    EXPECT_EQ(turns(), QStringList({"1", "1", "0", "3"}));
    fillService("3");
    QTest::mouseClick(FormService->BitBtn1, Qt::LeftButton);
    EXPECT_EQ(turns(), QStringList({"1", "1", "0", "2"}));
    // The turn list shows the queue as it now stands.
    EXPECT_EQ(DM->QueryDriverM->recordCount(), 3);
}

TEST_F(ServiceTest, PrintQuestionAnsweredNoPrintsNothingAndResetsAllTheSame)
{
    openService();
    fillService();
    prompts.answers = {false};
    QTest::mouseClick(FormService->BitBtn1, Qt::LeftButton);
    EXPECT_EQ(prompts.questions, QStringList{kPrintQuestion});
    EXPECT_TRUE(previews.isEmpty());
    EXPECT_EQ(lastRow("service_id || '|' || service_action"), QStringLiteral("8|بابت انجام سرويس بشماره 8"));
    EXPECT_EQ(FormService->EditServiceId->text(), "9");
    EXPECT_TRUE(FormService->EditDriverId->text().isEmpty());
    EXPECT_EQ(FormService->EditMoney->text(), "0");
    EXPECT_EQ(FormService->focusWidget(), FormService->EditDriverId);
}

TEST_F(ServiceTest, IncompleteServiceIsRefusedWithItsFieldsKept)
{
    openService();
    const int rows = serviceRows();
    for (QLineEdit* missing : {FormService->EditServiceId, FormService->EditSource, FormService->EditTarget}) {
        SCOPED_TRACE(missing->objectName().toStdString());
        prompts.messages.clear();
        fillService();
        const QString number = FormService->EditServiceId->text();
        missing->clear();
        QTest::mouseClick(FormService->BitBtn1, Qt::LeftButton);
        EXPECT_EQ(prompts.messages, QStringList{kIncomplete});
        EXPECT_EQ(FormService->EditMoney->text(), "15000");
        EXPECT_EQ(FormService->EditDriverId->text(), "2");
        FormService->EditServiceId->setText(number);
    }
    // Only empty texts are missing: blanks are a value.
    fillService();
    FormService->EditTarget->setText(" ");
    QTest::mouseClick(FormService->BitBtn1, Qt::LeftButton);
    EXPECT_EQ(serviceRows(), rows + 1);
    EXPECT_TRUE(prompts.questions.size() == 1);
}

// ---------------------------------------------------------------- bad input

TEST_F(ServiceTest, InputThatIsNotAWholeNumberStoresNothingThenOrLater)
{
    struct Case {
        QLineEdit* TFormService::*field;
        const char* text;
    } cases[] = {
        {&TFormService::EditDriverId, "12a"},
        {&TFormService::EditDriverId, ""},
        {&TFormService::EditAcountId, "x1"},
        {&TFormService::EditAcountId, ""},
        {&TFormService::EditMoney, "1.5"},
        {&TFormService::EditMoney, "15,000"},
        {&TFormService::EditMoney, ""},
        {&TFormService::EditMoney, "2147483648"},
        {&TFormService::EditMoney, "-2147483649"},
        {&TFormService::EditMoney, "99999999999999999999"},
    };
    openService();
    const QStringList turnsBefore = turns();
    const int rows = serviceRows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        prompts.messages.clear();
        fillService();
        (FormService->*c.field)->setText(QString::fromUtf8(c.text));
        QTest::mouseClick(FormService->BitBtn1, Qt::LeftButton);
        EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("'%1' is not a valid integer value").arg(c.text)});
        EXPECT_TRUE(prompts.questions.isEmpty());
        EXPECT_TRUE(previews.isEmpty());
        EXPECT_EQ(serviceRows(), rows);
        EXPECT_EQ(turns(), turnsBefore);
        EXPECT_EQ(DM->ADOTableService->state(), DataSet::State::Browse);
        EXPECT_EQ((FormService->*c.field)->text(), QString::fromUtf8(c.text)); // the window keeps its fields
    }
    // A later register stores exactly its own row, nothing left over from the refusals.
    fillService();
    QTest::mouseClick(FormService->BitBtn1, Qt::LeftButton);
    EXPECT_EQ(serviceRows(), rows + 1);
    EXPECT_EQ(stored(db, "select count(*) from service where service_date='" + kDay + "' and service_id=8"),
              QStringList{"1"});
}

TEST_F(ServiceTest, TextsLongerThanTheirColumnsAreRefusedWithNothingStored)
{
    const QString long51(51, QChar(0x0628));
    struct Case {
        QLineEdit* TFormService::*field;
        QString text;
        QString column;
    } cases[] = {
        {&TFormService::EditSource, long51, "service_start_add"},
        {&TFormService::EditTarget, long51, "service_target_add"},
        {&TFormService::EditDriverName, QString(41, QChar(0x0631)), "driver_name"},
        {&TFormService::EditAcountName, QString(41, QChar(0x0645)), "acount_name"},
    };
    openService();
    const QStringList turnsBefore = turns();
    const int rows = serviceRows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column.toStdString());
        prompts.messages.clear();
        fillService();
        (FormService->*c.field)->setText(c.text);
        QTest::mouseClick(FormService->BitBtn1, Qt::LeftButton);
        ASSERT_EQ(prompts.messages.size(), 1);
        EXPECT_TRUE(prompts.messages[0].contains(c.column) &&
                    prompts.messages[0].contains(QStringLiteral("بلندتر از اندازه آن است")))
            << prompts.messages[0].toStdString();
        EXPECT_TRUE(prompts.questions.isEmpty());
        EXPECT_EQ(serviceRows(), rows);
        EXPECT_EQ(turns(), turnsBefore);
        EXPECT_EQ(DM->ADOTableService->state(), DataSet::State::Browse);
        EXPECT_EQ((FormService->*c.field)->text(), c.text);
        EXPECT_EQ(FormService->EditMoney->text(), "15000");
        EXPECT_EQ(FormService->EditServiceId->text(), "8");
    }
    // The table object shows what the file holds, and the next register goes through.
    EXPECT_EQ(DM->ADOTableService->recordCount(), rows);
    fillService();
    QTest::mouseClick(FormService->BitBtn1, Qt::LeftButton);
    EXPECT_EQ(serviceRows(), rows + 1);
    EXPECT_EQ(turns(), QStringList({"1", "0", "2", "3"}));
}

TEST_F(ServiceTest, ShareBeyondMoneyIsRefusedBeforeAnythingIsStored)
{
    openService();
    setPercent(2147483647);
    fillService();
    retype(FormService->EditMoney, "2147483647");
    const int rows = serviceRows();
    QTest::mouseClick(FormService->BitBtn1, Qt::LeftButton);
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].contains("too large")) << prompts.messages[0].toStdString();
    EXPECT_EQ(serviceRows(), rows);
    EXPECT_EQ(turns(), QStringList({"1", "2", "3", "4"}));
}

// ---------------------------------------------------------------- edit

namespace {

// Opens stored service number n of the working date for correction, as the service
// browser does: the row made current, then the window loaded from it.
void loadForEdit(int n)
{
    ASSERT_TRUE(DM->ADOTableService->locate({"service_date", "service_id"}, {kDay, n}));
    FormService->LoadService();
    QApplication::setActiveWindow(FormService);
}

} // namespace

TEST_F(ServiceTest, EditKeepsTheTimeAndRewritesActionAndShare)
{
    loadForEdit(3);
    EXPECT_TRUE(FormService->isVisible());
    EXPECT_EQ(FormService->EditServiceId->text(), "3");
    EXPECT_EQ(FormService->EditDriverId->text(), "99");
    EXPECT_EQ(FormService->EditDriverName->text(), QStringLiteral("ديگر"));
    EXPECT_EQ(FormService->EditMoney->text(), "10000");
    EXPECT_EQ(FormService->MaskEdit1->text(), kDay);
    EXPECT_TRUE(FormService->EditMode);
    EXPECT_EQ(FormService->NumberHold, 1);
    EXPECT_TRUE(FormService->BitBtn2->isVisible());
    EXPECT_FALSE(FormService->BitBtn1->isVisible());
    EXPECT_EQ(FormService->focusWidget(), FormService->EditMoney);
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString(); // no look-up ran

    // The number is held while the date is retyped.
    FormService->MaskEdit1->setText("1405/09/21");
    EXPECT_EQ(FormService->EditServiceId->text(), "3");

    setPercent(10);
    retype(FormService->EditMoney, "2000");
    FormService->EditSource->setText(QStringLiteral("مبدا درست"));
    FormService->EditTarget->setText(QStringLiteral("مقصد درست"));
    QTest::keyClick(FormService->EditMoney, Qt::Key_Return);
    ASSERT_EQ(FormService->focusWidget(), FormService->BitBtn2);
    QTest::keyClick(FormService->BitBtn2, Qt::Key_Return);

    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();
    EXPECT_TRUE(prompts.questions.isEmpty());
    EXPECT_EQ(
        stored(db, "select service_id || '|' || service_date || '|' || service_moeny || '|' || service_percent || "
                   "'|' || Service_time || '|' || service_action || '|' || service_start_add || '|' || "
                   "service_target_add from service where rowid=3"),
        QStringList{QStringLiteral("3|1405/09/21|20000000|2000000|08:03:00|انجام سرويس شماره 3|مبدا درست|مقصد درست")});
    EXPECT_EQ(serviceRows(), 8);
    EXPECT_EQ(turns(), QStringList({"1", "2", "3", "4"}));

    // Closed, emptied, number hold released; the buttons and edit mode stay.
    EXPECT_FALSE(FormService->isVisible());
    EXPECT_EQ(FormService->NumberHold, 0);
    EXPECT_TRUE(FormService->EditDriverId->text().isEmpty());
    EXPECT_EQ(FormService->EditMoney->text(), "0");
    EXPECT_TRUE(FormService->EditMode);
    EXPECT_FALSE(FormService->BitBtn2->isHidden());

    // The browser's rows show the change.
    Query& view = *DM->QueryViewService;
    bool seen = false;
    for (view.first(); !view.eof(); view.next())
        if (view.asString("service_action") == QStringLiteral("انجام سرويس شماره 3"))
            seen = view.asString("service_percent") == "200";
    EXPECT_TRUE(seen);
}

TEST_F(ServiceTest, EditWithBadInputLeavesTheRowAsItWas)
{
    const QString row4 = stored(
        db, "select service_moeny || service_action || service_percent from service where rowid=4")[0];
    loadForEdit(4);
    retype(FormService->EditMoney, "abc");
    QTest::mouseClick(FormService->BitBtn2, Qt::LeftButton);
    EXPECT_EQ(prompts.messages, QStringList{"'abc' is not a valid integer value"});
    EXPECT_EQ(stored(db, "select service_moeny || service_action || service_percent from service where rowid=4")[0],
              row4);
    EXPECT_TRUE(FormService->isVisible());
    EXPECT_EQ(DM->ADOTableService->state(), DataSet::State::Browse);
}

TEST_F(ServiceTest, ModeRulesSendEnterInTheAmountToTheVisibleButton)
{
    loadForEdit(2);
    QTest::keyClick(FormService->EditMoney, Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), FormService->BitBtn2);

    // Focus leaving the edit button brings the register button back; edit mode stays,
    // and Enter in the amount then goes to the button that is shown.
    FormService->EditMoney->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(FormService->BitBtn1->isVisible());
    EXPECT_FALSE(FormService->BitBtn2->isVisible());
    EXPECT_TRUE(FormService->EditMode);
    QTest::keyClick(FormService->EditMoney, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), FormService->BitBtn1);

    // The caller panel's opening changes none of the three; F2 clears edit mode.
    FormService->FillFromCall("1", QStringLiteral("راننده يك"), "2", QStringLiteral("مشترك دو"),
                              QStringLiteral("آدرس تماس"), "1000");
    EXPECT_TRUE(FormService->EditMode);
    EXPECT_EQ(FormService->NumberHold, 1);
    FormService->hide();
    openService();
    EXPECT_FALSE(FormService->EditMode);
    EXPECT_TRUE(FormService->BitBtn1->isVisible());
    EXPECT_FALSE(FormService->BitBtn2->isVisible());
    fillService();
    QTest::keyClick(FormService->EditMoney, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), FormService->BitBtn1);
}

TEST_F(ServiceTest, CallOpeningTakesTheFocusOffTheEditButton)
{
    struct Case {
        const char* name;
        bool storeEdit; // the edit stored by Enter on the edit button, the window hidden
    } cases[] = {
        {"after a stored edit", true},
        {"edit button focused, window on view", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadForEdit(5);
        QTest::keyClick(FormService->EditMoney, Qt::Key_Return);
        ASSERT_EQ(FormService->focusWidget(), FormService->BitBtn2);
        if (c.storeEdit) {
            QTest::keyClick(FormService->BitBtn2, Qt::Key_Return);
            ASSERT_FALSE(FormService->isVisible());
        }
        const QString row5 = stored(db, "select service_moeny || service_target_add || service_action from service "
                                        "where rowid=5")[0];
        const int rows = serviceRows();

        FormService->FillFromCall("1", QStringLiteral("راننده يك"), "2", QStringLiteral("مشترك دو"),
                                  QStringLiteral("آدرس تماس"), "1000");
        QApplication::setActiveWindow(FormService);
        EXPECT_TRUE(FormService->EditMode);
        EXPECT_TRUE(FormService->BitBtn1->isVisible());
        EXPECT_FALSE(FormService->BitBtn2->isVisible());

        // The call's service is registered as a new row; the corrected row stays as it was.
        retype(FormService->EditTarget, QStringLiteral("مقصد تماس"));
        FormService->EditTarget->setFocus();
        QTest::keyClick(FormService->EditTarget, Qt::Key_Return);
        retype(FormService->EditMoney, "12000");
        QTest::keyClick(FormService->EditMoney, Qt::Key_Return);
        ASSERT_EQ(FormService->focusWidget(), FormService->BitBtn1);
        QTest::keyClick(FormService->BitBtn1, Qt::Key_Return);
        EXPECT_EQ(serviceRows(), rows + 1);
        EXPECT_EQ(lastRow("service_target_add || '|' || service_moeny"), QStringLiteral("مقصد تماس|120000000"));
        EXPECT_EQ(stored(db, "select service_moeny || service_target_add || service_action from service "
                             "where rowid=5")[0],
                  row5);
        FormService->hide();
    }
}

// ---------------------------------------------------------------- keys and openings

TEST_F(ServiceTest, KeysOfTheWindow)
{
    // The main window's button opens the window as F2 does.
    ASSERT_TRUE(FormMain->BitBtn5->isEnabled());
    QTest::mouseClick(FormMain->BitBtn5, Qt::LeftButton);
    EXPECT_TRUE(FormService->isVisible());
    EXPECT_EQ(FormService->EditServiceId->text(), "8");
    FormService->hide();
    openService();
    EXPECT_EQ(FormService->windowTitle(), QStringLiteral("ثبت سرويس هاي آژانس"));

    // Tab order.
    QList<QWidget*> order{FormService->EditServiceId, FormService->EditDriverId, FormService->EditAcountId,
                          FormService->MaskEdit1,     FormService->EditSource,   FormService->EditTarget,
                          FormService->EditMoney,     FormService->BitBtn1,      FormService->BitBtn2,
                          FormService->BitBtn3};
    for (int i = 0; i + 1 < order.size(); ++i) {
        QWidget* next = order[i]->nextInFocusChain();
        while (next && next->focusPolicy() == Qt::NoFocus)
            next = next->nextInFocusChain();
        EXPECT_EQ(next, order[i + 1]) << order[i]->objectName().toStdString();
    }

    // Enter advance from the date to the amount (with driver and subscriber given:
    // leaving an empty code field would only bring the focus back to it).
    typeEnter(FormService->EditDriverId, "2");
    typeEnter(FormService->EditAcountId, "1");
    FormService->MaskEdit1->setFocus();
    for (QWidget* next :
         {static_cast<QWidget*>(FormService->EditSource), static_cast<QWidget*>(FormService->EditTarget),
          static_cast<QWidget*>(FormService->EditMoney)}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), next);
    }

    // F1 and the button show the destination picker; the button also puts the focus
    // into the picker's search field.
    QTest::keyClick(FormService->EditTarget, Qt::Key_F1);
    EXPECT_TRUE(FormSelectPrice->isVisible());
    FormSelectPrice->hide();
    QTest::mouseClick(FormService->BitBtn3, Qt::LeftButton);
    EXPECT_TRUE(FormSelectPrice->isVisible());
    EXPECT_EQ(FormSelectPrice->focusWidget(), FormSelectPrice->LabeledEdit1);
    FormSelectPrice->hide();

    // Escape closes; showing again resets the fields but keeps the boxes.
    typeEnter(FormService->EditDriverId, "2");
    FormService->EditTarget->setText(QStringLiteral("جايي"));
    QTest::keyClick(FormService->EditTarget, Qt::Key_Escape);
    EXPECT_FALSE(FormService->isVisible());
    openService();
    EXPECT_TRUE(FormService->EditTarget->text().isEmpty());
    EXPECT_TRUE(FormService->EditDriverId->text().isEmpty());
    EXPECT_EQ(FormService->EditMoney->text(), "0");
    EXPECT_EQ(FormService->creditshow->text(), QStringLiteral("اعتبار :1000"));
    EXPECT_EQ(FormService->focusWidget(), FormService->EditDriverId);
}

TEST_F(ServiceTest, FilledFromACallTheDriverIsLookedUpAndTheFocusIsOnTheDestination)
{
    FormService->FillFromCall("2", QStringLiteral("راننده دو"), "0", QString(), QString(), "1000");
    EXPECT_TRUE(FormService->isVisible());
    EXPECT_EQ(FormService->EditServiceId->text(), "8");
    EXPECT_EQ(FormService->EditDriverId->text(), "2");
    EXPECT_EQ(FormService->EditAcountId->text(), "0");
    EXPECT_EQ(FormService->mande->text(), QStringLiteral("مانده حساب راننده :"));
    EXPECT_EQ(ground(FormService->creditshow), TFormService::passColour());
    EXPECT_EQ(FormService->focusWidget(), FormService->EditTarget);
    // The caller's subscriber number matched nobody: no subscriber look-up ran.
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();
    EXPECT_FALSE(FormSelectAcount->isVisible());
}
