/*
 * Drives the driver list window and the new-driver window with keys and mouse clicks, and checks
 * what reaches the driver table. DriverWindowTest holds the shared steps: opening the list from
 * command N4, selecting a grid row by click, opening the new-driver window and typing one driver
 * along its Enter chain. driverRows reads every stored column back in insertion order.
 * DriverQueueTest and DriverListTest differ only in the rows they prepare. Money figures differ by
 * a factor of 10000 between what is typed or shown and what is stored.
 */
#include "AppFixture.h"
#include "MasterData.h"

#include "data/Errors.h"
#include "masterdata/MasterGrid.h"
#include "masterdata/UnitAcount.h"
#include "masterdata/UnitDriver.h"
#include "masterdata/UnitPayeh.h"
#include "shell/UnitMain.h"

#include <QAction>
#include <QTest>

using namespace masterdata_test;

namespace {

const QString kIncomplete = QStringLiteral("اطلاعات كامل نيست");

class DriverWindowTest : public AppTest {
protected:
    void openDrivers()
    {
        FormMain->N4->trigger();
        ASSERT_TRUE(FormDriver->isVisible());
    }
    void selectRow(int row)
    {
        // Clicks the row in the grid and requires the driver table's current record to follow, so
        // later button clicks act on that driver.
        clickCell(FormDriver->DBGrid1, row);
        ASSERT_EQ(DM->ADOTableDriver->recNo(), row);
    }
    void openNewDriver()
    {
        QTest::mouseClick(FormDriver->NewDriver, Qt::LeftButton);
        ASSERT_TRUE(FormNewDriver->isVisible());
    }
    // Fills name, car, address and phone by keys from the name field and presses Enter on
    // the save button the chain ends at.
    void enterDriver(const QString& name, const QString& car = "پژو", const QString& address = "خيابان اول",
                     const QString& phone = "0912")
    {
        // Starts at the name field. typeEnterInFocus types into whatever has focus and presses
        // Enter, so the four texts land in the right fields only if the Enter chain runs name,
        // car, address, phone and then the save button.
        FormNewDriver->LabeledEdit2->setFocus();
        for (const QString& t : {name, car, address, phone})
            typeEnterInFocus(FormNewDriver, t);
        ASSERT_EQ(FormNewDriver->focusWidget(), FormNewDriver->BitBtn1);
        QTest::keyClick(FormNewDriver->BitBtn1, Qt::Key_Return);
    }
    QStringList driverRows()
    {
        // ifnull turns a null turn or credit into '-', so a new driver's missing turn can be told
        // apart from a turn of 0; ifnull turns empty text into ''.
        return stored(db, "select driver_id || '|' || driver_name || '|' || ifnull(driver_auto, '') || '|' || "
                          "ifnull(driver_add, '') || '|' || ifnull(driver_tel, '') || '|' || "
                          "ifnull(driver_status, '-') || '|' || ifnull(driver_credit, '-') from driver order by rowid");
    }
};

// Five drivers, three of them queued with a gap, one with an empty turn.
class DriverQueueTest : public DriverWindowTest {
protected:
    void prepare(TestDb& d) override
    {
        // Turns 1, 2, 0, 5 and null: driver 3 is not queued with 0, driver 5 has no turn at all,
        // and the values 3 and 4 are left as a gap.
        d.exec("insert into driver (driver_id, driver_name, driver_status) values (1, 'الف', 1), (2, 'ب', 2), "
               "(3, 'پ', 0), (4, 'ت', 5), (5, 'ث', null)");
    }
};

class DriverListTest : public DriverWindowTest {
protected:
    void prepare(TestDb& d) override
    {
        // Stored column order differs from the grid's. Here address, phone and car come before
        // turn 2, the plate and a credit of 5000000.
        d.exec("insert into driver values (4, 'رضا', 'تهران', '021', 'پرايد', 2, 'ايران 11', 5000000)");
    }
};

} // namespace

