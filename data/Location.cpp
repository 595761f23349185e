/*
 * Turns the desk's choice of database into one location string: the environment value as given, a
 * libpq URI built from a DB.server settings file, or the path of DB.MDB. serverLocationFromText
 * checks every line and every key before it builds anything, so a broken file throws AppError
 * instead of giving part of a URI. serverLocationFromFile only reads the file as UTF-8 and hands
 * its text on.
 */
#include "data/Location.h"

#include "data/Errors.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QUrl>

namespace location {

namespace {

const QString kSettingsName = QStringLiteral("DB.server");
const QString kFileName = QStringLiteral("DB.MDB");

// The only keys accepted, compared after lower-casing, so "Host" and "HOST" both name host.
const QStringList kKeys = {QStringLiteral("host"),           QStringLiteral("port"),     QStringLiteral("database"),
                           QStringLiteral("user"),           QStringLiteral("password"), QStringLiteral("sslmode"),
                           QStringLiteral("connect_timeout")};
const QStringList kSslModes = {QStringLiteral("disable"), QStringLiteral("allow"),     QStringLiteral("prefer"),
                               QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")};

[[noreturn]] void refuse(const QString& fileName, const QString& problem)
{
    // Every problem with the settings is reported through here, as one AppError holding the file's
    // name and the problem's text.
    throw AppError(QStringLiteral("پرونده تنظیم سرور %1 نادرست است: %2").arg(fileName, problem));
}

// QUrl::toPercentEncoding leaves only letters, digits and "-._~" as they are, so an "@", ":" or
// "/" inside a part cannot split the URI; for example "p@ss" becomes "p%40ss".
QString encoded(const QString& part) { return QString::fromLatin1(QUrl::toPercentEncoding(part)); }

// A host for the URI: a name or address encoded, an IPv6 address in brackets, a socket
// folder ("/run/postgresql") encoded whole, as libpq reads it.
QString uriHost(const QString& host)
{
    // A colon outside a socket folder can only be an IPv6 address, so "::1" becomes "[::1]"; a
    // folder such as "/run/postgresql" becomes "%2Frun%2Fpostgresql".
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('/')))
        return QLatin1Char('[') + host + QLatin1Char(']');
    return encoded(host);
}

} // namespace

QString serverLocationFromText(const QString& text, const QString& fileName)
{
    QMap<QString, QString> settings;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Only the first '=' splits the line, so a value may itself hold '=', as a password such
        // as "a=b" does.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString lineNo = QString::number(i + 1);
        if (eq < 0)
            refuse(fileName, QStringLiteral("سطر %1 به شکل «نام = مقدار» نیست").arg(lineNo));
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        if (!kKeys.contains(key))
            refuse(fileName, QStringLiteral("نام «%1» در سطر %2 شناخته نیست").arg(line.left(eq).trimmed(), lineNo));
        // Duplicates are found after lower-casing, so "host" and "Host" on two lines count as one
        // key given twice.
        if (settings.contains(key))
            refuse(fileName, QStringLiteral("«%1» دو بار آمده است (سطر %2)").arg(key, lineNo));
        settings.insert(key, value);
    }

    const QString database = settings.value(QStringLiteral("database"));
    if (database.isEmpty())
        refuse(fileName, QStringLiteral("نام پایگاه داده (database) داده نشده است"));
    const QString port = settings.value(QStringLiteral("port"));
    // Presence is tested rather than emptiness, so "port =" with nothing after it is refused
    // instead of being dropped; sslmode and connect_timeout are handled the same way.
    if (settings.contains(QStringLiteral("port"))) {
        bool ok = false;
        const int n = port.toInt(&ok);
        // toInt would take a leading '+', so it is refused separately: "5432" passes, while "0",
        // "70000" and "+5432" do not.
        if (!ok || n < 1 || n > 65535 || port.startsWith(QLatin1Char('+')))
            refuse(fileName, QStringLiteral("درگاه (port) «%1» عددی از ۱ تا ۶۵۵۳۵ نیست").arg(port));
    }
    const QString sslmode = settings.value(QStringLiteral("sslmode"));
    if (settings.contains(QStringLiteral("sslmode")) && !kSslModes.contains(sslmode))
        refuse(fileName, QStringLiteral("sslmode «%1» شناخته نیست").arg(sslmode));
    const QString timeout = settings.value(QStringLiteral("connect_timeout"));
    if (settings.contains(QStringLiteral("connect_timeout"))) {
        bool ok = false;
        const int n = timeout.toInt(&ok);
        if (!ok || n < 0 || timeout.startsWith(QLatin1Char('+')))
            refuse(fileName, QStringLiteral("connect_timeout «%1» عدد درستی نیست").arg(timeout));
    }

    QString uri = QStringLiteral("postgresql://");
    const QString user = settings.value(QStringLiteral("user"));
    const QString password = settings.value(QStringLiteral("password"));
    // A user alone gives "user@", a password alone gives ":pass@", and with neither the whole part
    // is left out.
    if (!user.isEmpty() || !password.isEmpty()) {
        uri += encoded(user);
        if (!password.isEmpty())
            uri += QLatin1Char(':') + encoded(password);
        uri += QLatin1Char('@');
    }
    uri += uriHost(settings.value(QStringLiteral("host")));
    if (!port.isEmpty())
        uri += QLatin1Char(':') + port;
    uri += QLatin1Char('/') + encoded(database);
    QStringList query;
    if (!sslmode.isEmpty())
        query << QStringLiteral("sslmode=") + sslmode;
    if (!timeout.isEmpty())
        query << QStringLiteral("connect_timeout=") + timeout;
    if (!query.isEmpty())
        uri += QLatin1Char('?') + query.join(QLatin1Char('&'));
    return uri;
}

QString serverLocationFromFile(const QString& settingsFile)
{
    QFile f(settingsFile);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("پرونده تنظیم سرور %1 خوانده نشد").arg(settingsFile));
    return serverLocationFromText(QString::fromUtf8(f.readAll()), settingsFile);
}

QString databaseLocation(const QString& folder, const QString& environment)
{
    if (!environment.trimmed().isEmpty())
        return environment.trimmed();
    const QString settings = folder.isEmpty() ? kSettingsName : QDir(folder).filePath(kSettingsName);
    // A settings file that exists but is broken throws here; the code never falls back to DB.MDB
    // in that case.
    if (QFile::exists(settings))
        return serverLocationFromFile(settings);
    // An empty folder keeps the bare relative name "DB.MDB", which resolves against the working
    // folder.
    return folder.isEmpty() ? kFileName : QDir(folder).filePath(kFileName);
}

QString databaseLocation(const QString& folder)
{
    return databaseLocation(folder, qEnvironmentVariable("DESK_DATABASE"));
}

} // namespace location
