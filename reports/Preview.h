#pragma once
// The report preview: Qt's print preview with the document on its own paper size,
// zoom, page navigation, printer set-up and printing through the system's printers,
// plus a button that saves the document as a PDF file and one that closes the window.
// Modal; returns when closed.
#include "reports/Document.h"

#include <QList>

#include <memory>

class QPrinter;
class QPrintPreviewDialog;

namespace reports {

// Where the program's documents are shown: the preview window, or in tests a recorder.
class Previewer {
public:
    virtual ~Previewer() = default;
    // Shows the document; returns when the operator has closed it.
    virtual void preview(const Document& document) = 0;

    static Previewer& current();
    // Installs p (not owned) as the current implementation; nullptr restores the window.
    static void install(Previewer* p);
};

// Test implementation: keeps each document handed to the preview, in order.
class ScriptedPreview : public Previewer, public QList<std::shared_ptr<Document>> {
public:
    ScriptedPreview() { install(this); }
    ~ScriptedPreview() override { install(nullptr); }
    void preview(const Document& document) override { append(std::make_shared<Document>(document)); }
};

void showPreviewDialog(const Document& document);

// The preview window of showPreviewDialog, not yet shown. It prints on printer, which
// it sets to the document's paper; printer and document must outlive the window.
std::unique_ptr<QPrintPreviewDialog> makePreviewDialog(const Document& document, QPrinter& printer);

} // namespace reports
