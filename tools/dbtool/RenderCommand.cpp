/*
 * Renders one of four report documents from a database file into a PDF for the tool's render
 * command. renderCommand makes sure a QGuiApplication exists before anything is painted. run then
 * parses and checks the arguments, opens a TDM on the file, and hands the work to serviceReceipt,
 * paymentReceipt, statement or the list report. Each helper reads through the global DM, fills a
 * report object's labels and returns its layout, which saveAsPdf writes out. Usage errors exit
 * with 2, failures with 1, and success with 0.
 */
#include "tools/dbtool/RenderCommand.h"

#include "data/Balances.h"
#include "data/Errors.h"
#include "data/Money.h"
#include "data/UnitDM.h"
#include "reports/Render.h"
#include "reports/UnitReportPay.h"
#include "reports/UnitReportService.h"

#include <QGuiApplication>
#include <QTextStream>

#include <memory>
#include <optional>

namespace reports {

namespace {

// Only one option is accepted per kind, and each option is a flag followed by its value.
const char* const kUsage = "usage: render <db-file> <service|list|pay|statement> <out.pdf> "
                           "[--id N | --number N | --driver C]\n";

// The agency row: the program always works on the first row of payeh.
void agencyRow(QString* title, QString* address, QString* phones)
{
    Table& payeh = *DM->ADOTablePayeh;
    // The first row is read even if payeh holds several; a null address or phones pointer skips
    // that field.
    payeh.first();
    *title = payeh.asString(QStringLiteral("Title"));
    if (address)
        *address = payeh.asString(QStringLiteral("Add"));
    if (phones)
        *phones = payeh.asString(QStringLiteral("Tel"));
}

Document serviceReceipt(const std::optional<QString>& id)
{
    Query& q = *DM->QueryViewService;
    // Without an id the view's query is used as it stands, and its first row is printed.
    if (id)
        q.rebuild({QStringLiteral("select *"), QStringLiteral("from service"),
                   QStringLiteral("where service_id<>0 and id=") + sqlNumber(*id)});
    q.first();
    // The message names the key when one was given, so a wrong --id is told apart from an empty
    // table.
    if (q.eof())
        throw AppError(id ? QStringLiteral("There is no service with row key %1").arg(*id)
                          : QStringLiteral("There is no service in the database"));

    TQRService r;
    QString title, address, phones;
    agencyRow(&title, &address, &phones);
    // Reads a field of the query's current row as text.
    auto f = [&](const char* field) { return q.asString(QLatin1String(field)); };
    r.Title->setCaption(title);
    r.QRLabel19->setCaption(address);
    r.QRLabel20->setCaption(phones);
    r.QRLabel9->setCaption(f("service_id"));
    r.QRLabel10->setCaption(f("service_date"));
    r.QRLabel11->setCaption(f("Service_time"));
    r.QRLabel12->setCaption(f("driver_id") + QLatin1Char(' ') + f("driver_name"));
    r.QRLabel23->setCaption(f("acount_id") + QLatin1Char(' ') + f("acount_name"));
    r.QRLabel13->setCaption(f("service_start_add"));
    r.QRLabel14->setCaption(f("service_target_add"));
    // The amount is followed by the Persian word for rial.
    r.QRLabel15->setCaption(f("service_moeny") + QStringLiteral(" ريال"));
    return r.layout();
}

Document paymentReceipt(const std::optional<QString>& number)
{
    QString n;
    if (number) {
        n = sqlNumber(*number);
    } else {
        // Without --number the latest payment is printed, taken as one below the next free number:
        // for example, a next number of 17 prints payment 16. A next number of 1 or less means
        // none exist.
        const qint64 next = nextNumber(*DM->QueryMaxD);
        if (next <= 1)
            throw AppError(QStringLiteral("There is no payment in the database"));
        n = QString::number(next - 1);
    }
    Query& q = *DM->QueryViewDriverBes;
    // Only the third line of the query text is replaced, so the view's select and from parts stay
    // as they are.
    q.replaceLine3(QStringLiteral("where driver_bes_no=") + n);
    q.first();
    if (q.eof())
        throw AppError(QStringLiteral("There is no payment number %1").arg(n));

    TQRPay r;
    QString title;
    agencyRow(&title, nullptr, nullptr);
    r.Title->setCaption(title);
    r.QRLabel9->setCaption(q.asString(QStringLiteral("driver_bes_no")));
    r.QRLabel10->setCaption(q.asString(QStringLiteral("service_date")));
    r.QRLabel12->setCaption(q.asString(QStringLiteral("driver_name")));
    r.QRLabel15->setCaption(q.asString(QStringLiteral("driver_bes")) + QStringLiteral(" ريال"));
    return r.layout();
}

Document statement(const QString& code)
{
    const QString c = sqlNumber(code);
    // One query selects the driver's service rows; the second sums the agency share and the
    // driver's due over the same rows, grouped by driver.
    DM->QueryDriverHesab->rebuild({QStringLiteral("select *"), QStringLiteral("from service"),
                                   QStringLiteral("where (driver_id=") + c + QLatin1Char(')')});
    Query& sums = *DM->QueryDriverHesabJM;
    sums.rebuild({QStringLiteral("select sum(service_percent),sum(driver_bes)"), QStringLiteral("from service"),
                  QStringLiteral("where (driver_id=") + c + QLatin1Char(')'), QStringLiteral("group by driver_id")});
    sums.first();

    TQR_DH r;
    // The two unnamed sums are read back by the column names Expr1000 and Expr1001.
    r.QRLabel10->setCaption(sums.asString(QStringLiteral("Expr1000")));
    r.QRLabel6->setCaption(sums.asString(QStringLiteral("Expr1001")));
    // The balance wording is derived from both sums read as money.
    r.QRLabel11->setCaption(balances::balancePhrase(sums.asMoney(QStringLiteral("Expr1000")),
                                                    sums.asMoney(QStringLiteral("Expr1001"))));
    return r.layout();
}

int run(const QStringList& args)
{
    QTextStream err(stderr);
    QStringList a = args;
    // A leading "render" word is dropped, so the arguments may be passed with or without it.
    if (!a.isEmpty() && a.first() == QLatin1String("render"))
        a.removeFirst();
    if (a.size() < 3) {
        err << kUsage;
        return 2;
    }
    const QString dbFile = a[0], kind = a[1], out = a[2];
    std::optional<QString> id, number, driver;
    // Options start at index 3 and are read in pairs. An option is accepted only with its own
    // kind, so --id given with pay counts as unknown.
    for (int i = 3; i < a.size(); i += 2) {
        // A trailing flag with no value after it is refused here.
        if (i + 1 >= a.size()) {
            err << "missing value after " << a[i] << '\n' << kUsage;
            return 2;
        }
        if (a[i] == QLatin1String("--id") && kind == QLatin1String("service"))
            id = a[i + 1];
        else if (a[i] == QLatin1String("--number") && kind == QLatin1String("pay"))
            number = a[i + 1];
        else if (a[i] == QLatin1String("--driver") && kind == QLatin1String("statement"))
            driver = a[i + 1];
        else {
            err << "unknown option " << a[i] << " for " << kind << '\n' << kUsage;
            return 2;
        }
    }
    const QStringList kinds{QStringLiteral("service"), QStringLiteral("list"), QStringLiteral("pay"),
                            QStringLiteral("statement")};
    // The kind is checked after the options, so an unknown kind that has options reports its first
    // option as unknown.
    if (!kinds.contains(kind)) {
        err << "unknown document " << kind << '\n' << kUsage;
        return 2;
    }
    // Statement is the only kind whose option is required; a missing --id or --number picks a
    // default row.
    if (kind == QLatin1String("statement") && !driver) {
        err << "statement needs --driver C\n" << kUsage;
        return 2;
    }

    try {
        // The file is opened inside the try, so a failure to open it also ends with its message
        // and exit code 1.
        TDM dm(dbFile);
        Document doc;
        if (kind == QLatin1String("service"))
            doc = serviceReceipt(id);
        else if (kind == QLatin1String("list"))
            doc = TQRservice2().layout();
        else if (kind == QLatin1String("pay"))
            doc = paymentReceipt(number);
        else
            doc = statement(*driver);
        if (!saveAsPdf(doc, out)) {
            err << "cannot write " << out << '\n';
            return 1;
        }
    } catch (const std::exception& e) {
        // The exception text is decoded as UTF-8 for the stream.
        err << QString::fromUtf8(e.what()) << '\n';
        return 1;
    }
    return 0;
}

} // namespace

int renderCommand(const QStringList& args)
{
    // Text is shaped and painted with the GUI library's fonts, which need a
    // QGuiApplication; a command-line caller may not have made one.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return run(args);
    // An existing non-GUI application cannot be replaced by a second one, so the command refuses
    // to run.
    if (QCoreApplication::instance()) {
        QTextStream(stderr) << "render needs a QGuiApplication\n";
        return 1;
    }
    // The offscreen platform lets rendering run without a display, unless the caller has already
    // chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // These are static because QGuiApplication keeps references to argc and argv for as long as it
    // exists.
    static int argc = 1;
    static char name[] = "dbtool";
    static char* argv[] = {name, nullptr};
    // The application lives only for this call and is destroyed when run returns.
    QGuiApplication app(argc, argv);
    return run(args);
}

} // namespace reports
