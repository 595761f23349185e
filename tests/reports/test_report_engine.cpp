// The banded layout: band order and page breaks, alignment and mirroring, auto-size,
// wrapping and clipping, and painting at another resolution than layout measured at.
#include "FakeRows.h"

#include "reports/Fonts.h"
#include "reports/Preview.h"
#include "reports/Render.h"
#include "reports/Report.h"
#include "reports/TextFit.h"

#include <QAction>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <gtest/gtest.h>

using namespace reports;

namespace {

// Paper 80 x 100 mm, 10 mm top and bottom: 80 mm of bands per page.
// Page header 10, title 20, detail 10, summary 15.
class SmallReport : public Report {
public:
    // The header and detail read field n, while the title and summary print fixed text. Heights of
    // 10, 20, 10 and 15 mm make the breaks easy to count against the 80 mm of room.
    SmallReport()
    {
        page.paper = QSizeF(80, 100);
        page.margins = QMarginsF(2, 10, 2, 10);
        Band* h = addBand(BandKind::PageHeader, "Header", 76, 10);
        h->addField("HeaderRow", QRectF(0, 0, 76, 10), "Tahoma", 8, "n");
        addBand(BandKind::Title, "Title", 76, 20)->addLabel("TitleText", QRectF(0, 0, 76, 10), "Tahoma", 10, "title");
        addBand(BandKind::Detail, "Detail", 76, 10)->addField("Row", QRectF(0, 0, 76, 10), "Tahoma", 8, "n");
        addBand(BandKind::Summary, "Summary", 76, 15)->addLabel("Total", QRectF(0, 0, 76, 10), "Tahoma", 8, "total");
    }
};

// Names of one page's bands, top to bottom.
QStringList bandNames(const Page& p)
{
    QStringList out;
    for (const PlacedBand& b : p.bands)
        out << b.name;
    return out;
}

} // namespace

TEST(ReportLayout, BandsFillPagesAndBreakWhereTheNextBandDoesNotFit)
{
    struct Case {
        int rows;
        QList<QStringList> pages; // band names per page
    } cases[] = {
        {0, {{"Header", "Title", "Summary"}}},
        {3, {{"Header", "Title", "Detail", "Detail", "Detail", "Summary"}}},
        // 10 + 20 + 4 * 10 + 15 = 85 > 80: the summary starts a page of its own.
        {4, {{"Header", "Title", "Detail", "Detail", "Detail", "Detail"}, {"Header", "Summary"}}},
        // Five details end exactly on the bottom margin and stay on the first page.
        {5, {{"Header", "Title", "Detail", "Detail", "Detail", "Detail", "Detail"}, {"Header", "Summary"}}},
        {6, {{"Header", "Title", "Detail", "Detail", "Detail", "Detail", "Detail"}, {"Header", "Detail", "Summary"}}},
    };
    // With five rows, 10 + 20 + 5 * 10 = 80 fills the room exactly, so the 15 mm summary moves on.
    // With six rows, the sixth detail goes under a repeated header on page two.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        SmallReport report;
        FakeRows rows = FakeRows::numbered(c.rows);
        const Document doc = report.layout(&rows);
        ASSERT_EQ(doc.pageCount(), c.pages.size());
        for (int i = 0; i < doc.pageCount(); ++i)
            EXPECT_EQ(bandNames(doc.pages[i]), c.pages[i]) << "page " << i;
        EXPECT_EQ(doc.bandCount("Title"), 1);
        EXPECT_EQ(doc.bandCount("Summary"), 1);
        EXPECT_EQ(doc.bandCount("Detail"), c.rows);
        // Layout walks the source through to its end.
        EXPECT_TRUE(rows.eof());
    }
}

