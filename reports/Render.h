#pragma once
// Painting a laid-out Document: on a printer (the preview and printing), on a PDF writer,
// on any paged paint device.
#include "reports/Document.h"
#include "reports/Progress.h"

#include <QString>

class QPainter;
class QPagedPaintDevice;
class QPageLayout;

namespace reports {

// The document's paper as a page layout: custom size, portrait, no margins (the
// document's own margins are already in its box positions).
QPageLayout pageLayoutFor(const Document& doc);

// Paints one page on a painter whose origin is the paper's top left corner and whose
// device has the given resolution (dots per inch).
void paintPage(QPainter& painter, const Page& page, double dpiX, double dpiY);

// Paints every page on an active painter of a paged device, starting a new device page
// between pages. The device's page layout should be pageLayoutFor(doc), full page.
void paintDocument(QPainter& painter, QPagedPaintDevice& device, const Document& doc);
// As above, telling progress of each page painted. False when the operator stopped it:
// the pages after that are not painted.
bool paintDocument(QPainter& painter, QPagedPaintDevice& device, const Document& doc, Progress& progress);

// Writes the document as a PDF file of its own paper size. False when the file cannot
// be written, or when progress is given and the operator stopped the writing (the file
// is then removed).
bool saveAsPdf(const Document& doc, const QString& path, Progress* progress = nullptr);

} // namespace reports
