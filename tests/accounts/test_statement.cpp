// The driver statement: sums and balance phrase over a driver's services and payments,
// the refresh on every key released in the code field, the driver picker in statement
// mode, and codes that are not whole numbers.
#include "AppFixture.h"
#include "Typing.h"

#include "accounts/UnitDriverHesab.h"
#include "controls/DBControls.h"
#include "data/UnitDM.h"
#include "dispatch/PickGrid.h"
#include "dispatch/UnitSelectDriver.h"
#include "shell/UnitMain.h"

#include <QApplication>
#include <QTest>

using namespace typing;

namespace {

const QString kZero = QStringLiteral("مانده حساب صفر است");
QString debtor(const QString& n) { return QStringLiteral("مانده حساب  ") + n + QStringLiteral("  ريال بدهكار است"); }
QString creditor(const QString& n)
{
    return QStringLiteral("مانده حساب  ") + n + QStringLiteral("  ريال بستانكار است");
}

class StatementTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        if (HasFatalFailure())
            return;
        FormMain->setWorkingDate(QStringLiteral("1405/09/20"));
    }

    // A service row with the agency's share, and a payment row, of a driver; amounts in
    // the file's unit (ten-thousandths of a rial), "null" for an empty value.
    static void service(TestDb& d, int driver, const QString& name, const QString& share, int number = 1,
                        const QString& date = QStringLiteral("1405/09/20"))
    {
        d.exec(QStringLiteral("insert into service (service_id, driver_id, driver_name, service_date, service_action, "
                              "service_percent) values (%1, %2, '%3', '%4', 'بابت انجام سرويس بشماره %1', %5)")
                   .arg(number)
                   .arg(driver)
                   .arg(name, date, share));
    }
    static void payment(TestDb& d, int driver, const QString& name, const QString& amount, int number = 1)
    {
        d.exec(QStringLiteral("insert into service (driver_bes_no, driver_id, driver_name, service_date, "
                              "service_action, driver_bes) values (%1, %2, '%3', '1405/09/21', 'پرداخت', %4)")
                   .arg(number)
                   .arg(driver)
                   .arg(name, amount));
    }

    void openStatement()
    {
        FormMain->N19->trigger();
        ASSERT_TRUE(FormDriverHesab->isVisible());
        QApplication::setActiveWindow(FormDriverHesab);
    }

    int shownRows() const { return FormDriverHesab->DBGrid1->model()->rowCount(); }
    // The grid's column of one field, top to bottom.
    QStringList shownColumn(int column) const
    {
        QStringList out;
        const QAbstractItemModel* m = FormDriverHesab->DBGrid1->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, column).data().toString();
        return out;
    }
};

class StatementSumsTest : public StatementTest {
protected:
    void prepare(TestDb& d) override
    {
        // 1: shares 1000 + 500, a payment of 1000.
        service(d, 1, "الف", "10000000", 1);
        service(d, 1, "الف", "5000000", 2);
        payment(d, 1, "الف", "10000000");
        // 2: shares 1000, payments 700 + 500.
        service(d, 2, "ب", "10000000");
        payment(d, 2, "ب", "7000000", 1);
        payment(d, 2, "ب", "5000000", 2);
        // 3: 800 each way.
        service(d, 3, "ج", "8000000");
        payment(d, 3, "ج", "8000000");
        // 4: shares 300.75 and 200.5, a payment of 500.
        service(d, 4, "د", "3007500", 1);
        service(d, 4, "د", "2005000", 2);
        payment(d, 4, "د", "5000000");
        // 5 and 6: a lone share of 2.5 and of 3.5 rials.
        service(d, 5, "ه", "25000");
        service(d, 6, "و", "35000");
        // 7: shares of 2,000,000,000 rials twice, a payment of 1000: beyond 2^31 rials.
        service(d, 7, "ز", "20000000000000", 1);
        service(d, 7, "ز", "20000000000000", 2);
        payment(d, 7, "ز", "10000000");
        // 8: half a rial owed, 3,000,000,000 rials paid.
        service(d, 8, "ح", "5000");
        payment(d, 8, "ح", "30000000000000");
        // 9: one row whose amounts are both empty.
        d.exec("insert into service (service_id, driver_id, driver_name, service_percent, driver_bes) "
               "values (1, 9, 'ط', null, null)");
        // 10: a payment of 2.5 rials only; half to even: 2 rials creditor.
        payment(d, 10, "ي", "25000");
    }
};

} // namespace

