/*
 * Holds a report's bands and boxes and turns them into a Document. layOut rewinds the rows and
 * drives a Paginator, which gives each new page its page header; then the title, one detail band
 * per row and the summary are printed, each starting a page when it overflows. Boxes are placed
 * through placeBox, which takes font, auto-sized rectangle and fitted lines from a Measures cache
 * shared by the whole layout. The progress overload lets the operator abandon the walk, and
 * Preview hands the result to the current Previewer.
 */
#include "reports/Report.h"

#include "reports/Fonts.h"
#include "reports/Preview.h"
#include "reports/TextFit.h"

#include <QHash>

namespace reports {

// ---------------------------------------------------------------- boxes and bands

Box::Box(QString name, const QRectF& rectMm, QString family, double pointSize)
    : name(std::move(name)), rect(rectMm), family(std::move(family)), pointSize(pointSize)
{
}

// Vertical bits are dropped. Example: a right-to-left box designed AlignLeft prints AlignRight;
// AlignHCenter stays as it is.
Qt::Alignment Box::printedAlignment() const
{
    const Qt::Alignment h = alignment & Qt::AlignHorizontal_Mask;
    if (!rightToLeft)
        return h;
    if (h & Qt::AlignLeft)
        return Qt::AlignRight;
    if (h & Qt::AlignRight)
        return Qt::AlignLeft;
    return h;
}

QString FieldBox::text(const RowSource* rows) const { return rows ? rows->text(field) : QString(); }

// The box lives in a unique_ptr, so the returned pointer stays valid as more boxes are added, for
// as long as the band lives.
Label* Band::addLabel(const QString& name, const QRectF& rectMm, const QString& family, double pointSize,
                      const QString& caption)
{
    auto box = std::make_unique<Label>(name, rectMm, family, pointSize);
    box->setCaption(caption);
    Label* p = box.get();
    boxes_.push_back(std::move(box));
    return p;
}

FieldBox* Band::addField(const QString& name, const QRectF& rectMm, const QString& family, double pointSize,
                         const QString& field)
{
    auto box = std::make_unique<FieldBox>(name, rectMm, family, pointSize, field);
    FieldBox* p = box.get();
    boxes_.push_back(std::move(box));
    return p;
}

// ---------------------------------------------------------------- report

Report::Report(QString title) : title(std::move(title)) {}
Report::~Report() = default;

Band* Report::addBand(BandKind kind, const QString& name, double widthMm, double heightMm)
{
    // The kind's value picks one of the four slots; assigning destroys any band already there with
    // its boxes, so pointers taken from it no longer point to a live object.
    auto& slot = bands_[static_cast<int>(kind)];
    slot = std::make_unique<Band>(kind, name, widthMm, heightMm);
    return slot.get();
}

Band* Report::band(BandKind kind) const { return bands_[static_cast<int>(kind)].get(); }

// Searches slots in kind order and boxes in the order added; with duplicate names the first found
// wins.
Box* Report::findBox(const QString& name) const
{
    for (const auto& band : bands_) {
        if (!band)
            continue;
        for (const auto& box : band->boxes()) {
            if (box->name == name)
                return box.get();
        }
    }
    return nullptr;
}

namespace {

// What laying out a box's text gives, worked out once per box and text: a long list
// prints the same dates, names and amounts over and over, and shaping them is the
// costly part of its layout.
struct Measured {
    QFont font;
    QRectF rect; // in the band, after auto-size
    FittedText fitted;
    bool rightToLeft = false;
};

class Measures {
public:
    const Measured& of(const Box& box, const Band& band, const QString& text)
    {
        // The key holds the box's address, so entries are good only while those boxes live; a
        // Measures lives inside one Paginator, that is one layout.
        const Key key{&box, text};
        if (auto it = done_.constFind(key); it != done_.constEnd())
            return *it;
        // A list of ever new texts: the memory is given back from time to time.
        if (done_.size() >= kMostKept)
            done_.clear();
        return *done_.insert(key, measure(box, band, text));
    }

private:
    static constexpr qsizetype kMostKept = 20000;
    using Key = std::pair<const Box*, QString>;

