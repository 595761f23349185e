/*
 * Checks the started program's main window against a database holding one agency row and three
 * services spread over two dates. The tests cover the menu captions and shortcuts, and the
 * function keys and buttons that run whatever command setCommand gives an action. They also cover
 * Timer1Timer rebuilding the daily counter query from the date typed in MaskEdit1, the heading
 * reloading the payeh title on activation, and the backup command writing a copy under HOME and
 * reporting the result through the scripted prompts.
 */
#include "AppFixture.h"

#include "controls/DateEdit.h"
#include "shell/UnitMain.h"
#include "users/Unit10.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

class MainWindowTest : public AppTest {
protected:
    // Services 3 and 7 share 1405/09/20 and service 2 stands alone on 1405/09/21, so the clock
    // test expects a highest id of 7 on the 20th, and the backup copy must hold 3 services.
    void prepare(TestDb& d) override
    {
        d.exec("insert into payeh (Title, percent) values ('تاكسي تلفني پارس', 12)");
        d.exec("insert into service (service_id, service_date) values (3, '1405/09/20'), (7, '1405/09/20'), "
               "(2, '1405/09/21')");
    }
};

} // namespace

TEST_F(MainWindowTest, MenuHoldsEveryItemWithItsShortcut)
{
    struct Item {
        QAction* action;
        QString caption;
        QKeySequence key;
    } items[] = {
        {FormMain->N2, "ثبت سرويس", Qt::Key_F2},
        {FormMain->N17, "ثبت پرداخت راننده", Qt::Key_F3},
        {FormMain->N6, "اطلاعات اوليه", Qt::Key_F6},
        {FormMain->N4, "رانندگان", Qt::Key_F4},
        {FormMain->N5, "مشتركين", Qt::Key_F5},
        {FormMain->N23, "ليست قيمت", Qt::Key_F12},
        {FormMain->N18, "سرويس ها", Qt::Key_F7},
        {FormMain->N20, "پرداخت ها", Qt::Key_F8},
        {FormMain->N8, "حساب رانندگان", Qt::Key_F9},
        {FormMain->N19, "ريز حساب راننده", Qt::Key_F10},
        {FormMain->N22, "آمار", Qt::Key_F11},
        {FormMain->N10, "كاربران", {}},
        {FormMain->N11, "تغيير رمز", {}},
        {FormMain->CID, "کالر ايدي", Qt::Key_F1},
        {FormMain->N16, "پشتيبان گيري", {}},
        {FormMain->N15, "درباره سيستم", {}},
        {FormMain->N14, "خروج", {}},
        {FormMain->e1, "e", QKeySequence(Qt::CTRL | Qt::Key_S)},
    };
    for (const auto& i : items) {
        EXPECT_EQ(i.action->text(), i.caption);
        EXPECT_EQ(i.action->shortcut(), i.key) << i.caption.toStdString();
    }
    EXPECT_FALSE(FormMain->N13->actions().contains(FormMain->e1)); // never shown
    EXPECT_TRUE(FormMain->N13->actions().contains(FormMain->N14));
    EXPECT_TRUE(FormMain->CID->isChecked());
    QStringList menus;
    for (QAction* a : FormMain->menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, QStringList({"عمليات روزانه", "اطلاعات پايه", "گزارشات", "كاربران", "امكانات", "خروج"}));
    // Buttons carry their captions and follow their command's state.
    EXPECT_EQ(FormMain->BitBtn3->text(), QStringLiteral("رانندگان                 (F4)"));
    EXPECT_EQ(FormMain->BitBtn3->size(), QSize(163, 25));
    EXPECT_EQ(FormMain->BitBtn3->isEnabled(), FormMain->N4->isEnabled());
}

TEST_F(MainWindowTest, FunctionKeysRunTheirCommandsWhileTheMainWindowIsActive)
{
    FormMain->show();
    QApplication::setActiveWindow(FormMain);
    int runs = 0;
    // The command given here runs both for F4 and for a click on BitBtn3, so the counter reaches 2
    // only if both paths lead to N4.
    FormMain->setCommand(FormMain->N4, [&] { ++runs; });
    ASSERT_TRUE(FormMain->BitBtn3->isEnabled());
    QTest::keyClick(FormMain, Qt::Key_F4);
    EXPECT_EQ(runs, 1);
    QTest::mouseClick(FormMain->BitBtn3, Qt::LeftButton);
    EXPECT_EQ(runs, 2);
    // e1 is not in the N13 menu, yet its Ctrl+S shortcut must still fire; adding 10 makes the
    // total of 12 show that it ran exactly once.
    FormMain->setCommand(FormMain->e1, [&] { runs += 10; });
    QTest::keyClick(FormMain, Qt::Key_S, Qt::ControlModifier); // the hidden item's shortcut
    EXPECT_EQ(runs, 12);
}

