#include "data/Database.h"

#include "data/Errors.h"
#include "data/Schema.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>

// ---------------------------------------------------------------- Stmt

Stmt::~Stmt()
{
    if (!s_)
        return;
    if (cached_) {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
        --cached_->users;
    } else {
        sqlite3_finalize(s_);
    }
}

void Stmt::bind(int i, const QVariant& v)
{
    if (v.isNull() || !v.isValid()) {
        sqlite3_bind_null(s_, i);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        sqlite3_bind_int64(s_, i, v.toBool() ? 1 : 0);
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Long:
        sqlite3_bind_int64(s_, i, v.toLongLong());
        break;
    case QMetaType::Double:
        sqlite3_bind_double(s_, i, v.toDouble());
        break;
    default: {
        const QString t = v.toString();
        sqlite3_bind_text16(s_, i, t.utf16(), int(t.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    }
    }
}

void Stmt::bindInt(int i, qint64 v) { sqlite3_bind_int64(s_, i, v); }

bool Stmt::step()
{
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3* db = sqlite3_db_handle(s_);
    const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_reset(s_);
    throw AppError(msg);
}

qint64 Stmt::int64(int col) const { return sqlite3_column_int64(s_, col); }

QString Stmt::text(int col) const
{
    const void* p = sqlite3_column_text16(s_, col);
    if (!p)
        return {};
    return QString::fromUtf16(static_cast<const char16_t*>(p), sqlite3_column_bytes16(s_, col) / 2);
}

bool Stmt::isNull(int col) const { return sqlite3_column_type(s_, col) == SQLITE_NULL; }
int Stmt::columnCount() const { return sqlite3_column_count(s_); }

// ---------------------------------------------------------------- Database

Database::Database(sqlite3* db, QString path) : db_(db), path_(std::move(path)) {}

Database::~Database()
{
    for (auto& [sql, c] : cache_)
        sqlite3_finalize(c->stmt);
    sqlite3_close_v2(db_);
}

namespace {

sqlite3* openHandle(const QString& path, int flags)
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close_v2(db);
        throw AppError(QStringLiteral("The database file \"%1\" cannot be opened: %2").arg(path, msg));
    }
    return db;
}

} // namespace

void Database::configure()
{
    sqlite3_busy_timeout(db_, 5000);
    sqlite3_extended_result_codes(db_, 1);
    exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    exec(QStringLiteral("PRAGMA cache_size=-65536"));
}

std::unique_ptr<Database> Database::openExisting(const QString& path)
{
    QFileInfo fi(path);
    if (!fi.exists())
        throw AppError(QStringLiteral("The database file \"%1\" was not found in the folder \"%2\". "
                                      "Start the program in the agency's working folder, or create a new "
                                      "database with the database tool (dbtool).")
                           .arg(path, QFileInfo(fi.absolutePath()).absoluteFilePath()));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("The database file \"%1\" cannot be read: %2").arg(path, f.errorString()));
    const QByteArray head = f.read(100);
    f.close();
    if (head.mid(4, 15) == "Standard Jet DB")
        throw AppError(QStringLiteral("The database file \"%1\" is an old Jet (Access) file. This program works "
                                      "on its own database format: create a new database with the database "
                                      "tool (dbtool) and enter the agency's data into it.")
                           .arg(path));
    if (!head.startsWith("SQLite format 3"))
        throw AppError(QStringLiteral("The file \"%1\" is not a database of this program. Restore the "
                                      "database from a backup, or create a new one with the database tool (dbtool).")
                           .arg(path));
    std::unique_ptr<Database> d(new Database(openHandle(path, SQLITE_OPEN_READWRITE), path));
    try {
        d->configure();
    } catch (const AppError& e) {
        throw AppError(QStringLiteral("The database file \"%1\" cannot be opened: %2").arg(path, e.message()));
    }
    checkSchema(*d);
    return d;
}

std::unique_ptr<Database> Database::createNew(const QString& path)
{
    if (QFileInfo::exists(path))
        throw AppError(QStringLiteral("The file \"%1\" already exists; it is not replaced.").arg(path));
    std::unique_ptr<Database> d(new Database(openHandle(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE), path));
    d->configure();
    createSchema(*d);
    return d;
}

Stmt Database::prepare(const QString& sql)
{
    auto it = cache_.find(sql);
    if (it != cache_.end() && it->second->users == 0) {
        ++it->second->users;
        return Stmt(it->second->stmt, it->second.get());
    }
    sqlite3_stmt* s = nullptr;
    const int rc = sqlite3_prepare16_v3(db_, sql.utf16(), int(sql.size() * sizeof(char16_t)), SQLITE_PREPARE_PERSISTENT,
                                        &s, nullptr);
    if (rc != SQLITE_OK || !s) {
        const QString msg = rc == SQLITE_OK ? QStringLiteral("the statement is empty") : lastError();
        sqlite3_finalize(s);
        throw AppError(msg);
    }
    // The cached one is being stepped by an outer step: this one is used once.
    if (it != cache_.end())
        return Stmt(s, nullptr);
    if (cache_.size() > 400) {
        // Rewritten queries keep making new texts: forget the statements nobody holds.
        for (auto i = cache_.begin(); i != cache_.end();) {
            if (i->second->users == 0) {
                sqlite3_finalize(i->second->stmt);
                i = cache_.erase(i);
            } else {
                ++i;
            }
        }
    }
    auto entry = std::make_unique<CachedStmt>();
    entry->stmt = s;
    entry->users = 1;
    CachedStmt* c = entry.get();
    cache_.emplace(sql, std::move(entry));
    return Stmt(s, c);
}

