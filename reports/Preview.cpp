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

void showPreviewDialog(const Document& document)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(pageLayoutFor(document));
    printer.setFullPage(true);
    printer.setDocName(document.title);

    QPrintPreviewDialog dialog(&printer);
    dialog.setWindowTitle(QStringLiteral("Print Preview"));
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* p) {
        // The printer dialog may have changed the paper; the document prints on its own.
        p->setFullPage(true);
        QPainter painter(p);
        paintDocument(painter, *p, document);
    });

    if (QToolBar* bar = dialog.findChild<QToolBar*>()) {
        bar->addSeparator();
        QAction* save = bar->addAction(dialog.style()->standardIcon(QStyle::SP_DialogSaveButton),
                                       QStringLiteral("Save as PDF"));
        QObject::connect(save, &QAction::triggered, &dialog, [&] {
            QString path = QFileDialog::getSaveFileName(&dialog, QStringLiteral("Save as PDF"),
                                                        document.title.isEmpty() ? QStringLiteral("report.pdf")
                                                                                 : document.title + QStringLiteral(".pdf"),
                                                        QStringLiteral("PDF (*.pdf)"));
            if (path.isEmpty())
                return;
            if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
                path += QStringLiteral(".pdf");
            if (!saveAsPdf(document, path))
                Prompts::current().message(QStringLiteral("Cannot write %1").arg(path));
        });
    }
    dialog.exec();
}

} // namespace reports
