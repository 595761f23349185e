/*
 * Builds the layouts of two printed documents, each 80 mm wide, in their constructors. Each
 * constructor sets paper and margins, adds bands of fixed width and height, and places labels and
 * field boxes in them at millimetre rectangles with a face and a point size. The receipt is a
 * single title band of right-to-left caption and value labels. The statement has a page header, a
 * detail band printed for each record of its data set, and a summary band.
 */
#include "reports/UnitReportPay.h"

using reports::Band;
using reports::BandKind;
using reports::FieldBox;
using reports::Label;

TQRPay* QRPay = nullptr;
TQR_DH* QR_DH = nullptr;

namespace {

// Every box in both documents uses this one face.
const QString kYekan = QStringLiteral("Asman_Yekan");

} // namespace

// ------------------------------------------------------------------ payment receipt

TQRPay::TQRPay() : Report(QStringLiteral("Payment receipt"))
{
    page.paper = QSizeF(80, 90);
    // QMarginsF takes left, top, right, bottom. Side margins of 2 + 2 mm leave 76 mm, which the
    // 75.94 mm band fits.
    page.margins = QMarginsF(2, 5, 2, 5);
    TitleBand1 = addBand(BandKind::Title, QStringLiteral("TitleBand1"), 75.94, 73.55);

    // Every label reads right to left with its alignment mirrored; the alignment given
    // here is the one printed.
    auto label = [&](const char* name, double left, double top, double width, double height, double pt, bool bold,
                     Qt::Alignment printed, const QString& text = {}) {
        Label* l = TitleBand1->addLabel(QLatin1String(name), QRectF(left, top, width, height), kYekan, pt, text);
        l->rightToLeft = true;
        l->bold = bold;
        // Left is tested before right and anything else centres, so vertical flags are not kept.
        // Example: QRLabel9, printed right-aligned, is stored as AlignLeft.
        l->alignment = printed & Qt::AlignLeft    ? Qt::AlignRight
                       : printed & Qt::AlignRight ? Qt::AlignLeft
                                                  : Qt::AlignHCenter;
        return l;
    };
    Title = label("Title", 2.12, 2.12, 73.03, 10.05, 18, true, Qt::AlignHCenter);
    QRLabel8 = label("QRLabel8", 6.35, 12.70, 66.67, 7.94, 14, false, Qt::AlignHCenter,
                     QStringLiteral("رســـيـــد دريـــافـــت وجــــه"));
    // Captions stand at 40.22 mm, and their values end at 2.12 + 34.40 = 36.52 mm, leaving a gap
    // of about 3.7 mm.
    QRLabel1 = label("QRLabel1", 40.22, 22.23, 15.88, 7.94, 14, true, Qt::AlignLeft, QStringLiteral("شماره :"));
    QRLabel9 = label("QRLabel9", 2.12, 22.23, 34.40, 7.94, 14, false, Qt::AlignRight);
    QRLabel2 = label("QRLabel2", 40.22, 30.16, 15.88, 7.94, 14, true, Qt::AlignLeft, QStringLiteral("تاريخ :"));
    QRLabel10 = label("QRLabel10", 2.12, 30.16, 34.40, 7.94, 14, false, Qt::AlignRight);
    QRLabel4 = label("QRLabel4", 56.62, 40.22, 25.66, 7.94, 14, true, Qt::AlignLeft, QStringLiteral(" راننده : "));
    QRLabel12 = label("QRLabel12", 2.12, 40.22, 53.18, 7.94, 14, false, Qt::AlignRight);
    QRLabel7 = label("QRLabel7", 56.62, 49.21, 15.88, 7.94, 14, true, Qt::AlignLeft, QStringLiteral("مبلغ : "));
    QRLabel15 = label("QRLabel15", 14.82, 49.21, 32.81, 7.94, 14, false, Qt::AlignRight);
    // The installed face is wider than the designed one: "تنظيم كننده" needs about 18 mm
    // where 15.88 were designed, so this box grows rightwards (keeping its left edge, the
    // side it is printed from) and the caption stays on one line.
    QRLabel16 = label("QRLabel16", 52.92, 63.50, 20.0, 7.67, 12, false, Qt::AlignLeft, QStringLiteral("تنظيم كننده"));
    // The two signature captions are regular 12 pt, unlike the bold 14 pt captions above them.
    QRLabel17 = label("QRLabel17", 14.82, 63.50, 15.88, 7.67, 12, false, Qt::AlignLeft, QStringLiteral("راننده"));
}

// ------------------------------------------------------------------ driver statement

