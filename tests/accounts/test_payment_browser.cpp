// The payment browser: what it lists, its three searches and what they refuse, opening a
// payment for changing; and the whole road by keys from F3 to a changed payment.
#include "AppFixture.h"
#include "Typing.h"

#include "accounts/UnitDriverBes.h"
#include "accounts/UnitViewDriverBes.h"
#include "controls/DBControls.h"
#include "controls/DateEdit.h"
#include "data/UnitDM.h"
#include "reports/Document.h"
#include "shell/UnitMain.h"

#include <QApplication>
#include <QTest>

using namespace typing;

namespace {

const QString kDay = QStringLiteral("1391/01/15");

class PaymentBrowserTest : public AppTest {
protected:
    // Payments 1 to 6 over three days of one month and one of the next, and two services
    // (whose payment number is 0) on the same days.
    void prepare(TestDb& d) override
    {
        d.exec("insert into payeh (Title, percent) values ('آژانس نمونه', 10)");
        d.exec("insert into driver (driver_id, driver_name, driver_credit) values (1, 'علي رضايي', 0), "
               "(2, 'حسن كريمي', 0)");
        d.exec("insert into service (driver_bes_no, driver_id, driver_name, driver_bes, service_date, service_action) "
               "values (1, 1, 'علي رضايي', 10000000, '1391/01/01', 'p1'), (2, 2, 'حسن كريمي', 20000000, "
               "'1391/01/15', 'p2'), (3, 1, 'علي رضايي', 30000000, '1391/01/31', 'p3'), (4, 2, 'حسن كريمي', "
               "40000000, '1391/02/01', 'p4'), (5, 1, 'علي رضايي', 50000000, '1391/01/15', 'p5'), (6, 2, "
               "'حسن كريمي', 60000000, '1390/12/29', 'p6')");
        d.exec("insert into service (service_id, driver_id, driver_name, service_date, service_moeny, "
               "service_percent) values (1, 1, 'علي رضايي', '1391/01/01', 1000000, 100000), (2, 2, 'حسن كريمي', "
               "'1391/01/15', 2000000, 200000)");
    }
    void SetUp() override
    {
        AppTest::SetUp();
        if (HasFatalFailure())
            return;
        FormMain->setWorkingDate(kDay);
    }

