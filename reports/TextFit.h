#pragma once
// Text measurement for layout: real metrics of the installed face at 1200 dpi, the same
// shaping and line breaking the renderer gets, so that what layout places is what prints.
#include <QFont>
#include <QList>
#include <QString>

namespace reports {

struct FittedLine {
    QString text;
    double x = 0;        // mm from the box's left edge to the text's left edge
    double y = 0;        // mm from the box's top
    double width = 0;    // mm, the text's own width
    double height = 0;   // mm, the line's height
    double baseline = 0; // mm from the box's top to the line's baseline
};

struct FittedText {
    QList<FittedLine> lines; // the lines that fit the box's height
    bool cut = false;        // lines (or, unwrapped, text) that did not fit were left off
};

// The text's width on one line, in mm, ink included (a box this wide holds it unbroken).
double textWidthMm(const QString& text, const QFont& font);

// Breaks text into lines of at most widthMm (at word boundaries, inside a word only when
// the word alone is wider) when wrap is on, and keeps the lines that fit heightMm from the
// top. The first line is always kept, even when the box is lower than one line: it is
// then clipped at the box's edge when painted. alignment is the printed horizontal one.
// Baselines: the first stands the regular face's ascent below the top, whatever the
// weight, so a bold caption and the regular value beside it share a baseline.
FittedText fitText(const QString& text, const QFont& font, double widthMm, double heightMm, Qt::Alignment alignment,
                   bool rightToLeft, bool wrap);

} // namespace reports