TQR_DH::TQR_DH() : Report(QStringLiteral("Driver statement"))
{
    page.paper = QSizeF(80, 200);
    // Side margins of 3 + 3 mm leave 74 mm across, room for the 73.98 mm bands; the bottom margin
    // is 10 mm.
    page.margins = QMarginsF(3, 3, 3, 10);

    // Not right-to-left controls: alignments print as designed. Each text still reads in
    // its own direction (a Persian text right to left).
    PageHeaderBand1 = addBand(BandKind::PageHeader, QStringLiteral("PageHeaderBand1"), 73.98, 22.75);
    Band* h = PageHeaderBand1;
    QRLabel1 = h->addLabel(QStringLiteral("QRLabel1"), QRectF(19.26, 0, 35.45, 8.68), kYekan, 13,
                           QStringLiteral("گزارش حساب راننده"));
    QRLabel1->alignment = Qt::AlignHCenter;
    QRLabel1->autoSize = true;
    QRDBText5 = h->addField(QStringLiteral("QRDBText5"), QRectF(61.38, 10.58, 10.58, 5.56), kYekan, 10,
                            QStringLiteral("driver_id"));
    QRDBText6 = h->addField(QStringLiteral("QRDBText6"), QRectF(38.10, 10.58, 20.64, 5.50), kYekan, 10,
                            QStringLiteral("driver_name"));
    QRDBText6->autoSize = true;
    // A long name grows to the right only up to the code's box, then leftwards.
    QRDBText6->room = std::make_pair(0.0, 61.38 - 1.0);
    // All four headings share one row at 19.31 mm, in 7 pt and centred; each heading stands over
    // one detail column.
    auto heading = [&](const char* name, double left, double width, const QString& text) {
        Label* l = h->addLabel(QLatin1String(name), QRectF(left, 19.31, width, 3.97), kYekan, 7, text);
        l->alignment = Qt::AlignHCenter;
        return l;
    };
    QRLabel2 = heading("QRLabel2", 61.38, 15.35, QStringLiteral("تاريخ"));
    QRLabel3 = heading("QRLabel3", 38.10, 15.35, QStringLiteral("شرح"));
    QRLabel4 = heading("QRLabel4", 12.70, 10.85, QStringLiteral("بدهکار"));
    QRLabel5 = heading("QRLabel5", 0, 10.85, QStringLiteral("بستانکار"));

    DetailBand1 = addBand(BandKind::Detail, QStringLiteral("DetailBand1"), 73.98, 4.97);
    // Detail fields are 6 pt, start at the band's top and keep their designed alignment; the 4.97
    // mm band is just taller than the 4.50 mm boxes.
    auto field = [&](const char* name, double left, double width, double height, const char* f, Qt::Alignment a) {
        FieldBox* box = DetailBand1->addField(QLatin1String(name), QRectF(left, 0, width, height), kYekan, 6,
                                              QLatin1String(f));
        box->alignment = a;
        return box;
    };
    QRDBText2 = field("QRDBText2", 57.15, 16.93, 4.50, "service_date", Qt::AlignRight);
    QRDBText3 = field("QRDBText3", 25.40, 28.89, 4.45, "service_action", Qt::AlignRight);
    // service_percent prints in the column under the debit heading at 12.70 mm, and driver_bes
    // prints under the credit heading at 0.
    QRDBText4 = field("QRDBText4", 12.70, 12.96, 4.50, "service_percent", Qt::AlignHCenter);
    QRDBText1 = field("QRDBText1", 0, 12.96, 4.50, "driver_bes", Qt::AlignHCenter);

    SummaryBand1 = addBand(BandKind::Summary, QStringLiteral("SummaryBand1"), 73.98, 14.08);
    // Summary labels are 8 pt and 5.50 mm high, and they are sized to their text. Those created
    // without text are filled by the statement window.
    auto sum = [&](const char* name, double left, double top, double width, Qt::Alignment a, const QString& text = {}) {
        Label* l = SummaryBand1->addLabel(QLatin1String(name), QRectF(left, top, width, 5.50), kYekan, 8, text);
        l->alignment = a;
        l->autoSize = true;
        return l;
    };
    QRLabel12 = sum("QRLabel12", 57.15, 0, 4.76, Qt::AlignLeft, QStringLiteral("جمع"));
    // The debit and credit sums sit under their columns at 15.88 and 1.06 mm; the balance phrase
    // takes a second row at 8.47 mm.
    QRLabel10 = sum("QRLabel10", 15.88, 0, 14.60, Qt::AlignHCenter);
    QRLabel6 = sum("QRLabel6", 1.06, 0, 13.02, Qt::AlignHCenter);
    QRLabel11 = sum("QRLabel11", 55.56, 8.47, 14.60, Qt::AlignRight);
}
