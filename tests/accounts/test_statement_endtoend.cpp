// Driver accounting at the desk, by keys from the main window: a service registered
// (F2), the driver's statement (F10) and its printout, every driver's balance (F9) and
// the day's statistics (F11).
#include "AppFixture.h"
#include "Typing.h"

#include "accounts/UnitAmar.h"
#include "accounts/UnitDriverHesab.h"
#include "accounts/UnitDriverMande.h"
#include "controls/DBControls.h"
#include "controls/DateEdit.h"
#include "data/UnitDM.h"
#include "dispatch/UnitService.h"
#include "reports/Document.h"
#include "shell/UnitMain.h"

#include <QApplication>
#include <QTest>

using namespace typing;

namespace {

// The working day the test sets on the main window; the service registered by F2 is dated this
// day, and the statistics window opens on it.
const QString kDay = QStringLiteral("1405/09/20");

class AccountsEndToEnd : public AppTest {
protected:
    void prepare(TestDb& d) override
    {
        d.exec(
            "insert into payeh (Title, percent, \"Add\", Tel) values ('تاكسي تلفني پارس', 15, 'خيابان آزادي', '6600')");
        // Driver 2 has no service rows, so the balances list further down shows only driver 1.
        d.exec("insert into driver (driver_id, driver_name, driver_status, driver_credit) values "
               "(1, 'علي رضايي', 1, 500000000), (2, 'حسن كريمي', 2, 500000000)");
        d.exec("insert into acount (acount_id, acount_name, acount_add) values (1, 'شركت نوين', 'ونك')");
        // Yesterday's service of driver 1 (share 1500) and today's payment of 1000 by him.
        d.exec("insert into service (service_id, driver_id, driver_name, acount_id, acount_name, service_date, "
               "service_action, service_moeny, service_percent) values (1, 1, 'علي رضايي', 1, 'شركت نوين', "
               "'1405/09/19', 'بابت انجام سرويس بشماره 1', 100000000, 15000000)");
        d.exec("insert into service (driver_bes_no, driver_id, driver_name, service_date, service_action, driver_bes) "
               "values (1, 1, 'علي رضايي', '1405/09/20', 'بابت پرداخت وجه به شماره  1', 10000000)");
    }

    void key(Qt::Key k)
    {
        // The main window is made active first so that the function keys reach its shortcuts
        // rather than whichever window was last active.
        QApplication::setActiveWindow(FormMain);
        QTest::keyClick(FormMain, k);
    }
};

} // namespace

