// Lays out and renders a service list of 10,000 rows (or the count given as the first
// argument) to PDF, and prints the times. Makes its own database in a temporary folder.
#include "data/Database.h"
#include "data/UnitDM.h"
#include "reports/Render.h"
#include "reports/UnitReportService.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>

// Fills a fresh database, then times the report's layout and its PDF rendering separately; exits
// with 1, before printing anything, when the PDF cannot be written.
int main(int argc, char** argv)
{
    // Each figure reaches the terminal or the file as soon as it is printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // A platform already set by the caller is kept; otherwise the offscreen one lets this run
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // A first argument that is not a number gives 0 rows, which the per-row figure below guards
    // against.
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DB.MDB"));
    {
        auto db = Database::createNew(path);
        const QStringList drivers{QStringLiteral("علي رضايي"), QStringLiteral("محمد حسيني"),
                                  QStringLiteral("غلامرضا عبدالحسين زاده"), QStringLiteral("مهدي نوروزي")};
        const QStringList accounts{QStringLiteral("شرکت پخش البرز"), QStringLiteral("مريم احمدي"),
                                   QStringLiteral("دفتر فني مهندسي پارس")};
        const QStringList places{QStringLiteral("خيابان وليعصر، بالاتر از پارک ملت"), QStringLiteral("ميدان تجريش"),
                                 QStringLiteral("فرودگاه مهرآباد، ترمينال 2"), QStringLiteral("راه آهن")};
        // Every insert of the loop is committed together at tx.commit().
        Database::Transaction tx(*db);
        for (int i = 0; i < rows; ++i) {
            // Forty rows share each day, and service_id cycles 1 to 40 within it; for example i =
            // 85 gives day 2 and service_id 6.
            const int day = i / 40;
            // Date fields from day: day 400 gives year field 02, month field 1 + 13 % 12 = 02 and
            // day field 1 + 400 % 30 = 11.
            db->exec(QStringLiteral("insert into service (service_id, driver_id, driver_name, acount_id, acount_name, "
                                    "service_date, service_start_add, service_target_add, service_moeny, "
                                    "service_percent) values (%1, %2, '%3', %4, '%5', '14%6/%7/%8', '%9', '%10', "
                                    "%11, %12)")
                         .arg(i % 40 + 1)
                         .arg(i % 4 + 1)
                         .arg(drivers[i % 4])
                         .arg(100 + i % 3)
                         .arg(accounts[i % 3])
                         .arg(1 + day / 365, 2, 10, QLatin1Char('0'))
                         .arg(1 + day / 30 % 12, 2, 10, QLatin1Char('0'))
                         .arg(1 + day % 30, 2, 10, QLatin1Char('0'))
                         .arg(places[i % 4], places[(i + 1) % 4])
                         .arg(qint64(25000 + 500 * (i % 50)) * 10000)
                         .arg(qint64(2500 + 50 * (i % 50)) * 10000));
        }
        tx.commit();
    }

    TDM dm(path);
    TQRservice2 report;
    QElapsedTimer t;
    t.start();
    const reports::Document doc = report.layout();
    const qint64 layoutMs = t.elapsed();
    // Restarting the timer keeps the layout time out of the render figure.
    t.restart();
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    if (!reports::saveAsPdf(doc, pdf)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(pdf));
        return 1;
    }
    const qint64 renderMs = t.elapsed();

    std::printf("service list: %d rows, %lld pages\n", rows, static_cast<long long>(doc.pageCount()));
    // Microseconds per row is 1000 times the layout milliseconds over the row count; 0 rows prints
    // 0.0 instead of dividing by zero.
    std::printf("layout: %lld ms (%.1f us per row)\n", static_cast<long long>(layoutMs),
                rows ? 1000.0 * layoutMs / rows : 0.0);
    std::printf("render to PDF: %lld ms, %.1f MB\n", static_cast<long long>(renderMs),
                QFileInfo(pdf).size() / 1048576.0);
    return 0;
}
