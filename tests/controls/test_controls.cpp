/*
 * Drives the form controls through Qt's test API: the date field with its fixed slashes and
 * century digits, the date library, the window base's Enter, Escape and show handling, data-bound
 * grids and edits, and a picker window. Grids either write straight into the data set or hold
 * typed text until the row is left, the focus goes or a pick runs, then hand it to a storeRow
 * function whose returned texts they show. ScriptedPrompts collects the messages that failing
 * handlers and refused stores show, so tests check them instead of a dialog. Fixtures built on
 * DataModuleTest give each test the data module dm over its own database.
 */
#include "TestDb.h"
#include "Typing.h"

#include "controls/DBControls.h"
#include "controls/DateEdit.h"
#include "controls/FormBase.h"
#include "controls/PickerBase.h"
#include "controls/Prompts.h"
#include "data/Errors.h"
#include "platform/TarikhShamsi.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace typing;

// The field always shows the century digits and both slashes; typing from the cursor fills blanks,
// digits beyond the last blank are dropped and non-digits leave the blanks as they were.
TEST(DateField, TextKeepsFixedCharactersAndBlanks)
{
    TDateEdit e;
    e.show();
    // The current solar year is expected to start with 14, so an empty field reads "14" followed
    // by the blank year, month and day.
    const QString c = TDateEdit::todaysCentury();
    EXPECT_EQ(c, "14");
    EXPECT_EQ(e.text(), c + "  /  /  ");
    // Each case starts from an empty field and types at position 2, the first year digit.
    // "05092199" fills all six blanks with "050921" and the last "99" finds no blank; "ab" fills
    // nothing.
    struct Case {
        const char* typed;
        const char* text; // after the century digits
    } cases[] = {{"05", "05/  /  "}, {"050921", "05/09/21"}, {"05092199", "05/09/21"}, {"ab", "  /  /  "}};
    for (const auto& k : cases) {
        e.setText("");
        e.setFocus();
        // Position 2 skips the century digits, which are not typed.
        e.setCursorPosition(2);
        QTest::keyClicks(&e, k.typed);
        EXPECT_EQ(e.text(), c + QString::fromLatin1(k.text)) << k.typed;
    }
    // A date of another century brings its own century digits.
    e.setText("1391/05/14");
    EXPECT_EQ(e.text(), "1391/05/14");
    // A full text set from code keeps its own "13" century instead of today's; position 8 is the
    // first day digit, so "20" replaces "14".
    e.setCursorPosition(8);
    QTest::keyClicks(&e, "20");
    EXPECT_EQ(e.text(), "1391/05/20");
    e.setText("1405/09/21");
    EXPECT_EQ(e.text(), "1405/09/21");
}

// date_shamsi_for writes a ten-character solar Hijri date and the weekday name as UTF-16 into the
// caller's buffers, given 256 units here; date_shamsi does the same for today, so only its length
// can be checked.
TEST(DateLibrary, GivesTheSolarHijriDateAndWeekday)
{
    struct Case {
        int y, m, d;
        const char* date;
        const char* weekday;
    } cases[] = {
        {2026, 12, 12, "1405/09/21", "شنبه"},
        {2012, 3, 20, "1391/01/01", "سه شنبه"},
        {2012, 8, 4, "1391/05/14", "شنبه"},
    };
    for (const auto& c : cases) {
        char16_t date[256];
        char16_t comp[256];
        date_shamsi_for(c.y, c.m, c.d, date, comp);
        EXPECT_EQ(QString::fromUtf16(date), QString::fromLatin1(c.date));
        EXPECT_EQ(QString::fromUtf16(comp), QString::fromUtf8(c.weekday));
    }
    char16_t date[256];
    char16_t comp[256];
    date_shamsi(date, comp);
    EXPECT_EQ(QString::fromUtf16(date).size(), 10);
}

namespace {

// A bare form whose counters show when the window base runs FormShow and the Enter action on b.
class ChainForm : public TFormBase {
public:
    ChainForm()
    {
        a = new QLineEdit(this);
        b = new QLineEdit(this);
        ok = new QPushButton("ok", this);
        // Enter in a moves the focus to b, as the next test checks.
        chainEnter(a, b);
        onEnter(b, [this] { ++actions; });
    }
    // Counted so the test can see that every show runs it, not only the first.
    void FormShow() override { ++shows; }
    QLineEdit* a;
    QLineEdit* b;
    QPushButton* ok;
    int shows = 0;
    int actions = 0;
};

} // namespace

