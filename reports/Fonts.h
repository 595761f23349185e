#pragma once
// The faces the reports are designed in (Tabassom, Mitra, Jadid, Asman_Yekan, Tahoma)
// are Windows faces; the substitution table in Fonts.cpp names the installed Persian
// faces that print in their place. Every report font is made here.
#include <QFont>
#include <QString>
#include <QStringList>

class QPaintDevice;

namespace reports {

// The installed families that print a design face, best first; the last entries are
// fallbacks for characters the first lacks. A face not in the table stands for itself.
QStringList substituteFamilies(const QString& designFamily);

// A report font: the substituted families at the given size in points, unhinted so that
// text measures the same at every resolution.
QFont reportFont(const QString& designFamily, double pointSize, bool bold = false, bool italic = false,
                 bool underline = false);

// The device text is measured on during layout: 1200 dots per inch, the resolution the
// PDF writer paints at. Needs a QGuiApplication.
const QPaintDevice* measureDevice();
constexpr double kMeasureDpi = 1200.0;
constexpr double kMeasurePxPerMm = kMeasureDpi / 25.4;

} // namespace reports
