// The four printed documents: their page set-up, the service list and the statement
// over the data module's queries, the receipts' lines, and the preview hand-over.
#include "FakeRows.h"
#include "SampleAgency.h"
#include "TestDb.h"

#include "reports/Fonts.h"
#include "reports/Preview.h"
#include "reports/UnitReportPay.h"
#include "reports/UnitReportService.h"
#include "tools/dbtool/RenderCommand.h"

#include <QFile>
#include <QFontMetricsF>

#include <cmath>

using namespace reports;

namespace {

// Fixture on DataModuleTest, which supplies the db file and the data module dm. The helpers write
// rows straight into the file; each test then reopens, refreshes or rebuilds the dm query before
// it lays out a report.
class ReportDataTest : public DataModuleTest {
protected:
    // Services numbered per day, so that the row key differs from the service number.
    void addServices(int count, int driver = 1)
    {
        // A second connection on the fixture's file. It is dropped when the call returns.
        auto d = Database::openExisting(db.path);
        // Five services per day: numbers i % 5 + 1 run 1 to 5 and the day is 10 + i / 5. With 30
        // rows each number repeats six times while the id key keeps rising. Every fare is 30000.
        for (int i = 0; i < count; ++i)
            sample::addService(*d, {i % 5 + 1, QStringLiteral("1402/05/%1").arg(10 + i / 5, 2, 10, QLatin1Char('0')),
                                    driver, sample::driverNames()[driver % 5], 100, sample::accountNames()[0],
                                    sample::places()[0], sample::places()[1], 30000, QStringLiteral("10:00:00")});
    }
    // Selects every service row of one driver, services and payments alike. The statement tests
    // lay out TQR_DH right after this call.
    void rebuildStatement(int driver)
    {
        dm->QueryDriverHesab->rebuild({"select *", "from service", QStringLiteral("where (driver_id=%1)").arg(driver)});
    }
};

// Collects the shown text of every box with this name, page by page in band order. A detail field
// therefore yields one entry per printed row.
QStringList texts(const Document& doc, const QString& box)
{
    QStringList out;
    for (const Page& p : doc.pages)
        for (const PlacedBox* b : p.boxesNamed(box))
            out << b->shownText();
    return out;
}

// Line height of the report font in millimetres, using measureDevice and kMeasurePxPerMm. Tests
// divide a box height by this and floor it, with a minimum of 1, to get the expected line count.
double lineHeightMm(const QString& family, double pt)
{
    return QFontMetricsF(reportFont(family, pt), measureDevice()).height() / kMeasurePxPerMm;
}

} // namespace

// ------------------------------------------------------------------ service list

TEST_F(ReportDataTest, ServiceListOfAnEmptySearchStillPrintsItsTitle)
{
    addServices(3);
    // Driver 99 has no rows, so no detail band prints, but the title still gets its single page.
    dm->QueryViewService->rebuild({"select *", "from service", "where service_id<>0 and driver_id=99"});
    const Document doc = TQRservice2().layout();
    ASSERT_EQ(doc.pageCount(), 1);
    EXPECT_EQ(doc.bandCount("TitleBand1"), 1);
    EXPECT_EQ(doc.bandCount("DetailBand1"), 0);
    EXPECT_EQ(doc.pages[0].box("QRLabel1")->text, QStringLiteral("گزارش سرويس ها"));
    EXPECT_EQ(doc.paperMm, QSizeF(80, 297));
}

