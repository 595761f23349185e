// The statistics window: the three figures and the usage list for a range of dates,
// Enter in the dates, and the timer that renews them (and does no work when there is
// nothing new to show).
#include "AppFixture.h"
#include "Typing.h"

#include "accounts/UnitAmar.h"
#include "controls/DBControls.h"
#include "controls/DateEdit.h"
#include "data/PendingRow.h"
#include "data/UnitDM.h"
#include "shell/UnitMain.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace typing;

namespace {

const QString kDay = QStringLiteral("1405/09/20");

class StatisticsTest : public AppTest {
protected:
    void prepare(TestDb& d) override
    {
        // The working day: two services and a payment for services of another month.
        d.exec("insert into service (service_id, driver_id, acount_id, acount_name, service_date, service_moeny, "
               "service_percent) values (1, 5, 1, 'الف', '1405/09/20', 200000000, 30000000), "
               "(2, 6, 2, 'ب', '1405/09/20', 300000000, 45000000), "
               "(1, 7, 3, 'ج', '1405/09/10', 990000000, 99000000)");
        d.exec("insert into service (driver_bes_no, driver_id, driver_name, service_date, driver_bes) values "
               "(1, 7, 'مهدي', '1405/09/20', 50000000)");
        // Three days of another month, with a subscriber just outside each end.
        struct Row {
            int acount;
            const char* name;
            const char* date;
            int fare; // rials; the share is a tenth of it
        } rows[] = {
            {1, "الف", "1405/08/10", 1000}, {1, "الف", "1405/08/11", 1000}, {1, "الف", "1405/08/12", 1000},
            {3, "ج", "1405/08/11", 2000},   {3, "ج", "1405/08/11", 2000},   {2, "ب", "1405/08/12", 5000},
            {4, "د", "1405/08/09", 700},    {4, "د", "1405/08/13", 700},
        };
        int n = 10;
        for (const Row& r : rows)
            d.exec(QStringLiteral("insert into service (service_id, driver_id, acount_id, acount_name, service_date, "
                                  "service_moeny, service_percent) values (%1, 5, %2, '%3', '%4', %5, %6)")
                       .arg(n++)
                       .arg(r.acount)
                       .arg(QString::fromUtf8(r.name), QString::fromUtf8(r.date))
                       .arg(qint64(r.fare) * 10000)
                       .arg(qint64(r.fare) * 1000));
    }

    void SetUp() override
    {
        AppTest::SetUp();
        if (HasFatalFailure())
            return;
        FormMain->setWorkingDate(kDay);
    }

    void openStatistics()
    {
        QApplication::setActiveWindow(FormMain);
        FormMain->N22->trigger();
        ASSERT_TRUE(FormAmar->isVisible());
        QApplication::setActiveWindow(FormAmar);
    }

    // Types a date over the field's text by keys: year, month and day digits after the
    // fixed century.
    static void typeDate(TDateEdit* field, const QString& digits)
    {
        field->setFocus();
        field->setCursorPosition(2);
        QTest::keyClicks(field, digits);
    }

    QStringList figures() const
    {
        return {FormAmar->DBText1->text(), FormAmar->DBText2->text(), FormAmar->DBText4->text()};
    }
    QStringList usage() const
    {
        const QAbstractItemModel* m = FormAmar->DBGrid1->model();
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r)
            out << rowTexts(m, r).join("|");
        return out;
    }
};

} // namespace

TEST_F(StatisticsTest, WorkingDayFiguresAndUsage)
{
    openStatistics();
    EXPECT_EQ(FormAmar->MaskEdit1->text(), kDay);
    EXPECT_EQ(FormAmar->MaskEdit2->text(), kDay);

    // The payment counts on its own date, although the services it pays for lie outside.
    EXPECT_EQ(figures(), QStringList({"50000", "7500", "5000"}));
    EXPECT_FALSE(FormAmar->DBText3->isVisible());
    // Every row of the day has a number (the payment's is 0), so each group counts one;
    // the rows without a subscriber, the payment among them, make a group of their own.
    QStringList shown = usage();
    shown.sort();
    EXPECT_EQ(shown, QStringList({"0||1|0", QStringLiteral("1|الف|1|20000"), QStringLiteral("2|ب|1|30000")}));
}

TEST_F(StatisticsTest, RangeIncludesBothEndsAndListsTheBusiestFirst)
{
    openStatistics();
    EXPECT_EQ(headings(FormAmar->DBGrid1->model()),
              QStringList({QStringLiteral("اشتراک"), QStringLiteral("مشترک"), QStringLiteral("تعدادسرويس"),
                           QStringLiteral("جمع مبالغ")}));
    struct Case {
        const char* from; // digits after the century: yy mm dd
        const char* to;
        QStringList figures;
        const char* average; // the hidden average fare
        QStringList usage;   // busiest first
        bool tiesOnly;       // every line has the same number: any order
    } cases[] = {
        {"050810",
         "050812",
         {"12000", "1200", "0"},
         "2000",
         {QStringLiteral("1|الف|3|3000"), QStringLiteral("3|ج|2|4000"), QStringLiteral("2|ب|1|5000")},
         false},
        {"050811",
         "050811",
         {"5000", "500", "0"},
         "1666.6667",
         {QStringLiteral("3|ج|2|4000"), QStringLiteral("1|الف|1|1000")},
         false},
        {"050812",
         "050813",
         {"6700", "670", "0"},
         "2233.3333",
         {QStringLiteral("1|الف|1|1000"), QStringLiteral("2|ب|1|5000"), QStringLiteral("4|د|1|700")},
         true},
        // A first date after the second: nothing, and no message.
        {"050812", "050810", {"", "", ""}, "", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + "-" + c.to);
        typeDate(FormAmar->MaskEdit1, c.from);
        QTest::keyClick(FormAmar->MaskEdit1, Qt::Key_Return);
        ASSERT_EQ(FormAmar->focusWidget(), FormAmar->MaskEdit2);
        typeDate(FormAmar->MaskEdit2, c.to);
        FormAmar->Timer1Timer();
        EXPECT_EQ(figures(), c.figures);
        EXPECT_EQ(FormAmar->DBText3->text(), c.average);
        QStringList shown = usage();
        QStringList expected = c.usage;
        if (c.tiesOnly) {
            shown.sort();
            expected.sort();
        }
        EXPECT_EQ(shown, expected);
    }
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();
}

