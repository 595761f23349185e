/*
 * Lookups over a laid-out page: a box by name and occurrence, every box of a name, and band counts
 * per page and over the whole document. The pointers returned point into the page's own lists.
 */
#include "reports/Document.h"

namespace reports {

QStringList PlacedBox::shownLines() const
{
    QStringList out;
    out.reserve(lines.size());
    for (const PlacedLine& l : lines)
        out << l.text;
    return out;
}

const PlacedBox* Page::box(const QString& name, int occurrence) const
{
    for (const PlacedBox& b : boxes) {
        // The counter drops only on boxes whose name matches. Occurrence 1 skips the first match
        // and returns the second; a negative occurrence never reaches zero, so it gives nullptr.
        if (b.name == name && occurrence-- == 0)
            return &b;
    }
    return nullptr;
}

QList<const PlacedBox*> Page::boxesNamed(const QString& name) const
{
    QList<const PlacedBox*> out;
    for (const PlacedBox& b : boxes) {
        if (b.name == name)
            out << &b;
    }
    return out;
}

int Page::bandCount(const QString& name) const
{
    int n = 0;
    for (const PlacedBand& b : bands)
        n += b.name == name;
    return n;
}

int Document::bandCount(const QString& name) const
{
    int n = 0;
    for (const Page& p : pages)
        n += p.bandCount(name);
    return n;
}

} // namespace reports