TEST_F(DriverListTest, WindowShowsEveryDriverColumnWithTheNameReadOnly)
{
    openDrivers();
    EXPECT_EQ(FormDriver->windowTitle(), QStringLiteral("ليست راننده گان"));
    QAbstractItemModel* m = FormDriver->DBGrid1->model();
    EXPECT_EQ(headings(m),
              QStringList({"كد", "نام راننده", "نام اتومبيل", "آدرس", "تلفن", "پلاک اتومبيل", "نوبت", "اعتبار"}));
    // Every grid column is editable except column 1, the name.
    for (int c = 0; c < m->columnCount(); ++c)
        EXPECT_EQ(bool(m->flags(m->index(0, c)) & Qt::ItemIsEditable), c != 1) << c;
    // The stored credit 5000000 is shown as 500, one ten-thousandth of the stored value.
    EXPECT_EQ(rowTexts(m, 0), QStringList({"4", "رضا", "پرايد", "تهران", "021", "ايران 11", "2", "500"}));
    EXPECT_EQ(FormDriver->Button1->toolTip(), QStringLiteral("راننده مورد نظر انتخاب سپس کليک شود"));
}

TEST_F(DriverWindowTest, NewDriversAreEnteredOneAfterAnotherByKeys)
{
    openDrivers();
    openNewDriver();
    EXPECT_EQ(FormNewDriver->LabeledEdit1->text(), "1"); // empty table
    EXPECT_EQ(FormNewDriver->focusWidget(), FormNewDriver->LabeledEdit2);
    // Typed 2500000 is stored as 25000000000, ten thousand times larger.
    FormNewDriver->credit->setText("2500000");
    enterDriver("علي");
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();
    // The turn stays null ('-'), so a new driver is not queued; that is why QueryDriverM stays
    // empty below.
    EXPECT_EQ(driverRows(), QStringList({"1|علي|پژو|خيابان اول|0912|-|25000000000"}));

    // Ready for the next: code counted on, fields cleared, credit kept, focus on the name.
    EXPECT_EQ(FormNewDriver->LabeledEdit1->text(), "2");
    for (QLineEdit* e : {FormNewDriver->LabeledEdit2, FormNewDriver->LabeledEdit3, FormNewDriver->LabeledEdit4,
                         FormNewDriver->LabeledEdit5})
        EXPECT_TRUE(e->text().isEmpty()) << e->objectName().toStdString();
    EXPECT_EQ(FormNewDriver->credit->text(), "2500000");
    EXPECT_EQ(FormNewDriver->focusWidget(), FormNewDriver->LabeledEdit2);

    // An overwritten code counts on from what was typed, not from the highest code.
    FormNewDriver->LabeledEdit1->setText("50");
    enterDriver("حسن");
    EXPECT_EQ(FormNewDriver->LabeledEdit1->text(), "51");
    FormNewDriver->LabeledEdit1->setText("7");
    enterDriver("تقي");
    EXPECT_EQ(FormNewDriver->LabeledEdit1->text(), "8");

    // The grid, the driver picker's query and (not) the turn list see the new drivers.
    EXPECT_EQ(FormDriver->DBGrid1->model()->rowCount(), 3);
    EXPECT_EQ(DM->QueryDriver->recordCount(), 3);
    EXPECT_EQ(DM->QueryDriverM->recordCount(), 0);

    // Opened again: the code is proposed from the highest, the credit is still there.
    FormNewDriver->hide();
    FormNewDriver->LabeledEdit3->setText("مانده");
    openNewDriver();
    EXPECT_EQ(FormNewDriver->LabeledEdit1->text(), "51");
    EXPECT_TRUE(FormNewDriver->LabeledEdit3->text().isEmpty());
    EXPECT_EQ(FormNewDriver->credit->text(), "2500000");
}

