#include "reports/Render.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <QTextOption>

#include <memory>
#include <unordered_map>

namespace reports {

QPageLayout pageLayoutFor(const Document& doc)
{
    const QPageSize size(doc.paperMm, QPageSize::Millimeter,
                         QStringLiteral("%1 x %2 mm").arg(doc.paperMm.width()).arg(doc.paperMm.height()),
                         QPageSize::ExactMatch);
    return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

namespace {

// Lines shaped for one device, kept over the pages of one painting: a long list prints
// the same dates, names and amounts over and over, and shaping them is the costly part
// of painting it.
class ShapedLines {
public:
    // The line's text shaped in a box of widthPx, ready to draw with its top at 0.
    const QTextLayout& of(const QString& text, const QFont& font, double widthPx, const QTextOption& option,
                          QPaintDevice* device)
    {
        const QString key = font.key() + QLatin1Char('\x1f') + font.families().join(QLatin1Char(',')) +
                            QLatin1Char('\x1f') + QString::number(widthPx, 'g', 10) + QLatin1Char('\x1f') +
                            QString::number(int(option.alignment())) + QLatin1Char('\x1f') +
                            QString::number(int(option.textDirection())) + QLatin1Char('\x1f') + text;
        auto it = done_.find(key);
        if (it != done_.end())
            return *it->second;
        if (done_.size() >= kMostKept)
            done_.clear();
        auto layout = std::make_unique<QTextLayout>(text, font, device);
        layout->setTextOption(option);
        layout->beginLayout();
        QTextLine l = layout->createLine();
        if (l.isValid()) {
            l.setLineWidth(widthPx);
            l.setPosition(QPointF(0, 0));
        }
        layout->endLayout();
        return *done_.emplace(key, std::move(layout)).first->second;
    }

private:
    static constexpr std::size_t kMostKept = 20000;
    std::unordered_map<QString, std::unique_ptr<QTextLayout>> done_;
};

void paintPageWith(QPainter& painter, const Page& page, double dpiX, double dpiY, ShapedLines& shaped)
{
    const double sx = dpiX / 25.4;
    const double sy = dpiY / 25.4;
    auto toDevice = [&](const QRectF& mm) {
        return QRectF(mm.left() * sx, mm.top() * sy, mm.width() * sx, mm.height() * sy);
    };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);

    // Backgrounds first, then every text, so that no box's white covers a neighbour's
    // text; rules last.
    for (const PlacedBox& box : page.boxes) {
        if (box.background.alpha() > 0)
            painter.fillRect(toDevice(box.rect), box.background);
    }
    painter.setPen(Qt::black);
    for (const PlacedBox& box : page.boxes) {
        if (box.lines.isEmpty())
            continue;
        const QRectF r = toDevice(box.rect);
        // Lines were broken to fit the width at layout; the clip keeps a first line that
        // is higher than its box inside the box. A little room at the sides allows for
        // the last fraction of a dot by which this device's rounding may differ.
        painter.setClipRect(r.adjusted(-0.5 * sx, 0, 0.5 * sx, 0));
        QTextOption option;
        option.setAlignment(box.alignment | Qt::AlignAbsolute);
        option.setTextDirection(box.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        option.setWrapMode(QTextOption::NoWrap);
        for (const PlacedLine& line : box.lines) {
            // Each line is shaped again at this device's resolution, aligned in the box's
            // width and set on the baseline layout chose.
            const QTextLayout& text = shaped.of(line.text, box.font, r.width(), option, painter.device());
            if (text.lineCount() > 0) {
                const QTextLine l = text.lineAt(0);
                text.draw(&painter, QPointF(r.left(), line.baseline * sy - l.ascent()));
            }
        }
        painter.setClipping(false);
    }
    for (const PlacedRule& rule : page.rules) {
        QPen pen(Qt::black);
        pen.setWidthF(rule.widthMm * sx);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLine(QLineF(rule.line.p1().x() * sx, rule.line.p1().y() * sy, rule.line.p2().x() * sx,
                                rule.line.p2().y() * sy));
    }
    painter.restore();
}

} // namespace

void paintPage(QPainter& painter, const Page& page, double dpiX, double dpiY)
{
    ShapedLines shaped;
    paintPageWith(painter, page, dpiX, dpiY, shaped);
}

namespace {

template <class PageDone>
bool paintPages(QPainter& painter, QPagedPaintDevice& device, const Document& doc, PageDone pageDone)
{
    const double dpiX = device.logicalDpiX();
    const double dpiY = device.logicalDpiY();
    ShapedLines shaped;
    for (int i = 0; i < doc.pages.size(); ++i) {
        if (i > 0)
            device.newPage();
        paintPageWith(painter, doc.pages[i], dpiX, dpiY, shaped);
        if (!pageDone(i + 1))
            return false;
    }
    return true;
}

} // namespace

void paintDocument(QPainter& painter, QPagedPaintDevice& device, const Document& doc)
{
    paintPages(painter, device, doc, [](int) { return true; });
}

bool paintDocument(QPainter& painter, QPagedPaintDevice& device, const Document& doc, Progress& progress)
{
    ProgressScope scope(progress, Progress::painting(), doc.pageCount());
    return paintPages(painter, device, doc, [&scope](int done) { return scope.advance(done); });
}

bool saveAsPdf(const Document& doc, const QString& path, Progress* progress)
{
    bool whole = true;
    {
        QPdfWriter writer(path);
        writer.setResolution(1200);
        writer.setTitle(doc.title);
        writer.setCreator(QStringLiteral("Agency desk"));
        writer.setPageLayout(pageLayoutFor(doc));
        QPainter painter;
        if (!painter.begin(&writer))
            return false;
        if (progress)
            whole = paintDocument(painter, writer, doc, *progress);
        else
            paintDocument(painter, writer, doc);
        if (!painter.end())
            return false;
    }
    if (!whole)
        QFile::remove(path);
    return whole;
}

} // namespace reports
