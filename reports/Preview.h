#pragma once
// The report preview: Qt's print preview with the document on its own paper size,
// zoom, page navigation, printer set-up and printing through the system's printers,
// plus a button that saves the document as a PDF file and one that closes the window.
// Modal; returns when closed.
#include "reports/Document.h"

#include <memory>

class QPrinter;
class QPrintPreviewDialog;

namespace reports {

void showPreviewDialog(const Document& document);

// The preview window of showPreviewDialog, not yet shown. It prints on printer, which
// it sets to the document's paper; printer and document must outlive the window.
std::unique_ptr<QPrintPreviewDialog> makePreviewDialog(const Document& document, QPrinter& printer);

} // namespace reports