TEST_F(DriverWindowTest, EnterChainAndTabOrderOfTheNewDriverWindow)
{
    openDrivers();
    openNewDriver();
    TFormNewDriver* f = FormNewDriver;
    struct Step {
        QWidget* from;
        QWidget* to;
    } enter[] = {{f->LabeledEdit1, f->LabeledEdit2}, {f->LabeledEdit2, f->LabeledEdit3},
                 {f->LabeledEdit3, f->LabeledEdit4}, {f->LabeledEdit4, f->LabeledEdit5},
                 {f->LabeledEdit5, f->BitBtn1},      {f->credit, f->LabeledEdit3}};
    for (const auto& s : enter) {
        s.from->setFocus();
        QTest::keyClick(s.from, Qt::Key_Return);
        EXPECT_EQ(f->focusWidget(), s.to) << s.from->objectName().toStdString();
    }
    // Tab visits credit after the save button, then wraps round to the code field.
    QWidget* order[] = {f->LabeledEdit1, f->LabeledEdit2, f->LabeledEdit3, f->LabeledEdit4,
                        f->LabeledEdit5, f->BitBtn1,      f->credit,       f->LabeledEdit1};
    order[0]->setFocus();
    for (int i = 1; i < int(std::size(order)); ++i) {
        QTest::keyClick(f->focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(f->focusWidget(), order[i]) << i;
    }
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_EQ(driverRows(), QStringList()); // Enter on the fields stored nothing
}

TEST_F(DriverWindowTest, MissingOrBadInputStoresNothingThenOrLater)
{
    openDrivers();
    openNewDriver();
    struct Case {
        const char* code;
        const char* name;
        const char* credit;
        QString message;
    } cases[] = {
        {"1", "", "0", kIncomplete},
        {"", "علي", "0", kIncomplete},
        {"abc", "علي", "0", notAnIntegerMessage("abc")},
        {"1", "علي", "12x", notAnIntegerMessage("12x")},
        {"1", "علي", "", notAnIntegerMessage("")},
        {"1", "علي", "1.5", notAnIntegerMessage("1.5")},
        {"99999999999", "علي", "0", notAnIntegerMessage("99999999999")},
        {"1", "علي", "3000000000", notAnIntegerMessage("3000000000")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code + std::string("/") + c.credit);
        prompts.messages.clear();
        FormNewDriver->LabeledEdit1->setText(c.code);
        FormNewDriver->LabeledEdit2->setText(QString::fromUtf8(c.name));
        FormNewDriver->LabeledEdit3->setText("پژو");
        FormNewDriver->credit->setText(c.credit);
        QTest::mouseClick(FormNewDriver->BitBtn1, Qt::LeftButton);
        EXPECT_EQ(prompts.messages, QStringList{c.message});
        EXPECT_EQ(driverRows(), QStringList());
        // A refused save leaves the table in browse state, so nothing half-inserted lingers for a
        // later save to store.
        EXPECT_EQ(DM->ADOTableDriver->state(), DataSet::State::Browse);
        // The fields keep what was typed.
        EXPECT_EQ(FormNewDriver->LabeledEdit1->text(), c.code);
        EXPECT_EQ(FormNewDriver->LabeledEdit3->text(), "پژو");
    }
    // A text longer than its column is refused by the file, with the fields kept.
    prompts.messages.clear();
    // 51 characters, one more than the 50 that the message names for driver_name.
    const QString longName(51, QChar(0x0639));
    FormNewDriver->LabeledEdit1->setText("3");
    FormNewDriver->LabeledEdit2->setText(longName);
    FormNewDriver->credit->setText("0");
    QTest::mouseClick(FormNewDriver->BitBtn1, Qt::LeftButton);
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].contains("driver_name") && prompts.messages[0].contains("50"))
        << prompts.messages[0].toStdString();
    EXPECT_EQ(FormNewDriver->LabeledEdit2->text(), longName);
    EXPECT_EQ(FormNewDriver->LabeledEdit1->text(), "3");
    EXPECT_EQ(driverRows(), QStringList());
    EXPECT_EQ(FormDriver->DBGrid1->model()->rowCount(), 0);

    // A name of spaces is not missing; the next good save stores that one row only.
    prompts.messages.clear();
    // Spaces count as a name. The row stored is code 3, with the car kept from the loop, empty
    // address and phone, a null turn and credit 0.
    FormNewDriver->LabeledEdit2->setText("  ");
    QTest::mouseClick(FormNewDriver->BitBtn1, Qt::LeftButton);
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();
    EXPECT_EQ(driverRows(), QStringList({"3|  |پژو|||-|0"}));
    // Closing the drivers window stores nothing more either.
    FormDriver->hide();
    EXPECT_EQ(stored(db, "select count(*) from driver"), QStringList{"1"});
}

