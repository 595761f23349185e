/*
 * Exercises the settings window for the single payeh row (title, percent, address, phone), then
 * the price list grid. PayehTest prepares one row and opens the window from command N6 as the
 * active window, so Tab and Enter move the focus. row() reads the stored row back as one text to
 * compare with original. The tests expect nothing to reach the file before the save button, and
 * unsaved edits to be dropped when the window closes. PriceListTest opens the price list from N23
 * in SetUp and sends its keys to the grid.
 */
#include "AppFixture.h"
#include "MasterData.h"

#include "controls/DBControls.h"
#include "data/Errors.h"
#include "masterdata/MasterGrid.h"
#include "masterdata/UnitPayeh.h"
#include "shell/UnitMain.h"

#include <QTest>

using namespace masterdata_test;

namespace {

class PayehTest : public AppTest {
protected:
    void prepare(TestDb& d) override
    {
        d.exec("insert into payeh (Title, percent, \"Add\", Tel) values ('آژانس پارس', 12, 'خيابان اول', '021-1')");
    }
    void open()
    {
        FormMain->N6->trigger();
        ASSERT_TRUE(FormPayeh->isVisible());
        // Active, so that the focus really moves between the fields.
        QCoreApplication::processEvents();
        QApplication::setActiveWindow(FormPayeh);
        ASSERT_TRUE(FormPayeh->isActiveWindow());
    }
    // Escape pressed on the keyboard: it reaches the control with the focus.
    void escape() { QTest::keyClick(FormPayeh->focusWidget() ? FormPayeh->focusWidget() : FormPayeh, Qt::Key_Escape); }
    QStringList row()
    {
        return stored(db, "select Title || '|' || percent || '|' || \"Add\" || '|' || Tel from payeh");
    }
    // The prepared row as row() returns it; every test expects this back unless a save succeeds.
    const QStringList original{"آژانس پارس|12|خيابان اول|021-1"};
};

class PayehEmptyTest : public PayehTest {
protected:
    // Prepares no row, to show the window's no-row state.
    void prepare(TestDb&) override {}
};

} // namespace

TEST_F(PayehTest, OpensWithTheRowAndTheFocusOnSaveWhereEnterChangesNothing)
{
    open();
    EXPECT_EQ(FormPayeh->windowTitle(), QStringLiteral("اطلاعات پايه"));
    EXPECT_EQ(FormPayeh->DBEdit1->text(), QStringLiteral("آژانس پارس"));
    EXPECT_EQ(FormPayeh->DBEdit3->text(), QStringLiteral("خيابان اول"));
    EXPECT_EQ(FormPayeh->DBEdit4->text(), QStringLiteral("021-1"));
    EXPECT_EQ(FormPayeh->DBEdit2->text(), QStringLiteral("12"));
    EXPECT_FALSE(FormPayeh->LabelNoRow->isVisible());
    // Focus opens on save, so a stray Enter saves the unchanged row and must leave the table in
    // browse state with nothing changed.
    ASSERT_EQ(FormPayeh->focusWidget(), FormPayeh->Button1);
    QTest::keyClick(FormPayeh->Button1, Qt::Key_Return);
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_EQ(DM->ADOTablePayeh->state(), DataSet::State::Browse);
    EXPECT_EQ(row(), original);
}

TEST_F(PayehTest, EditedByKeysAlongTheEnterChainAndSaved)
{
    open();
    TFormPayeh* f = FormPayeh;
    struct Step {
        QLineEdit* field;
        QString text;
        QWidget* next;
    } steps[] = {
        {f->DBEdit1, "تاكسي تلفني نو", f->DBEdit3},
        {f->DBEdit3, "ميدان آزادي", f->DBEdit4},
        {f->DBEdit4, "021-2", f->DBEdit2},
        {f->DBEdit2, "15", f->Button1},
    };
    for (const auto& s : steps) {
        // overtype replaces the field's text. Enter then moves focus along the chain title,
        // address, phone, percent, save.
        overtype(s.field, s.text);
        QTest::keyClick(s.field, Qt::Key_Return);
        EXPECT_EQ(f->focusWidget(), s.next) << s.field->objectName().toStdString();
    }
    EXPECT_EQ(row(), original); // nothing is stored before the save button
    QTest::keyClick(f->Button1, Qt::Key_Return);
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();
    EXPECT_EQ(row(), QStringList({"تاكسي تلفني نو|15|ميدان آزادي|021-2"}));
    // The shared table object shows the new percent as well.
    EXPECT_EQ(DM->ADOTablePayeh->asInteger("percent"), 15);
}

