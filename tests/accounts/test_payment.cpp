// Payment entry: numbering (counting on, and two desks on one day), the stored row and
// its description, the receipt, the driver look-up, changing a stored payment, and input
// that must not store anything.
#include "AppFixture.h"
#include "Typing.h"

#include "accounts/UnitDriverBes.h"
#include "controls/DateEdit.h"
#include "data/UnitDM.h"
#include "dispatch/UnitSelectDriver.h"
#include "reports/Document.h"
#include "shell/UnitMain.h"

#include <QApplication>
#include <QTest>

using namespace typing;

namespace {

// The working date set in SetUp; a payment registered through the window takes this date unless
// MaskEdit1 is typed over.
const QString kDay = QStringLiteral("1405/09/20");
// The message expected when the service number, driver code or driver name is empty on register.
const QString kIncomplete = QStringLiteral("اطلاعات كامل نيست");
// The message expected when a typed driver code matches no row of the driver table.
const QString kNoSuchCode = QStringLiteral("اين كد وجود ندارد");
// The only question the register button asks; registerPayment answers it through prompts.answers.
const QString kPrintQuestion = QStringLiteral("آيا مايل به چاپ پرداخت هستيد ؟");
// "for payment of money, number" and two spaces, 26 characters.
const QString kAction = QStringLiteral("بابت پرداخت وجه به شماره") + QStringLiteral("  ");

// Tests read the database through stored(db, ...) and write rows behind the window's back through
// DM->db(), as another desk would.
class PaymentTest : public AppTest {
protected:
    // One payeh row, whose Title appears on the receipt, and three drivers with codes 1 to 3 and
    // no payments, so a fresh window proposes number 1.
    void prepare(TestDb& d) override
    {
        d.exec("insert into payeh (Title, percent) values ('تاكسي تلفني پارس', 15)");
        d.exec("insert into driver (driver_id, driver_name, driver_status, driver_credit) values "
               "(1, 'علي رضايي', 1, 5000000), (2, 'حسن كريمي', 0, 7000000), (3, 'مهدي نوري', 2, 0)");
    }
    // SetUp returns early when the base fixture already failed fatally, so a failed start does not
    // go on to set the working date on the main window.
    void SetUp() override
    {
        AppTest::SetUp();
        if (HasFatalFailure())
            return;
        // Every test starts from kDay, so the payment window's date field and the stored
        // service_date both equal kDay by default.
        FormMain->setWorkingDate(kDay);
    }

    // The main window's command (F3), the payment window then active.
    void openPayments()
    {
        // Triggers the menu action directly, so the main window need not be active or shown; the
        // key path through F3 is covered in the browser tests.
        FormMain->N17->trigger();
        ASSERT_TRUE(FormDriverBes->isVisible());
        // Key clicks and focus checks below need the payment window to be the active one.
        QApplication::setActiveWindow(FormDriverBes);
    }
    // A driver looked up by code and Enter, an amount typed.
    void fill(const QString& code, const QString& amount)
    {
        // Enter on the code runs the driver look-up, which fills the name and moves the focus to
        // the amount.
        typeEnter(FormDriverBes->EditDriverId, code);
        // retype replaces what the field holds, since after each payment the amount field is reset
        // to "0".
        retype(FormDriverBes->EditMoney, amount);
    }
    // The register button, with the answer to the print question.
    void registerPayment(bool print = false)
    {
        // A single answer is queued; tests that expect no question at all leave it unused.
        prompts.answers = {print};
        QTest::mouseClick(FormDriverBes->BitBtn1, Qt::LeftButton);
    }
    // Amounts are stored times 10000: rials 1000 becomes driver_bes 10000000, which the window
    // shows back as 1000; name 'x' and action 'd' mark rows the window did not write.
    void addPayment(int number, const QString& date, int driver = 1, qint64 rials = 1000)
    {
        DM->db().exec(QStringLiteral("insert into service (driver_bes_no, driver_id, driver_name, driver_bes, "
                                     "service_date, service_action) values (%1, %2, 'x', %3, '%4', 'd')")
                          .arg(number)
                          .arg(driver)
                          .arg(rials * 10000)
                          .arg(date));
    }
    // Counts every row of service, payments and services alike.
    int rows() { return stored(db, "select count(*) from service").value(0).toInt(); }
    // Newest row by id; callers join several columns with '||' so one string compares them all.
    QString lastRow(const QString& columns)
    {
        return stored(db, "select " + columns + " from service order by id desc limit 1").value(0);
    }
};

} // namespace