TEST(ReportLayout, DetailsFollowTheRowsAndEachPageHeaderShowsTheRowCurrentWhenPrinted)
{
    SmallReport report;
    FakeRows rows = FakeRows::numbered(13); // pages of 5, 7 and 1 details
    const Document doc = report.layout(&rows);
    ASSERT_EQ(doc.pageCount(), 3);

    QStringList details;
    for (const Page& p : doc.pages)
        for (const PlacedBox* b : p.boxesNamed("Row"))
            details << b->text;
    QStringList expected;
    for (int i = 0; i < 13; ++i)
        expected << QStringLiteral("row %1").arg(i);
    EXPECT_EQ(details, expected);

    EXPECT_EQ(doc.pages[0].box("HeaderRow")->text, "row 0");
    // Page two's header shows row 5, the row current when that page begins, not the last row of
    // page one. Page two holds seven details: 10 + 7 * 10 = 80.
    EXPECT_EQ(doc.pages[1].box("HeaderRow")->text, "row 5");
    EXPECT_EQ(doc.pages[2].box("HeaderRow")->text, "row 12");

    // A new page starts at the top margin with its header; the first detail follows it.
    const Page& second = doc.pages[1];
    EXPECT_DOUBLE_EQ(second.bands[0].rect.top(), 10.0);
    // The 10 mm top margin plus the 10 mm header puts the first detail at 20 mm.
    EXPECT_DOUBLE_EQ(second.bands[1].rect.top(), 20.0);
    EXPECT_DOUBLE_EQ(second.bands[1].rect.left(), 2.0);
    EXPECT_DOUBLE_EQ(second.box("Row")->rect.top(), 20.0);
    // The summary comes after the last detail.
    const Page& last = doc.pages[2];
    EXPECT_GT(last.box("Total")->rect.top(), last.box("Row")->rect.top());
}

TEST(ReportLayout, ABandHigherThanThePageTakesAPageOfItsOwnInsteadOfBreakingForever)
{
    Report report;
    report.page.paper = QSizeF(80, 50);
    report.page.margins = QMarginsF(0, 5, 0, 5);
    // A 60 mm band never fits in 40 mm of room. Each row still gets one page of its own instead of
    // breaking again, so three rows make three pages.
    report.addBand(BandKind::Detail, "Tall", 80, 60)->addField("Row", QRectF(0, 0, 80, 5), "Tahoma", 8, "n");
    FakeRows rows = FakeRows::numbered(3);
    const Document doc = report.layout(&rows);
    EXPECT_EQ(doc.pageCount(), 3);
    EXPECT_EQ(doc.bandCount("Tall"), 3);
}

TEST(ReportLayout, ARightToLeftBoxMirrorsItsAlignment)
{
    struct Case {
        Qt::Alignment designed;
        bool rightToLeft;
        Qt::Alignment printed;
    } cases[] = {
        {Qt::AlignLeft, false, Qt::AlignLeft},       {Qt::AlignRight, false, Qt::AlignRight},
        {Qt::AlignHCenter, false, Qt::AlignHCenter}, {Qt::AlignLeft, true, Qt::AlignRight},
        {Qt::AlignRight, true, Qt::AlignLeft},       {Qt::AlignHCenter, true, Qt::AlignHCenter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.designed) << (c.rightToLeft ? " rtl" : " ltr"));
        Report report;
        report.page.paper = QSizeF(80, 50);
        // The label is 60 mm wide from x 10, and the text is under 30 mm wide, so left, right and
        // centred placements are clearly different.
        Label* l = report.addBand(BandKind::Title, "T", 80, 20)
                       ->addLabel("L", QRectF(10, 0, 60, 8), "Mitra", 12, QStringLiteral("شماره :"));
        l->alignment = c.designed;
        l->rightToLeft = c.rightToLeft;
        const Document laid = report.layout(); // the boxes live in the document
        const PlacedBox& b = *laid.pages[0].box("L");
        EXPECT_EQ(b.alignment, c.printed);
        ASSERT_EQ(b.lines.size(), 1);
        const QRectF line = b.lines[0].rect;
        EXPECT_LT(line.width(), 30.0);
        if (c.printed == Qt::AlignLeft)
            EXPECT_NEAR(line.left(), b.rect.left(), 0.01);
        else if (c.printed == Qt::AlignRight)
            EXPECT_NEAR(line.right(), b.rect.right(), 0.01);
        else
            EXPECT_NEAR(line.center().x(), b.rect.center().x(), 0.01);
        // Persian reads right to left whatever the box's own setting.
        EXPECT_TRUE(b.rightToLeft);
    }
}