TEST_F(ReportDataTest, ServiceListBreaksWhereTheNextRowDoesNotFitAndPrintsTheTitleOnce)
{
    addServices(30);
    // Closing and reopening reloads the view so it sees the 30 rows just written.
    dm->QueryViewService->close();
    dm->QueryViewService->open();
    Query& q = *dm->QueryViewService;
    const Document doc = TQRservice2().layout();

    // 1 mm margin + 17.1 title + 26 rows of 10.6 = 293.7; a 27th would end at 304.3 > 296.
    ASSERT_EQ(doc.pageCount(), 2);
    EXPECT_EQ(doc.pages[0].bandCount("DetailBand1"), 26);
    EXPECT_EQ(doc.pages[1].bandCount("DetailBand1"), 4);
    EXPECT_EQ(doc.pages[0].bandCount("TitleBand1"), 1);
    EXPECT_EQ(doc.pages[1].bandCount("TitleBand1"), 0);
    // Page two starts at the 1 mm top margin with a detail, because the title prints only once.
    EXPECT_DOUBLE_EQ(doc.pages[1].bands[0].rect.top(), 1.0);
    EXPECT_NEAR(doc.pages[0].bands.last().rect.bottom(), 293.7, 1e-9);

    // One detail per row in the query's order; the first column is the row key.
    QStringList ids, numbers;
    // The expected keys are read by row index after layout, so they do not depend on where the
    // layout left the current row.
    for (int r = 0; r < q.recordCount(); ++r) {
        ids << q.textAt(r, q.fieldIndex("id"));
        numbers << q.textAt(r, q.fieldIndex("service_id"));
    }
    EXPECT_EQ(texts(doc, "QRDBText5"), ids);
    // Service numbers repeat 1 to 5 per day, so matching ids proves the column is the row key and
    // not the service number.
    EXPECT_NE(ids, numbers);
    // Index 26, the 27th row, is the first detail on page two.
    EXPECT_EQ(doc.pages[1].box("QRDBText5")->text, ids[26]);
    // The walk moved the query's own current row to its end.
    EXPECT_TRUE(q.eof());
    // A rule along the top of every detail band, and one left of the row key.
    EXPECT_EQ(doc.pages[0].rules.size(), 2 * 26);
}

TEST_F(ReportDataTest, MoneyColumnsPrintAsTheDataSetShowsThemAndEmptyAsNothing)
{
    // Money is stored in ten-thousandths: 125000000 is 12500 and 3007500 is 300.75. The NULL here
    // and the 0 in the payment below check empty against zero.
    db.exec("insert into service (service_id, driver_id, service_date, service_moeny, service_percent, driver_bes) "
            "values (1, 7, '1402/05/14', 125000000, 3007500, NULL)");
    db.exec("insert into service (service_id, driver_id, service_date, service_moeny, service_percent, driver_bes) "
            "values (2, 7, '1402/05/14', NULL, NULL, 5000000)");
    db.exec("insert into service (driver_bes_no, driver_id, service_date, driver_bes) values (1, 7, '1402/05/15', 0)");
    // Refresh so the list query sees the three rows just inserted.
    dm->QueryViewService->refresh();
    const Document list = TQRservice2().layout();
    // Each text is as the data set formats it: a stored 125000000 prints as 12500, and an empty
    // money value prints as nothing.
    EXPECT_EQ(texts(list, "QRDBText7"), QStringList({"", "12500"}));

    rebuildStatement(7);
    const Document st = TQR_DH().layout();
    // Pairs QRDBText4 and QRDBText1 of each row by box index i until no box is left. The first
    // service gives 300.75 and empty, the second gives empty and 500.
    QStringList rows;
    for (const Page& p : st.pages)
        for (int i = 0; p.box("QRDBText4", i); ++i)
            rows << p.box("QRDBText4", i)->shownText() + "|" + p.box("QRDBText1", i)->shownText();
    // The rows are sorted because this test checks the values, not the statement's row order.
    rows.sort();
    // The payment row's share is 0 by the column's default, not empty.
    EXPECT_EQ(rows, QStringList({"0|0", "300.75|", "|500"}));
}

// ------------------------------------------------------------------ driver statement