TEST_F(PayehTest, TabGoesFromTheTitleThroughAddressPhonesAndShareToSave)
{
    open();
    TFormPayeh* f = FormPayeh;
    // Tab follows the same order as the Enter chain.
    QWidget* order[] = {f->DBEdit1, f->DBEdit3, f->DBEdit4, f->DBEdit2, f->Button1};
    f->DBEdit1->setFocus();
    for (int i = 1; i < int(std::size(order)); ++i) {
        QTest::keyClick(f->focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(f->focusWidget(), order[i]) << i;
    }
    EXPECT_EQ(row(), original);
}

TEST_F(PayehTest, ShareFieldTakesOnlyDigitsAndASign)
{
    open();
    // The percent field drops the letter, the point and the percent sign as they are typed,
    // leaving 15.
    overtype(FormPayeh->DBEdit2, "1a.5%");
    EXPECT_EQ(FormPayeh->DBEdit2->text(), "15");
    // A sign alone cannot form a whole number: told, nothing stored.
    overtype(FormPayeh->DBEdit2, "-");
    EXPECT_EQ(FormPayeh->DBEdit2->text(), "-");
    QTest::mouseClick(FormPayeh->Button1, Qt::LeftButton);
    // value(0) yields an empty string when no message came, so the check fails cleanly instead of
    // indexing an empty list.
    EXPECT_EQ(prompts.messages.value(0), notAnIntegerMessage("-"));
    EXPECT_EQ(row(), original);
}

TEST_F(PayehTest, EditsLeftUnsavedAreDiscardedWhenTheWindowCloses)
{
    struct Case {
        const char* what;
        bool writtenIntoRow; // moved on with Enter, so the row went into editing
        bool refusedSave;    // a save was tried and refused first
    } cases[] = {
        {"typed and moved on", true, false}, {"still in the field", false, false}, {"refused save", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prompts.messages.clear();
        open();
        // Only the third case types a title long enough to be refused by the save; the other cases
        // use a short text.
        overtype(FormPayeh->DBEdit1, c.refusedSave ? QString(51, QChar(0x0627)) : QStringLiteral("نيمه كاره"));
        if (c.writtenIntoRow) {
            QTest::keyClick(FormPayeh->DBEdit1, Qt::Key_Return);
            EXPECT_EQ(DM->ADOTablePayeh->state(), DataSet::State::Edit);
        }
        if (c.refusedSave) {
            QTest::mouseClick(FormPayeh->Button1, Qt::LeftButton);
            ASSERT_EQ(prompts.messages.size(), 1);
            EXPECT_TRUE(prompts.messages[0].contains("Title")) << prompts.messages[0].toStdString();
            EXPECT_EQ(FormPayeh->DBEdit1->text(), QString(51, QChar(0x0627))); // kept for correcting
        }
        // Escape goes to the focused control, and the window must still close and cancel the row
        // edit.
        escape();
        EXPECT_FALSE(FormPayeh->isVisible());
        // Other windows reading the shared row see the stored title again.
        EXPECT_EQ(DM->ADOTablePayeh->state(), DataSet::State::Browse);
        EXPECT_EQ(DM->ADOTablePayeh->asString("Title"), QStringLiteral("آژانس پارس"));
        // Opened again: the stored values, and a save stores nothing.
        open();
        EXPECT_EQ(FormPayeh->DBEdit1->text(), QStringLiteral("آژانس پارس"));
        // Saving the reopened, unchanged window must not store the discarded text.
        QTest::mouseClick(FormPayeh->Button1, Qt::LeftButton);
        FormPayeh->hide();
        EXPECT_EQ(row(), original);
    }
}

TEST_F(PayehEmptyTest, WithoutASettingsRowSaysSoAndOffersNothingToSave)
{
    FormMain->N6->trigger();
    ASSERT_TRUE(FormPayeh->isVisible());
    // With no row, a label says so, and every field and the save button are disabled.
    EXPECT_TRUE(FormPayeh->LabelNoRow->isVisible());
    EXPECT_EQ(FormPayeh->LabelNoRow->text(), TFormPayeh::noRowText());
    EXPECT_FALSE(FormPayeh->Button1->isEnabled());
    for (QLineEdit* e : {FormPayeh->DBEdit1, FormPayeh->DBEdit3, FormPayeh->DBEdit4, FormPayeh->DBEdit2})
        EXPECT_FALSE(e->isEnabled());
    // Called directly, since a disabled button takes no click; it must not create a row.
    FormPayeh->Button1Click();
    FormPayeh->hide();
    EXPECT_EQ(stored(db, "select count(*) from payeh"), QStringList{"0"});
    EXPECT_EQ(DM->ADOTablePayeh->state(), DataSet::State::Browse);
    EXPECT_TRUE(prompts.messages.isEmpty());
}

// ---------------------------------------------------------------- price list

namespace {

class PriceListTest : public AppTest {
protected:
    void prepare(TestDb& d) override
    {
        // Prices are shown divided by 10000, so 1500000 shows as 150.
        d.exec("insert into PriceList (Place, Price) values ('فرودگاه', 1500000), ('راه آهن', 800000)");
    }
    void SetUp() override
    {
        AppTest::SetUp();
        FormMain->N23->trigger();
        ASSERT_TRUE(FormPriceList->isVisible());
        grid = FormPriceList->DBGrid1;
        m = grid->model();
        // The grid keeps focus, so key() presses act on it.
        grid->setFocus();
    }
    QStringList rows() { return stored(db, "select Place || '|' || ifnull(Price, '') from PriceList order by ID"); }
    void key(int k, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(grid, Qt::Key(k), mods); }
    TMasterGrid* grid = nullptr;
    QAbstractItemModel* m = nullptr;
};

} // namespace

TEST_F(PriceListTest, GridShowsThePriceListAndEscapeDoesNotCloseTheWindow)
{
    EXPECT_EQ(FormPriceList->windowTitle(), QStringLiteral("ليست قيمت"));
    EXPECT_EQ(headings(m), QStringList({"ID", "مکان", "مبلغ"}));
    EXPECT_EQ(m->index(0, 2).data().toString(), "150");
    EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);
    // Escape does not close this window, unlike the driver and payeh windows.
    QTest::keyClick(FormPriceList, Qt::Key_Escape);
    EXPECT_TRUE(FormPriceList->isVisible());
}

TEST_F(PriceListTest, DeletionAsksFirstAndActsOnlyOnYes)
{
    grid->setCurrentIndex(m->index(1, 1));
    // prompts.answers supplies the reply to each question in order: no first, then yes.
    prompts.answers = {false};
    // Only Ctrl+Delete asks and deletes; row 1 is the second place.
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(prompts.questions, QStringList{TMasterGrid::deleteQuestion()});
    EXPECT_EQ(rows(), QStringList({"فرودگاه|1500000", "راه آهن|800000"}));
    prompts.answers = {true};
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(prompts.questions.size(), 2);
    EXPECT_EQ(rows(), QStringList({"فرودگاه|1500000"}));
    EXPECT_EQ(m->rowCount(), 1);
    // Delete without Ctrl deletes nothing and asks nothing.
    key(Qt::Key_Delete);
    EXPECT_EQ(prompts.questions.size(), 2);
    EXPECT_EQ(rows(), QStringList({"فرودگاه|1500000"}));
}

TEST_F(PriceListTest, RowsAreAddedInTheGridAndStoredOnLeavingThem)
{
    grid->setCurrentIndex(m->index(1, 1));
    // Down on the last row appends an empty row and moves to it.
    key(Qt::Key_Down); // past the last row: a new row
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(grid->currentIndex().row(), 2);
    EXPECT_TRUE(m->setData(m->index(2, 1), "ترمينال غرب"));
    // A price that is not a number is refused with one message.
    EXPECT_FALSE(m->setData(m->index(2, 2), "ارزان"));
    EXPECT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(m->setData(m->index(2, 2), "650000"));
    EXPECT_EQ(rows().size(), 2); // not before the row is left
    // Leaving the row stores it; the typed 650000 is stored as 6500000000.
    key(Qt::Key_Up);
    EXPECT_EQ(rows().last(), "ترمينال غرب|6500000000");

    // A new row left untouched, or dropped with Escape, is not stored.
    key(Qt::Key_Insert);
    ASSERT_EQ(m->rowCount(), 4);
    // Moving off an untouched new row drops it, so 4 rows go back to 3.
    grid->setCurrentIndex(m->index(0, 1));
    EXPECT_EQ(m->rowCount(), 3);
    key(Qt::Key_Insert);
    EXPECT_TRUE(m->setData(m->index(3, 1), "نيمه كاره"));
    // Escape cancels a new row that already has a place typed and leaves the table in browse
    // state.
    key(Qt::Key_Escape);
    EXPECT_EQ(m->rowCount(), 3);
    EXPECT_EQ(DM->ADOTablePrice->state(), DataSet::State::Browse);

    // A row still pending when the window is closed is stored with it.
    key(Qt::Key_Insert);
    EXPECT_TRUE(m->setData(m->index(3, 1), "بيمارستان"));
    // Closing stores the pending row with a null price, which ifnull shows as empty, and asks no
    // question.
    FormPriceList->close();
    EXPECT_FALSE(FormPriceList->isVisible());
    EXPECT_EQ(rows(), QStringList({"فرودگاه|1500000", "راه آهن|800000", "ترمينال غرب|6500000000", "بيمارستان|"}));
    EXPECT_EQ(DM->ADOTablePrice->state(), DataSet::State::Browse);
    EXPECT_TRUE(prompts.questions.isEmpty());
}
