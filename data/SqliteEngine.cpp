/*
 * Implements the engine interface over SQLite: opening or creating the file, a read-write
 * connection with a cache of prepared statements, a second read-only connection for snapshots,
 * transactions, backups and tracing. Every engine failure becomes a thrown error through fail,
 * which maps the extended result code to a FailureKind and names the file. A cached statement
 * serves one user at a time and returns to the cache through release, while a second user of the
 * same text gets a one-off statement. The connection's destructor finalises every statement it
 * handed out, so one kept longer throws closedConnection instead of touching freed engine state.
 */
#include "data/SqliteEngine.h"

#include "data/Database.h"

#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <sqlite3.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

// configure turns on extended result codes, so the low byte selects the primary code:
// SQLITE_BUSY_SNAPSHOT (517) masks to 5, SQLITE_BUSY, and is reported as Busy.
FailureKind kindOf(int code)
{
    switch (code & 0xff) {
    case SQLITE_FULL:
        return FailureKind::Full;
    case SQLITE_READONLY:
        return FailureKind::ReadOnly;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return FailureKind::Busy;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return FailureKind::Damaged;
    case SQLITE_CONSTRAINT:
        return FailureKind::Constraint;
    default:
        return FailureKind::Other;
    }
}

// The failure the engine reported with this result code on connection db.
[[noreturn]] void fail(sqlite3* db, int code, const QString& text)
{
    // The failure carries the kind, the full extended code and the message; where is set only when
    // the engine names a file for the main database.
    engine::Failure f;
    f.kind = kindOf(code);
    f.code = code;
    f.text = text;
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    if (file && *file)
        f.where = QString::fromUtf8(file);
    throw Database::failure(f);
}

