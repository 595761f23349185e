// A long document tells its progress and can be stopped: laying out the rows, painting
// the pages into the preview, on a printer and into a PDF file.
#include "FakeRows.h"

#include "reports/Preview.h"
#include "reports/Progress.h"
#include "reports/Render.h"
#include "reports/Report.h"

#include <QDir>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace reports;

namespace {

// Paper 80 x 100 mm: a title and seven detail bands of 10 mm on the first page, eight on
// each page after it.
class ListReport : public Report {
public:
    ListReport()
    {
        page.paper = QSizeF(80, 100);
        page.margins = QMarginsF(2, 10, 2, 10);
        addBand(BandKind::Title, "Title", 76, 10)->addLabel("TitleText", QRectF(0, 0, 76, 10), "Tahoma", 10, "list");
        addBand(BandKind::Detail, "Detail", 76, 10)->addField("Row", QRectF(0, 0, 76, 10), "Tahoma", 8, "n");
    }
};

// Rows that know their count, as a data set does.
class CountedRows : public FakeRows {
public:
    explicit CountedRows(FakeRows rows) : FakeRows(std::move(rows)) {}
    int count() const override { return n; }
    int n = 0;
};

} // namespace

TEST(ReportProgress, LayoutTellsEveryRowAndAStopLeavesNoDocument)
{
    struct Case {
        const char* what;
        int rows;
        int stopAfter; // -1: not stopped
        bool laidOut;
        int lastDone;
    } cases[] = {
        {"no rows", 0, -1, true, 0},
        {"every row told", 40, -1, true, 40},
        {"stopped at the first row", 40, 1, false, 1},
        {"stopped half way", 40, 20, false, 20},
        {"stopped at the last row", 40, 40, false, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedProgress progress;
        if (c.stopAfter >= 0) {
            progress.stopAt = 0;
            progress.stopAfter = c.stopAfter;
        }
        CountedRows rows(FakeRows::numbered(c.rows));
        rows.n = c.rows;
        const std::optional<Document> doc = ListReport().layout(&rows, progress);
        EXPECT_EQ(doc.has_value(), c.laidOut);
        EXPECT_EQ(progress.works, QStringList{Progress::layingOut()});
        EXPECT_EQ(progress.totals, QList<int>{c.rows});
        EXPECT_EQ(progress.lastDone, QList<int>{c.lastDone});
        EXPECT_EQ(progress.ended, 1);
        if (doc) {
            // The same document as without progress.
            CountedRows again(FakeRows::numbered(c.rows));
            const Document plain = ListReport().layout(&again);
            EXPECT_EQ(doc->pageCount(), plain.pageCount());
            EXPECT_EQ(doc->bandCount("Detail"), c.rows);
        }
    }

    // Rows that do not know their count: the total is unknown (0), every row is told.
    ScriptedProgress progress;
    FakeRows rows = FakeRows::numbered(9);
    ASSERT_TRUE(ListReport().layout(&rows, progress).has_value());
    EXPECT_EQ(progress.totals, QList<int>{0});
    EXPECT_EQ(progress.lastDone, QList<int>{9});
}

TEST(ReportProgress, PaintingTellsEveryPageAndAStopEndsIt)
{
    CountedRows rows(FakeRows::numbered(60)); // 8 pages
    const Document doc = ListReport().layout(&rows);
    ASSERT_EQ(doc.pageCount(), 8);
    QTemporaryDir dir;

    struct Case {
        const char* what;
        int stopAfter; // -1: not stopped
        bool written;
        int lastDone;
    } cases[] = {
        {"whole", -1, true, 8},
        {"stopped after the first page", 1, false, 1},
        {"stopped after five pages", 5, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedProgress progress;
        if (c.stopAfter >= 0) {
            progress.stopAt = 0;
            progress.stopAfter = c.stopAfter;
        }
        const QString pdf = dir.filePath(QString::fromLatin1(c.what) + ".pdf");
        EXPECT_EQ(saveAsPdf(doc, pdf, &progress), c.written);
        // A stopped file is not left half written.
        EXPECT_EQ(QFile::exists(pdf), c.written);
        EXPECT_EQ(progress.works, QStringList{Progress::painting()});
        EXPECT_EQ(progress.totals, QList<int>{8});
        EXPECT_EQ(progress.lastDone, QList<int>{c.lastDone});
        EXPECT_EQ(progress.ended, 1);
    }
}

TEST(ReportProgress, APreviewStoppedWhileItIsMadeCloses)
{
    CountedRows rows(FakeRows::numbered(60));
    const Document doc = ListReport().layout(&rows);
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop);
        ScriptedProgress progress;
        if (stop) {
            progress.stopAt = 0;
            progress.stopAfter = 2;
        }
        QPrinter printer(QPrinter::HighResolution);
        auto dialog = makePreviewDialog(doc, printer);
        int rejected = 0;
        QObject::connect(dialog.get(), &QDialog::rejected, [&] { ++rejected; });
        dialog->show();
        QTest::qWait(50);
        ASSERT_FALSE(progress.works.isEmpty());
        EXPECT_EQ(progress.lastDone.value(0), stop ? 2 : 8);
        EXPECT_EQ(dialog->isVisible(), !stop);
        EXPECT_EQ(rejected, stop ? 1 : 0);
        dialog->hide();
    }
}