// Enter advances the chain or runs the field's action, Escape hides the window unless
// setEscapeCloses(false), and each show runs FormShow again (shows goes from 1 to 2).
TEST(WindowBase, EnterAdvancesEscapeHidesAndShowRunsEachTime)
{
    ChainForm f;
    f.show();
    // Qt reports focus only in the active window, so the form is made active before the hasFocus
    // checks.
    QApplication::setActiveWindow(&f);
    EXPECT_EQ(f.shows, 1);
    f.a->setFocus();
    QTest::keyClick(f.a, Qt::Key_Return);
    EXPECT_TRUE(f.b->hasFocus());
    QTest::keyClick(f.b, Qt::Key_Return);
    EXPECT_EQ(f.actions, 1);
    QTest::keyClick(f.b, Qt::Key_Escape);
    EXPECT_FALSE(f.isVisible());
    f.show();
    EXPECT_EQ(f.shows, 2);
    f.setEscapeCloses(false);
    QTest::keyClick(f.a, Qt::Key_Escape);
    EXPECT_TRUE(f.isVisible());
}

TEST(WindowBase, EveryKeyReachesTheWindowOnceWhereverItIsSent)
{
    ChainForm f;
    f.show();
    // A key ignored by a control travels on to its parents: the window must not take it
    // twice, nor skip the next key sent to the window itself.
    f.setEscapeCloses(false);
    QTest::keyClick(f.a, Qt::Key_Escape);
    EXPECT_TRUE(f.isVisible());
    f.setEscapeCloses(true);
    // Sent to the window itself, the next Escape must still hide it after one that came up from a
    // child.
    QTest::keyClick(&f, Qt::Key_Escape);
    EXPECT_FALSE(f.isVisible());
    f.show();
    // After showing again, an Escape ignored by the line edit travels up and hides the window,
    // taken once.
    QTest::keyClick(f.a, Qt::Key_Escape);
    EXPECT_FALSE(f.isVisible());
}

// An exception from a handler is caught by the window base and its message shown through the
// prompts; the key click returning normally shows the program goes on.
TEST(WindowBase, AFailingHandlerShowsItsMessageAndTheProgramGoesOn)
{
    ScriptedPrompts prompts;
    ChainForm f;
    f.onEnter(f.a, [] { throw AppError("'x' is not a valid integer value"); });
    f.show();
    QTest::keyClick(f.a, Qt::Key_Return);
    EXPECT_EQ(prompts.messages, QStringList{"'x' is not a valid integer value"});
}

// Gives each grid test the data module fixture with dm and its tables.
class GridTest : public DataModuleTest {};