TEST_F(DriverQueueTest, GiveTurnToTheDriverSelectedInTheGrid)
{
    openDrivers();
    selectRow(2);
    QTest::mouseClick(FormDriver->Button1, Qt::LeftButton);
    // Row 2 is driver 3 with turn 0; it gets the highest turn, 5, plus one: 6.
    EXPECT_EQ(storedTurns(db), QStringList({"1", "2", "6", "5", "-"}));
    EXPECT_EQ(DM->ADOTableDriver->recNo(), 0); // the selection returns to the first row
    selectRow(1);                              // already queued: nothing, silently
    QTest::mouseClick(FormDriver->Button1, Qt::LeftButton);
    // Row 4 is driver 5 with a null turn; it gets 7, one past the new highest.
    selectRow(4);
    QTest::mouseClick(FormDriver->Button1, Qt::LeftButton);
    EXPECT_EQ(storedTurns(db), QStringList({"1", "2", "6", "5", "7"}));
    EXPECT_TRUE(prompts.messages.isEmpty());
    // The turn list in the main window follows.
    QStringList queue;
    for (DM->QueryDriverM->first(); !DM->QueryDriverM->eof(); DM->QueryDriverM->next())
        queue << DM->QueryDriverM->asString("driver_name");
    // Ordered by turn: 1, 2, 5, 6, 7.
    EXPECT_EQ(queue, QStringList({"الف", "ب", "ت", "پ", "ث"}));
}

TEST_F(DriverQueueTest, TurnTypedInTheGridIsStoredOnLeavingTheRowAndRefusedWhenNotANumber)
{
    openDrivers();
    QAbstractItemModel* m = FormDriver->DBGrid1->model();
    selectRow(0);
    // Column 6 is the turn. A non-number is refused at once with a message, and setData returns
    // false.
    EXPECT_FALSE(m->setData(m->index(0, 6), "x"));
    EXPECT_EQ(prompts.messages, QStringList{notAnIntegerMessage("x")});
    EXPECT_TRUE(m->setData(m->index(0, 6), "9"));
    EXPECT_EQ(storedTurns(db), QStringList({"1", "2", "0", "5", "-"})); // not before the row is left
    selectRow(1);
    EXPECT_EQ(storedTurns(db), QStringList({"9", "2", "0", "5", "-"}));

    // A change still pending when the window closes is stored; a refused one is dropped.
    EXPECT_TRUE(m->setData(m->index(1, 5), "ايران 22"));
    QTest::keyClick(FormDriver, Qt::Key_Escape);
    EXPECT_FALSE(FormDriver->isVisible());
    EXPECT_EQ(stored(db, "select deriver_pelak from driver where driver_id = 2"), QStringList{"ايران 22"});
    openDrivers();
    selectRow(1);
    prompts.messages.clear();
    // Column 4, the phone, gets 51 characters. Hiding the window tries to store it, reports one
    // message and cancels, so every phone stays null.
    EXPECT_TRUE(m->setData(m->index(1, 4), QString(51, '9')));
    FormDriver->hide();
    EXPECT_EQ(prompts.messages.size(), 1);
    EXPECT_EQ(DM->ADOTableDriver->state(), DataSet::State::Browse);
    EXPECT_EQ(stored(db, "select ifnull(driver_tel, '-') from driver order by rowid"),
              QStringList({"-", "-", "-", "-", "-"}));
}

TEST_F(DriverWindowTest, MainWindowCommandsOpenTheMasterDataWindows)
{
    // Each command must be enabled. After its window is hidden, the command must show it again,
    // through the main window's button where there is one or by triggering the action otherwise.
    struct Case {
        QAction* command;
        QWidget* window;
        QPushButton* button; // the main window's button for the same command, if any
    } cases[] = {
        {FormMain->N4, FormDriver, FormMain->BitBtn3},
        {FormMain->N5, FormAcount, FormMain->BitBtn4},
        {FormMain->N6, FormPayeh, FormMain->BitBtn2},
        {FormMain->N23, FormPriceList, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window->objectName().toStdString());
        EXPECT_TRUE(c.command->isEnabled());
        c.window->hide();
        if (c.button) {
            EXPECT_TRUE(c.button->isEnabled());
            QTest::mouseClick(c.button, Qt::LeftButton);
        } else {
            c.command->trigger();
        }
        EXPECT_TRUE(c.window->isVisible());
    }
}