    // Fonts are kept per box for the whole layout and are not cleared with the measures.
    const QFont& fontOf(const Box& box)
    {
        auto it = fonts_.find(&box);
        if (it == fonts_.end())
            it = fonts_.insert(&box, reportFont(box.family, box.pointSize, box.bold, box.italic, box.underline));
        return *it;
    }

    Measured measure(const Box& box, const Band& band, const QString& text)
    {
        Measured m;
        m.font = fontOf(box);
        const Qt::Alignment alignment = box.printedAlignment();
        // The text itself may make the box right to left even when the box is not marked so.
        m.rightToLeft = box.rightToLeft || text.isRightToLeft();
        QRectF r = box.rect;
        if (box.autoSize) {
            // A hair over the measured width, so that the text is not broken by rounding.
            const double w = textWidthMm(text, m.font) + 0.05;
            // The printed alignment picks the anchor. Example: rect 10..50 mm, AlignRight, text 20
            // mm wide: w = 20.05, left = 29.95, right stays at 50.
            if (alignment & Qt::AlignRight)
                r.setLeft(r.right() - w);
            else if (alignment & Qt::AlignHCenter)
                r.setLeft(r.center().x() - w / 2);
            r.setWidth(w);
            // The box is then kept inside its room: wider than the room, it takes the whole room
            // and fitText wraps or cuts it; otherwise it is moved back across whichever edge it
            // crossed.
            const auto [lo, hi] = box.room.value_or(std::make_pair(0.0, band.width));
            if (r.width() > hi - lo) {
                r.setLeft(lo);
                r.setWidth(hi - lo);
            } else if (r.right() > hi) {
                r.moveRight(hi);
            } else if (r.left() < lo) {
                r.moveLeft(lo);
            }
        }
        m.rect = r;
        m.fitted = fitText(text, m.font, r.width(), r.height(), alignment, m.rightToLeft, box.wordWrap);
        return m;
    }

    QHash<const Box*, QFont> fonts_;
    QHash<Key, Measured> done_;
};

// The text is taken from the rows' current row at the moment of placing. Fitted lines come
// relative to the box and are moved onto the page, with the baseline made absolute in mm.
PlacedBox placeBox(const Box& box, const Band& band, const QPointF& bandOrigin, const RowSource* rows,
                   Measures& measures)
{
    PlacedBox out;
    out.name = box.name;
    out.band = band.name;
    out.text = box.text(rows);
    out.family = box.family;
    out.alignment = box.printedAlignment();
    out.background = box.background;

    const Measured& m = measures.of(box, band, out.text);
    out.font = m.font;
    out.rightToLeft = m.rightToLeft;
    out.rect = m.rect.translated(bandOrigin);
    out.cut = m.fitted.cut;
    out.lines.reserve(m.fitted.lines.size());
    for (const FittedLine& l : m.fitted.lines) {
        out.lines.append({l.text, QRectF(out.rect.left() + l.x, out.rect.top() + l.y, l.width, l.height),
                          out.rect.top() + l.baseline});
    }
    return out;
}

class Paginator {
public:
    Paginator(const Report& report, const RowSource* rows, Document& doc) : report_(report), rows_(rows), doc_(doc)
    {
        // Bands may run down to the paper height less the bottom margin; 297 mm paper with a 10 mm
        // margin gives 287.
        bottom_ = doc.paperMm.height() - doc.marginsMm.bottom();
    }

    void newPage()
    {
        doc_.pages.append(Page{});
        y_ = doc_.marginsMm.top();
        bodyStarted_ = false;
        // The header is placed, not printed, so it never sets bodyStarted_ and never starts a page
        // itself.
        if (const Band* header = report_.band(BandKind::PageHeader))
            place(*header);
    }

