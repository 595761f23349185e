/*
 * Measures and lays out report text with QTextLayout on the shared measuring device, converting
 * pixels to millimetres by kMeasurePxPerMm. textWidthMm lays the text out unwrapped and takes its
 * widest line; fitText breaks it to the box width, stacks lines from the top, drops those below
 * the box height and places each line by its printed alignment. Both pass the text through
 * prepared first, so newlines behave alike in each.
 */
#include "reports/TextFit.h"

#include "reports/Fonts.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>

namespace reports {

namespace {

// Paragraph breaks in a caption become line separators, which QTextLayout breaks at.
QString prepared(const QString& text)
{
    // Carriage returns go first, so a Windows "\r\n" becomes one line separator rather than two.
    QString t = text;
    t.remove(QLatin1Char('\r'));
    t.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return t;
}

} // namespace

double textWidthMm(const QString& text, const QFont& font)
{
    // The advance, or the ink where a last glyph reaches past it; line breaking counts
    // the ink, so a box only as wide as the advance would break the text.
    const QString t = prepared(text);
    QTextLayout layout(t, font, measureDevice());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    double width = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // With NoWrap and a huge width a line ends only at a line separator, so for a two-line
        // caption the result is the width of the wider line.
        line.setLineWidth(1e9);
        width = qMax(width, qMax(line.naturalTextWidth(), line.horizontalAdvance()));
    }
    layout.endLayout();
    return width / kMeasurePxPerMm;
}

FittedText fitText(const QString& text, const QFont& font, double widthMm, double heightMm, Qt::Alignment alignment,
                   bool rightToLeft, bool wrap)
{
    FittedText out;
    if (text.isEmpty())
        return out;

    const QString t = prepared(text);
    QTextLayout layout(t, font, measureDevice());
    QTextOption option;
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    // AlignAbsolute makes left and right mean the page's left and right even when the direction is
    // right to left, so the alignment given is the one printed.
    option.setAlignment(alignment | Qt::AlignAbsolute);
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);

    const double widthPx = qMax(0.0, widthMm) * kMeasurePxPerMm;
    struct Raw {
        int start, length;
        double natural, y, height, ascent;
    };
    QList<Raw> raw;
    double y = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(wrap ? widthPx : 1e9);
        line.setPosition(QPointF(0, y));
        raw.append({line.textStart(), line.textLength(), line.naturalTextWidth(), y, line.height(), line.ascent()});
        y += line.height();
    }
    layout.endLayout();

    QFont regular = font;
    regular.setBold(false);
    regular.setItalic(false);
    // A bold first line with a larger ascent gives a negative shift, which moves every baseline up
    // by the same amount.
    const double shift = raw.isEmpty() ? 0.0 : QFontMetricsF(regular, measureDevice()).ascent() - raw.first().ascent;

    const double eps = 1e-6;
    for (int i = 0; i < raw.size(); ++i) {
        const Raw& r = raw[i];
        const double top = r.y / kMeasurePxPerMm;
        const double height = r.height / kMeasurePxPerMm;
        // i > 0 keeps the first line whatever the height, and eps absorbs rounding. Example: in a
        // 7.94 mm box with 4 mm lines, the second line ends at 8 mm and is cut.
        if (i > 0 && top + height > heightMm + eps) {
            out.cut = true;
            break;
        }
        FittedLine line;
        line.text = t.mid(r.start, r.length);
        // A break leaves the blank at the end of the line; a line separator likewise.
        while (!line.text.isEmpty() && (line.text.back().isSpace() || line.text.back() == QChar::LineSeparator) &&
               i + 1 < raw.size())
            line.text.chop(1);
        line.width = r.natural / kMeasurePxPerMm;
        line.height = height;
        line.y = top;
        line.baseline = (r.y + r.ascent + shift) / kMeasurePxPerMm;
        // Example: a 12 mm line in a 20 mm box gets x = 8 when right-aligned and 4 when centred; a
        // line wider than the box gets a negative x.
        if (alignment & Qt::AlignRight)
            line.x = widthMm - line.width;
        else if (alignment & Qt::AlignHCenter)
            line.x = (widthMm - line.width) / 2;
        else
            line.x = 0;
        out.lines.append(line);
    }
    // Unwrapped text never breaks, so a first line wider than the box also counts as cut; the 1e-3
    // mm tolerance absorbs rounding.
    if (!wrap && !raw.isEmpty() && raw.first().natural / kMeasurePxPerMm > widthMm + 1e-3)
        out.cut = true;
    return out;
}

} // namespace reports