// ---------------------------------------------------------------- numbering

TEST_F(PaymentTest, OpensOneAboveTheHighestNumberAndCountsOnFromTheNumberUsed)
{
    // storedNumbers are seeded first, opens is the number proposed on opening, afterTwo the number
    // shown after two payments.
    struct Case {
        QList<int> storedNumbers;
        QString opens;
        QString afterTwo;
    } cases[] = {
        {{}, "1", "3"},
        {{1, 2, 3, 4, 5, 6, 7}, "8", "10"},
        {{3, 12, 5}, "13", "15"},
    };
    // Dates come from n % 9 + 1, so 12 goes to 1405/01/04; none falls on kDay. For {3, 12, 5} the
    // window opens at 13, one above the highest and not one above the count, and two payments
    // bring it to 15.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opens.toStdString());
        DM->db().exec("delete from service");
        for (int n : c.storedNumbers)
            addPayment(n, QStringLiteral("1405/01/0%1").arg(n % 9 + 1));
        openPayments();
        EXPECT_EQ(FormDriverBes->EditServiceId->text(), c.opens);
        fill("1", "1000");
        registerPayment();
        fill("2", "2000");
        registerPayment();
        EXPECT_EQ(FormDriverBes->EditServiceId->text(), c.afterTwo);
        // Hidden so the next case's openPayments reads the highest number again.
        FormDriverBes->hide();
    }
}

// The highest number is read once when the window opens; later payments count on from the number
// just used.
TEST_F(PaymentTest, CountsOnWithoutReadingTheHighestAgain)
{
    openPayments();
    ASSERT_EQ(FormDriverBes->EditServiceId->text(), "1");
    // Another desk stores payment 40 on another day meanwhile.
    addPayment(40, "1405/09/01");
    fill("1", "1000");
    registerPayment();
    EXPECT_EQ(FormDriverBes->EditServiceId->text(), "2");
    fill("1", "1000");
    registerPayment();
    // Restricting to kDay leaves out payment 40 seeded on another day.
    EXPECT_EQ(stored(db, "select driver_bes_no from service where service_date='" + kDay + "' order by id"),
              QStringList({"1", "2"}));
    // Opened again by the command, the window reads the highest number anew.
    FormDriverBes->hide();
    openPayments();
    // One above 40, read anew on opening.
    EXPECT_EQ(FormDriverBes->EditServiceId->text(), "41");
}

