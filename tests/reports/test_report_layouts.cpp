// The four printed documents box by box, against their designed layout: the page and
// bands, every box's place, size, face, weight, direction and alignment, the fixed texts,
// and the field each data box of the service list and the driver statement shows.
#include "FakeRows.h"

#include "reports/Report.h"
#include "reports/UnitReportPay.h"
#include "reports/UnitReportService.h"

#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace reports;

namespace {

constexpr double kMm = 1e-6;
// A measure the design leaves open (the service list's box heights).
constexpr double kOpen = std::numeric_limits<double>::quiet_NaN();

// Box flags. A box with neither kRtl nor kLtr has no stated direction.
enum : int { kBold = 1, kAuto = 2, kRtl = 4, kLtr = 8 };

struct BoxDesign {
    const char* band;
    const char* name;
    double left, top, width, height; // mm from the band's top left corner
    const char* family;              // the face as designed, before substitution
    double pt;
    int flags;
    Qt::Alignment printed; // as printed; 0 when the design does not say
    const char* caption;   // the fixed text; nullptr for a box the caller
                           // writes (empty until then) and for field boxes
};

const Qt::Alignment L = Qt::AlignLeft;
const Qt::Alignment R = Qt::AlignRight;
const Qt::Alignment C = Qt::AlignHCenter;
const Qt::Alignment kUnstated = {};

// ---------------------------------------------------------------- service receipt
// Every box reads right to left; captions print right-aligned and bold at the right of
// their row, values left-aligned at the left. Boxes are 7.5 mm high where the next row is
// at least that far below; where it is closer a box ends at the next row, so that no box
// covers the one beneath it (rows 39.2 and 62.7).
const QList<BoxDesign> kServiceReceipt = {
    {"TitleBand1", "Title", 2.1, 2.1, 72.2, 10.0, "Tabassom", 13, kBold | kRtl, C, nullptr},
    {"TitleBand1", "QRLabel21", 61.4, 12.7, 13.0, 7.5, "Mitra", 10, kBold | kRtl, R, "آدرس  : "},
    {"TitleBand1", "QRLabel19", 2.1, 12.7, 57.4, 7.5, "Tabassom", 10, kRtl, L, nullptr},
    {"TitleBand1", "QRLabel22", 61.4, 21.2, 13.0, 7.5, "Mitra", 10, kBold | kRtl, R, "تلفن ها : "},
    {"TitleBand1", "QRLabel20", 2.1, 21.2, 57.4, 7.5, "Tabassom", 10, kRtl, L, nullptr},
    // 9 mm rather than about 7.5: heights are set row by row so that no box covers the
    // next, and the heading takes most of the 9.6 mm down to the number row.
    {"TitleBand1", "QRLabel8", 2.1, 29.6, 72.2, 9.0, "Jadid", 14, kRtl, C, "مـجـوز ارائـه سـرويـس"},
    // Ends at the date row 5.8 mm below.
    {"TitleBand1", "QRLabel1", 40.2, 39.2, 15.9, 45.0 - 39.2, "Mitra", 11, kBold | kRtl, R, "شماره :"},
    {"TitleBand1", "QRLabel9", 2.1, 39.2, 34.4, 45.0 - 39.2, "Mitra", 11, kRtl, L, nullptr},
    {"TitleBand1", "QRLabel2", 40.2, 45.0, 15.9, 7.5, "Mitra", 11, kBold | kRtl, R, "تاريخ :"},
    {"TitleBand1", "QRLabel10", 2.1, 45.0, 34.4, 7.5, "Mitra", 11, kRtl, L, nullptr},
    {"TitleBand1", "QRLabel3", 40.2, 52.9, 15.9, 7.5, "Mitra", 11, kBold | kRtl, R, "ساعت :"},
    {"TitleBand1", "QRLabel11", 2.1, 52.9, 34.4, 7.5, "Mitra", 11, kRtl, L, nullptr},
    // Ends at the driver row 7.2 mm below.
    {"TitleBand1", "QRLabel24", 52.9, 62.7, 21.4, 69.9 - 62.7, "Mitra", 12, kBold | kRtl, R, "نام مشترک : "},
    {"TitleBand1", "QRLabel23", 2.1, 62.7, 49.0, 69.9 - 62.7, "Mitra", 12, kRtl, L, nullptr},
    {"TitleBand1", "QRLabel4", 52.9, 69.9, 21.4, 7.5, "Mitra", 12, kBold | kRtl, R, "نام راننده : "},
    {"TitleBand1", "QRLabel12", 2.1, 69.9, 49.0, 7.5, "Mitra", 12, kRtl, L, nullptr},
    {"TitleBand1", "QRLabel5", 52.4, 77.8, 15.9, 7.5, "Mitra", 12, kBold | kRtl, R, "مبدا : "},
    {"TitleBand1", "QRLabel13", 2.1, 77.8, 49.0, 7.5, "Mitra", 12, kRtl, L, nullptr},
    {"TitleBand1", "QRLabel6", 52.4, 85.7, 15.9, 7.5, "Mitra", 12, kBold | kRtl, R, "مقصد : "},
    {"TitleBand1", "QRLabel14", 2.1, 85.7, 49.0, 7.5, "Mitra", 12, kRtl, L, nullptr},
    {"TitleBand1", "QRLabel7", 52.4, 93.7, 15.9, 7.5, "Mitra", 12, kBold | kRtl, R, "مبلغ : "},
    {"TitleBand1", "QRLabel15", 2.1, 93.7, 49.0, 7.5, "Mitra", 12, kRtl, L, nullptr},
    // Designed 15.9 wide at 48.7; the printing face needs about 16.5 mm for the two words,
    // so the box is 18 mm wide and keeps its right edge (64.6).
    {"TitleBand1", "QRLabel16", 48.7 + 15.9 - 18.0, 103.7, 18.0, 7.5, "Mitra", 12, kRtl, R, "تنظيم كننده"},
    {"TitleBand1", "QRLabel17", 25.4, 103.7, 15.9, 7.5, "Mitra", 12, kRtl, R, "راننده"},
    {"TitleBand1", "QRLabel18", 2.1, 103.7, 15.9, 7.5, "Mitra", 12, kRtl, R, "مشترك"},
};

// ---------------------------------------------------------------- service list
// Headings size themselves to their text; their height, direction and anchor are left
// open. Data boxes read right to left, left-aligned unless centred; their height is left
// open too.
const QList<BoxDesign> kServiceList = {
    {"TitleBand1", "QRLabel1", 27.5, 0, 26.7, kOpen, "Tahoma", 10, kAuto, kUnstated, "گزارش سرويس ها"},
    {"TitleBand1", "QRLabel2", 57.2, 9.3, 20.1, kOpen, "Tahoma", 6, kAuto, kUnstated, "شماره و تاريخ سرويس"},
    {"TitleBand1", "QRLabel5", 40.2, 9.3, 4.2, kOpen, "Tahoma", 6, kAuto, kUnstated, "مبلغ"},
    {"TitleBand1", "QRLabel6", 11.6, 9.3, 16.4, kOpen, "Tahoma", 6, kAuto, kUnstated, "شماره و نام راننده"},
    {"TitleBand1", "QRLabel3", 60.3, 13.2, 18.3, kOpen, "Tahoma", 6, kAuto, kUnstated, "شماره و نام مشترک"},
    {"TitleBand1", "QRLabel4", 27.5, 13.2, 5.0, kOpen, "Tahoma", 6, kAuto, kUnstated, "مقصد"},
    {"DetailBand1", "QRDBText5", 72.0, 0, 5.4, kOpen, "Tahoma", 8, kRtl, C, nullptr},
    {"DetailBand1", "QRDBText6", 51.9, 0, 19.3, kOpen, "Tahoma", 8, kRtl, L, nullptr},
    {"DetailBand1", "QRDBText7", 33.9, 0, 17.1, kOpen, "Tahoma", 8, kRtl, C, nullptr},
    {"DetailBand1", "QRDBText2", 24.3, 0, 7.5, kOpen, "Tahoma", 8, kRtl, L, nullptr},
    {"DetailBand1", "QRDBText4", 0, 0, 24.5, kOpen, "Tahoma", 8, kRtl, L, nullptr},
    {"DetailBand1", "QRDBText1", 70.9, 5.3, 6.5, kOpen, "Tahoma", 8, kRtl, L, nullptr},
    {"DetailBand1", "QRDBText3", 49.7, 5.3, 20.9, kOpen, "Tahoma", 8, kRtl, L, nullptr},
    {"DetailBand1", "QRDBText8", 4.2, 5.3, 43.5, kOpen, "Tahoma", 8, kRtl, L, nullptr},
};

// ---------------------------------------------------------------- payment receipt
// Every label reads right to left with its alignment mirrored; given here as printed.
const QList<BoxDesign> kPaymentReceipt = {
    {"TitleBand1", "Title", 2.12, 2.12, 73.03, 10.05, "Asman_Yekan", 18, kBold | kRtl, C, nullptr},
    {"TitleBand1", "QRLabel8", 6.35, 12.70, 66.67, 7.94, "Asman_Yekan", 14, kRtl, C, "رســـيـــد دريـــافـــت وجــــه"},
    {"TitleBand1", "QRLabel1", 40.22, 22.23, 15.88, 7.94, "Asman_Yekan", 14, kBold | kRtl, L, "شماره :"},
    {"TitleBand1", "QRLabel9", 2.12, 22.23, 34.40, 7.94, "Asman_Yekan", 14, kRtl, R, nullptr},
    {"TitleBand1", "QRLabel2", 40.22, 30.16, 15.88, 7.94, "Asman_Yekan", 14, kBold | kRtl, L, "تاريخ :"},
    {"TitleBand1", "QRLabel10", 2.12, 30.16, 34.40, 7.94, "Asman_Yekan", 14, kRtl, R, nullptr},
    {"TitleBand1", "QRLabel4", 56.62, 40.22, 25.66, 7.94, "Asman_Yekan", 14, kBold | kRtl, L, " راننده : "},
    {"TitleBand1", "QRLabel12", 2.12, 40.22, 53.18, 7.94, "Asman_Yekan", 14, kRtl, R, nullptr},
    {"TitleBand1", "QRLabel7", 56.62, 49.21, 15.88, 7.94, "Asman_Yekan", 14, kBold | kRtl, L, "مبلغ : "},
    {"TitleBand1", "QRLabel15", 14.82, 49.21, 32.81, 7.94, "Asman_Yekan", 14, kRtl, R, nullptr},
    // Designed 15.88 wide; the printing face needs about 18 mm for the two words, so the
    // box is 20 mm wide and keeps its left edge, the side it prints from.
    {"TitleBand1", "QRLabel16", 52.92, 63.50, 20.0, 7.67, "Asman_Yekan", 12, kRtl, L, "تنظيم كننده"},
    {"TitleBand1", "QRLabel17", 14.82, 63.50, 15.88, 7.67, "Asman_Yekan", 12, kRtl, L, "راننده"},
};

// ---------------------------------------------------------------- driver statement
// Not right-to-left controls: alignments print as designed.
const QList<BoxDesign> kStatement = {
    {"PageHeaderBand1", "QRLabel1", 19.26, 0, 35.45, 8.68, "Asman_Yekan", 13, kAuto | kLtr, C, "گزارش حساب راننده"},
    {"PageHeaderBand1", "QRDBText5", 61.38, 10.58, 10.58, 5.56, "Asman_Yekan", 10, kLtr, L, nullptr},
    {"PageHeaderBand1", "QRDBText6", 38.10, 10.58, 20.64, 5.50, "Asman_Yekan", 10, kAuto | kLtr, L, nullptr},
    {"PageHeaderBand1", "QRLabel2", 61.38, 19.31, 15.35, 3.97, "Asman_Yekan", 7, kLtr, C, "تاريخ"},
    {"PageHeaderBand1", "QRLabel3", 38.10, 19.31, 15.35, 3.97, "Asman_Yekan", 7, kLtr, C, "شرح"},
    {"PageHeaderBand1", "QRLabel4", 12.70, 19.31, 10.85, 3.97, "Asman_Yekan", 7, kLtr, C, "بدهکار"},
    {"PageHeaderBand1", "QRLabel5", 0, 19.31, 10.85, 3.97, "Asman_Yekan", 7, kLtr, C, "بستانکار"},
    {"DetailBand1", "QRDBText2", 57.15, 0, 16.93, 4.50, "Asman_Yekan", 6, kLtr, R, nullptr},
    {"DetailBand1", "QRDBText3", 25.40, 0, 28.89, 4.45, "Asman_Yekan", 6, kLtr, R, nullptr},
    {"DetailBand1", "QRDBText4", 12.70, 0, 12.96, 4.50, "Asman_Yekan", 6, kLtr, C, nullptr},
    {"DetailBand1", "QRDBText1", 0, 0, 12.96, 4.50, "Asman_Yekan", 6, kLtr, C, nullptr},
    {"SummaryBand1", "QRLabel12", 57.15, 0, 4.76, 5.50, "Asman_Yekan", 8, kAuto | kLtr, L, "جمع"},
    {"SummaryBand1", "QRLabel10", 15.88, 0, 14.60, 5.50, "Asman_Yekan", 8, kAuto | kLtr, C, nullptr},
    {"SummaryBand1", "QRLabel6", 1.06, 0, 13.02, 5.50, "Asman_Yekan", 8, kAuto | kLtr, C, nullptr},
    {"SummaryBand1", "QRLabel11", 55.56, 8.47, 14.60, 5.50, "Asman_Yekan", 8, kAuto | kLtr, R, nullptr},
};

// Two rows of the service table in which no two fields (of either row) hold the same
// text, so that a box showing the wrong field shows a text that is not its own.
const QList<FakeRows::Row>& distinctRows()
{
    static const QList<FakeRows::Row> rows = {
        {{"id", "1520"},
         {"service_id", "3"},
         {"driver_id", "7"},
         {"driver_name", QStringLiteral("علي رضايي")},
         {"acount_id", "105"},
         {"acount_name", QStringLiteral("مريم احمدي")},
         {"service_date", "1402/05/14"},
         {"Service_time", "10:15:07"},
         {"service_start_add", QStringLiteral("ميدان تجريش")},
         {"service_target_add", QStringLiteral("راه آهن")},
         {"service_action", QStringLiteral("انجام سرويس شماره 3")},
         {"service_moeny", "25000"},
         {"service_percent", "2500"},
         {"driver_bes", "9000"},
         {"driver_bes_no", "41"}},
        {{"id", "1521"},
         {"service_id", "4"},
         {"driver_id", "8"},
         {"driver_name", QStringLiteral("محمد حسيني")},
         {"acount_id", "106"},
         {"acount_name", QStringLiteral("رضا موسوي")},
         {"service_date", "1402/05/15"},
         {"Service_time", "11:20:33"},
         {"service_start_add", QStringLiteral("بازار بزرگ")},
         {"service_target_add", QStringLiteral("فرودگاه مهرآباد")},
         {"service_action", QStringLiteral("انجام سرويس شماره 4")},
         {"service_moeny", "30000"},
         {"service_percent", "3000"},
         {"driver_bes", "12000"},
         {"driver_bes_no", "42"}},
    };
    return rows;
}

FakeRows twoDistinctRows() { return FakeRows(distinctRows()); }

// The field of the row that holds this text, or the text itself when none does.
std::string fieldHolding(const FakeRows::Row& row, const QString& text)
{
    const QString field = row.key(text);
    return field.isEmpty() ? "no field (\"" + text.toStdString() + "\")" : field.toStdString();
}

const PlacedBand* bandNamed(const Page& p, const QString& name)
{
    for (const PlacedBand& b : p.bands) {
        if (b.name == name)
            return &b;
    }
    return nullptr;
}

QSet<QString> boxNames(const Report& report, bool fieldsOnly)
{
    QSet<QString> out;
    for (BandKind k : {BandKind::Title, BandKind::PageHeader, BandKind::Detail, BandKind::Summary}) {
        if (const Band* b = report.band(k)) {
            for (const auto& box : b->boxes()) {
                if (!fieldsOnly || dynamic_cast<const FieldBox*>(box.get()))
                    out << box->name;
            }
        }
    }
    return out;
}

// A set of names as one sorted line, readable in a failure message.
std::string listed(const QSet<QString>& names)
{
    QStringList l(names.begin(), names.end());
    l.sort();
    return l.join(' ').toStdString();
}

} // namespace

