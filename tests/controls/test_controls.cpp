#include "TestDb.h"

#include "controls/DBControls.h"
#include "controls/DateEdit.h"
#include "controls/FormBase.h"
#include "controls/Prompts.h"
#include "data/Errors.h"
#include "platform/TarikhShamsi.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

TEST(DateField, TextKeepsFixedCharactersAndBlanks)
{
    TDateEdit e;
    e.show();
    const QString c = TDateEdit::todaysCentury();
    EXPECT_EQ(c, "14");
    EXPECT_EQ(e.text(), c + "  /  /  ");
    struct Case {
        const char* typed;
        const char* text;     // after the century digits
    } cases[] = {{"05", "05/  /  "}, {"050921", "05/09/21"}, {"05092199", "05/09/21"}, {"ab", "  /  /  "}};
    for (const auto& k : cases) {
        e.setText("");
        e.setFocus();
        e.setCursorPosition(2);
        QTest::keyClicks(&e, k.typed);
        EXPECT_EQ(e.text(), c + QString::fromLatin1(k.text)) << k.typed;
    }
    // A date of another century brings its own century digits.
    e.setText("1391/05/14");
    EXPECT_EQ(e.text(), "1391/05/14");
    e.setCursorPosition(8);
    QTest::keyClicks(&e, "20");
    EXPECT_EQ(e.text(), "1391/05/20");
    e.setText("1405/09/21");
    EXPECT_EQ(e.text(), "1405/09/21");
}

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

class ChainForm : public TFormBase {
public:
    ChainForm()
    {
        a = new QLineEdit(this);
        b = new QLineEdit(this);
        ok = new QPushButton("ok", this);
        chainEnter(a, b);
        onEnter(b, [this] { ++actions; });
    }
    void FormShow() override { ++shows; }
    QLineEdit* a;
    QLineEdit* b;
    QPushButton* ok;
    int shows = 0;
    int actions = 0;
};

} // namespace

TEST(WindowBase, EnterAdvancesEscapeHidesAndShowRunsEachTime)
{
    ChainForm f;
    f.show();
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
    QTest::keyClick(&f, Qt::Key_Escape);
    EXPECT_FALSE(f.isVisible());
    f.show();
    QTest::keyClick(f.a, Qt::Key_Escape);
    EXPECT_FALSE(f.isVisible());
}

TEST(WindowBase, AFailingHandlerShowsItsMessageAndTheProgramGoesOn)
{
    ScriptedPrompts prompts;
    ChainForm f;
    f.onEnter(f.a, [] { throw AppError("'x' is not a valid integer value"); });
    f.show();
    QTest::keyClick(f.a, Qt::Key_Return);
    EXPECT_EQ(prompts.messages, QStringList{"'x' is not a valid integer value"});
}

class GridTest : public DataModuleTest {};

TEST_F(GridTest, GridShowsRowsFollowsTheCursorAndStoresARowWhenLeft)
{
    Table& d = *dm->ADOTableDriver;
    for (int i = 1; i <= 3; ++i) {
        d.append();
        d.setAsInteger("driver_id", i);
        d.setAsString("driver_name", QStringLiteral("ر%1").arg(i));
        d.setAsMoney("driver_credit", Money::fromUnits(i * 10005000));
        d.post();
    }
    TDBGrid grid;
    grid.setDataSource(dm->DataSourceDriver);
    grid.setColumns({{"driver_name", "نام", 0, false}, {"driver_credit", "اعتبار", 0, true}});
    grid.setEditable(true);
    grid.show();
    auto* m = grid.dataModel();
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("نام"));
    EXPECT_EQ(m->index(1, 1).data().toString(), "2001");
    EXPECT_EQ(m->index(0, 1).data().toString(), "1000.5");

    d.first();
    EXPECT_EQ(grid.currentIndex().row(), 0);
    d.last();
    EXPECT_EQ(grid.currentIndex().row(), 2);
    grid.setCurrentIndex(m->index(1, 0));
    EXPECT_EQ(d.asInteger("driver_id"), 2);

    // Read-only columns refuse edits; an edited row is stored when the grid leaves it.
    EXPECT_FALSE(m->setData(m->index(1, 1), "5", Qt::EditRole));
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
    EXPECT_TRUE(m->setData(m->index(0, 0), QString(60, 'x'), Qt::EditRole));
    grid.setCurrentIndex(m->index(2, 0));
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_EQ(grid.currentIndex().row(), 0);
    EXPECT_EQ(d.state(), DataSet::State::Edit);
    d.cancel();
}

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
    e.setFocus();
    e.selectAll();
    QTest::keyClicks(&e, "new");
    e.updateRecord();
    EXPECT_EQ(p.state(), DataSet::State::Edit);
    p.post();
    EXPECT_EQ(p.asString("Title"), "new");
    EXPECT_EQ(label.text(), "");
    p.edit();
    p.setAsString("percent", "15");
    p.post();
    EXPECT_EQ(label.text(), "15");

    TDBEdit number;
    number.setDataSource(dm->DataSourcePayeh, "percent");
    number.show();
    number.setFocus();
    number.selectAll();
    QTest::keyClicks(&number, "ten");
    EXPECT_THROW(number.updateRecord(), AppError);
    p.cancel();
    EXPECT_EQ(p.asInteger("percent"), 15);
}
