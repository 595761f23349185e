#include "reports/Fonts.h"

#include <QImage>

namespace reports {

namespace {

struct Substitute {
    const char* design;
    QStringList installed;
};

// Design face -> installed faces (Debian packages fonts-farsiweb and fonts-noto-core).
// Nazli is a naskh text face close to Mitra and Tabassom; Titr is the bold display face
// that stands for Jadid; Homa is a plain sans face like Yekan; DejaVu Sans has nearly
// Tahoma's widths, so the service list's columns keep their designed room. DejaVu Sans
// closes every list: it has Latin letters and digits for any face that lacks them.
const Substitute kTable[] = {
    {"Tabassom", {QStringLiteral("Nazli"), QStringLiteral("Noto Naskh Arabic")}},
    {"Mitra", {QStringLiteral("Nazli"), QStringLiteral("Noto Naskh Arabic")}},
    {"Jadid", {QStringLiteral("Titr"), QStringLiteral("Noto Naskh Arabic")}},
    {"Asman_Yekan", {QStringLiteral("Homa"), QStringLiteral("Noto Sans Arabic")}},
    {"Tahoma", {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans Arabic")}},
};

} // namespace

QStringList substituteFamilies(const QString& designFamily)
{
    QStringList out;
    for (const Substitute& s : kTable) {
        if (designFamily.compare(QLatin1String(s.design), Qt::CaseInsensitive) == 0) {
            out = s.installed;
            break;
        }
    }
    if (out.isEmpty())
        out << designFamily;
    if (!out.contains(QStringLiteral("DejaVu Sans")))
        out << QStringLiteral("DejaVu Sans");
    return out;
}

QFont reportFont(const QString& designFamily, double pointSize, bool bold, bool italic, bool underline)
{
    QFont f;
    f.setFamilies(substituteFamilies(designFamily));
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferOutline);
    return f;
}

const QPaintDevice* measureDevice()
{
    static const QImage device = [] {
        QImage img(1, 1, QImage::Format_ARGB32_Premultiplied);
        const int dpm = qRound(kMeasureDpi / 0.0254);
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
        return img;
    }();
    return &device;
}

} // namespace reports