TEST_F(GridTest, GridShowsRowsFollowsTheCursorAndStoresARowWhenLeft)
{
    Table& d = *dm->ADOTableDriver;
    for (int i = 1; i <= 3; ++i) {
        d.append();
        d.setAsInteger("driver_id", i);
        d.setAsString("driver_name", QStringLiteral("ر%1").arg(i));
        // fromUnits(10005000) shows as "1000.5" and fromUnits(20010000) as "2001", as the checks
        // below expect.
        d.setAsMoney("driver_credit", Money::fromUnits(i * 10005000));
        d.post();
    }
    TDBGrid grid;
    grid.setDataSource(dm->DataSourceDriver);
    // Each column names its field, heading and width; the fourth value true marks driver_credit
    // read-only, so setData on column 1 is refused below.
    grid.setColumns({{"driver_name", "نام", 0, false}, {"driver_credit", "اعتبار", 0, true}});
    grid.setEditable(true);
    grid.show();
    auto* m = grid.dataModel();
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("نام"));
    EXPECT_EQ(m->index(1, 1).data().toString(), "2001");
    EXPECT_EQ(m->index(0, 1).data().toString(), "1000.5");

    // The grid follows the table's cursor both ways: moving the table moves the current row, and
    // setting the current row to 1 moves the table to driver 2.
    d.first();
    EXPECT_EQ(grid.currentIndex().row(), 0);
    d.last();
    EXPECT_EQ(grid.currentIndex().row(), 2);
    grid.setCurrentIndex(m->index(1, 0));
    EXPECT_EQ(d.asInteger("driver_id"), 2);

    // Read-only columns refuse edits; an edited row is stored when the grid leaves it.
    EXPECT_FALSE(m->setData(m->index(1, 1), "5", Qt::EditRole));
    // An edit on the name column puts the table in Edit; moving the grid to row 2 posts it, and
    // the name is then found stored.
    EXPECT_TRUE(m->setData(m->index(1, 0), "نام تازه", Qt::EditRole));
    EXPECT_EQ(d.state(), DataSet::State::Edit);
    grid.setCurrentIndex(m->index(2, 0));
    EXPECT_EQ(d.state(), DataSet::State::Browse);
    dm->QueryDriver->refresh();
    ASSERT_TRUE(d.locate({"driver_id"}, {2}));
    EXPECT_EQ(d.asString("driver_name"), QStringLiteral("نام تازه"));

    // A refused store keeps the grid on the row with the typed value pending.
    ScriptedPrompts prompts;
    grid.setCurrentIndex(m->index(0, 0));
    // Sixty characters is over the name column's width, so the post fails when row 0 is left; the
    // grid shows one message, stays on row 0 and keeps the table in Edit, which the test cancels.
    EXPECT_TRUE(m->setData(m->index(0, 0), QString(60, 'x'), Qt::EditRole));
    grid.setCurrentIndex(m->index(2, 0));
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_EQ(grid.currentIndex().row(), 0);
    EXPECT_EQ(d.state(), DataSet::State::Edit);
    d.cancel();
}

// A positive width is kept, 0 leaves the header's default width and -1 stretches the column; each
// is checked as given, after a refresh and after a rebuild with a new statement, both of which
// give the grid a new snapshot.
TEST_F(GridTest, ColumnsKeepTheirWidthsNarrowOnesIncludedAcrossNewSnapshots)
{
    Query& q = *dm->QueryDriver;
    TPickGrid grid;
    grid.setDataSource(dm->DSDriver);
    grid.setColumns({{"driver_id", "كد", 30},
                     {"driver_name", "نام", 170},
                     {"driver_status", "نوبت", 0},
                     {"driver_credit", "اعتبار", -1}});
    grid.show();
    const int defaultWidth = grid.columnWidth(2);
    for (const char* step : {"as given", "after a reopen", "after a rewritten query"}) {
        SCOPED_TRACE(step);
        EXPECT_EQ(grid.columnWidth(0), 30);
        EXPECT_EQ(grid.columnWidth(1), 170);
        EXPECT_EQ(grid.columnWidth(2), defaultWidth);
        EXPECT_EQ(grid.horizontalHeader()->sectionResizeMode(3), QHeaderView::Stretch);
        // The first pass refreshes; later passes rebuild with a filtered statement before the next
        // checks.
        if (QLatin1String(step) == QLatin1String("as given"))
            q.refresh();
        else
            q.rebuild({"select *", "from driver", "where driver_status>0"});
    }
}

// TDBEdit shows the bound field and on updateRecord writes its text into the row, leaving the
// table in Edit without posting; TDBText follows the field after each post.
TEST_F(GridTest, BoundEditWritesTypedTextIntoTheRow)
{
    Table& p = *dm->ADOTablePayeh;
    p.append();
    p.setAsString("Title", "old");
    p.post();
    TDBEdit e;
    e.setDataSource(dm->DataSourcePayeh, "Title");
    TDBText label;
    label.setDataSource(dm->DataSourcePayeh, "percent");
    EXPECT_EQ(e.text(), "old");
    e.show();
    overtype(&e, "new");
    e.updateRecord();
    EXPECT_EQ(p.state(), DataSet::State::Edit);
    p.post();
    EXPECT_EQ(p.asString("Title"), "new");
    // percent was never set, so the label shows an empty text.
    EXPECT_EQ(label.text(), "");
    p.edit();
    p.setAsString("percent", "15");
    p.post();
    EXPECT_EQ(label.text(), "15");

    TDBEdit number;
    number.setDataSource(dm->DataSourcePayeh, "percent");
    number.show();
    overtype(&number, "ten");
    EXPECT_THROW(number.updateRecord(), AppError);
    p.cancel();
    EXPECT_EQ(p.asInteger("percent"), 15);
}