// ------------------------------------------------------------------ pages and bands

TEST(ReportDesign, PagesAndBandsHaveTheirDesignedSizes)
{
    TQRService service;
    TQRservice2 list;
    TQRPay pay;
    TQR_DH statement;
    struct BandDesign {
        const char* name;
        BandKind kind;
        double width, height;
    };
    struct Case {
        const Report* report;
        QSizeF paper;
        QMarginsF margins;       // left, top, right, bottom
        QList<BandDesign> bands; // in printing order, for one row
    } cases[] = {
        {&service, {80, 130}, {2, 5, 2, 5}, {{"TitleBand1", BandKind::Title, 75.9, 113.8}}},
        {&list,
         {80, 297},
         {1, 1, 1, 1},
         {{"TitleBand1", BandKind::Title, 78.1, 17.1}, {"DetailBand1", BandKind::Detail, 78.1, 10.6}}},
        {&pay, {80, 90}, {2, 5, 2, 5}, {{"TitleBand1", BandKind::Title, 75.94, 73.55}}},
        {&statement,
         {80, 200},
         {3, 3, 3, 10},
         {{"PageHeaderBand1", BandKind::PageHeader, 73.98, 22.75},
          {"DetailBand1", BandKind::Detail, 73.98, 4.97},
          {"SummaryBand1", BandKind::Summary, 73.98, 14.08}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report->title.toStdString());
        FakeRows rows({FakeRows::Row{{"id", "1"}}});
        const Document doc = c.report->layout(&rows);
        EXPECT_EQ(doc.paperMm, c.paper);
        EXPECT_EQ(doc.marginsMm, c.margins);
        ASSERT_EQ(doc.pageCount(), 1);
        const Page& p = doc.pages[0];
        ASSERT_EQ(p.bands.size(), c.bands.size());
        double y = c.margins.top();
        for (int i = 0; i < c.bands.size(); ++i) {
            const BandDesign& want = c.bands[i];
            const PlacedBand& got = p.bands[i];
            SCOPED_TRACE(want.name);
            EXPECT_EQ(got.name.toStdString(), want.name);
            EXPECT_EQ(got.kind, want.kind);
            EXPECT_NEAR(got.rect.left(), c.margins.left(), kMm);
            EXPECT_NEAR(got.rect.top(), y, kMm);
            EXPECT_NEAR(got.rect.width(), want.width, kMm);
            EXPECT_NEAR(got.rect.height(), want.height, kMm);
            y += want.height;
            const Band* band = c.report->band(want.kind);
            ASSERT_TRUE(band);
            EXPECT_EQ(band->background, QColor(Qt::white));
        }
    }
}

TEST(ReportDesign, OnlyTheServiceListDrawsRules)
{
    // The list rules the top of every row and the left side of the row key; the other
    // documents draw no frames or lines.
    TQRService service;
    TQRservice2 list;
    TQRPay pay;
    TQR_DH statement;
    FakeRows rows({FakeRows::Row{{"id", "1520"}}});
    for (const Report* r : std::initializer_list<const Report*>{&service, &pay, &statement}) {
        SCOPED_TRACE(r->title.toStdString());
        EXPECT_TRUE(r->layout(&rows).pages[0].rules.isEmpty());
    }
    const Document doc = list.layout(&rows);
    const Page& p = doc.pages[0];
    const PlacedBand* detail = bandNamed(p, "DetailBand1");
    ASSERT_TRUE(detail);
    const QRectF key = p.box("QRDBText5")->rect;
    QList<QLineF> want{QLineF(detail->rect.topLeft(), detail->rect.topRight()),
                       QLineF(key.topLeft(), key.bottomLeft())};
    ASSERT_EQ(p.rules.size(), 2);
    for (const QLineF& w : want) {
        const bool found = std::any_of(p.rules.begin(), p.rules.end(), [&](const PlacedRule& r) {
            return (r.line.p1() - w.p1()).manhattanLength() < kMm && (r.line.p2() - w.p2()).manhattanLength() < kMm;
        });
        EXPECT_TRUE(found) << w.x1() << "," << w.y1() << " - " << w.x2() << "," << w.y2();
    }
}

// ------------------------------------------------------------------ boxes

TEST(ReportDesign, EveryBoxHasItsDesignedPlaceFaceAndAlignment)
{
    TQRService service;
    TQRservice2 list;
    TQRPay pay;
    TQR_DH statement;
    struct Case {
        Report* report;
        const QList<BoxDesign>* boxes;
    } cases[] = {
        {&service, &kServiceReceipt},
        {&list, &kServiceList},
        {&pay, &kPaymentReceipt},
        {&statement, &kStatement},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report->title.toStdString());

        // The table names every box of the report, once.
        QSet<QString> designed;
        for (const BoxDesign& d : *c.boxes)
            designed << QString::fromUtf8(d.name);
        EXPECT_EQ(designed.size(), c.boxes->size());
        EXPECT_EQ(listed(boxNames(*c.report, false)), listed(designed));

        // A box the caller writes holds no text until it is written; then it is given
        // some, so that auto-size boxes have a width to anchor.
        for (const BoxDesign& d : *c.boxes) {
            auto* label = dynamic_cast<Label*>(c.report->findBox(QString::fromUtf8(d.name)));
            if (label && !d.caption) {
                EXPECT_EQ(label->caption().toStdString(), "") << d.name;
                label->setCaption(QStringLiteral("مانده 70000"));
            }
        }

        FakeRows rows = twoDistinctRows();
        const Document doc = c.report->layout(&rows);
        const Page& p = doc.pages[0];
        for (const BoxDesign& d : *c.boxes) {
            const QString name = QString::fromUtf8(d.name);
            SCOPED_TRACE(d.name);
            const Box* box = c.report->findBox(name);
            const PlacedBox* placed = p.box(name);
            ASSERT_TRUE(box && placed);
            const PlacedBand* band = bandNamed(p, placed->band);
            ASSERT_TRUE(band);
            EXPECT_EQ(placed->band.toStdString(), d.band);

            // Face as designed, size, weight.
            EXPECT_EQ(placed->family.toStdString(), d.family);
            EXPECT_DOUBLE_EQ(placed->font.pointSizeF(), d.pt);
            EXPECT_EQ(placed->font.bold(), bool(d.flags & kBold));
            EXPECT_FALSE(placed->font.italic());
            EXPECT_FALSE(placed->font.underline());
            EXPECT_EQ(placed->background, QColor(Qt::white));

            // Direction and alignment as printed.
            if (d.flags & kRtl)
                EXPECT_TRUE(box->rightToLeft);
            if (d.flags & kLtr)
                EXPECT_FALSE(box->rightToLeft);
            if (d.printed != kUnstated)
                EXPECT_EQ(placed->alignment, d.printed);

            if (d.caption)
                EXPECT_EQ(placed->text.toStdString(), d.caption);

            // Place and size: the designed box; an auto-size box follows its text's width
            // and keeps the edge (or centre) its alignment names.
            EXPECT_EQ(box->autoSize, bool(d.flags & kAuto));
            const QRectF r = placed->rect.translated(-band->rect.topLeft());
            EXPECT_NEAR(r.top(), d.top, kMm);
            if (!std::isnan(d.height))
                EXPECT_NEAR(r.height(), d.height, kMm);
            if (!(d.flags & kAuto)) {
                EXPECT_NEAR(r.left(), d.left, kMm);
                EXPECT_NEAR(r.width(), d.width, kMm);
            } else {
                EXPECT_NEAR(box->rect.left(), d.left, kMm);
                EXPECT_NEAR(box->rect.width(), d.width, kMm);
                if (d.printed == R)
                    EXPECT_NEAR(r.right(), d.left + d.width, kMm);
                else if (d.printed == C)
                    EXPECT_NEAR(r.center().x(), d.left + d.width / 2, kMm);
                else if (d.printed == L)
                    EXPECT_NEAR(r.left(), d.left, kMm);
            }
        }
    }
}