TEST_F(ReportDataTest, LongStatementRepeatsItsHeaderAndPrintsTheSummaryOnceAfterTheLastRow)
{
    addServices(40, 3);
    rebuildStatement(3);
    TQR_DH report;
    // The summary captions are set by hand; layout prints whatever captions the labels hold.
    report.QRLabel10->setCaption("120000");
    report.QRLabel6->setCaption("50000");
    report.QRLabel11->setCaption(QStringLiteral("مانده حساب  70000  ريال بدهكار است"));
    const Document doc = report.layout();

    // 3 mm margin + 22.75 header + 33 rows of 4.97 = 189.76 <= 190; a 34th does not fit.
    ASSERT_EQ(doc.pageCount(), 2);
    EXPECT_EQ(doc.pages[0].bandCount("DetailBand1"), 33);
    EXPECT_EQ(doc.pages[1].bandCount("DetailBand1"), 7);
    // The header repeats on both pages with driver code 3 and its name, found at driverNames()[3]
    // through driver % 5 in addServices.
    for (const Page& p : doc.pages) {
        EXPECT_EQ(p.bands.first().name, "PageHeaderBand1");
        EXPECT_EQ(p.box("QRDBText5")->text, "3");
        EXPECT_EQ(p.box("QRDBText6")->text, sample::driverNames()[3]);
    }
    EXPECT_EQ(doc.bandCount("SummaryBand1"), 1);
    const Page& last = doc.pages[1];
    // The summary is the last band of the last page, after the seventh detail.
    EXPECT_EQ(last.bands.last().name, "SummaryBand1");
    EXPECT_EQ(last.box("QRLabel10")->text, "120000");
    EXPECT_EQ(last.box("QRLabel6")->text, "50000");
    EXPECT_EQ(last.box("QRLabel11")->shownText(), QStringLiteral("مانده حساب  70000  ريال بدهكار است"));
    EXPECT_EQ(last.box("QRLabel12")->text, QStringLiteral("جمع"));
}

TEST_F(ReportDataTest, StatementWithoutRowsPrintsHeaderAndSummaryOnly)
{
    addServices(3, 1);
    // Driver 42 has no rows. Without a current row, the header's field boxes print empty while the
    // labels keep their text.
    rebuildStatement(42);
    TQR_DH report;
    report.QRLabel10->setCaption("");
    report.QRLabel6->setCaption("");
    report.QRLabel11->setCaption(QStringLiteral("مانده حساب صفر است"));
    const Document doc = report.layout();
    ASSERT_EQ(doc.pageCount(), 1);
    const Page& p = doc.pages[0];
    QStringList bands;
    for (const PlacedBand& b : p.bands)
        bands << b.name;
    EXPECT_EQ(bands, QStringList({"PageHeaderBand1", "SummaryBand1"}));
    EXPECT_EQ(p.box("QRDBText5")->text, "");
    EXPECT_EQ(p.box("QRDBText6")->text, "");
    EXPECT_EQ(p.box("QRLabel1")->text, QStringLiteral("گزارش حساب راننده"));
    EXPECT_EQ(p.box("QRLabel11")->text, QStringLiteral("مانده حساب صفر است"));
}

TEST(ReportStatement, StatementLayoutFollowsItsDesign)
{
    TQR_DH report;
    // layout(&rows) takes its fields from this one-row FakeRows list rather than from the data
    // module.
    FakeRows rows({{{"driver_id", "12"},
                    {"driver_name", QStringLiteral("غلامرضا عبدالحسين زاده قزويني اصل")},
                    {"service_date", "1402/05/14"},
                    {"service_action", QStringLiteral("بابت پرداخت وجه به شماره  12 و انجام سرويس شماره 40 و 41")},
                    {"service_percent", "300.75"},
                    {"driver_bes", ""}}});
    report.QRLabel11->setCaption(QStringLiteral("مانده حساب  2147483647  ريال بستانكار است"));
    const Document doc = report.layout(&rows);
    ASSERT_EQ(doc.pageCount(), 1);
    const Page& p = doc.pages[0];
    EXPECT_EQ(doc.paperMm, QSizeF(80, 200));
    // QMarginsF is left, top, right, bottom, so the bottom margin is 10 mm.
    EXPECT_EQ(doc.marginsMm, QMarginsF(3, 3, 3, 10));

    // A long description is cut to the lines that fit its 4.45 mm box at 6 pt.
    const PlacedBox& action = *p.box("QRDBText3");
    // As many whole 6 pt lines as fit in 4.45 mm, floored, and never fewer than one.
    const int fit = std::max(1, int(std::floor(4.45 / lineHeightMm("Asman_Yekan", 6))));
    EXPECT_EQ(action.lines.size(), fit);
    EXPECT_TRUE(action.cut);
    EXPECT_TRUE(action.text.startsWith(action.lines[0].text));
    EXPECT_EQ(action.alignment, Qt::AlignRight); // not mirrored: designed right prints right
    // Right alignment: the first line ends at the box's right edge.
    EXPECT_NEAR(action.lines[0].rect.right(), action.rect.right(), 0.01);

    // The header's name grows from its left edge but never over the code beside it.
    const PlacedBox& code = *p.box("QRDBText5");
    const PlacedBox& name = *p.box("QRDBText6");
    EXPECT_LT(name.rect.right(), code.rect.left());
    EXPECT_EQ(name.lines.size(), 1);
    // The title stays centred across the band.
    EXPECT_NEAR(p.box("QRLabel1")->rect.center().x(), 3 + 73.98 / 2, 0.01);
    // Auto-size summary labels: the phrase keeps its right edge, "جمع" its left edge.
    EXPECT_NEAR(p.box("QRLabel11")->rect.right(), 3 + 55.56 + 14.60, 0.01);
    // The left edge is fixed at 3 + 57.15 = 60.15 mm.
    EXPECT_NEAR(p.box("QRLabel12")->rect.left(), 3 + 57.15, 0.01);
    EXPECT_FALSE(p.box("QRLabel11")->cut);
    EXPECT_FALSE(p.box("QRLabel12")->cut);
}

