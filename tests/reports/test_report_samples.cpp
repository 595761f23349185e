// The four documents filled from a realistic agency database and written as PDF through
// the database tool's render command: each is a readable PDF of its own paper size.
// With REPORT_SAMPLES_DIR set, the PDFs are kept there (to be looked at as pictures).
#include "SampleAgency.h"
#include "TestDb.h"

#include "tools/dbtool/RenderCommand.h"

#include <QFile>
#include <QRegularExpression>
#include <QSizeF>

namespace {

struct PdfFacts {
    int pages = 0;
    QSizeF firstPageMm;
};

// Page count and first page size from the PDF's page objects (Qt writes them plainly).
PdfFacts readPdf(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray data = f.readAll();
    EXPECT_TRUE(data.startsWith("%PDF-"));
    PdfFacts facts;
    facts.pages = data.count("/Type /Page\n") + data.count("/Type /Page\r") + data.count("/Type /Page ") +
                  data.count("/Type /Page/");
    static const QRegularExpression box(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"));
    const auto m = box.match(QString::fromLatin1(data));
    if (m.hasMatch())
        facts.firstPageMm = QSizeF(m.captured(1).toDouble() * 25.4 / 72, m.captured(2).toDouble() * 25.4 / 72);
    return facts;
}

} // namespace

TEST(ReportSamples, EachDocumentRendersFromTheDatabaseOnItsOwnPaper)
{
    TestDb db;
    {
        auto d = Database::openExisting(db.path);
        sample::fillAgency(*d);
    }
    const QString keep = qEnvironmentVariable("REPORT_SAMPLES_DIR");
    struct Case {
        const char* kind;
        QStringList options;
        QSizeF paper;
        int pages;
    } cases[] = {
        {"service", {"--id", "4"}, {80, 130}, 1},
        {"list", {}, {80, 297}, 2},
        {"pay", {}, {80, 90}, 1},
        {"statement", {"--driver", "1"}, {80, 200}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const QString out = (keep.isEmpty() ? db.dir.path() : keep) + QStringLiteral("/%1.pdf").arg(c.kind);
        QFile::remove(out);
        ASSERT_EQ(reports::renderCommand(QStringList{"render", db.path, c.kind, out} + c.options), 0);
        const PdfFacts facts = readPdf(out);
        EXPECT_EQ(facts.pages, c.pages);
        EXPECT_NEAR(facts.firstPageMm.width(), c.paper.width(), 0.5);
        EXPECT_NEAR(facts.firstPageMm.height(), c.paper.height(), 0.5);
    }
}