TEST_F(StatementSumsTest, SumsAndBalancePhraseForEachDriver)
{
    struct Case {
        const char* code;
        int rows;
        const char* debit;  // as DBText2 shows the sum of the shares
        const char* credit; // as DBText3 shows the sum of the payments
        QString phrase;
    } cases[] = {
        {"1", 3, "1500", "1000", debtor("500")},
        {"2", 3, "1000", "1200", creditor("200")},
        {"3", 2, "800", "800", kZero},
        {"4", 3, "501.25", "500", debtor("1")},
        {"5", 1, "2.5", "0", debtor("2")},
        {"6", 1, "3.5", "0", debtor("4")},
        {"7", 3, "4000000000", "1000", debtor("3999999000")},
        {"8", 2, "0.5", "3000000000", creditor("3000000000")},
        {"9", 1, "", "", kZero}, // empty sums count as 0
        {"10", 1, "0", "2.5", creditor("2")},
        {"42", 0, "", "", kZero}, // a code without rows: an empty statement
    };
    openStatement();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        overtype(FormDriverHesab->EditDriverId, c.code);
        EXPECT_EQ(shownRows(), c.rows);
        EXPECT_EQ(FormDriverHesab->DBText2->text(), c.debit);
        EXPECT_EQ(FormDriverHesab->DBText3->text(), c.credit);
        EXPECT_EQ(FormDriverHesab->Label1->text(), c.phrase);
        EXPECT_FALSE(FormDriverHesab->LabelNotice->isVisible());
    }
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();
}

TEST_F(StatementSumsTest, GridShowsTheDriversRowsUnderTheDescribedTitles)
{
    openStatement();
    overtype(FormDriverHesab->EditDriverId, "4");
    EXPECT_EQ(headings(FormDriverHesab->DBGrid1->model()),
              QStringList({QStringLiteral("تاريخ"), QStringLiteral("شرح"), QStringLiteral("بدهكار"),
                           QStringLiteral("بستانكار")}));
    QStringList rows;
    for (int r = 0; r < shownRows(); ++r)
        rows << rowTexts(FormDriverHesab->DBGrid1->model(), r).join("|");
    rows.sort();
    EXPECT_EQ(rows, QStringList({QStringLiteral("1405/09/20|بابت انجام سرويس بشماره 1|300.75|0"),
                                 QStringLiteral("1405/09/20|بابت انجام سرويس بشماره 2|200.5|0"),
                                 QStringLiteral("1405/09/21|پرداخت|0|500")}));
    EXPECT_EQ(FormDriverHesab->DBText1->text(), QStringLiteral("د"));
}

namespace {

class StatementTypingTest : public StatementTest {
protected:
    void prepare(TestDb& d) override
    {
        d.exec("insert into driver (driver_id, driver_name, driver_status) values (1, 'يك', 1), (12, 'دوازده', 0)");
        service(d, 1, "يك", "10000000", 1);
        service(d, 1, "يك", "20000000", 2);
        service(d, 12, "دوازده", "70000000", 1);
        payment(d, 12, "دوازده", "90000000");
    }
};

} // namespace

TEST_F(StatementTypingTest, EveryKeyReleasedShowsTheStatementOfTheTextSoFar)
{
    openStatement();
    QLineEdit* code = FormDriverHesab->EditDriverId;
    code->setFocus();
    typeText(code, "1");
    EXPECT_EQ(shownRows(), 2);
    EXPECT_EQ(FormDriverHesab->DBText1->text(), QStringLiteral("يك"));
    EXPECT_EQ(FormDriverHesab->Label1->text(), debtor("3000"));
    typeText(code, "2");
    EXPECT_EQ(shownRows(), 2);
    EXPECT_EQ(FormDriverHesab->DBText1->text(), QStringLiteral("دوازده"));
    EXPECT_EQ(FormDriverHesab->DBText2->text(), "7000");
    EXPECT_EQ(FormDriverHesab->DBText3->text(), "9000");
    EXPECT_EQ(FormDriverHesab->Label1->text(), creditor("2000"));

    // Back to 1, then an empty field: the last statement stays on view.
    QTest::keyClick(code, Qt::Key_Backspace);
    EXPECT_EQ(FormDriverHesab->DBText1->text(), QStringLiteral("يك"));
    QTest::keyClick(code, Qt::Key_Backspace);
    EXPECT_EQ(code->text(), "");
    EXPECT_EQ(shownRows(), 2);
    EXPECT_EQ(FormDriverHesab->Label1->text(), debtor("3000"));
    EXPECT_FALSE(FormSelectDriver->isVisible());

    // Enter with a code changes nothing beyond the refresh and opens no picker.
    typeEnter(code, "12");
    EXPECT_EQ(FormDriverHesab->Label1->text(), creditor("2000"));
    EXPECT_FALSE(FormSelectDriver->isVisible());

    // The window keeps its statement while hidden; on show the focus is in the code field.
    QTest::keyClick(FormDriverHesab, Qt::Key_Escape);
    EXPECT_FALSE(FormDriverHesab->isVisible());
    FormDriverHesab->DBGrid1->setFocus();
    openStatement();
    EXPECT_EQ(code->text(), "12");
    EXPECT_EQ(FormDriverHesab->Label1->text(), creditor("2000"));
    EXPECT_EQ(shownRows(), 2);
    EXPECT_EQ(FormDriverHesab->focusWidget(), code);
}