// The connection's last failure.
[[noreturn]] void failLast(sqlite3* db)
{
    fail(db, sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
}

AppError closedConnection()
{
    return AppError(QStringLiteral("اتصال به پايگاه داده بسته شده است؛ برنامه را دوباره باز كنيد."),
                    QStringLiteral("statement used after its connection was closed"), SQLITE_MISUSE,
                    FailureKind::Other);
}

// A prepared statement. The connection finalises every statement when it closes and
// empties it, so a statement that outlives its connection never touches a finalised one.
class SqliteStatement final : public engine::Statement {
public:
    explicit SqliteStatement(sqlite3_stmt* s) : s_(s) {}
    ~SqliteStatement() override { finalize(); }

    // Finalising a null statement does nothing in the engine, so this can run again from the
    // destructor after the connection has emptied it.
    void finalize()
    {
        sqlite3_finalize(s_);
        s_ = nullptr;
    }

    void bindNull(int i) override { sqlite3_bind_null(live(), i); }
    void bindInt64(int i, qint64 v) override { sqlite3_bind_int64(live(), i, v); }
    void bindDouble(int i, double v) override { sqlite3_bind_double(live(), i, v); }
    void bindText(int i, QStringView v) override
    {
        // The length is in bytes, two per UTF-16 unit; SQLITE_TRANSIENT makes the engine copy the
        // text, so the view need not outlive the call.
        sqlite3_bind_text16(live(), i, v.utf16(), int(v.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    }
    void bindUtf8(int i, const QByteArray& v) override
    {
        sqlite3_bind_text(live(), i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }

    // Only ROW and DONE are returned; any other code is read with its message before the reset,
    // which readies the statement for another step or its release, and is then thrown.
    bool step() override
    {
        sqlite3_stmt* s = live();
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        sqlite3* db = sqlite3_db_handle(s);
        const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
        const int code = sqlite3_extended_errcode(db);
        sqlite3_reset(s);
        fail(db, code, msg);
    }

    void reset() override
    {
        // Clearing the bindings means the next user of a cached statement starts from nulls, not
        // the previous user's values.
        if (!s_)
            return;
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }

    // A cached statement goes back to the connection's cache with one user fewer; a one-off
    // statement is finalised at once. After finalize this does nothing.
    void release() override
    {
        if (!s_)
            return;
        if (cached) {
            reset();
            --users;
        } else {
            finalize();
        }
    }

    int columnCount() const override { return s_ ? sqlite3_column_count(s_) : 0; }
    engine::ValueKind kind(int col) const override
    {
        switch (s_ ? sqlite3_column_type(s_, col) : SQLITE_NULL) {
        case SQLITE_NULL:
            return engine::ValueKind::Null;
        case SQLITE_INTEGER:
            return engine::ValueKind::Integer;
        case SQLITE_FLOAT:
            return engine::ValueKind::Real;
        default:
            return engine::ValueKind::Text;
        }
    }
    qint64 int64(int col) const override { return s_ ? sqlite3_column_int64(s_, col) : 0; }
    double real(int col) const override { return s_ ? sqlite3_column_double(s_, col) : 0.0; }
    QString text(int col) const override
    {
        // Read as the file holds it, without a converted copy inside the engine.
        const auto* p = s_ ? reinterpret_cast<const char*>(sqlite3_column_text(s_, col)) : nullptr;
        if (!p)
            return {};
        // The length comes from the engine, so the bytes need no terminating zero and an embedded
        // zero is kept.
        return QString::fromUtf8(p, sqlite3_column_bytes(s_, col));
    }
    QString columnName(int col) const override { return utf8(s_ ? sqlite3_column_name(s_, col) : nullptr); }
    QString originTable(int col) const override { return utf8(s_ ? sqlite3_column_table_name(s_, col) : nullptr); }
    QString originColumn(int col) const override { return utf8(s_ ? sqlite3_column_origin_name(s_, col) : nullptr); }
    QString declaredType(int col) const override { return utf8(s_ ? sqlite3_column_decltype(s_, col) : nullptr); }

    // A cached statement is lent to one user at a time: prepare lends it only at 0, and release
    // brings it back to 0.
    int users = 0;       // users of a kept statement now
    bool cached = false; // kept by the connection for the next use of the same text

private:
    static QString utf8(const char* p) { return p ? QString::fromUtf8(p) : QString(); }
    // Every bind and step goes through here, so a statement finalised by its closed connection
    // throws closedConnection instead of using a freed handle.
    sqlite3_stmt* live() const
    {
        if (!s_)
            throw closedConnection();
        return s_;
    }

    sqlite3_stmt* s_;
};

// A statement of the connection's cache, given back however its use ends.
struct Lease {
    // Held for one helper's statement, so release runs even when step throws.
    std::shared_ptr<engine::Statement> st;
    ~Lease() { st->release(); }
    engine::Statement* operator->() const { return st.get(); }
};

sqlite3* openHandle(const QString& path, int flags)
{
    sqlite3* db = nullptr;
    // FULLMUTEX lets the handle be used from several threads, with the engine serialising the
    // calls.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
    // The engine may allocate a handle even when opening fails, so it is closed here; no handle at
    // all means it ran out of memory.
    if (rc != SQLITE_OK) {
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close_v2(db);
        qWarning("database: %s (code %d) opening %s", qPrintable(msg), rc, qPrintable(path));
        throw AppError(QStringLiteral("فايل پايگاه داده «%1» باز نمي شود: %2").arg(path, msg), msg, rc, kindOf(rc));
    }
    return db;
}

// The read-only second connection of a snapshot.
class SqliteReadSnapshot final : public engine::ReadSnapshot {
public:
    explicit SqliteReadSnapshot(sqlite3* db) : db_(db) {}
    // The ROLLBACK ends the read transaction begun in openReadSnapshot; close_v2 leaves the handle
    // open until statements prepared on it are finalised.
    ~SqliteReadSnapshot() override
    {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db_);
    }
    std::unique_ptr<engine::Statement> prepare(const QString& sql) override
    {
        sqlite3_stmt* s = nullptr;
        const QByteArray text = sql.toUtf8();
        // Failure is returned as null, not thrown, so the caller can fall back to reading on the
        // main connection.
        if (sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &s, nullptr) != SQLITE_OK || !s) {
            sqlite3_finalize(s);
            return nullptr;
        }
        return std::make_unique<SqliteStatement>(s);
    }

private:
    sqlite3* db_;
};

class SqliteConnection final : public engine::Connection {
public:
    SqliteConnection(sqlite3* db, QString path) : db_(db), path_(std::move(path)) {}

    ~SqliteConnection() override
    {
        // Statements still held by a Stmt (one kept past the data module) are finalised
        // here and emptied: the Stmt then does nothing when it goes.
        for (auto& [sql, st] : cache_)
            st->finalize();
        for (const auto& weak : own_)
            if (auto st = weak.lock())
                st->finalize();
        sqlite3_close_v2(db_);
    }

    void configure() override
    {
        // Waits up to 5000 ms for another connection's lock before a call fails as Busy.
        sqlite3_busy_timeout(db_, 5000);
        sqlite3_extended_result_codes(db_, 1);
        // WAL mode lets a reader on a second connection keep its snapshot while this one writes;
        // openReadSnapshot relies on it.
        exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
        // A negative size is in KiB: 65536 KiB, 64 MiB of page cache.
        exec(QStringLiteral("PRAGMA cache_size=-65536"));
    }

    // Statements are cached by exact text; a cached one is lent only while no one uses it, marked
    // with users = 1 for release to undo.
    std::shared_ptr<engine::Statement> prepare(const QString& sql) override
    {
        auto it = cache_.find(sql);
        if (it != cache_.end() && it->second->users == 0) {
            ++it->second->users;
            return it->second;
        }
        sqlite3_stmt* s = nullptr;
        const int rc = sqlite3_prepare16_v3(db_, sql.utf16(), int(sql.size() * sizeof(char16_t)),
                                            SQLITE_PREPARE_PERSISTENT, &s, nullptr);
        if (rc != SQLITE_OK || !s) {
            sqlite3_finalize(s);
            // OK with no statement means the text held only whitespace or comments.
            if (rc == SQLITE_OK)
                throw AppError(QStringLiteral("the statement is empty"));
            failLast(db_);
        }
        auto st = std::make_shared<SqliteStatement>(s);
        // The kept one is being stepped by an outer step: this one is used once.
        if (it != cache_.end()) {
            // Expired entries are pruned before the new one is recorded, so own_ holds only
            // statements still alive for the destructor to finalise.
            own_.erase(std::remove_if(own_.begin(), own_.end(), [](const auto& w) { return w.expired(); }), own_.end());
            own_.push_back(st);
            return st;
        }
        // Above 400 texts every idle cached statement is finalised and dropped; lent ones stay, so
        // the cache may remain above 400 while they are in use.
        if (cache_.size() > 400) {
            // Rewritten queries keep making new texts: forget the statements nobody holds.
            for (auto i = cache_.begin(); i != cache_.end();) {
                if (i->second->users == 0) {
                    i->second->finalize();
                    i = cache_.erase(i);
                } else {
                    ++i;
                }
            }
        }
        st->cached = true;
        st->users = 1;
        cache_.emplace(sql, st);
        return st;
    }

    void exec(const QString& sql) override
    {
        char* err = nullptr;
        // exec runs every statement in the text; the engine's own message is preferred, then the
        // connection's.
        if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            const QString msg = QString::fromUtf8(err ? err : sqlite3_errmsg(db_));
            sqlite3_free(err);
            fail(db_, sqlite3_extended_errcode(db_), msg);
        }
    }

    bool hasTable(const QString& name) override
    {
        // Compared without case, so a table created as Service is found when asked for as service.
        const Lease st{
            prepare(QStringLiteral("select 1 from sqlite_master where type='table' and name=? collate nocase"))};
        st->bindText(1, name);
        return st->step();
    }

    // IMMEDIATE takes the write lock at once rather than at the first write, so reads inside the
    // transaction cannot be overtaken by another writer; the busy timeout applies to taking it.
    void beginWrite() override { exec(QStringLiteral("BEGIN IMMEDIATE")); }

    void commit() override
    {
        char* err = nullptr;
        if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, &err) == SQLITE_OK)
            return;
        const QString msg = QString::fromUtf8(err ? err : sqlite3_errmsg(db_));
        sqlite3_free(err);
        fail(db_, sqlite3_extended_errcode(db_), msg);
    }

    // ROLLBACK runs only while the connection is outside autocommit, since the transaction may
    // already be over.
    void rollback() override
    {
        // A failed COMMIT has usually been undone by the engine already.
        if (!sqlite3_get_autocommit(db_))
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }

    bool inTransaction() const override { return !sqlite3_get_autocommit(db_); }

    qint64 lastInsertKey() const override { return sqlite3_last_insert_rowid(db_); }

    qint64 changeCount() override
    {
        // Commits by other connections, as this one has seen them, and the rows this one
        // changed: both only grow, so their sum moves when either does.
        const Lease st{
            prepare(QStringLiteral("select (select data_version from pragma_data_version), total_changes()"))};
        // For example data_version 12 and 40 changes give 52; a commit by another connection or a
        // row changed here raises it. -1 when the query yields no row.
        return st->step() ? st->int64(0) + st->int64(1) : -1;
    }

    // The hook stays installed, but the flag is cleared on the first commit it sees, so only that
    // one commit is turned into a rollback and fails.
    void failNextCommit() override
    {
        failCommit_ = true;
        sqlite3_commit_hook(db_, &SqliteConnection::commitHook, this);
    }

    bool backupTo(const QString& target, QString* error) override
    {
        // The copy is built beside the target under a .part name and renamed only once complete,
        // so an unfinished copy never carries the target's name.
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
                // A page count of -1 copies the whole database in one step.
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
            // QFile::rename does not overwrite, so the old target is removed first; if the rename
            // still fails, the copy is removed and the error reported.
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

    // Returns null, leaving the caller to read on this connection, when the file is not in WAL
    // mode or the second handle cannot open or begin.
    std::unique_ptr<engine::ReadSnapshot> openReadSnapshot() override
    {
        // Outside WAL mode a reader would hold up the writers.
        {
            const Lease st{prepare(QStringLiteral("PRAGMA journal_mode"))};
            if (!st->step() || st->text(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
                return nullptr;
        }
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path_.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr) !=
            SQLITE_OK) {
            sqlite3_close_v2(db);
            return nullptr;
        }
        // Wrapped before configuring, so a failing BEGIN still closes the handle through the
        // wrapper's destructor.
        auto snapshot = std::make_unique<SqliteReadSnapshot>(db);
        sqlite3_busy_timeout(db, 5000);
        sqlite3_extended_result_codes(db, 1);
        // BEGIN is deferred: the snapshot is fixed by the first statement stepped on this handle
        // and held until the wrapper is destroyed.
        if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
            return nullptr;
        return snapshot;
    }

    void setTrace(std::function<void(const QString&)> trace, bool withValues) override
    {
        trace_ = std::move(trace);
        traceValues_ = withValues;
        if (!trace_) {
            sqlite3_trace_v2(db_, 0, nullptr, nullptr);
            return;
        }
        auto cb = [](unsigned, void* self, void* p, void* x) -> int {
            auto* c = static_cast<SqliteConnection*>(self);
            const char* text = static_cast<const char*>(x);
            // A trigger's step ("-- ...") is told as it is.
            if (c->traceValues_ && text && qstrncmp(text, "--", 2) != 0) {
                // With values, the expanded text has its bound parameters filled in; when the
                // engine cannot expand it, the plain text is told instead.
                if (char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(p))) {
                    c->trace_(QString::fromUtf8(expanded));
                    sqlite3_free(expanded);
                    return 0;
                }
            }
            c->trace_(QString::fromUtf8(text));
            return 0;
        };
        sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, cb, this);
    }