TEST_F(AccountsEndToEnd, ServiceThenStatementPrintoutBalancesAndStatistics)
{
    FormMain->show();
    FormMain->setWorkingDate(kDay);
    FormMain->Timer1Timer();

    // Today's service for driver 1: 20000 rials at 15 percent, a share of 3000.
    key(Qt::Key_F2);
    ASSERT_TRUE(FormService->isVisible());
    QApplication::setActiveWindow(FormService);
    typeEnter(FormService->EditDriverId, "1");
    typeEnter(FormService->EditAcountId, "1");
    retype(FormService->EditTarget, QStringLiteral("فرودگاه"));
    retype(FormService->EditMoney, "20000");
    // Return in the money field moves the focus to BitBtn1, and Return there stores the service.
    // The count of 3 is the two prepared rows plus the new one.
    QTest::keyClick(FormService->EditMoney, Qt::Key_Return);
    ASSERT_EQ(FormService->focusWidget(), FormService->BitBtn1);
    QTest::keyClick(FormService->BitBtn1, Qt::Key_Return);
    ASSERT_EQ(stored(db, "select count(*) from service"), QStringList{"3"})
        << prompts.messages.join("\n").toStdString();
    QTest::keyClick(FormService, Qt::Key_Escape);

    // F10: the statement of driver 1, by its code.
    key(Qt::Key_F10);
    ASSERT_TRUE(FormDriverHesab->isVisible());
    QApplication::setActiveWindow(FormDriverHesab);
    ASSERT_EQ(FormDriverHesab->focusWidget(), FormDriverHesab->EditDriverId);
    typeText(FormDriverHesab->EditDriverId, "1");
    // Three rows: yesterday's service, today's payment and today's new service. DBText2 sums the
    // shares (1500 + 3000 = 4500) and DBText3 the payment.
    EXPECT_EQ(FormDriverHesab->DBGrid1->model()->rowCount(), 3);
    EXPECT_EQ(FormDriverHesab->DBText1->text(), QStringLiteral("علي رضايي"));
    EXPECT_EQ(FormDriverHesab->DBText2->text(), "4500");
    EXPECT_EQ(FormDriverHesab->DBText3->text(), "1000");
    const QString phrase = QStringLiteral("مانده حساب  3500  ريال بدهكار است");
    EXPECT_EQ(FormDriverHesab->Label1->text(), phrase);

    // Print: the statement report with the window's sums and phrase, one line per row.
    QTest::mouseClick(FormDriverHesab->Button1, Qt::LeftButton);
    // One preview is expected from the click, and its first page is checked against the sums and
    // phrase the window shows.
    ASSERT_EQ(previews.size(), 1);
    const reports::Document& doc = *previews.first();
    ASSERT_EQ(doc.pageCount(), 1);
    const reports::Page& page = doc.pages[0];
    EXPECT_EQ(page.box("QRLabel10")->text, "4500");
    EXPECT_EQ(page.box("QRLabel6")->text, "1000");
    EXPECT_EQ(page.box("QRLabel11")->text, phrase);
    EXPECT_EQ(page.box("QRDBText5")->text, "1");
    EXPECT_EQ(page.box("QRDBText6")->text, QStringLiteral("علي رضايي"));
    EXPECT_EQ(doc.bandCount("DetailBand1"), 3);
    QStringList lines;
    // box returns nothing once the index runs past the last detail line, which ends the loop. The
    // lines are sorted because the printout's row order is not fixed.
    for (int i = 0; page.box("QRDBText2", i); ++i)
        lines << page.box("QRDBText2", i)->text + "|" + page.box("QRDBText4", i)->text + "|" +
                     page.box("QRDBText1", i)->text;
    lines.sort();
    EXPECT_EQ(lines, QStringList({"1405/09/19|1500|0", "1405/09/20|0|1000", "1405/09/20|3000|0"}));
    QTest::keyClick(FormDriverHesab, Qt::Key_Escape);
    EXPECT_FALSE(FormDriverHesab->isVisible());

    // F9: every driver's balance, with today's service in it.
    key(Qt::Key_F9);
    ASSERT_TRUE(FormDriverMande->isVisible());
    const QAbstractItemModel* balances = FormDriverMande->DBGrid1->model();
    // Only drivers with rows appear. The columns are code, name, shares, payments and balance.
    ASSERT_EQ(balances->rowCount(), 1);
    EXPECT_EQ(rowTexts(balances, 0), QStringList({"1", QStringLiteral("علي رضايي"), "4500", "1000", "3500"}));
    QTest::keyClick(FormDriverMande, Qt::Key_Escape);

    // F11: the day's figures.
    key(Qt::Key_F11);
    ASSERT_TRUE(FormAmar->isVisible());
    // Both dates start at the working day.
    EXPECT_EQ(FormAmar->MaskEdit1->text(), kDay);
    EXPECT_EQ(FormAmar->MaskEdit2->text(), kDay);
    // Only today's rows count: the 20000 fare and its 3000 share, plus the payment of 1000.
    // Yesterday's service of 10000 is left out.
    EXPECT_EQ(FormAmar->DBText1->text(), "20000");
    EXPECT_EQ(FormAmar->DBText2->text(), "3000");
    EXPECT_EQ(FormAmar->DBText4->text(), "1000");
    QTest::keyClick(FormAmar, Qt::Key_Escape);
    EXPECT_FALSE(FormAmar->isVisible());
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();
}

TEST_F(AccountsEndToEnd, ButtonsOpenTheSameWindowsAsTheKeys)
{
    FormMain->show();
    struct Case {
        QPushButton* button;
        QWidget* window;
    } cases[] = {
        {FormMain->BitBtn9, FormDriverMande}, {FormMain->BitBtn10, FormDriverHesab}, {FormMain->BitBtn11, FormAmar}};
    // Each window is hidden after its check, so the next click must show its window from the
    // hidden state.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window->objectName().toStdString());
        EXPECT_TRUE(c.button->isEnabled());
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_TRUE(c.window->isVisible());
        c.window->hide();
    }
}