// A clash needs both the same number and the same day; then the payment is stored one above that
// day's highest, so {5, 9, 7} on kDay gives 10, while a clash on another day or on another number
// keeps 5.
TEST_F(PaymentTest, ANumberAnotherDeskUsedOnTheSameDayGivesWayToTheDaysNextFreeNumber)
{
    struct Case {
        const char* what;
        QList<QPair<int, QString>> otherDesk; // payments stored after the window proposed 5
        int storedAs;
    } cases[] = {
        {"same number, same day", {{5, kDay}}, 6},
        {"same number and more, same day", {{5, kDay}, {9, kDay}, {7, kDay}}, 10},
        {"same number, another day", {{5, "1405/09/19"}}, 5},
        {"another number, same day", {{6, kDay}}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DM->db().exec("delete from service");
        // Payment 4 on another day makes the window propose 5 before the other desk writes.
        addPayment(4, "1405/09/01");
        openPayments();
        ASSERT_EQ(FormDriverBes->EditServiceId->text(), "5");
        for (const auto& [number, date] : c.otherDesk)
            addPayment(number, date);
        // Cleared so previews[0] is this case's receipt.
        previews.clear();
        fill("2", "30000");
        registerPayment(true);

        const QString n = QString::number(c.storedAs);
        // The description carries the number actually stored, not the one proposed: kAction
        // followed by n.
        EXPECT_EQ(lastRow("driver_bes_no || '|' || service_action"), n + "|" + kAction + n);
        // Exactly one row with that number on kDay, so the clash left no duplicate.
        EXPECT_EQ(stored(db, "select count(*) from service where service_date='" + kDay + "' and driver_bes_no=" + n),
                  QStringList{"1"});
        ASSERT_EQ(previews.size(), 1);
        // QRLabel9 is the receipt's payment number box.
        EXPECT_EQ(previews[0]->pages.value(0).box("QRLabel9")->text, n);
        // The window counts on from the number stored.
        EXPECT_EQ(FormDriverBes->EditServiceId->text(), QString::number(c.storedAs + 1));
        FormDriverBes->hide();
    }
}

// ---------------------------------------------------------------- the stored row

TEST_F(PaymentTest, StoresThePaymentColumnsOnlyWithItsDescription)
{
    // Eleven payments in another month make the window propose 12.
    for (int n = 1; n <= 11; ++n)
        addPayment(n, "1405/08/01");
    openPayments();
    ASSERT_EQ(FormDriverBes->EditServiceId->text(), "12");
    EXPECT_EQ(FormDriverBes->MaskEdit1->text(), kDay);
    fill("2", "50000");
    registerPayment();
    // An empty messages list means no error box was shown.
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();
    EXPECT_EQ(prompts.questions, QStringList{kPrintQuestion});

    // The amount 50000 is stored as 500000000, times 10000; the name comes from the driver table
    // by code 2.
    EXPECT_EQ(lastRow("driver_bes_no || '|' || driver_id || '|' || driver_name || '|' || driver_bes || '|' || "
                      "service_date || '|' || service_action"),
              QStringLiteral("12|2|حسن كريمي|500000000|1405/09/20|بابت پرداخت وجه به شماره  12"));
    // Two spaces between the last word and the number; 26 characters before it.
    const QString action = lastRow("service_action");
    EXPECT_EQ(action.indexOf("12"), 26);
    EXPECT_EQ(action.mid(24, 2), "  ");
    // Nothing of a service row; the payment leaves the service browser's condition false.
    EXPECT_EQ(lastRow("ifnull(service_id, '-') || '|' || ifnull(acount_id, '-') || '|' || ifnull(acount_name, '-') || "
                      "'|' || ifnull(service_start_add, '-') || '|' || ifnull(service_target_add, '-') || '|' || "
                      "ifnull(service_moeny, '-') || '|' || ifnull(service_percent, '-') || '|' || "
                      "ifnull(Service_time, '-')"),
              "0|0|-|-|-|0|0|-");
    // The driver's credit does not change.
    EXPECT_EQ(stored(db, "select driver_credit from driver order by driver_id"),
              QStringList({"5000000", "7000000", "0"}));
}

// The amount is stored as typed, trimmed and times 10000: " 250 " gives 2500000, -300 gives
// -3000000, and 2147483647 gives 21474836470000, so the column holds more than a 32-bit value.
TEST_F(PaymentTest, AmountsNamesAndDatesAreStoredAsTheWindowHoldsThem)
{
    struct Case {
        const char* what;
        QString amount;
        QString name;     // typed over the looked-up name when not empty
        QString date;     // typed over the working date when not empty
        QString expected; // driver_name|driver_bes|service_date
    } cases[] = {
        {"zero", "0", {}, {}, "حسن كريمي|0|" + kDay},
        {"blanks around", " 250 ", {}, {}, "حسن كريمي|2500000|" + kDay},
        {"negative", "-300", {}, {}, "حسن كريمي|-3000000|" + kDay},
        {"largest", "2147483647", {}, {}, "حسن كريمي|21474836470000|" + kDay},
        {"name typed", "100", QStringLiteral("حسن كريمي (پدر)"), {}, "حسن كريمي (پدر)|1000000|" + kDay},
        {"other date", "100", {}, "1405/09/01", "حسن كريمي|1000000|1405/09/01"},
    };
    // One opening serves all cases, so each case also checks that the window is ready for the
    // next.
    openPayments();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill("2", c.amount);
        if (!c.name.isEmpty())
            retype(FormDriverBes->EditDriverName, c.name);
        if (!c.date.isEmpty())
            FormDriverBes->MaskEdit1->setText(c.date);
        // Counting before each register shows exactly one row is added per case.
        const int before = rows();
        registerPayment();
        EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();
        EXPECT_EQ(rows(), before + 1);
        EXPECT_EQ(lastRow("driver_name || '|' || driver_bes || '|' || service_date"), c.expected);
        // After each payment: the code field has the focus, code and name are empty, the
        // amount is 0 again and the date stays.
        EXPECT_EQ(FormDriverBes->focusWidget(), FormDriverBes->EditDriverId);
        EXPECT_TRUE(FormDriverBes->EditDriverId->text().isEmpty());
        EXPECT_TRUE(FormDriverBes->EditDriverName->text().isEmpty());
        EXPECT_EQ(FormDriverBes->EditMoney->text(), "0");
        EXPECT_EQ(FormDriverBes->MaskEdit1->text(), c.date.isEmpty() ? kDay : c.date);
        // The typed date stays after a payment, so it is set back to kDay for the next case.
        FormDriverBes->MaskEdit1->setText(kDay);
    }
}

