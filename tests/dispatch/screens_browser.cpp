// Pictures of the service browser with a range of dates, with its notice for a number
// that is no whole number, and of the progress window of a long printed list; the list
// as printed from the browser.
#include "AppFixture.h"
#include "Screens.h"
#include "Typing.h"

#include "controls/DBControls.h"
#include "controls/DateEdit.h"
#include "data/UnitDM.h"
#include "dispatch/UnitViewService.h"
#include "reports/Progress.h"
#include "reports/Render.h"
#include "shell/UnitMain.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using namespace typing;

namespace {

// Fixture that seeds the agency, four drivers and a week of services before each test, then takes
// pictures through the screens helpers.
class BrowserScreens : public ScreensTest<AppTest> {
protected:
    void prepare(TestDb& d) override
    {
        // The agency row carries the 15 percent share that each service_percent below matches.
        d.exec("insert into payeh (Title, percent) values ('تاكسي تلفني پارس', 15)");
        const char* drivers[] = {"علي رضايي", "حسن محمدي", "مهدي كريمي", "رضا احمدي"};
        const char* acounts[] = {"شركت فرش ايران", "خانم احمدي", "بيمارستان مهر", ""};
        const char* places[] = {"خيابان انقلاب، پلاك ۱۲۰", "ميدان ونك", "فرودگاه مهرآباد", "راه آهن", "تجريش"};
        // row counts every inserted service across all days and drives the cycling choices of
        // driver, subscriber, places and price.
        int row = 0;
        // Seven days (14 to 20) of four services each make 28 rows; service_id restarts at 1 each
        // day, so numbers repeat across days.
        for (int day = 14; day <= 20; ++day) {
            for (int n = 1; n <= 4; ++n, ++row) {
                // The driver cycles every row, while the subscriber changes every two rows; index
                // 3 has an empty name and is stored with acount_id 0. For example, row 6 gives
                // driver id 3 and subscriber id 0.
                const int driver = row % 4;
                const int acount = (row / 2) % 4;
                // Hours come out as 10, 12, 14 and 16, and minutes as row*7 mod 60, so row 9 gives
                // 03. Price steps by row mod 7 from 150000 to 300000 rials, stored times 10000,
                // with the share at times 1500, which is 15 percent of it. The two-string arg
                // fills %9 and %10 together.
                d.exec(QStringLiteral("insert into service (service_id, driver_id, driver_name, acount_id, "
                                      "acount_name, service_date, Service_time, service_start_add, "
                                      "service_target_add, service_moeny, service_percent) values (%1, %2, '%3', %4, "
                                      "'%5', '1405/09/%6', '%7:%8:00', '%9', '%10', %11, %12)")
                           .arg(n)
                           .arg(driver + 1)
                           .arg(QString::fromUtf8(drivers[driver]))
                           .arg(acount == 3 ? 0 : acount + 1)
                           .arg(QString::fromUtf8(acounts[acount]))
                           .arg(day)
                           .arg(8 + n * 2, 2, 10, QLatin1Char('0'))
                           .arg(row * 7 % 60, 2, 10, QLatin1Char('0'))
                           .arg(QString::fromUtf8(places[row % 5]), QString::fromUtf8(places[(row + 2) % 5]))
                           .arg(qint64(150000 + 25000 * (row % 7)) * 10000)
                           .arg(qint64(150000 + 25000 * (row % 7)) * 1500));
            }
        }
    }
};

} // namespace

TEST_F(BrowserScreens, Windows)
{
    FormMain->setWorkingDate(QStringLiteral("1405/09/20"));
    FormMain->N18->trigger();
    ASSERT_TRUE(FormViewService->isVisible());
    // From the 17th to the working date of the 20th is four days of four services, hence the 16
    // rows expected.
    FormViewService->MaskEdit1->setText(QStringLiteral("1405/09/17"));
    QTest::keyClick(FormViewService->MaskEdit1, Qt::Key_End);
    ASSERT_EQ(FormViewService->DBGrid1->model()->rowCount(), 16);
    clickCell(FormViewService->DBGrid1, 2);
    save(FormViewService, "service-browser.png");

    // The list as printed from the browser.
    QTest::mouseClick(FormViewService->BitBtn1, Qt::LeftButton);
    ASSERT_EQ(previews.size(), 1);
    // The printed list repeats its detail band once per browsed row.
    EXPECT_EQ(previews[0]->bandCount("DetailBand1"), 16);
    // The PDF is written only when the environment names a directory for it.
    if (const QString reportsDir = qEnvironmentVariable("DESK_REPORTS_DIR"); !reportsDir.isEmpty()) {
        const QString pdf = QDir(reportsDir).filePath("service-list-from-browser.pdf");
        ASSERT_TRUE(reports::saveAsPdf(*previews[0], pdf));
        EXPECT_GT(QFileInfo(pdf).size(), 0);
    }

    // A code with a quote in it is no whole number, so the notice label must show.
    typeEnter(FormViewService->EditAcountId, "2'");
    ASSERT_TRUE(FormViewService->LabelNotice->isVisible());
    save(FormViewService, "service-browser-notice.png");
    FormViewService->hide();
}

TEST_F(BrowserScreens, ProgressWindowOfALongList)
{
    // The program's own progress window: not shown for a short piece of work, shown with
    // its bar and its stop button once the work runs for a moment; the button stops it.
    reports::Progress& progress = reports::Progress::current();
    // Finds the visible progress window by object name; the cast gives both returns the same
    // pointer type.
    auto window = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("ReportProgress") && w->isVisible())
                return w;
        return static_cast<QWidget*>(nullptr);
    };
    progress.begin(reports::Progress::layingOut(), 100000);
    // The first small step comes before any delay has passed, so the window must not be up yet.
    EXPECT_TRUE(progress.advance(10));
    EXPECT_EQ(window(), nullptr);
    QTest::qWait(450);
    // After the wait, an advance shows the window with its bar at the value given.
    EXPECT_TRUE(progress.advance(36500));
    QWidget* w = window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->findChild<QLabel*>("Label1")->text(), reports::Progress::layingOut());
    EXPECT_EQ(w->findChild<QProgressBar*>("ProgressBar1")->value(), 36500);
    EXPECT_EQ(w->findChild<QProgressBar*>("ProgressBar1")->maximum(), 100000);
    save(w, "report-progress.png");
    QTest::mouseClick(w->findChild<QPushButton*>("Stop"), Qt::LeftButton);
    QTest::qWait(60);
    // Once stopped, advance returns false so the work can quit.
    EXPECT_FALSE(progress.advance(36501));
    progress.end();
    EXPECT_EQ(window(), nullptr);

    // A new piece of work starts unstopped, and Escape stops it too.
    progress.begin(reports::Progress::painting(), 0);
    QTest::qWait(450);
    EXPECT_TRUE(progress.advance(1));
    w = window();
    ASSERT_NE(w, nullptr);
    QTest::keyClick(w, Qt::Key_Escape);
    QTest::qWait(60);
    EXPECT_FALSE(progress.advance(2));
    progress.end();
}