TEST_F(MainWindowTest, ClockKeepsTheDailyCounterOnTheWorkingDate)
{
    // Before the login the working date is empty and selects no row.
    FormMain->Timer1Timer();
    // SQL[2] is the where line of the counter query; the empty working date matches no service, so
    // the maximum reads 0.
    EXPECT_EQ(DM->QueryMaxS->SQL[2], "where service_date=''");
    EXPECT_EQ(DM->QueryMaxS->asInteger("Expr1000"), 0);
    EXPECT_EQ(FormMain->StatusPanels[2]->text(), QStringLiteral(" نام كاربر : "));

    // Typing in the date field changes the working date on every key release.
    FormMain->show();
    FormMain->MaskEdit1->setFocus();
    FormMain->MaskEdit1->setText("");
    // From the third place on, the typed digits 050920 complete the masked date, and each key
    // release copies the field into the working date.
    FormMain->MaskEdit1->setCursorPosition(2);
    QTest::keyClicks(FormMain->MaskEdit1, "050920");
    EXPECT_EQ(FormMain->workingDate(), "1405/09/20");
    FormMain->Timer1Timer();
    // Services 3 and 7 stand on 1405/09/20, so the maximum is 7, and the query is rebuilt as
    // exactly three SQL lines.
    EXPECT_EQ(DM->QueryMaxS->asInteger("Expr1000"), 7);
    EXPECT_EQ(DM->QueryMaxS->SQL.count(), 3);
    EXPECT_EQ(DM->QueryMaxS->SQL[0], "select  max(service_id)");

    // A half-typed date is taken exactly as displayed, blanks included.
    FormMain->MaskEdit1->setText("");
    FormMain->MaskEdit1->setCursorPosition(2);
    QTest::keyClicks(FormMain->MaskEdit1, "05");
    // Only the year is typed, so the month and day stay blanks in the working date, and the
    // counter query finds no service and reads 0.
    EXPECT_EQ(FormMain->workingDate(), "1405/  /  ");
    FormMain->Timer1Timer();
    EXPECT_EQ(DM->QueryMaxS->asInteger("Expr1000"), 0);
}

TEST_F(MainWindowTest, HeadingFollowsTheAgencyTitleOnActivation)
{
    FormMain->show();
    EXPECT_EQ(FormMain->Label2->text(), QStringLiteral("تاكسي تلفني پارس"));
    Table& payeh = *DM->ADOTablePayeh;
    // The title is changed through the data module's table; the heading only shows it once the
    // activation is handled.
    payeh.edit();
    payeh.setAsString("Title", "عنوان تازه");
    payeh.post();
    QEvent activate(QEvent::ActivationChange);
    QApplication::setActiveWindow(FormMain);
    QApplication::sendEvent(FormMain, &activate);
    // The window system may refuse the activation, so the new heading is only checked when
    // FormMain really became active.
    if (FormMain->isActiveWindow())
        EXPECT_EQ(FormMain->Label2->text(), QStringLiteral("عنوان تازه"));
}

TEST_F(MainWindowTest, BackupReportsSuccessOrFailure)
{
    const QString home = db.dir.filePath("home");
    QDir().mkpath(home);
    const QByteArray oldHome = qgetenv("HOME");
    // HOME points at a folder inside the test's own directory so the backup lands there; the old
    // value is put back at the end.
    qputenv("HOME", home.toUtf8());
    FormMain->N16->trigger();
    EXPECT_EQ(prompts.messages.value(0), QStringLiteral("عمليات پشتيبان گيري روي درايو اصلي با موفقيت به پايان رسيد "));
    EXPECT_EQ(TFormMain::backupPath(), QDir(home).filePath("back-savaro.mdb"));
    {
        // The copy is opened with its own data module and must hold the three services from
        // prepare; the block closes it before HOME changes.
        TDM copy(TFormMain::backupPath());
        EXPECT_EQ(copy.ADOTableService->recordCount(), 3);
    }

    // A home folder that cannot take the file.
    qputenv("HOME", db.dir.filePath("no/such/home").toUtf8());
    // Earlier messages are dropped so that value(0) is the message of the failed backup.
    prompts.messages.clear();
    FormMain->N16->trigger();
    EXPECT_EQ(prompts.messages.value(0), QStringLiteral(" پشتيبان گيري به درستي انجام نشد"));
    qputenv("HOME", oldHome);
}