TEST_F(PaymentTest, TheTenThousandthPaymentKeepsItsWholeDescription)
{
    // 26 characters and five digits: more than the 30 the description was once given.
    addPayment(9999, "1405/09/01");
    openPayments();
    ASSERT_EQ(FormDriverBes->EditServiceId->text(), "10000");
    fill("1", "1000");
    registerPayment();
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();
    EXPECT_EQ(lastRow("service_action"), kAction + "10000");
    // 26 characters plus five digits gives 31.
    EXPECT_EQ(lastRow("length(service_action)"), "31");
}

// ---------------------------------------------------------------- the receipt

TEST_F(PaymentTest, TheReceiptIsFilledFromTheWindowAndOnlyOnYes)
{
    openPayments();
    fill("1", "50000");
    // Answered no: the row is stored but no receipt preview is made.
    registerPayment(false);
    EXPECT_TRUE(previews.isEmpty());
    EXPECT_EQ(rows(), 1); // stored before the question

    // The name typed over the looked-up one is the one printed.
    fill("3", "50000");
    retype(FormDriverBes->EditDriverName, QStringLiteral("مهدي نوري فرد"));
    registerPayment(true);
    ASSERT_EQ(previews.size(), 1);
    // value(0) and the lambda's "<missing>" make an absent page or box fail the comparison rather
    // than crash.
    const reports::Page& page = previews[0]->pages.value(0);
    auto text = [&](const char* box) {
        const reports::PlacedBox* b = page.box(QString::fromLatin1(box));
        return b ? b->text : QStringLiteral("<missing>");
    };
    // Title comes from payeh; QRLabel9 is the number (2, the second payment), QRLabel10 the date,
    // QRLabel12 the window's name and QRLabel15 the typed amount with its unit, not times 10000.
    EXPECT_EQ(text("Title"), QStringLiteral("تاكسي تلفني پارس"));
    EXPECT_EQ(text("QRLabel9"), "2");
    EXPECT_EQ(text("QRLabel10"), kDay);
    EXPECT_EQ(text("QRLabel12"), QStringLiteral("مهدي نوري فرد"));
    EXPECT_EQ(text("QRLabel15"), QStringLiteral("50000 ريال"));
    // One print question for each registration.
    EXPECT_EQ(prompts.questions, QStringList({kPrintQuestion, kPrintQuestion}));
}

// ---------------------------------------------------------------- driver look-up