TEST_F(StatementTypingTest, TextThatIsNotAWholeNumberShowsAnEmptyStatementAndANotice)
{
    const QStringList bad = {
        "1x", "1.5", "1'", "1) or (1=1", "1 or 1=1", "%", "1%", "'; delete from service; --", "99999999999", "--1",
    };
    const QStringList before = stored(db, "select count(*) from service");
    openStatement();
    for (const QString& text : bad) {
        SCOPED_TRACE(text.toStdString());
        // A valid statement first, so that the bad text has something to clear.
        overtype(FormDriverHesab->EditDriverId, "1");
        ASSERT_EQ(shownRows(), 2);
        ASSERT_FALSE(FormDriverHesab->LabelNotice->isVisible());
        overtype(FormDriverHesab->EditDriverId, text);
        EXPECT_EQ(shownRows(), 0);
        EXPECT_EQ(FormDriverHesab->DBText1->text(), "");
        EXPECT_EQ(FormDriverHesab->DBText2->text(), "");
        EXPECT_EQ(FormDriverHesab->DBText3->text(), "");
        EXPECT_EQ(FormDriverHesab->Label1->text(), "");
        EXPECT_TRUE(FormDriverHesab->LabelNotice->isVisible());
        EXPECT_EQ(FormDriverHesab->LabelNotice->text(), TFormDriverHesab::notANumberNotice());
        // The keyboard stays where it was: no message box on any key.
        EXPECT_EQ(FormDriverHesab->focusWidget(), FormDriverHesab->EditDriverId);
    }
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();
    EXPECT_EQ(stored(db, "select count(*) from service"), before);

    // The next valid text takes the notice away.
    overtype(FormDriverHesab->EditDriverId, "12");
    EXPECT_FALSE(FormDriverHesab->LabelNotice->isVisible());
    EXPECT_EQ(FormDriverHesab->Label1->text(), creditor("2000"));
}

TEST_F(StatementTypingTest, EnterInAnEmptyFieldPicksTheDriverFromThePicker)
{
    openStatement();
    typeEnter(FormDriverHesab->EditDriverId, "");
    ASSERT_TRUE(FormSelectDriver->isVisible());
    EXPECT_EQ(FormSelectDriver->Mode, TFormSelectDriver::StatementMode);
    EXPECT_TRUE(prompts.messages.isEmpty());

    // Every driver is offered; pick driver 12 by name and Enter.
    typeText(FormSelectDriver->EditDriverName, QStringLiteral("دوازده"));
    QTest::keyClick(FormSelectDriver->DBGrid1, Qt::Key_Return);
    EXPECT_FALSE(FormSelectDriver->isVisible());
    EXPECT_EQ(FormDriverHesab->EditDriverId->text(), "12");
    EXPECT_EQ(FormDriverHesab->focusWidget(), FormDriverHesab->EditDriverId);
    EXPECT_EQ(shownRows(), 2);
    EXPECT_EQ(FormDriverHesab->Label1->text(), creditor("2000"));

    // A pick from an empty list hands over an empty code: an empty statement, the notice.
    FormSelectDriver->EditDriverName->setText(QStringLiteral("كسي نيست"));
    FormSelectDriver->showInMode(TFormSelectDriver::StatementMode);
    FormSelectDriver->EditDriverNameKeyUp();
    ASSERT_EQ(DM->QueryDriver->recordCount(), 0);
    QTest::keyClick(FormSelectDriver->DBGrid1, Qt::Key_Return);
    EXPECT_EQ(FormDriverHesab->EditDriverId->text(), "");
    EXPECT_EQ(shownRows(), 0);
    EXPECT_TRUE(FormDriverHesab->LabelNotice->isVisible());
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();
}