    // Places a band below the last one, on a new page when it does not fit above the
    // bottom margin. A page that holds nothing but its header takes any band, so a band
    // higher than the page cannot start page after page.
    void print(const Band& band)
    {
        // The 1e-6 absorbs rounding in the running sum of heights. Example: bottom 287, y 280,
        // body started: an 8 mm band ends at 288 and goes to a new page; a 7 mm band ends exactly
        // at 287 and stays.
        if (y_ + band.height > bottom_ + 1e-6 && bodyStarted_)
            newPage();
        place(band);
        bodyStarted_ = true;
    }

private:
    void place(const Band& band)
    {
        Page& page = doc_.pages.last();
        const QPointF origin(doc_.marginsMm.left(), y_);
        page.bands.append({band.name, band.kind, QRectF(origin, QSizeF(band.width, band.height))});
        for (const auto& box : band.boxes()) {
            page.boxes.append(placeBox(*box, band, origin, rows_, measures_));
            // The rule follows the placed rectangle, so it moves with an auto-sized box.
            if (box->ruleLeft) {
                const QRectF& r = page.boxes.last().rect;
                page.rules.append({QLineF(r.topLeft(), r.bottomLeft())});
            }
        }
        if (band.ruleTop)
            page.rules.append({QLineF(origin, origin + QPointF(band.width, 0))});
        y_ += band.height;
    }

    const Report& report_;
    const RowSource* rows_;
    Document& doc_;
    double y_ = 0;
    double bottom_ = 0;
    bool bodyStarted_ = false;
    Measures measures_;
};

} // namespace

namespace {

// Lays the report out; after each detail band, `rowDone` is told how many rows are done
// and may stop the layout (nothing is then returned).
template <class RowDone>
std::optional<Document> layOut(const Report& report, RowSource* rows, RowDone rowDone)
{
    Document doc;
    doc.title = report.title;
    doc.paperMm = report.page.paper;
    doc.marginsMm = report.page.margins;

    // Rewinding before the first page is started makes the first page header show the first row.
    if (rows)
        rows->first();
    Paginator p(report, rows, doc);
    p.newPage();
    if (const Band* t = report.band(BandKind::Title))
        p.print(*t);
    // Rows are walked only when there is both a detail band and a row source; otherwise the
    // summary follows the title.
    if (const Band* d = report.band(BandKind::Detail); d && rows) {
        int done = 0;
        for (; !rows->eof(); rows->next()) {
            p.print(*d);
            if (!rowDone(++done))
                return std::nullopt;
        }
    }
    if (const Band* s = report.band(BandKind::Summary))
        p.print(*s);
    return doc;
}

} // namespace

Document Report::layout(RowSource* rows) const
{
    // The callback never stops, so the optional always holds a document.
    return *layOut(*this, rows, [](int) { return true; });
}

std::optional<Document> Report::layout(RowSource* rows, Progress& progress) const
{
    // A row count of -1 (not known) is clamped to 0, the progress total for unknown.
    ProgressScope scope(progress, Progress::layingOut(), rows ? qMax(0, rows->count()) : 0);
    return layOut(*this, rows, [&scope](int done) { return scope.advance(done); });
}

Document Report::layout() const
{
    if (DataSet* ds = dataSet()) {
        DataSetRows rows(*ds);
        return layout(&rows);
    }
    return layout(nullptr);
}

bool Report::Preview() const
{
    std::optional<Document> doc;
    // Only a report with a data set reports progress; without one no rows are walked and the
    // layout cannot be stopped.
    if (DataSet* ds = dataSet()) {
        DataSetRows rows(*ds);
        doc = layout(&rows, Progress::current());
    } else {
        doc = layout(nullptr);
    }
    // False only when the operator stopped the layout; nothing is shown then.
    if (!doc)
        return false;
    Previewer::current().preview(*doc);
    return true;
}

} // namespace reports