bool Database::hasTable(const QString& name)
{
    auto it = tables_.find(name);
    if (it != tables_.end())
        return it.value();
    Stmt st = prepare(QStringLiteral("select 1 from sqlite_master where type='table' and name=? collate nocase"));
    st.bind(1, name);
    const bool found = st.step();
    tables_.insert(name, found);
    return found;
}

void Database::exec(const QString& sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = translateError(QString::fromUtf8(err ? err : "unknown error"));
        sqlite3_free(err);
        throw AppError(msg);
    }
}

QString Database::lastError() const { return translateError(QString::fromUtf8(sqlite3_errmsg(db_))); }

QString Database::translateError(const QString& m) const
{
    static const QRegularExpression width(QStringLiteral("CHECK constraint failed: width:(\\w+):(\\d+)"));
    static const QRegularExpression whole(QStringLiteral("CHECK constraint failed: whole:(\\w+)"));
    if (auto w = width.match(m); w.hasMatch())
        return QStringLiteral("The text for field '%1' is too long: at most %2 characters fit. Nothing was stored.")
            .arg(w.captured(1), w.captured(2));
    if (auto w = whole.match(m); w.hasMatch())
        return QStringLiteral(
                   "The value for field '%1' is not a whole number in the allowed range. Nothing was stored.")
            .arg(w.captured(1));
    if (m.contains(QLatin1String("database is locked")))
        return QStringLiteral("The database file is busy in another copy of the program; try again. (%1)").arg(m);
    return m;
}

Database::Transaction::Transaction(Database& db) : db_(db), outer_(db.txDepth_ == 0)
{
    if (outer_) {
        db_.exec(QStringLiteral("BEGIN IMMEDIATE"));
        db_.joined_.clear();
    }
    ++db_.txDepth_;
}

void Database::Transaction::commit()
{
    if (done_)
        return;
    done_ = true;
    --db_.txDepth_;
    if (outer_) {
        db_.exec(QStringLiteral("COMMIT"));
        db_.joined_.clear();
    }
}

Database::Transaction::~Transaction()
{
    if (done_)
        return;
    --db_.txDepth_;
    if (!outer_) {
        // An inner step failed; the outer step decides, and normally fails too.
        return;
    }
    sqlite3_exec(db_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    // Table objects that stored rows in the undone step show what the file now holds.
    auto joined = std::move(db_.joined_);
    db_.joined_.clear();
    for (RowWatcher* w : joined)
        if (std::find(db_.watchers_.begin(), db_.watchers_.end(), w) != db_.watchers_.end())
            w->transactionRolledBack();
}

void Database::joinTransaction(RowWatcher* w)
{
    if (std::find(joined_.begin(), joined_.end(), w) == joined_.end())
        joined_.push_back(w);
}

bool Database::backupTo(const QString& target, QString* error) const
{
    const QString tmp = target + QStringLiteral(".part");
    QFile::remove(tmp);
    sqlite3* out = nullptr;
    int rc = sqlite3_open_v2(tmp.toUtf8().constData(), &out, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    QString msg;
    if (rc == SQLITE_OK) {
        sqlite3_backup* b = sqlite3_backup_init(out, "main", db_, "main");
        if (!b) {
            rc = sqlite3_errcode(out);
            msg = QString::fromUtf8(sqlite3_errmsg(out));
        } else {
            rc = sqlite3_backup_step(b, -1);
            sqlite3_backup_finish(b);
            if (rc == SQLITE_DONE)
                rc = SQLITE_OK;
            else
                msg = QString::fromUtf8(sqlite3_errstr(rc));
        }
        // The copy is a single self-contained file, readable without its journal.
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(out, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    } else {
        msg = out ? QString::fromUtf8(sqlite3_errmsg(out)) : QStringLiteral("cannot create the file");
    }
    sqlite3_close_v2(out);
    if (rc == SQLITE_OK) {
        QFile::remove(target);
        if (!QFile::rename(tmp, target)) {
            msg = QStringLiteral("cannot replace \"%1\"").arg(target);
            rc = SQLITE_ERROR;
        }
    }
    if (rc != SQLITE_OK) {
        QFile::remove(tmp);
        if (error)
            *error = msg;
        return false;
    }
    return true;
}

void Database::watch(RowWatcher* w)
{
    if (std::find(watchers_.begin(), watchers_.end(), w) == watchers_.end())
        watchers_.push_back(w);
}

void Database::unwatch(RowWatcher* w)
{
    watchers_.erase(std::remove(watchers_.begin(), watchers_.end(), w), watchers_.end());
    joined_.erase(std::remove(joined_.begin(), joined_.end(), w), joined_.end());
}

void Database::rowAboutToChange(const QString& table, qint64 rowid, const RowWatcher* except)
{
    for (RowWatcher* w : watchers_)
        if (w != except)
            w->rowAboutToChange(table, rowid);
}