TEST_F(PaymentTest, DriverLookUpByEnterAndByLeavingTheField)
{
    openPayments();
    ASSERT_EQ(QApplication::activeWindow(), FormDriverBes);
    // On opening the focus is on the date; Enter moves it to the code.
    EXPECT_EQ(FormDriverBes->focusWidget(), FormDriverBes->MaskEdit1);
    QTest::keyClick(FormDriverBes->MaskEdit1, Qt::Key_Return);
    EXPECT_EQ(FormDriverBes->focusWidget(), FormDriverBes->EditDriverId);

    // Enter on a known code: the name, and on to the amount.
    typeEnter(FormDriverBes->EditDriverId, "3");
    EXPECT_EQ(FormDriverBes->EditDriverName->text(), QStringLiteral("مهدي نوري"));
    EXPECT_EQ(FormDriverBes->focusWidget(), FormDriverBes->EditMoney);
    // The look-up also moves DM->ADOTableDriver to the driver found.
    EXPECT_EQ(DM->ADOTableDriver->asInteger("driver_id"), 3);

    // Leaving the field with a known code does the same.
    FormDriverBes->EditDriverId->setFocus();
    retype(FormDriverBes->EditDriverId, "1");
    // Tab out of the code field runs the same look-up as Enter.
    QTest::keyClick(FormDriverBes->EditDriverId, Qt::Key_Tab);
    EXPECT_EQ(FormDriverBes->EditDriverName->text(), QStringLiteral("علي رضايي"));
    EXPECT_EQ(QApplication::focusWidget(), FormDriverBes->EditMoney);
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();

    // An empty code opens the picker without a message; unknown code 8 shows kNoSuchCode and opens
    // the picker; a code that is no integer shows the conversion message and no picker.
    struct Case {
        const char* code;
        bool byEnter;
        QStringList messages;
        bool picker;
    } cases[] = {
        {"", true, {}, true},
        {"", false, {}, true},
        {"8", true, {kNoSuchCode}, true},
        {"8", false, {kNoSuchCode}, true},
        {"3x", true, {"'3x' is not a valid integer value"}, false},
        {"3x", false, {"'3x' is not a valid integer value"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + (c.byEnter ? " Enter" : " leaving"));
        prompts.messages.clear();
        // Each case starts with the picker hidden and the payment window active again, whatever
        // the last case left.
        FormSelectDriver->hide();
        QApplication::setActiveWindow(FormDriverBes);
        // A marker name: if it is unchanged afterwards, no look-up wrote to the field.
        FormDriverBes->EditDriverName->setText(QStringLiteral("پيشين"));
        FormDriverBes->EditDriverId->setFocus();
        retype(FormDriverBes->EditDriverId, c.code);
        if (c.byEnter)
            QTest::keyClick(FormDriverBes->EditDriverId, Qt::Key_Return);
        else
            FormDriverBes->EditMoney->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(prompts.messages, c.messages);
        EXPECT_EQ(FormSelectDriver->isVisible(), c.picker);
        if (c.picker)
            EXPECT_EQ(FormSelectDriver->Mode, TFormSelectDriver::PaymentMode);
        EXPECT_EQ(FormDriverBes->EditDriverName->text(), QStringLiteral("پيشين")); // nothing looked up
        // Leaving the field with a code that is not settled brings the focus back.
        if (!c.byEnter)
            EXPECT_EQ(FormDriverBes->focusWidget(), FormDriverBes->EditDriverId);
    }
}

TEST_F(PaymentTest, ThePickerInPaymentModeFillsTheWindow)
{
    // Opened from the payment window after the service window: every driver is listed.
    FormSelectDriver->showInMode(TFormSelectDriver::ServiceMode);
    FormSelectDriver->hide();
    openPayments();
    typeEnter(FormDriverBes->EditDriverId, "");
    ASSERT_TRUE(FormSelectDriver->isVisible());
    EXPECT_EQ(DM->QueryDriver->recordCount(), 3);
    Query& drivers = *DM->QueryDriver;
    // Walks QueryDriver to driver 2; Enter in the grid takes its current record.
    for (drivers.first(); !drivers.eof() && drivers.asInteger("driver_id") != 2; drivers.next()) {
    }
    ASSERT_FALSE(drivers.eof());
    QTest::keyClick(FormSelectDriver->DBGrid1, Qt::Key_Return);
    EXPECT_FALSE(FormSelectDriver->isVisible());
    EXPECT_EQ(FormDriverBes->EditDriverId->text(), "2");
    EXPECT_EQ(FormDriverBes->EditDriverName->text(), QStringLiteral("حسن كريمي"));
    EXPECT_EQ(FormDriverBes->focusWidget(), FormDriverBes->EditMoney);
    retype(FormDriverBes->EditMoney, "700");
    registerPayment();
    // 700 typed is stored as 7000000.
    EXPECT_EQ(lastRow("driver_id || '|' || driver_name || '|' || driver_bes"), QStringLiteral("2|حسن كريمي|7000000"));
}

// ---------------------------------------------------------------- refusals

TEST_F(PaymentTest, IncompleteOrNonNumericInputStoresNothingAndKeepsTheFields)
{
    struct Case {
        // A member pointer lets each case blank or spoil one field while fill keeps the others
        // valid.
        QLineEdit* TFormDriverBes::*field;
        QString text;
        QString message;
    } cases[] = {
        {&TFormDriverBes::EditServiceId, "", kIncomplete},
        {&TFormDriverBes::EditDriverId, "", kIncomplete},
        {&TFormDriverBes::EditDriverName, "", kIncomplete},
        {&TFormDriverBes::EditDriverId, "2a", "'2a' is not a valid integer value"},
        {&TFormDriverBes::EditMoney, "", "'' is not a valid integer value"},
        {&TFormDriverBes::EditMoney, "1.5", "'1.5' is not a valid integer value"},
        {&TFormDriverBes::EditMoney, "50,000", "'50,000' is not a valid integer value"},
        {&TFormDriverBes::EditMoney, "2147483648", "'2147483648' is not a valid integer value"},
        {&TFormDriverBes::EditMoney, "-2147483649", "'-2147483649' is not a valid integer value"},
        {&TFormDriverBes::EditServiceId, "2147483648", "'2147483648' is not a valid integer value"},
    };
    openPayments();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        prompts.messages.clear();
        prompts.questions.clear();
        // Reset because a case may leave this field empty or too large.
        FormDriverBes->EditServiceId->setText("1");
        fill("2", "40000");
        (FormDriverBes->*c.field)->setText(c.text);
        registerPayment(true);
        // Exactly one message, no print question, no preview, no row, and ADOTableService back in
        // Browse rather than left in an insert.
        EXPECT_EQ(prompts.messages, QStringList{c.message});
        EXPECT_TRUE(prompts.questions.isEmpty());
        EXPECT_TRUE(previews.isEmpty());
        EXPECT_EQ(rows(), 0);
        EXPECT_EQ(DM->ADOTableService->state(), DataSet::State::Browse);
        // The refused text stays in its field for the operator to correct.
        EXPECT_EQ((FormDriverBes->*c.field)->text(), c.text);
    }
    // A name longer than its column is refused by the file: nothing stored either.
    FormDriverBes->EditServiceId->setText("1");
    fill("2", "40000");
    // Forty-one copies of one letter; only the count of messages is checked, not their text.
    FormDriverBes->EditDriverName->setText(QString(41, QChar(0x0631)));
    prompts.messages.clear();
    registerPayment();
    EXPECT_EQ(prompts.messages.size(), 1);
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(FormDriverBes->EditMoney->text(), "40000");
    // The table holds no pending row after the refusal.
    EXPECT_EQ(DM->ADOTableService->recordCount(), 0);

    // The next register stores exactly its own row.
    fill("2", "40000");
    registerPayment();
    // Number 1 and 40000 times 10000: no row from the refused attempts came along.
    EXPECT_EQ(stored(db, "select driver_bes_no || '|' || driver_bes from service"), QStringList{"1|400000000"});
}