TEST(ReportLayout, AutoSizeBoxesKeepTheEdgeOfTheirAlignmentAndStayInsideTheirRoom)
{
    const QString text = QStringLiteral("گزارش حساب راننده");
    // w is the text's natural width. An auto-size box takes this width, and its alignment decides
    // which edge stays put.
    const double w = textWidthMm(text, reportFont("Asman_Yekan", 13));
    struct Case {
        Qt::Alignment align;
        QRectF designed;
        std::optional<std::pair<double, double>> room;
        double expectLeft;
    } cases[] = {
        {Qt::AlignLeft, QRectF(10, 0, 5, 8), {}, 10},
        {Qt::AlignRight, QRectF(10, 0, 50, 8), {}, 60 - w},
        {Qt::AlignHCenter, QRectF(10, 0, 50, 8), {}, 35 - w / 2},
        // Growing past the band's right edge moves the box back inside.
        {Qt::AlignLeft, QRectF(70, 0, 5, 8), {}, 80 - w},
        // Growing past the room's right edge likewise.
        {Qt::AlignLeft, QRectF(20, 0, 5, 8), std::make_pair(0.0, 40.0), 40 - w},
        {Qt::AlignRight, QRectF(0, 0, 5, 8), {}, 0},
    };
    // Expected left edges, case by case. Left keeps 10. Right keeps the right edge at 10 + 50 =
    // 60, so the left is 60 - w. Centred keeps the centre at 35. A box at 70 that grows past the
    // 80 mm band is shifted to end at 80. The room (0, 40) caps the right edge at 40. A
    // right-aligned box at 0 would start below zero, so it stays at 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.align) << " at " << c.designed.left());
        Report report;
        report.page.paper = QSizeF(80, 50);
        Label* l = report.addBand(BandKind::Title, "T", 80, 20)->addLabel("L", c.designed, "Asman_Yekan", 13, text);
        l->alignment = c.align;
        l->autoSize = true;
        l->room = c.room;
        const Document laid = report.layout(); // the boxes live in the document
        const PlacedBox& b = *laid.pages[0].box("L");
        EXPECT_NEAR(b.rect.left(), c.expectLeft, 0.06);
        EXPECT_NEAR(b.rect.width(), w, 0.06);
        ASSERT_EQ(b.lines.size(), 1) << "an auto-size box holds its text on one line";
        EXPECT_EQ(b.lines[0].text, text);
        EXPECT_FALSE(b.cut);
    }
}

TEST(ReportLayout, AnAutoSizeBoxWiderThanItsRoomWrapsInsideIt)
{
    Report report;
    report.page.paper = QSizeF(80, 50);
    Label* l = report.addBand(BandKind::Title, "T", 80, 20)
                   ->addLabel("L", QRectF(20, 0, 5, 5.5), "Asman_Yekan", 10,
                              QStringLiteral("غلامرضا عبدالحسين زاده قزويني"));
    l->autoSize = true;
    // The room from 20 to 40 mm is narrower than the text, so the box spreads across the whole
    // room and wraps. Its 5.5 mm height keeps one line, and the rest is cut.
    l->room = std::make_pair(20.0, 40.0);
    const Document laid = report.layout(); // the boxes live in the document
    const PlacedBox& b = *laid.pages[0].box("L");
    EXPECT_NEAR(b.rect.left(), 20.0, 1e-9);
    EXPECT_NEAR(b.rect.right(), 40.0, 1e-9);
    EXPECT_TRUE(b.cut);
    ASSERT_EQ(b.lines.size(), 1);
    EXPECT_LE(b.lines[0].rect.width(), 20.0 + 1e-6);
}

