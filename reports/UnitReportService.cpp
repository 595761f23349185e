/*
 * Builds the layouts of the service receipt and the service list, both 80 mm wide, in their
 * constructors. Every box passes through rtl, which marks it right to left and stores the mirror
 * of its printed alignment, so each lambda below states alignments as they appear on paper. The
 * receipt is one title band of bold caption labels, each paired with a value label on the same row
 * that is left empty for the caller. The list is a band of headings followed by a two-row detail
 * band printed for each record of its data set.
 */
#include "reports/UnitReportService.h"

using reports::Band;
using reports::BandKind;
using reports::FieldBox;
using reports::Label;

// Both pointers stay null until start-up creates the reports.
TQRService* QRService = nullptr;
TQRservice2* QRservice2 = nullptr;

namespace {

// Every box of these reports reads right to left; alignments are given as printed, so a
// box printed left-aligned is designed right-aligned and mirrored.
template <class B>
B* rtl(B* box, Qt::Alignment printed, bool bold = false)
{
    // The function is a template so that a Label and a FieldBox alike come back with their own
    // type, ready for further settings.
    box->rightToLeft = true;
    box->bold = bold;
    // Left is tested first, and anything that is neither left nor right centres, which drops
    // vertical flags. Example: a value printed AlignLeft is stored AlignRight.
    if (printed & Qt::AlignLeft)
        box->alignment = Qt::AlignRight;
    else if (printed & Qt::AlignRight)
        box->alignment = Qt::AlignLeft;
    else
        box->alignment = Qt::AlignHCenter;
    return box;
}

} // namespace

// ------------------------------------------------------------------ service receipt

TQRService::TQRService() : Report(QStringLiteral("Service receipt"))
{
    page.paper = QSizeF(80, 130);
    // Side margins of 2 mm leave 76 mm, room for the 75.9 mm band.
    page.margins = QMarginsF(2, 5, 2, 5);
    TitleBand1 = addBand(BandKind::Title, QStringLiteral("TitleBand1"), 75.9, 113.8);
    Band* b = TitleBand1;

    const QString mitra = QStringLiteral("Mitra");
    const QString tabassom = QStringLiteral("Tabassom");
    // Rows stand 5.8 to 10 mm apart; a box is 7.5 mm high, or as high as the room down
    // to the next row, so that no box covers the one below.
    auto caption = [&](const char* name, double left, double top, double width, double height, double pt,
                       const QString& text, bool bold = true) {
        // Captions print right-aligned, toward the value on their left, and are bold unless told
        // otherwise.
        return rtl(b->addLabel(QLatin1String(name), QRectF(left, top, width, height), mitra, pt, text), Qt::AlignRight,
                   bold);
    };
    auto value = [&](const char* name, double left, double top, double width, double height, const QString& family,
                     double pt) {
        // Values print left-aligned and regular, filling from their own left edges.
        return rtl(b->addLabel(QLatin1String(name), QRectF(left, top, width, height), family, pt), Qt::AlignLeft);
    };

    Title = rtl(b->addLabel(QStringLiteral("Title"), QRectF(2.1, 2.1, 72.2, 10.0), tabassom, 13), Qt::AlignHCenter,
                true);

    QRLabel21 = caption("QRLabel21", 61.4, 12.7, 13.0, 7.5, 10, QStringLiteral("آدرس  : "));
    // The address and phone values end at 2.1 + 57.4 = 59.5 mm, which is 1.9 mm short of their
    // captions at 61.4.
    QRLabel19 = value("QRLabel19", 2.1, 12.7, 57.4, 7.5, tabassom, 10);
    QRLabel22 = caption("QRLabel22", 61.4, 21.2, 13.0, 7.5, 10, QStringLiteral("تلفن ها : "));
    QRLabel20 = value("QRLabel20", 2.1, 21.2, 57.4, 7.5, tabassom, 10);

    QRLabel8 = rtl(b->addLabel(QStringLiteral("QRLabel8"), QRectF(2.1, 29.6, 72.2, 9.0), QStringLiteral("Jadid"), 14,
                               QStringLiteral("مـجـوز ارائـه سـرويـس")),
                   Qt::AlignHCenter);

    // This row is only 5.8 mm high because the date row starts at 39.2 + 5.8 = 45.0 mm.
    QRLabel1 = caption("QRLabel1", 40.2, 39.2, 15.9, 5.8, 11, QStringLiteral("شماره :"));
    QRLabel9 = value("QRLabel9", 2.1, 39.2, 34.4, 5.8, mitra, 11);
    QRLabel2 = caption("QRLabel2", 40.2, 45.0, 15.9, 7.5, 11, QStringLiteral("تاريخ :"));
    QRLabel10 = value("QRLabel10", 2.1, 45.0, 34.4, 7.5, mitra, 11);
    QRLabel3 = caption("QRLabel3", 40.2, 52.9, 15.9, 7.5, 11, QStringLiteral("ساعت :"));
    QRLabel11 = value("QRLabel11", 2.1, 52.9, 34.4, 7.5, mitra, 11);

    // A height of 7.2 mm reaches exactly to the next row at 69.9 mm.
    QRLabel24 = caption("QRLabel24", 52.9, 62.7, 21.4, 7.2, 12, QStringLiteral("نام مشترک : "));
    QRLabel23 = value("QRLabel23", 2.1, 62.7, 49.0, 7.2, mitra, 12);
    QRLabel4 = caption("QRLabel4", 52.9, 69.9, 21.4, 7.5, 12, QStringLiteral("نام راننده : "));
    QRLabel12 = value("QRLabel12", 2.1, 69.9, 49.0, 7.5, mitra, 12);
    QRLabel5 = caption("QRLabel5", 52.4, 77.8, 15.9, 7.5, 12, QStringLiteral("مبدا : "));
    QRLabel13 = value("QRLabel13", 2.1, 77.8, 49.0, 7.5, mitra, 12);
    QRLabel6 = caption("QRLabel6", 52.4, 85.7, 15.9, 7.5, 12, QStringLiteral("مقصد : "));
    QRLabel14 = value("QRLabel14", 2.1, 85.7, 49.0, 7.5, mitra, 12);
    QRLabel7 = caption("QRLabel7", 52.4, 93.7, 15.9, 7.5, 12, QStringLiteral("مبلغ : "));
    QRLabel15 = value("QRLabel15", 2.1, 93.7, 49.0, 7.5, mitra, 12);

    // The installed face is wider than the designed one: "تنظيم كننده" needs about 16.5 mm
    // where 15.9 were designed, so this box grows leftwards (keeping its right edge) and
    // the caption stays on one line instead of losing its second word.
    QRLabel16 = caption("QRLabel16", 46.6, 103.7, 18.0, 7.5, 12, QStringLiteral("تنظيم كننده"), false);
    // The three signature captions are regular (false is passed for bold) and sit on one row at
    // 103.7 mm, about 21 to 23 mm apart.
    QRLabel17 = caption("QRLabel17", 25.4, 103.7, 15.9, 7.5, 12, QStringLiteral("راننده"), false);
    QRLabel18 = caption("QRLabel18", 2.1, 103.7, 15.9, 7.5, 12, QStringLiteral("مشترك"), false);
}