// ---------------------------------------------------------------- picker grid and window

namespace {

// Three drivers in the file and the drivers' query opened on them.
class PickTest : public DataModuleTest {
protected:
    // The drivers are inserted with plain SQL straight into the file, so QueryDriver must be
    // refreshed before it holds them.
    void SetUp() override
    {
        DataModuleTest::SetUp();
        // Driver i gets the name "ر" followed by i, so row 2 reads "ر3".
        for (int i = 1; i <= 3; ++i)
            db.exec(QStringLiteral("insert into driver (driver_id, driver_name) values (%1, 'ر%1')").arg(i));
        dm->QueryDriver->refresh();
        ASSERT_EQ(dm->QueryDriver->recordCount(), 3);
    }
    // The columns: the code, the name open for typing, and a worked-out column that is
    // marked typeable but must stay read-only.
    QList<GridColumn> columns()
    {
        // The third column has no field and computes twice the driver_id at its row (row 2, driver
        // 3, shows "6"); the grid keeps it read-only though its flag marks it typeable.
        return {{"driver_id", "کد", 40},
                {"driver_name", "نام", 100, false},
                {{}, "دو برابر", 60, false, [this](int row) {
                     const Query& q = *dm->QueryDriver;
                     return QString::number(2 * q.valueAt(row, q.fieldIndex("driver_id")).toInt());
                 }}};
    }
    // What storeRow was handed, one line a call: row, then field=text pairs.
    QStringList storeCalls;
    // Stands in for storeRow: logs each call as "row:field=text,..." in storeCalls, throws
    // AppError("refused") when refuse is set and otherwise returns the texts trimmed, which the
    // grid then shows as stored. Hash order is unspecified, but each call here carries one field.
    std::function<QHash<QString, QString>(int, const QHash<QString, QString>&)> recordStore(bool refuse = false)
    {
        return [this, refuse](int row, const QHash<QString, QString>& changes) {
            QStringList pairs;
            for (auto it = changes.begin(); it != changes.end(); ++it)
                pairs << it.key() + "=" + it.value();
            storeCalls << QString::number(row) + ":" + pairs.join(",");
            if (refuse)
                throw AppError("refused");
            QHash<QString, QString> stored;
            for (auto it = changes.begin(); it != changes.end(); ++it)
                stored[it.key()] = it.value().trimmed();
            return stored;
        };
    }
};

} // namespace

