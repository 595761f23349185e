/*
 * Builds Qt's print preview dialog for a laid-out Document, painted by paintDocument, and adds
 * "Save as PDF" and "Close" actions to its toolbar. Previewer::current returns the installed
 * previewer, or else a built-in one that shows this dialog; install lets another previewer take
 * its place.
 */
#include "reports/Preview.h"

#include "controls/Prompts.h"
#include "reports/Render.h"

#include <QAction>
#include <QFileDialog>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStyle>
#include <QToolBar>

namespace reports {

std::unique_ptr<QPrintPreviewDialog> makePreviewDialog(const Document& document, QPrinter& printer)
{
    // Full-page mode places the origin at the paper's edge rather than at the printable area,
    // matching the document's own millimetre margins.
    printer.setPageLayout(pageLayoutFor(document));
    printer.setFullPage(true);
    printer.setDocName(document.title);

    // The dialog draws on the given printer, and the lambdas hold the document by reference, so
    // both must outlive the dialog.
    auto owned = std::make_unique<QPrintPreviewDialog>(&printer);
    QPrintPreviewDialog& dialog = *owned;
    dialog.setWindowTitle(QStringLiteral("Print Preview"));
    // Shared so that every copy of the lambda sees the same flag. The first paintRequested is
    // treated as making the preview; every later one is treated as a print run.
    auto firstRun = std::make_shared<bool>(true);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&document, &dialog, firstRun](QPrinter* p) {
                         // The printer dialog may have changed the paper; the document prints on its own.
                         p->setFullPage(true);
                         bool whole = true;
                         {
                             // The painter is scoped so that painting ends before the result is
                             // acted on.
                             QPainter painter(p);
                             whole = paintDocument(painter, *p, document, Progress::current());
                         }
                         // Stopped by the operator: while the preview is being made, the preview goes;
                         // while printing, the print run is given up.
                         if (!whole) {
                             // Queued so that the dialog is rejected after its own paint handler
                             // returns, not from inside it.
                             if (*firstRun)
                                 QMetaObject::invokeMethod(&dialog, &QDialog::reject, Qt::QueuedConnection);
                             else
                                 p->abort();
                         }
                         *firstRun = false;
                     });

    // The toolbar is found by type; without one, the dialog gets no extra actions.
    if (QToolBar* bar = dialog.findChild<QToolBar*>()) {
        bar->addSeparator();
        QAction* save = bar->addAction(dialog.style()->standardIcon(QStyle::SP_DialogSaveButton),
                                       QStringLiteral("Save as PDF"));
        QObject::connect(save, &QAction::triggered, &dialog, [&dialog, &document] {
            QString path = QFileDialog::getSaveFileName(&dialog, QStringLiteral("Save as PDF"),
                                                        document.title.isEmpty()
                                                            ? QStringLiteral("report.pdf")
                                                            : document.title + QStringLiteral(".pdf"),
                                                        QStringLiteral("PDF (*.pdf)"));
            if (path.isEmpty())
                return;
            // The check ignores case, so "Report.PDF" is kept as it is, while "report" becomes
            // "report.pdf".
            if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
                path += QStringLiteral(".pdf");
            if (!saveAsPdf(document, path, &Progress::current()))
                Prompts::current().message(QStringLiteral("فايل %1 نوشته نشد").arg(path));
        });
        QAction* close = bar->addAction(dialog.style()->standardIcon(QStyle::SP_DialogCloseButton),
                                        QStringLiteral("Close"));
        QObject::connect(close, &QAction::triggered, &dialog, &QDialog::reject);
    }
    return owned;
}

void showPreviewDialog(const Document& document)
{
    QPrinter printer(QPrinter::HighResolution);
    // The temporary dialog is destroyed at the end of this statement, before the printer it draws
    // on goes out of scope.
    makePreviewDialog(document, printer)->exec();
}

namespace {

class DialogPreviewer : public Previewer {
public:
    void preview(const Document& document) override { showPreviewDialog(document); }
};

// Null means the built-in dialog previewer is used; install(nullptr) returns to it.
Previewer* installed = nullptr;

} // namespace

Previewer& Previewer::current()
{
    static DialogPreviewer dialog;
    return installed ? *installed : dialog;
}

void Previewer::install(Previewer* p) { installed = p; }

} // namespace reports
