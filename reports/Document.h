#pragma once
// A laid-out report: pages of placed boxes with their final text, positions in
// millimetres on the paper, fonts and flags. Layout makes it, the renderer paints it,
// the preview shows it. A plain value: copies are cheap (implicitly shared lists).
#include <QColor>
#include <QFont>
#include <QLineF>
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace reports {

enum class BandKind { Title, PageHeader, Detail, Summary };

// One printed line of a box: its text and where it stands on the page (mm). The rect is
// as wide as the line's text and as high as the line; the text stands on the baseline.
struct PlacedLine {
    QString text;
    QRectF rect;
    double baseline = 0;
};

struct PlacedBox {
    QString name;                            // the box's name in its report, e.g. "QRLabel9"
    QString band;                            // name of the band it belongs to
    QString text;                            // the box's whole text (caption or field value)
    QList<PlacedLine> lines;                 // the lines that fit the box, top to bottom
    QRectF rect;                             // the box on the page, mm (after auto-size)
    QString family;                          // the face the report asks for, e.g. "Mitra"
    QFont font;                              // the installed face that prints it, size in points
    Qt::Alignment alignment = Qt::AlignLeft; // horizontal alignment as printed
    bool rightToLeft = false;                // the text's base direction is right to left
    bool cut = false;                        // part of the text did not fit the box
    QColor background = Qt::white;

    QStringList shownLines() const;
    QString shownText() const { return shownLines().join(QLatin1Char('\n')); }
};

struct PlacedRule {
    QLineF line; // mm on the page
    double widthMm = 0.2;
};

struct PlacedBand {
    QString name;
    BandKind kind = BandKind::Detail;
    QRectF rect; // mm on the page
};

struct Page {
    QList<PlacedBand> bands; // in printing order
    QList<PlacedBox> boxes;  // in printing order
    QList<PlacedRule> rules;

    // The n-th box of this name on the page (0 = first), or nullptr.
    const PlacedBox* box(const QString& name, int occurrence = 0) const;
    QList<const PlacedBox*> boxesNamed(const QString& name) const;
    int bandCount(const QString& name) const;
};

class Document {
public:
    QString title;       // shown in the preview's caption line and the PDF's title
    QSizeF paperMm;      // width x length, portrait
    QMarginsF marginsMm; // left, top, right, bottom
    QList<Page> pages;

    int pageCount() const { return pages.size(); }
    // How many times a band of this name was printed over all pages.
    int bandCount(const QString& name) const;
};

} // namespace reports
