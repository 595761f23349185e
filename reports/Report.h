#pragma once
// A small banded report engine. A report has a page (paper size and margins in mm) and
// bands (title, page header, detail, summary) holding boxes: labels with a caption, and
// field boxes showing a field of the current row. layout() places the bands on pages and
// gives a Document; nothing is painted there (see Render.h).
//
// Band order: on every page the page header first; the title band once, on the first
// page; one detail band per row of the data set, from its first row to its last, the
// data set's current row moving as it goes (so a page header shows the row that is
// current when it is printed); the summary once after the last row. A band that no
// longer fits above the bottom margin starts a new page.
#include "reports/Document.h"
#include "reports/Progress.h"

#include <QColor>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class DataSet;

namespace reports {

// The rows a report walks.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual void first() = 0;
    virtual bool eof() const = 0;
    virtual void next() = 0;
    // The current row's field as text; empty when there is no current row.
    virtual QString text(const QString& field) const = 0;
    // How many rows there are, when known without walking them; -1 otherwise.
    virtual int count() const { return -1; }
};

// A data set as a row source: moves the data set's own current row.
class DataSetRows final : public RowSource {
public:
    explicit DataSetRows(DataSet& ds) : ds_(ds) {}
    void first() override;
    bool eof() const override;
    void next() override;
    QString text(const QString& field) const override;
    int count() const override;

private:
    DataSet& ds_;
};

class Box {
public:
    Box(QString name, const QRectF& rectMm, QString family, double pointSize);
    virtual ~Box() = default;
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;

    // The text the box prints for the current row of rows (which may be null).
    virtual QString text(const RowSource* rows) const = 0;
    // Horizontal alignment as printed: a right-to-left box mirrors left and right.
    Qt::Alignment printedAlignment() const;

    QString name;
    QRectF rect;    // mm from the band's top left corner
    QString family; // design face, see Fonts.h
    double pointSize;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    Qt::Alignment alignment = Qt::AlignLeft; // as designed: AlignLeft, AlignHCenter or AlignRight
    bool rightToLeft = false;                // text runs right to left and alignment is mirrored
    bool wordWrap = true;                    // wrap inside the width; lines below the height are cut
    bool autoSize = false;                   // width follows the text, anchored by the printed alignment
    // Where an auto-size box may stand (left, right in mm of the band); the whole band
    // when unset. A box that would leave it is moved back inside, and wraps when wider.
    std::optional<std::pair<double, double>> room;
    bool ruleLeft = false; // a rule along the box's left side
    QColor background = Qt::white;
};

class Label final : public Box {
public:
    using Box::Box;
    QString text(const RowSource*) const override { return caption_; }
    const QString& caption() const { return caption_; }
    void setCaption(const QString& text) { caption_ = text; }

private:
    QString caption_;
};

class FieldBox final : public Box {
public:
    FieldBox(QString name, const QRectF& rectMm, QString family, double pointSize, QString field)
        : Box(std::move(name), rectMm, std::move(family), pointSize), field(std::move(field))
    {
    }
    QString text(const RowSource* rows) const override;

    QString field;
};

class Band {
public:
    Band(BandKind kind, QString name, double widthMm, double heightMm)
        : kind(kind), name(std::move(name)), width(widthMm), height(heightMm)
    {
    }
    Band(const Band&) = delete;
    Band& operator=(const Band&) = delete;

    // Adds a box at (left, top, width, height) mm in this band; the band owns it.
    Label* addLabel(const QString& name, const QRectF& rectMm, const QString& family, double pointSize,
                    const QString& caption = {});
    FieldBox* addField(const QString& name, const QRectF& rectMm, const QString& family, double pointSize,
                       const QString& field);
    const std::vector<std::unique_ptr<Box>>& boxes() const { return boxes_; }

    BandKind kind;
    QString name;
    double width;
    double height;
    bool ruleTop = false; // a rule along the band's top edge
    QColor background = Qt::white;

private:
    std::vector<std::unique_ptr<Box>> boxes_;
};

struct PageSetup {
    QSizeF paper{210, 297}; // mm, portrait
    QMarginsF margins;      // left, top, right, bottom, mm
};

class Report {
public:
    explicit Report(QString title = {});
    virtual ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // One band of each kind; adding a second of a kind replaces the first.
    Band* addBand(BandKind kind, const QString& name, double widthMm, double heightMm);
    Band* band(BandKind kind) const;
    Box* findBox(const QString& name) const;

    // Lays the report out over its own data set (none for a one-sheet report).
    Document layout() const;
    // Lays the report out over the given rows (nullptr: no rows at all).
    Document layout(RowSource* rows) const;
    // As layout(rows), telling progress of each row laid out; nothing when the operator
    // stopped it.
    std::optional<Document> layout(RowSource* rows, Progress& progress) const;
    // Lays the report out anew and shows it in the report preview; returns when closed.
    // A long list shows its progress and may be stopped by the operator: then nothing is
    // shown and the answer is false.
    bool Preview() const;

    QString title;
    PageSetup page;

protected:
    // The data set the detail band walks, or nullptr.
    virtual DataSet* dataSet() const { return nullptr; }

private:
    std::unique_ptr<Band> bands_[4];
};

} // namespace reports