TEST(ReportLayout, WrappedTextKeepsTheWholeLinesThatFitTheBoxHeight)
{
    const QString words = QStringLiteral("انجام سرويس شماره دوازده براي مشترک شماره صد و بيست و سه در مسير فرودگاه");
    const QFont font = reportFont("Mitra", 12);
    Report report;
    report.page.paper = QSizeF(80, 80);
    Band* band = report.addBand(BandKind::Title, "T", 80, 60);
    // One line's height in mm. Boxes of 1, 2 and 3 lines plus 0.5 mm must hold exactly that many
    // lines, and the 3 mm box still shows one.
    const double line = QFontMetricsF(font, measureDevice()).height() / kMeasurePxPerMm;
    struct Case {
        const char* name;
        double height;
        int lines;
    } cases[] = {{"low", 3.0, 1}, {"one", line + 0.5, 1}, {"two", 2 * line + 0.5, 2}, {"three", 3 * line + 0.5, 3}};
    for (const Case& c : cases)
        band->addLabel(c.name, QRectF(10, 0, 30, c.height), "Mitra", 12, words)->rightToLeft = true;
    // The tall box holds the whole text and gives the reference line breaks.
    band->addLabel("tall", QRectF(10, 0, 30, 59), "Mitra", 12, words)->rightToLeft = true;

    const Page page = report.layout().pages[0];
    const PlacedBox& tall = *page.box("tall");
    EXPECT_FALSE(tall.cut);
    EXPECT_GT(tall.lines.size(), 3);
    EXPECT_EQ(tall.shownLines().join(' '), words);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlacedBox& b = *page.box(c.name);
        ASSERT_EQ(b.lines.size(), c.lines);
        EXPECT_TRUE(b.cut);
        // The same breaks as in the tall box: the first lines of the text, whole.
        EXPECT_EQ(b.shownLines(), tall.shownLines().mid(0, c.lines));
        for (const PlacedLine& l : b.lines) {
            EXPECT_LE(l.rect.width(), 30.0 + 1e-6);
            EXPECT_GE(l.baseline, b.rect.top());
        }
        if (c.lines > 1)
            EXPECT_LE(b.lines.last().rect.bottom(), b.rect.bottom() + 1e-6);
    }
}

TEST(ReportLayout, FieldBoxesPrintTheRowTextAsGivenAndNothingWithoutRows)
{
    SmallReport report;
    // The empty middle value prints no line at all. Values are printed as given, without number
    // formatting.
    FakeRows rows({{{"n", "300.75"}}, {{"n", ""}}, {{"n", "12500"}}});
    const Document doc = report.layout(&rows);
    QStringList shown;
    for (const PlacedBox* b : doc.pages[0].boxesNamed("Row"))
        shown << b->shownText();
    EXPECT_EQ(shown, QStringList({"300.75", "", "12500"}));
    EXPECT_TRUE(doc.pages[0].boxesNamed("Row")[1]->lines.isEmpty());

    // With no row source there are no details, and the header's field prints empty.
    const Document bare = report.layout(nullptr);
    EXPECT_EQ(bare.bandCount("Detail"), 0);
    EXPECT_EQ(bare.pages[0].box("HeaderRow")->text, "");
}