// ------------------------------------------------------------------ service list

TQRservice2::TQRservice2() : Report(QStringLiteral("Service list"))
{
    page.paper = QSizeF(80, 297);
    // Margins of 1 mm all round leave 78 mm across on a page 297 mm long.
    page.margins = QMarginsF(1, 1, 1, 1);

    const QString tahoma = QStringLiteral("Tahoma");
    TitleBand1 = addBand(BandKind::Title, QStringLiteral("TitleBand1"), 78.1, 17.1);
    // Headings size themselves to their text and keep their right edge, the side each
    // column starts from when read right to left.
    auto heading = [&](const char* name, double left, double top, double width, double height, double pt,
                       const QString& text) {
        // The headings are 6 pt Tahoma, except the 10 pt title, and all of them print
        // right-aligned.
        Label* l = rtl(TitleBand1->addLabel(QLatin1String(name), QRectF(left, top, width, height), tahoma, pt, text),
                       Qt::AlignRight);
        l->autoSize = true;
        return l;
    };
    QRLabel1 = heading("QRLabel1", 27.5, 0, 26.7, 5.0, 10, QStringLiteral("گزارش سرويس ها"));
    // Two heading rows at 9.3 and 13.2 mm, each 3.9 mm high, end at 17.1 mm, which is the band's
    // height.
    QRLabel2 = heading("QRLabel2", 57.2, 9.3, 20.1, 3.9, 6, QStringLiteral("شماره و تاريخ سرويس"));
    QRLabel5 = heading("QRLabel5", 40.2, 9.3, 4.2, 3.9, 6, QStringLiteral("مبلغ"));
    QRLabel6 = heading("QRLabel6", 11.6, 9.3, 16.4, 3.9, 6, QStringLiteral("شماره و نام راننده"));
    QRLabel3 = heading("QRLabel3", 60.3, 13.2, 18.3, 3.9, 6, QStringLiteral("شماره و نام مشترک"));
    QRLabel4 = heading("QRLabel4", 27.5, 13.2, 5.0, 3.9, 6, QStringLiteral("مقصد"));

    // Two rows of 5.3 mm fields make up the 10.6 mm height of each record.
    DetailBand1 = addBand(BandKind::Detail, QStringLiteral("DetailBand1"), 78.1, 10.6);
    DetailBand1->ruleTop = true;
    auto field = [&](const char* name, double left, double top, double width, const char* f,
                     Qt::Alignment printed = Qt::AlignLeft) {
        // Fields are 8 pt Tahoma and 5.3 mm high, and they print left-aligned unless given
        // otherwise.
        return rtl(DetailBand1->addField(QLatin1String(name), QRectF(left, top, width, 5.3), tahoma, 8,
                                         QLatin1String(f)),
                   printed);
    };
    // The record id takes the rightmost column, 72.0 to 77.4 mm, and is centred.
    QRDBText5 = field("QRDBText5", 72.0, 0, 5.4, "id", Qt::AlignHCenter);
    QRDBText5->ruleLeft = true;
    QRDBText6 = field("QRDBText6", 51.9, 0, 19.3, "service_date");
    QRDBText7 = field("QRDBText7", 33.9, 0, 17.1, "service_moeny", Qt::AlignHCenter);
    QRDBText2 = field("QRDBText2", 24.3, 0, 7.5, "driver_id");
    QRDBText4 = field("QRDBText4", 0, 0, 24.5, "driver_name");
    // The second row starts 5.3 mm down, under the first, and holds the subscriber's code and name
    // and the destination address.
    QRDBText1 = field("QRDBText1", 70.9, 5.3, 6.5, "acount_id");
    QRDBText3 = field("QRDBText3", 49.7, 5.3, 20.9, "acount_name");
    QRDBText8 = field("QRDBText8", 4.2, 5.3, 43.5, "service_target_add");
}