private:
    static int commitHook(void* self)
    {
        auto* c = static_cast<SqliteConnection*>(self);
        // A nonzero result makes the engine roll the commit back and report it as a constraint
        // failure.
        return std::exchange(c->failCommit_, false) ? 1 : 0;
    }

    sqlite3* db_;
    QString path_;
    // Keyed by statement text; each value's users field marks whether it is lent.
    std::unordered_map<QString, std::shared_ptr<SqliteStatement>> cache_;
    std::vector<std::weak_ptr<SqliteStatement>> own_; // statements used once, still held
    bool failCommit_ = false;
    std::function<void(const QString&)> trace_;
    bool traceValues_ = false;
};

} // namespace

namespace sqliteengine {

// Refuses a missing file, an unreadable one, or one without the engine's header in its first 100
// bytes, each with a message for the user, before opening it read-write; this open never creates a
// file.
std::unique_ptr<engine::Connection> openFile(const QString& path)
{
    QFileInfo fi(path);
    if (!fi.exists())
        throw AppError(QStringLiteral("فايل پايگاه داده «%1» در پوشه «%2» پيدا نشد. برنامه را در پوشه كار آژانس "
                                      "اجرا كنيد، يا با ابزار پايگاه داده (dbtool) فايل تازه اي بسازيد.")
                           .arg(path, QFileInfo(fi.absolutePath()).absoluteFilePath()));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("فايل پايگاه داده «%1» خوانده نمي شود: %2").arg(path, f.errorString()));
    const QByteArray head = f.read(100);
    f.close();
    // A file of another database format carries its own signature at byte 4 and gets its own
    // message.
    if (head.mid(4, 15) == "Standard Jet DB")
        throw AppError(QStringLiteral("فايل پايگاه داده «%1» از نوع قديمي Jet (Access) است. اين برنامه با قالب "
                                      "خودش كار مي كند: با ابزار پايگاه داده (dbtool) فايل تازه اي بسازيد و "
                                      "اطلاعات آژانس را در آن وارد كنيد.")
                           .arg(path));
    if (!head.startsWith("SQLite format 3"))
        throw AppError(QStringLiteral("فايل «%1» پايگاه داده اين برنامه نيست. پايگاه داده را از نسخه پشتيبان "
                                      "برگردانيد، يا با ابزار پايگاه داده (dbtool) فايل تازه اي بسازيد.")
                           .arg(path));
    return std::make_unique<SqliteConnection>(openHandle(path, SQLITE_OPEN_READWRITE), path);
}

std::unique_ptr<engine::Connection> createFile(const QString& path)
{
    if (QFileInfo::exists(path))
        throw AppError(QStringLiteral("The file \"%1\" already exists; it is not replaced.").arg(path));
    return std::make_unique<SqliteConnection>(openHandle(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE), path);
}

} // namespace sqliteengine