    void openBrowser()
    {
        FormMain->N20->trigger();
        ASSERT_TRUE(FormViewDriverBes->isVisible());
        QApplication::setActiveWindow(FormViewDriverBes);
    }
    // The payment numbers the grid lists, in its order.
    QStringList listed()
    {
        QStringList numbers;
        const QAbstractItemModel* m = FormViewDriverBes->DBGrid1->model();
        for (int r = 0; r < m->rowCount(); ++r)
            numbers << m->index(r, 0).data().toString();
        return numbers;
    }
    QStringList sorted(QStringList l)
    {
        std::sort(l.begin(), l.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
        return l;
    }
    int rows() { return stored(db, "select count(*) from service").value(0).toInt(); }
};

} // namespace

TEST_F(PaymentBrowserTest, ListsEveryPaymentAtStartWithItsColumns)
{
    openBrowser();
    EXPECT_EQ(sorted(listed()), QStringList({"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(headings(FormViewDriverBes->DBGrid1->model()),
              QStringList({QStringLiteral("پرداخت"), QStringLiteral("تاريخ"), QStringLiteral("كدراننده"),
                           QStringLiteral("نام راننده"), QStringLiteral("مبلغ پرداختي")}));
    const int row = listed().indexOf("2");
    EXPECT_EQ(rowTexts(FormViewDriverBes->DBGrid1->model(), row),
              QStringList({"2", "1391/01/15", "2", QStringLiteral("حسن كريمي"), "2000"}));

    // On show: the grid has the focus, both dates are the working date; the tab order
    // runs grid, first date, second date, payment number.
    EXPECT_EQ(FormViewDriverBes->focusWidget(), FormViewDriverBes->DBGrid1);
    EXPECT_EQ(FormViewDriverBes->MaskEdit1->text(), kDay);
    EXPECT_EQ(FormViewDriverBes->MaskEdit2->text(), kDay);
    QList<QWidget*> chain;
    for (QWidget* w = FormViewDriverBes->DBGrid1->nextInFocusChain();
         chain.size() < 3 && w != FormViewDriverBes->DBGrid1; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->window() == FormViewDriverBes && w->isVisibleTo(FormViewDriverBes))
            chain << w;
    EXPECT_EQ(chain, QList<QWidget*>({FormViewDriverBes->MaskEdit1, FormViewDriverBes->MaskEdit2,
                                      FormViewDriverBes->EditServiceId}));
}

TEST_F(PaymentBrowserTest, SearchesByNumberByOneDateAndByARangeWithBothEnds)
{
    struct Step {
        const char* what;
        QString number; // typed into the number field with Enter, when not empty
        QString from;   // first date, with Enter
        QString to;     // second date, with Enter (after the first)
        QStringList expected;
    } steps[] = {
        {"number 5", "5", {}, {}, {"5"}},
        {"number 4, another month", "4", {}, {}, {"4"}},
        {"one date", {}, "1391/01/15", {}, {"2", "5"}},
        {"first date of the range alone", {}, "1391/01/01", {}, {"1"}},
        {"range with both ends", {}, "1391/01/01", "1391/01/31", {"1", "2", "3", "5"}},
        {"range across a year", {}, "1390/12/01", "1391/01/01", {"1", "6"}},
        {"range of one day", {}, "1391/02/01", "1391/02/01", {"4"}},
        {"a date with no payment", {}, "1391/03/01", {}, {}},
        {"a number no payment has", "77", {}, {}, {}},
        {"number 0 lists no service", "0", {}, {}, {}},
        {"blanks around a number", " 3 ", {}, {}, {"3"}},
    };
    openBrowser();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (!s.number.isEmpty())
            typeEnter(FormViewDriverBes->EditServiceId, s.number);
        if (!s.from.isEmpty()) {
            FormViewDriverBes->MaskEdit1->setText(s.from);
            QTest::keyClick(FormViewDriverBes->MaskEdit1, Qt::Key_Return);
            EXPECT_EQ(FormViewDriverBes->focusWidget(), FormViewDriverBes->MaskEdit2);
        }
        if (!s.to.isEmpty()) {
            FormViewDriverBes->MaskEdit2->setText(s.to);
            QTest::keyClick(FormViewDriverBes->MaskEdit2, Qt::Key_Return);
            EXPECT_EQ(FormViewDriverBes->focusWidget(), FormViewDriverBes->MaskEdit2);
        }
        EXPECT_EQ(sorted(listed()), s.expected);
        EXPECT_FALSE(FormViewDriverBes->LabelNotice->isVisible());
    }
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();

    // Enter in an empty number field does nothing; the filter outlives the window.
    typeEnter(FormViewDriverBes->EditServiceId, "2");
    typeEnter(FormViewDriverBes->EditServiceId, "");
    EXPECT_EQ(listed(), QStringList{"2"});
    QTest::keyClick(FormViewDriverBes, Qt::Key_Escape);
    EXPECT_FALSE(FormViewDriverBes->isVisible());
    openBrowser();
    EXPECT_EQ(listed(), QStringList{"2"});
    EXPECT_EQ(FormViewDriverBes->EditServiceId->text(), "");
    EXPECT_EQ(FormViewDriverBes->MaskEdit1->text(), kDay);
}

TEST_F(PaymentBrowserTest, ANumberThatIsNoWholeNumberEmptiesTheListWithANoticeAndInjectsNothing)
{
    openBrowser();
    const QStringList texts = {"abc", "5'", "5' or '1'='1", "1 or 1=1", "5; delete from service",
                               "%",   "1%", "2147483648",   "1.5",      "--"};
    for (const QString& t : texts) {
        SCOPED_TRACE(t.toStdString());
        typeEnter(FormViewDriverBes->EditServiceId, "1");
        ASSERT_EQ(listed(), QStringList{"1"});
        typeEnter(FormViewDriverBes->EditServiceId, t);
        EXPECT_TRUE(listed().isEmpty());
        EXPECT_TRUE(FormViewDriverBes->LabelNotice->isVisible());
        EXPECT_EQ(FormViewDriverBes->LabelNotice->text(), TFormViewDriverBes::notANumberNotice());
        // No message box: the keyboard stays in the field.
        EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();
        EXPECT_EQ(rows(), 8);
    }
    // The notice goes with the next valid text, before any Enter.
    // An emptied field takes it away too.
    FormViewDriverBes->EditServiceId->clear();
    EXPECT_FALSE(FormViewDriverBes->LabelNotice->isVisible());
    typeEnter(FormViewDriverBes->EditServiceId, "1x");
    ASSERT_TRUE(FormViewDriverBes->LabelNotice->isVisible());
    typeText(FormViewDriverBes->EditServiceId, "y");
    EXPECT_TRUE(FormViewDriverBes->LabelNotice->isVisible());
    QTest::keyClick(FormViewDriverBes->EditServiceId, Qt::Key_Backspace);
    EXPECT_TRUE(FormViewDriverBes->LabelNotice->isVisible());
    QTest::keyClick(FormViewDriverBes->EditServiceId, Qt::Key_Backspace);
    EXPECT_EQ(FormViewDriverBes->EditServiceId->text(), "1");
    EXPECT_FALSE(FormViewDriverBes->LabelNotice->isVisible());

    // A date search also clears it; quotes in a date never reach the statement as SQL.
    typeEnter(FormViewDriverBes->EditServiceId, "q");
    ASSERT_TRUE(FormViewDriverBes->LabelNotice->isVisible());
    FormViewDriverBes->MaskEdit1->setText("1391/01/15");
    QTest::keyClick(FormViewDriverBes->MaskEdit1, Qt::Key_Return);
    EXPECT_FALSE(FormViewDriverBes->LabelNotice->isVisible());
    EXPECT_EQ(sorted(listed()), QStringList({"2", "5"}));
    EXPECT_EQ(rows(), 8);
}

TEST_F(PaymentBrowserTest, APaymentRegisteredAfterTheLastSearchShowsAtTheNextSearch)
{
    openBrowser();
    typeEnter(FormViewDriverBes->EditServiceId, "7");
    EXPECT_TRUE(listed().isEmpty());
    FormMain->N17->trigger();
    ASSERT_EQ(FormDriverBes->EditServiceId->text(), "7");
    typeEnter(FormDriverBes->EditDriverId, "1");
    retype(FormDriverBes->EditMoney, "700");
    QTest::mouseClick(FormDriverBes->BitBtn1, Qt::LeftButton);
    EXPECT_TRUE(listed().isEmpty());
    typeEnter(FormViewDriverBes->EditServiceId, "7");
    EXPECT_EQ(listed(), QStringList{"7"});
}

TEST_F(PaymentBrowserTest, EnterOnAListedPaymentOpensThatPaymentForChanging)
{
    // Two payments of one day under one number, as two desks could store them before
    // numbers were settled under the write lock: each line opens its own payment.
    DM->db().exec("insert into service (driver_bes_no, driver_id, driver_name, driver_bes, service_date, "
                  "service_action) values (5, 2, 'حسن كريمي', 55000000, '1391/01/15', 'p5b')");
    openBrowser();
    typeEnter(FormViewDriverBes->EditServiceId, "5");
    ASSERT_EQ(listed(), QStringList({"5", "5"}));
    DataSet& list = *DM->QueryViewDriverBes;
    for (int line = 0; line < 2; ++line) {
        SCOPED_TRACE(line);
        list.moveTo(line);
        const QString amount = list.asString("driver_bes");
        const QString driver = list.asString("driver_id");
        QTest::keyClick(FormViewDriverBes->DBGrid1, Qt::Key_Return);
        ASSERT_TRUE(FormDriverBes->isVisible());
        EXPECT_EQ(FormDriverBes->EditServiceId->text(), "5");
        EXPECT_EQ(FormDriverBes->EditDriverId->text(), driver);
        EXPECT_EQ(FormDriverBes->EditMoney->text(), amount);
        EXPECT_EQ(FormDriverBes->MaskEdit1->text(), "1391/01/15");
        EXPECT_TRUE(FormDriverBes->BitBtn2->isVisible());
        EXPECT_FALSE(FormDriverBes->BitBtn1->isVisible());
        EXPECT_EQ(FormDriverBes->focusWidget(), FormDriverBes->EditMoney);
        EXPECT_EQ(DM->ADOTableService->asString("driver_bes"), amount);

        // The change lands on that payment only.
        retype(FormDriverBes->EditMoney, QString::number(1234 + line));
        QTest::mouseClick(FormDriverBes->BitBtn2, Qt::LeftButton);
        EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();
        EXPECT_EQ(stored(db, "select count(*) from service where driver_bes=" + QString::number((1234 + line) * 10000) +
                                 " and driver_id=" + driver),
                  QStringList{"1"});
    }
    EXPECT_EQ(stored(db, "select service_action from service where driver_bes_no=5 order by id"),
              QStringList({"p5", "p5b"}));
}

// ---------------------------------------------------------------- the whole road by keys

TEST_F(PaymentBrowserTest, ByKeysFromF3ToAChangedPayment)
{
    // The main window's first showing takes today's date; the operator sets the day.
    FormMain->show();
    FormMain->setWorkingDate(kDay);
    QApplication::setActiveWindow(FormMain);

    // F3: payment 7, the working date, the focus on the date; Enter to the code.
    QTest::keyClick(FormMain, Qt::Key_F3);
    ASSERT_TRUE(FormDriverBes->isVisible());
    QApplication::setActiveWindow(FormDriverBes);
    EXPECT_EQ(FormDriverBes->EditServiceId->text(), "7");
    EXPECT_EQ(FormDriverBes->MaskEdit1->text(), kDay);
    ASSERT_EQ(FormDriverBes->focusWidget(), FormDriverBes->MaskEdit1);
    QTest::keyClick(FormDriverBes->MaskEdit1, Qt::Key_Return);
    ASSERT_EQ(FormDriverBes->focusWidget(), FormDriverBes->EditDriverId);
    typeEnterInFocus(FormDriverBes, "2");
    EXPECT_EQ(FormDriverBes->EditDriverName->text(), QStringLiteral("حسن كريمي"));
    ASSERT_EQ(FormDriverBes->focusWidget(), FormDriverBes->EditMoney);
    FormDriverBes->EditMoney->selectAll();
    typeEnterInFocus(FormDriverBes, "50000");
    ASSERT_EQ(FormDriverBes->focusWidget(), FormDriverBes->BitBtn1);
    prompts.answers = {true};
    QTest::keyClick(FormDriverBes->BitBtn1, Qt::Key_Return);
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();

    // The receipt.
    ASSERT_EQ(previews.size(), 1);
    const reports::Page& page = previews[0]->pages.value(0);
    auto text = [&](const char* box) {
        const reports::PlacedBox* b = page.box(QString::fromLatin1(box));
        return b ? b->text : QStringLiteral("<missing>");
    };
    EXPECT_EQ(text("Title"), QStringLiteral("آژانس نمونه"));
    EXPECT_EQ(text("QRLabel9"), "7");
    EXPECT_EQ(text("QRLabel10"), kDay);
    EXPECT_EQ(text("QRLabel12"), QStringLiteral("حسن كريمي"));
    EXPECT_EQ(text("QRLabel15"), QStringLiteral("50000 ريال"));
    EXPECT_EQ(FormDriverBes->EditServiceId->text(), "8");
    const QString action = QStringLiteral("بابت پرداخت وجه به شماره  7");
    EXPECT_EQ(stored(db, "select service_action from service where driver_bes_no=7"), QStringList{action});
    QTest::keyClick(FormDriverBes, Qt::Key_Escape);
    EXPECT_FALSE(FormDriverBes->isVisible());

    // F8: the browser; the day's payments by Enter in the first date.
    QApplication::setActiveWindow(FormMain);
    QTest::keyClick(FormMain, Qt::Key_F8);
    ASSERT_TRUE(FormViewDriverBes->isVisible());
    QApplication::setActiveWindow(FormViewDriverBes);
    ASSERT_EQ(FormViewDriverBes->focusWidget(), FormViewDriverBes->DBGrid1);
    FormViewDriverBes->MaskEdit1->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(FormViewDriverBes->MaskEdit1, Qt::Key_Return);
    EXPECT_EQ(sorted(listed()), QStringList({"2", "5", "7"}));

    // A click on payment 7 in the grid, Enter: the payment window in edit mode.
    clickCell(FormViewDriverBes->DBGrid1, listed().indexOf("7"));
    ASSERT_EQ(FormViewDriverBes->focusWidget(), FormViewDriverBes->DBGrid1);
    ASSERT_EQ(DM->QueryViewDriverBes->asString("driver_bes_no"), "7");
    QTest::keyClick(FormViewDriverBes->DBGrid1, Qt::Key_Return);
    ASSERT_TRUE(FormDriverBes->isVisible());
    QApplication::setActiveWindow(FormDriverBes);
    EXPECT_EQ(FormDriverBes->EditMoney->text(), "50000");
    ASSERT_EQ(FormDriverBes->focusWidget(), FormDriverBes->EditMoney);

    // The amount changed by keys and stored from the edit button.
    FormDriverBes->EditMoney->selectAll();
    typeEnterInFocus(FormDriverBes, "65000");
    ASSERT_EQ(FormDriverBes->focusWidget(), FormDriverBes->BitBtn2);
    QTest::keyClick(FormDriverBes->BitBtn2, Qt::Key_Return);
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();
    EXPECT_FALSE(FormDriverBes->isVisible());
    EXPECT_EQ(previews.size(), 1);

    // The browser shows the new figure under the same filter; the description stays.
    EXPECT_EQ(sorted(listed()), QStringList({"2", "5", "7"}));
    EXPECT_EQ(rowTexts(FormViewDriverBes->DBGrid1->model(), listed().indexOf("7")),
              QStringList({"7", kDay, "2", QStringLiteral("حسن كريمي"), "65000"}));
    EXPECT_EQ(stored(db, "select driver_bes || '|' || service_action from service where driver_bes_no=7"),
              QStringList{"650000000|" + action});
}