TEST_F(StatisticsTest, EnterInTheSecondDateRenewsTheTotalsAndTheListFollowsAtTheTick)
{
    openStatistics();
    FormAmar->Timer1Timer();
    ASSERT_EQ(figures(), QStringList({"50000", "7500", "5000"}));
    typeDate(FormAmar->MaskEdit1, "050810");
    typeDate(FormAmar->MaskEdit2, "050812");
    QTest::keyClick(FormAmar->MaskEdit2, Qt::Key_Return);
    EXPECT_EQ(figures(), QStringList({"12000", "1200", "0"}));
    EXPECT_EQ(usage().size(), 3);
    EXPECT_FALSE(usage().contains(QStringLiteral("1|الف|3|3000")));
    FormAmar->Timer1Timer();
    EXPECT_EQ(usage().value(0), QStringLiteral("1|الف|3|3000"));
}

TEST_F(StatisticsTest, TicksRerunOnlyWhenShownAndSomethingChanged)
{
    QSignalSpy totals(DM->QueryAmar, &DataSet::opened);
    QSignalSpy list(DM->QueryAmarAcc, &DataSet::opened);
    auto reruns = [&] {
        EXPECT_EQ(totals.count(), list.count());
        const int n = int(totals.count());
        totals.clear();
        list.clear();
        return n;
    };

    // Hidden: the ticks do nothing.
    FormAmar->Timer1Timer();
    EXPECT_EQ(reruns(), 0);

    // Showing the window works the figures out; the ticks after it have nothing new.
    openStatistics();
    EXPECT_EQ(reruns(), 1);
    EXPECT_EQ(figures(), QStringList({"50000", "7500", "5000"}));
    FormAmar->Timer1Timer();
    FormAmar->Timer1Timer();
    EXPECT_EQ(reruns(), 0);

    struct Change {
        const char* what;
        std::function<void()> make;
        QStringList figures;
    } changes[] = {
        {"a service stored by another program on the file",
         [&] {
             db.exec("insert into service (service_id, driver_id, service_date, service_moeny, service_percent) "
                     "values (3, 5, '1405/09/20', 100000000, 15000000)");
         },
         {"60000", "9000", "5000"}},
        {"a payment stored by this program",
         [&] {
             Table& service = *DM->ADOTableService;
             PendingRow row(service, PendingRow::Append);
             service.setAsInteger("driver_bes_no", 2);
             service.setAsInteger("driver_id", 6);
             service.setAsString("service_date", kDay);
             service.setAsMoney("driver_bes", Money::fromRials(2500));
             row.post();
         },
         {"60000", "9000", "7500"}},
        {"a row deleted by this program",
         [&] {
             Table& service = *DM->ADOTableService;
             ASSERT_TRUE(service.locate({"service_id", "service_date"}, {2, kDay}));
             service.remove();
         },
         {"30000", "4500", "7500"}},
        {"a date typed", [&] { typeDate(FormAmar->MaskEdit1, "050910"); }, {"129000", "14400", "7500"}},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.make();
        FormAmar->Timer1Timer();
        EXPECT_EQ(reruns(), 1);
        EXPECT_EQ(figures(), c.figures);
        FormAmar->Timer1Timer();
        EXPECT_EQ(reruns(), 0);
    }

    // Hidden again while a row comes; the next showing (which puts the working day back)
    // has it.
    QTest::keyClick(FormAmar, Qt::Key_Escape);
    ASSERT_FALSE(FormAmar->isVisible());
    db.exec("insert into service (service_id, driver_id, service_date, service_moeny, service_percent) "
            "values (4, 5, '1405/09/20', 50000000, 5000000)");
    FormAmar->Timer1Timer();
    EXPECT_EQ(reruns(), 0);
    openStatistics();
    EXPECT_EQ(reruns(), 1);
    FormAmar->Timer1Timer();
    EXPECT_EQ(reruns(), 0);
    EXPECT_EQ(figures(), QStringList({"35000", "5000", "7500"}));
}

TEST_F(StatisticsTest, TheTimerRenewsTheFiguresByItself)
{
    EXPECT_EQ(FormAmar->Timer1->interval(), 1000);
    ASSERT_TRUE(FormAmar->Timer1->isActive());
    openStatistics();
    EXPECT_EQ(figures(), QStringList({"50000", "7500", "5000"}));
    db.exec("insert into service (service_id, driver_id, service_date, service_moeny, service_percent) "
            "values (3, 5, '1405/09/20', 100000000, 15000000)");
    EXPECT_TRUE(QTest::qWaitFor([] { return FormAmar->DBText1->text() == "60000"; }, 3000));
}