TEST(ReportDesign, StatementDriverNameGrowsUpToOneMillimetreShortOfTheCode)
{
    // A name wider than its designed 20.64 mm grows rightwards from its left edge but
    // stops 1 mm before the code box (61.38), so that the two never touch.
    TQR_DH statement;
    FakeRows rows({FakeRows::Row{{"driver_id", "12"},
                                 {"driver_name", QStringLiteral("غلامرضا عبدالحسين زاده قزويني اصل")}}});
    const Document doc = statement.layout(&rows);
    const Page& p = doc.pages[0];
    const PlacedBand* header = bandNamed(p, "PageHeaderBand1");
    ASSERT_TRUE(header);
    const QRectF name = p.box("QRDBText6")->rect.translated(-header->rect.topLeft());
    EXPECT_NEAR(name.right(), 61.38 - 1.0, kMm);
    EXPECT_GT(name.width(), 20.64);
}

// ------------------------------------------------------------------ bound fields

TEST(ReportDesign, EveryDataBoxShowsItsOwnField)
{
    TQRservice2 list;
    TQR_DH statement;
    struct Binding {
        const char* band;
        const char* box;
        const char* field;
    };
    struct Case {
        const Report* report;
        QList<Binding> bindings;
    } cases[] = {
        {&list,
         {{"DetailBand1", "QRDBText5", "id"}, // the row key, not the daily number
          {"DetailBand1", "QRDBText6", "service_date"},
          {"DetailBand1", "QRDBText7", "service_moeny"},
          {"DetailBand1", "QRDBText2", "driver_id"},
          {"DetailBand1", "QRDBText4", "driver_name"},
          {"DetailBand1", "QRDBText1", "acount_id"},
          {"DetailBand1", "QRDBText3", "acount_name"},
          {"DetailBand1", "QRDBText8", "service_target_add"}}},
        {&statement,
         {{"PageHeaderBand1", "QRDBText5", "driver_id"},
          {"PageHeaderBand1", "QRDBText6", "driver_name"},
          {"DetailBand1", "QRDBText2", "service_date"},
          {"DetailBand1", "QRDBText3", "service_action"},
          {"DetailBand1", "QRDBText4", "service_percent"},
          {"DetailBand1", "QRDBText1", "driver_bes"}}},
    };

    // Every text of the rows is different, or a wrong field could show the right text.
    QStringList all;
    for (const FakeRows::Row& row : distinctRows())
        all << row.values();
    ASSERT_EQ(QSet<QString>(all.begin(), all.end()).size(), all.size());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.report->title.toStdString());
        QSet<QString> named;
        for (const Binding& b : c.bindings)
            named << QString::fromUtf8(b.box);
        EXPECT_EQ(listed(boxNames(*c.report, true)), listed(named));

        FakeRows rows = twoDistinctRows();
        const Document doc = c.report->layout(&rows);
        ASSERT_EQ(doc.pageCount(), 1);
        const Page& p = doc.pages[0];
        for (const Binding& b : c.bindings) {
            SCOPED_TRACE(b.box);
            // A detail box once per row, in the rows' order; a page header box once, with
            // the row current when the header is printed: the first.
            const bool detail = QLatin1String(b.band) == QLatin1String("DetailBand1");
            const QList<const PlacedBox*> placed = p.boxesNamed(QString::fromUtf8(b.box));
            ASSERT_EQ(placed.size(), detail ? distinctRows().size() : 1);
            for (int i = 0; i < placed.size(); ++i) {
                EXPECT_EQ(placed[i]->band.toStdString(), b.band);
                EXPECT_EQ(fieldHolding(distinctRows()[i], placed[i]->text), b.field) << "row " << i;
            }
        }
    }
}