// ---------------------------------------------------------------- changing a stored payment

TEST_F(PaymentTest, StoringAChangeEditsTheHeldPaymentWhereverTheTableWasMoved)
{
    addPayment(1, kDay, 1, 1000);
    addPayment(2, kDay, 2, 2000);
    addPayment(3, "1405/09/21", 3, 3000);
    // refresh lets the table see the rows written directly, before locating payment 2 of kDay.
    DM->ADOTableService->refresh();
    ASSERT_TRUE(DM->ADOTableService->locate({"service_date", "driver_bes_no"}, {kDay, 2}));
    // LoadPayment fills the window from the current ADOTableService row and switches to edit mode;
    // the amount 20000000 shows as 2000.
    FormDriverBes->LoadPayment();
    ASSERT_TRUE(FormDriverBes->isVisible());
    EXPECT_EQ(FormDriverBes->EditServiceId->text(), "2");
    EXPECT_EQ(FormDriverBes->EditDriverId->text(), "2");
    EXPECT_EQ(FormDriverBes->EditDriverName->text(), "x");
    EXPECT_EQ(FormDriverBes->EditMoney->text(), "2000");
    EXPECT_EQ(FormDriverBes->MaskEdit1->text(), kDay);
    EXPECT_TRUE(FormDriverBes->EditMode);
    EXPECT_TRUE(FormDriverBes->BitBtn2->isVisible());
    EXPECT_FALSE(FormDriverBes->BitBtn1->isVisible());
    EXPECT_EQ(FormDriverBes->focusWidget(), FormDriverBes->EditMoney);

    // Enter in the amount goes to the edit button.
    QTest::keyClick(FormDriverBes->EditMoney, Qt::Key_Return);
    EXPECT_EQ(FormDriverBes->focusWidget(), FormDriverBes->BitBtn2);

    // Another window moves the service table meanwhile.
    DM->ADOTableService->last();
    // A refused amount changes nothing and keeps the fields.
    retype(FormDriverBes->EditMoney, "25x");
    // The refused amount leaves the window open and the table unchanged.
    QTest::mouseClick(FormDriverBes->BitBtn2, Qt::LeftButton);
    EXPECT_EQ(prompts.messages, QStringList{"'25x' is not a valid integer value"});
    EXPECT_TRUE(FormDriverBes->isVisible());
    EXPECT_EQ(FormDriverBes->EditMoney->text(), "25x");
    // The table is moved again; the change must still reach payment 2.
    DM->ADOTableService->first();

    prompts.messages.clear();
    retype(FormDriverBes->EditMoney, "2500");
    retype(FormDriverBes->EditDriverName, QStringLiteral("حسن كريمي"));
    // Storing the change rewrites only payment 2, keeps its description 'd', offers no receipt and
    // hides the window.
    QTest::mouseClick(FormDriverBes->BitBtn2, Qt::LeftButton);
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();
    EXPECT_TRUE(prompts.questions.isEmpty()); // no receipt offered
    EXPECT_FALSE(FormDriverBes->isVisible());
    EXPECT_EQ(stored(db, "select driver_bes_no || '|' || driver_id || '|' || driver_name || '|' || driver_bes || '|' "
                         "|| service_date || '|' || service_action from service order by id"),
              QStringList({"1|1|x|10000000|1405/09/20|d", QStringLiteral("2|2|حسن كريمي|25000000|1405/09/20|d"),
                           "3|3|x|30000000|1405/09/21|d"}));
    EXPECT_TRUE(FormDriverBes->EditDriverId->text().isEmpty());
    EXPECT_EQ(FormDriverBes->EditMoney->text(), "0");

    // Opened by the main window's command again: the register button, not the edit one.
    openPayments();
    // Reopened by the command, the window is back in register mode and proposes 4, one above the
    // highest stored.
    EXPECT_TRUE(FormDriverBes->BitBtn1->isVisible());
    EXPECT_FALSE(FormDriverBes->BitBtn2->isVisible());
    EXPECT_FALSE(FormDriverBes->EditMode);
    EXPECT_EQ(FormDriverBes->EditServiceId->text(), "4");
}

// After the delete, a row with the same number and day but another driver and amount replaces the
// held payment; the change is refused with one message and that row keeps 2 and 5000000 (500 times
// 10000).
TEST_F(PaymentTest, AChangeToAPaymentDeletedMeanwhileIsRefused)
{
    addPayment(1, kDay, 1, 1000);
    DM->ADOTableService->refresh();
    ASSERT_TRUE(DM->ADOTableService->locate({"driver_bes_no"}, {1}));
    FormDriverBes->LoadPayment();
    // Another desk deletes the payment and stores a new one.
    DM->db().exec("delete from service");
    addPayment(1, kDay, 2, 500);
    DM->ADOTableService->refresh();
    retype(FormDriverBes->EditMoney, "900");
    QTest::mouseClick(FormDriverBes->BitBtn2, Qt::LeftButton);
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(FormDriverBes->isVisible());
    EXPECT_EQ(stored(db, "select driver_id || '|' || driver_bes from service"), QStringList{"2|5000000"});
}