// A pick grid over a query holds typed text in its own model, leaves the data set untouched and
// hands the held row to storeRow when the row is left or storePending is called.
TEST_F(PickTest, PickGridHoldsTypedChangesUntilTheRowIsLeft)
{
    ScriptedPrompts prompts;
    TPickGrid grid;
    grid.setDataSource(dm->DSDriver);
    grid.setColumns(columns());
    grid.storeRow = recordStore();
    grid.show();
    QAbstractItemModel* m = grid.model();
    EXPECT_EQ(headings(m), QStringList({"کد", "نام", "دو برابر"}));
    EXPECT_EQ(rowTexts(m, 2), QStringList({"3", "ر3", "6"}));
    EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(m->flags(m->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m->flags(m->index(0, 2)) & Qt::ItemIsEditable);

    // Typed over a query: held in the grid, nothing written into the data set.
    grid.setCurrentIndex(m->index(0, 1));
    ASSERT_TRUE(m->setData(m->index(0, 1), " تازه "));
    EXPECT_EQ(m->index(0, 1).data().toString(), " تازه ");
    EXPECT_EQ(dm->QueryDriver->textAt(0, 1), "ر1");
    EXPECT_TRUE(storeCalls.isEmpty());
    // The same text again is no change.
    ASSERT_TRUE(m->setData(m->index(1, 1), "ر2"));
    // "ر2" is already row 1's name, so the typed row 1 is no change and row 0 stays the one
    // pending.
    EXPECT_EQ(grid.dataModel()->pendingRow(), 0);

    // Leaving the row stores it; the grid shows the texts as stored.
    grid.setCurrentIndex(m->index(1, 1));
    // Leaving row 0 hands storeRow the text untrimmed; the grid then shows the returned trimmed
    // text, text() finds the field ignoring case, and -1 means nothing is held.
    EXPECT_EQ(storeCalls, QStringList{"0:driver_name= تازه "});
    EXPECT_EQ(m->index(0, 1).data().toString(), "تازه");
    EXPECT_EQ(grid.dataModel()->text(0, "DRIVER_NAME"), "تازه");
    EXPECT_EQ(grid.dataModel()->pendingRow(), -1);

    // A refused change is shown, dropped, and reported by storePending.
    grid.storeRow = recordStore(true);
    // With a refusing store, storePending returns false and shows the message, the typed "بد" is
    // dropped and row 1 shows its old name; with nothing held, a second call returns true.
    ASSERT_TRUE(m->setData(m->index(1, 1), "بد"));
    EXPECT_FALSE(grid.storePending());
    EXPECT_EQ(prompts.messages, QStringList{"refused"});
    EXPECT_EQ(m->index(1, 1).data().toString(), "ر2");
    EXPECT_TRUE(grid.storePending()); // nothing left

    // A new snapshot shows what the data set holds.
    dm->QueryDriver->refresh();
    // recordStore never writes into the database, so the new snapshot shows the original name
    // again.
    EXPECT_EQ(m->index(0, 1).data().toString(), "ر1");
}

// TDBGrid with setHeldEdits behaves like the pick grid over a query, and also stores the held row
// when the focus leaves the grid for another widget.
TEST_F(PickTest, DataBoundGridOverAQueryHoldsARowsChangesAndStoresThemWhenLeftOrWhenTheFocusGoes)
{
    ScriptedPrompts prompts;
    QWidget window;
    auto* grid = new TDBGrid(&window);
    auto* elsewhere = new QLineEdit(&window);
    elsewhere->move(0, 250);
    grid->resize(300, 200);
    grid->setDataSource(dm->DSDriver);
    grid->setColumns(columns());
    grid->setHeldEdits(recordStore());
    window.show();
    // The window is made active so that moving the focus to the line edit takes it away from the
    // grid.
    QApplication::setActiveWindow(&window);
    QAbstractItemModel* m = grid->model();
    EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(m->flags(m->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m->flags(m->index(0, 2)) & Qt::ItemIsEditable);

    // Typed into the query's row: held, nothing written into the data set.
    grid->setFocus();
    grid->setCurrentIndex(m->index(0, 1));
    ASSERT_TRUE(m->setData(m->index(0, 1), "نو"));
    EXPECT_EQ(dm->QueryDriver->textAt(0, 1), "ر1");
    EXPECT_TRUE(storeCalls.isEmpty());
    // Leaving the row stores it.
    grid->setCurrentIndex(m->index(2, 1));
    EXPECT_EQ(storeCalls, QStringList{"0:driver_name=نو"});
    EXPECT_EQ(m->index(0, 1).data().toString(), "نو");

    // The focus going elsewhere stores the row being typed into.
    ASSERT_TRUE(m->setData(m->index(2, 1), " دگر "));
    // Moving the focus stores row 2 with its spaces; the grid shows the trimmed text returned.
    elsewhere->setFocus();
    EXPECT_EQ(storeCalls, (QStringList{"0:driver_name=نو", "2:driver_name= دگر "}));
    EXPECT_EQ(m->index(2, 1).data().toString(), "دگر");

    // A refusal is shown and the changes are dropped.
    grid->storeRow = recordStore(true);
    // After the refusal row 2 shows "دگر", the last text stored, not the typed "بد".
    grid->setFocus();
    ASSERT_TRUE(m->setData(m->index(2, 1), "بد"));
    grid->setCurrentIndex(m->index(1, 1));
    EXPECT_EQ(prompts.messages, QStringList{"refused"});
    EXPECT_EQ(m->index(2, 1).data().toString(), "دگر");
}

namespace {

// A picker over the drivers: what its handlers were called with, in order.
class DriverPicker : public TPickerBase {
public:
    // The first value given to TPickerBase becomes the picker's object name and the last the
    // search field's, as the test checks; newButton wires a button to addNew, and onSearchAndPick
    // wires key releases in the search field to keyUp and Enter or a double-click in the grid to
    // pick.
    explicit DriverPicker(DataSource* source)
        : TPickerBase({"DriverPicker", "انتخاب", {300, 200}, "جستجو", "Search"}, nullptr)
    {
        BitBtn1 = newButton("جديد", this, &DriverPicker::addNew);
        onSearchAndPick(this, &DriverPicker::keyUp, &DriverPicker::pick);
        DBGrid1->setDataSource(source);
    }
    void keyUp() { calls << "search " + searchField()->text(); }
    void pick(bool doubleClick)
    {
        // Logs the data set's record number, which matches the grid row picked (row 1 logs 1), and
        // 1 for a double-click.
        calls << QStringLiteral("pick %1 %2").arg(DBGrid1->dataSet()->recNo()).arg(int(doubleClick));
    }
    void addNew() { calls << "new"; }
    QPushButton* BitBtn1;
    QStringList calls;
};

} // namespace

TEST_F(PickTest, PickerRunsItsHandlersAndStoresTypedChangesFirst)
{
    ScriptedPrompts prompts;
    DriverPicker picker(dm->DSDriver);
    picker.DBGrid1->setColumns(columns());
    picker.DBGrid1->storeRow = recordStore();
    picker.bringUp();
    EXPECT_EQ(picker.objectName(), "DriverPicker");
    EXPECT_EQ(picker.Label1->buddy(), picker.searchField());
    EXPECT_EQ(picker.findChild<QLineEdit*>("Search"), picker.searchField());
    EXPECT_EQ(picker.findChild<TPickGrid*>("DBGrid1"), picker.DBGrid1);
    EXPECT_EQ(picker.findChild<QPushButton*>("BitBtn1"), picker.BitBtn1);

    // Every key released in the search field; a click on the new button.
    typeText(picker.searchField(), "ab");
    QTest::mouseClick(picker.BitBtn1, Qt::LeftButton);
    // keyUp runs once per key released and reads the field's text at that moment, so "ab" gives
    // two calls.
    EXPECT_EQ(picker.calls, QStringList({"search a", "search ab", "new"}));

    // Enter and a double-click pick; a change typed into the row is stored first.
    picker.calls.clear();
    QAbstractItemModel* m = picker.DBGrid1->model();
    picker.DBGrid1->setCurrentIndex(m->index(1, 1));
    ASSERT_TRUE(m->setData(m->index(1, 1), "نو"));
    // Enter stores the change held in row 1 before pick runs; the double-click on row 2 then picks
    // with nothing more to store.
    QTest::keyClick(picker.DBGrid1, Qt::Key_Return);
    doubleClickCell(picker.DBGrid1, 2);
    EXPECT_EQ(picker.calls, QStringList({"pick 1 0", "pick 2 1"}));
    EXPECT_EQ(storeCalls, QStringList{"1:driver_name=نو"});

    // A refused change stops the pick; one typed before a search is stored before it.
    picker.calls.clear();
    picker.DBGrid1->storeRow = recordStore(true);
    ASSERT_TRUE(m->setData(m->index(2, 1), "بد"));
    // The refused store stops the pick: pick never runs and only the message is left.
    QTest::keyClick(picker.DBGrid1, Qt::Key_Return);
    EXPECT_TRUE(picker.calls.isEmpty());
    EXPECT_EQ(prompts.messages, QStringList{"refused"});
    picker.DBGrid1->storeRow = recordStore();
    ASSERT_TRUE(m->setData(m->index(2, 1), "خوب"));
    // A key in the search field stores the held change before the search runs.
    typeText(picker.searchField(), "c");
    EXPECT_EQ(storeCalls.last(), "2:driver_name=خوب");

    // Closing the picker stores a change still held.
    ASSERT_TRUE(m->setData(m->index(0, 1), "آخر"));
    // Hiding the picker stores the change still held in row 0.
    picker.hide();
    EXPECT_EQ(storeCalls.last(), "0:driver_name=آخر");
}
