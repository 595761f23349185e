#pragma once
// The report preview: Qt's print preview with the document on its own paper size,
// zoom, page navigation, printer set-up and printing through the system's printers,
// plus a button that saves the document as a PDF file. Modal; returns when closed.
#include "reports/Document.h"

namespace reports {

void showPreviewDialog(const Document& document);

} // namespace reports