// ------------------------------------------------------------------ receipts

TEST(ReportReceipts, EachCaptionStandsRightOfItsValueAndNoBoxesOverlap)
{
    TQRService service;
    service.Title->setCaption(QStringLiteral("آژانس تاکسي تلفني ستاره شهر"));
    service.QRLabel9->setCaption("3");
    service.QRLabel15->setCaption(QStringLiteral("50000 ريال"));
    TQRPay pay;
    pay.QRLabel9->setCaption("12");
    pay.QRLabel15->setCaption(QStringLiteral("50000 ريال"));

    // Each receipt with its expected paper and the caption and value pairs that share a printed
    // line.
    struct Case {
        const Report* report;
        QSizeF paper;
        QList<std::pair<const char*, const char*>> rows; // caption, value
    } cases[] = {
        {&service,
         {80, 130},
         {{"QRLabel21", "QRLabel19"},
          {"QRLabel22", "QRLabel20"},
          {"QRLabel1", "QRLabel9"},
          {"QRLabel2", "QRLabel10"},
          {"QRLabel3", "QRLabel11"},
          {"QRLabel24", "QRLabel23"},
          {"QRLabel4", "QRLabel12"},
          {"QRLabel5", "QRLabel13"},
          {"QRLabel6", "QRLabel14"},
          {"QRLabel7", "QRLabel15"}}},
        {&pay,
         {80, 90},
         {{"QRLabel1", "QRLabel9"}, {"QRLabel2", "QRLabel10"}, {"QRLabel4", "QRLabel12"}, {"QRLabel7", "QRLabel15"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report->title.toStdString());
        const Document doc = c.report->layout();
        ASSERT_EQ(doc.pageCount(), 1);
        EXPECT_EQ(doc.paperMm, c.paper);
        const Page& p = doc.pages[0];
        for (const auto& [caption, value] : c.rows) {
            SCOPED_TRACE(caption);
            const PlacedBox& cap = *p.box(caption);
            const PlacedBox& val = *p.box(value);
            // The caption lies wholly right of its value, and both start at the same top.
            EXPECT_GE(cap.rect.left(), val.rect.right());
            EXPECT_NEAR(cap.rect.top(), val.rect.top(), 1e-9);
            // Both read right to left; the payment receipt mirrors to caption left and
            // value right, the service receipt prints caption right and value left.
            EXPECT_TRUE(cap.rightToLeft && val.rightToLeft);
            const bool payment = c.report == &pay;
            EXPECT_EQ(cap.alignment, payment ? Qt::AlignLeft : Qt::AlignRight);
            EXPECT_EQ(val.alignment, payment ? Qt::AlignRight : Qt::AlignLeft);
            EXPECT_FALSE(cap.cut);
            EXPECT_EQ(cap.lines.size(), 1);
        }
        // Every line must lie inside the paper. Two boxes may share edges or touch by rounding,
        // but they must not overlap by more than 0.05 mm in both directions.
        for (int i = 0; i < p.boxes.size(); ++i) {
            for (const PlacedLine& l : p.boxes[i].lines)
                EXPECT_TRUE(QRectF(QPointF(0, 0), c.paper).contains(l.rect)) << p.boxes[i].name.toStdString();
            for (int j = i + 1; j < p.boxes.size(); ++j) {
                const QRectF both = p.boxes[i].rect.intersected(p.boxes[j].rect);
                EXPECT_FALSE(both.width() > 0.05 && both.height() > 0.05)
                    << p.boxes[i].name.toStdString() << " overlaps " << p.boxes[j].name.toStdString();
            }
        }
    }
}

TEST(ReportReceipts, ALongDriverNameOnThePaymentReceiptWrapsAndIsCutAtTheBoxHeight)
{
    TQRPay pay;
    const QString name = QStringLiteral("غلامرضا عبدالحسين زاده قزويني اصل فرزند محمدحسين");
    pay.QRLabel12->setCaption(name);
    const Document laid = pay.layout(); // the boxes live in the document
    const PlacedBox& b = *laid.pages[0].box("QRLabel12");
    // As many whole 14 pt lines as fit in the 7.94 mm box, and at least one.
    const int fit = std::max(1, int(std::floor(7.94 / lineHeightMm("Asman_Yekan", 14))));
    ASSERT_EQ(b.lines.size(), fit);
    EXPECT_TRUE(b.cut);
    // If the first line plus a space is a prefix of the name, the break fell between two words.
    EXPECT_TRUE(name.startsWith(b.lines[0].text + " ")) << "broken at a word";
    for (const PlacedLine& l : b.lines)
        EXPECT_LE(l.rect.width(), b.rect.width() + 1e-6);
    // Printed right-aligned (designed left, mirrored).
    EXPECT_NEAR(b.lines[0].rect.right(), b.rect.right(), 0.01);
}

TEST(ReportReceipts, PreviewHandsTheReportLaidOutFromItsCurrentCaptions)
{
    // previews records each document that Preview hands over, and the test reads them back by
    // index.
    reports::ScriptedPreview previews;
    TQRPay pay;
    pay.Title->setCaption(QStringLiteral("آژانس ستاره"));
    pay.QRLabel9->setCaption("12");
    pay.Preview();
    // Changing the caption between the two calls shows that each preview is laid out at call time
    // from the captions then set.
    pay.QRLabel9->setCaption("13");
    pay.Preview();
    ASSERT_EQ(previews.size(), 2);
    EXPECT_EQ(previews[0]->pages[0].box("QRLabel9")->text, "12");
    EXPECT_EQ(previews[1]->pages[0].box("QRLabel9")->text, "13");
    EXPECT_EQ(previews[1]->pages[0].box("Title")->text, QStringLiteral("آژانس ستاره"));
    EXPECT_EQ(previews[1]->pages[0].box("QRLabel8")->text, QStringLiteral("رســـيـــد دريـــافـــت وجــــه"));
}

// ------------------------------------------------------------------ render command

TEST(ReportRenderCommand, RefusesWhatItCannotRender)
{
    // A fresh database file in its own directory. The inner scope closes the connection that fills
    // it before any rendering starts.
    TestDb db;
    {
        auto d = Database::openExisting(db.path);
        sample::fillAgency(*d);
    }
    const QString out = db.dir.filePath("out.pdf");
    // Each argument list with its expected exit code. 2 covers usage errors: no arguments, an
    // unknown kind, a missing or wrong option, an option without a value, or a repeated option. 1
    // covers a missing database, an unknown payment number, or an id that is not a plain number.
    // No case may leave the output file behind.
    struct Case {
        QStringList args;
        int rc;
    } cases[] = {
        {{}, 2},
        {{db.path, "invoice", out}, 2},
        {{db.path, "statement", out}, 2},
        {{db.path, "pay", out, "--driver", "1"}, 2},
        {{db.path, "pay", out, "--number"}, 2},
        {{db.dir.filePath("missing.mdb"), "list", out}, 1},
        {{db.path, "pay", out, "--number", "99"}, 1},
        {{db.path, "service", out, "--id", "1; drop table service"}, 1},
        {{db.path, "statement", out, "--driver", "1", "--driver"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(renderCommand(c.args), c.rc);
        EXPECT_FALSE(QFile::exists(out));
    }
    // A statement for driver 1 with render as the leading argument returns 0 and writes the file.
    EXPECT_EQ(renderCommand({"render", db.path, "statement", out, "--driver", "1"}), 0);
    EXPECT_TRUE(QFile::exists(out));
}