TEST(ReportRender, PaintedTextStaysInsideItsBoxesAtAnotherResolution)
{
    // Layout measures at 1200 dpi; paint at 300 dpi and look for ink outside the boxes.
    Report report;
    report.page.paper = QSizeF(80, 40);
    Band* band = report.addBand(BandKind::Title, "T", 80, 40);
    struct Item {
        const char* name;
        QRectF rect;
        const char* family;
        double pt;
        Qt::Alignment align;
        const char* text;
    } items[] = {
        {"a", QRectF(40, 2, 38, 8), "Mitra", 12, Qt::AlignRight, "نام مشترک : "},
        {"b", QRectF(2, 2, 36, 8), "Mitra", 12, Qt::AlignLeft, "102 دفتر فني مهندسي پارس"},
        {"c", QRectF(2, 12, 30, 13), "Asman_Yekan", 14, Qt::AlignRight, "غلامرضا عبدالحسين زاده قزويني"},
        {"d", QRectF(40, 12, 38, 6), "Tahoma", 8, Qt::AlignHCenter, "1402/05/14"},
        {"e", QRectF(2, 28, 76, 10), "Jadid", 14, Qt::AlignHCenter, "مـجـوز ارائـه سـرويـس"},
    };
    for (const Item& s : items) {
        Label* l = band->addLabel(s.name, s.rect, s.family, s.pt, QString::fromUtf8(s.text));
        l->alignment = s.align;
        l->rightToLeft = true;
    }
    const Document doc = report.layout();

    const double dpi = 300;
    // Image size from millimetres: 80 / 25.4 * 300 is about 945 px wide, and 40 mm is about 472 px
    // high.
    QImage img(qRound(80 / 25.4 * dpi), qRound(40 / 25.4 * dpi), QImage::Format_RGB32);
    // Dots per metre make the image report 300 dpi: 300 / 0.0254 is about 11811.
    img.setDotsPerMeterX(qRound(dpi / 0.0254));
    img.setDotsPerMeterY(qRound(dpi / 0.0254));
    img.fill(Qt::white);
    {
        QPainter p(&img);
        // The painter's scope ends before the pixels are read, so painting is complete.
        paintPage(p, doc.pages[0], dpi, dpi);
    }
    const double px = dpi / 25.4;
    int inkInside = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            // Only pixels with a gray value of 128 or less count as ink.
            if (qGray(img.pixel(x, y)) > 128)
                continue;
            // The pixel's centre converted back to millimetres.
            const QPointF mm((x + 0.5) / px, (y + 0.5) / px);
            bool inside = false;
            for (const PlacedBox& b : doc.pages[0].boxes)
                inside = inside || b.rect.adjusted(-0.3, 0, 0.3, 0).contains(mm);
            ASSERT_TRUE(inside) << "ink at " << mm.x() << ", " << mm.y() << " mm";
            ++inkInside;
        }
    }
    EXPECT_GT(inkInside, 1000);
    // Every box that holds text shows ink.
    for (const PlacedBox& b : doc.pages[0].boxes) {
        // The box rectangle in pixels, each edge rounded.
        const QRect r(qRound(b.rect.left() * px), qRound(b.rect.top() * px), qRound(b.rect.width() * px),
                      qRound(b.rect.height() * px));
        int dark = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                dark += qGray(img.pixel(x, y)) < 128;
        EXPECT_GT(dark, 50) << b.name.toStdString();
    }
}

TEST(ReportPreview, ThePreviewPrintsOnTheDocumentsPaperAndHasACloseCommand)
{
    Report report;
    report.page.paper = QSizeF(80, 130);
    report.addBand(BandKind::Title, "T", 76, 20)->addLabel("L", QRectF(0, 0, 76, 8), "Mitra", 12, "1402/05/14");
    const Document doc = report.layout();
    QPrinter printer(QPrinter::HighResolution);
    // makePreviewDialog sets up the printer, and the printer's full page rectangle is then checked
    // against the document's 80 x 130 mm paper.
    const auto dialog = makePreviewDialog(doc, printer);
    EXPECT_EQ(dialog->windowTitle(), "Print Preview");
    const QRectF paper = printer.pageLayout().fullRect(QPageLayout::Millimeter);
    EXPECT_NEAR(paper.width(), 80, 0.1);
    EXPECT_NEAR(paper.height(), 130, 0.1);

    QAction* close = nullptr;
    // Finds the dialog's action whose text is Close; if several match, the last one wins.
    for (QAction* a : dialog->findChildren<QAction*>())
        close = a->text() == "Close" ? a : close;
    ASSERT_NE(close, nullptr);
    dialog->show();
    // Triggering Close must hide the shown dialog and leave its result as Rejected.
    close->trigger();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}
