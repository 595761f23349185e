#include "data/Database.h"

#include "data/Errors.h"
#include "data/Schema.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtDebug>

#include <sqlite3.h>

#include <algorithm>

// ---------------------------------------------------------------- Stmt

namespace {

AppError closedConnection()
{
    return AppError(QStringLiteral("اتصال به پايگاه داده بسته شده است؛ برنامه را دوباره باز كنيد."),
                    QStringLiteral("statement used after its connection was closed"), SQLITE_MISUSE);
}

} // namespace

Stmt::~Stmt()
{
    if (!h_ || !h_->stmt)
        return;
    if (h_->cached) {
        sqlite3_reset(h_->stmt);
        sqlite3_clear_bindings(h_->stmt);
        --h_->users;
    } else {
        sqlite3_finalize(h_->stmt);
        h_->stmt = nullptr;
    }
}

void Stmt::bind(int i, const QVariant& v)
{
    sqlite3_stmt* s = get();
    if (!s)
        throw closedConnection();
    if (v.isNull() || !v.isValid()) {
        sqlite3_bind_null(s, i);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        sqlite3_bind_int64(s, i, v.toBool() ? 1 : 0);
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Long:
        sqlite3_bind_int64(s, i, v.toLongLong());
        break;
    case QMetaType::Double:
        sqlite3_bind_double(s, i, v.toDouble());
        break;
    default: {
        const QString t = v.toString();
        sqlite3_bind_text16(s, i, t.utf16(), int(t.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
    }
    }
}

void Stmt::bindInt(int i, qint64 v)
{
    if (!get())
        throw closedConnection();
    sqlite3_bind_int64(get(), i, v);
}

bool Stmt::step()
{
    sqlite3_stmt* s = get();
    if (!s)
        throw closedConnection();
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3* db = sqlite3_db_handle(s);
    const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
    const int code = sqlite3_extended_errcode(db);
    sqlite3_reset(s);
    throw Database::failure(db, code, msg);
}

qint64 Stmt::int64(int col) const { return get() ? sqlite3_column_int64(get(), col) : 0; }

QString Stmt::text(int col) const
{
    const void* p = get() ? sqlite3_column_text16(get(), col) : nullptr;
    if (!p)
        return {};
    return QString::fromUtf16(static_cast<const char16_t*>(p), sqlite3_column_bytes16(get(), col) / 2);
}

bool Stmt::isNull(int col) const { return !get() || sqlite3_column_type(get(), col) == SQLITE_NULL; }
int Stmt::columnCount() const { return get() ? sqlite3_column_count(get()) : 0; }

// ---------------------------------------------------------------- errors

bool Database::isFileCondition(int code)
{
    switch (code & 0xff) {
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return true;
    default:
        return false;
    }
}

AppError Database::failure(sqlite3* db, int code, const QString& engineText)
{
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    const QString path = file && *file ? QString::fromUtf8(file) : QStringLiteral("DB.MDB");
    qWarning("database: %s (code %d) on %s", qPrintable(engineText), code, qPrintable(path));

    static const QRegularExpression width(QStringLiteral("CHECK constraint failed: width:(\\w+):(\\d+)"));
    static const QRegularExpression whole(QStringLiteral("CHECK constraint failed: whole:(\\w+)"));
    QString message;
    if (auto w = width.match(engineText); w.hasMatch()) {
        message = QStringLiteral("متن فيلد «%1» بلندتر از اندازه آن است: حداكثر %2 حرف جا دارد. چيزي ثبت نشد.")
                      .arg(w.captured(1), w.captured(2));
    } else if (auto n = whole.match(engineText); n.hasMatch()) {
        message = QStringLiteral("مقدار فيلد «%1» عدد صحيح در محدوده مجاز نيست. چيزي ثبت نشد.").arg(n.captured(1));
    } else {
        switch (code & 0xff) {
        case SQLITE_FULL:
            message = QStringLiteral("پايگاه داده يا ديسك پر است؛ چيزي ثبت نشد. روي ديسك جا باز كنيد و دوباره "
                                     "امتحان كنيد.");
            break;
        case SQLITE_READONLY:
            message = QStringLiteral("پايگاه داده فقط خواندني است و چيزي در آن ثبت نمي شود. اجازه نوشتن در فايل "
                                     "«%1» و پوشه آن را بررسي كنيد.")
                          .arg(path);
            break;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            message = QStringLiteral("پايگاه داده در دست نسخه ديگري از برنامه است؛ چند لحظه بعد دوباره امتحان كنيد.");
            break;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            message = QStringLiteral("فايل «%1» آسيب ديده است. آن را از نسخه پشتيبان برگردانيد.").arg(path);
            break;
        default:
            message = QStringLiteral("پايگاه داده اين كار را نپذيرفت: %1").arg(engineText);
        }
    }
    return AppError(message, engineText, code);
}

QString Database::lastError() const
{
    return failure(db_, sqlite3_extended_errcode(db_), QString::fromUtf8(sqlite3_errmsg(db_))).message();
}

// ---------------------------------------------------------------- Database

Database::Database(sqlite3* db, QString path) : db_(db), path_(std::move(path)) {}

Database::~Database()
{
    // Statements still held by a Stmt (one kept past the data module) are finalised here
    // and their handles emptied: the Stmt then does nothing when it goes.
    for (auto& [sql, h] : cache_) {
        sqlite3_finalize(h->stmt);
        h->stmt = nullptr;
    }
    for (const auto& weak : own_)
        if (auto h = weak.lock()) {
            sqlite3_finalize(h->stmt);
            h->stmt = nullptr;
        }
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
        qWarning("database: %s (code %d) opening %s", qPrintable(msg), rc, qPrintable(path));
        throw AppError(QStringLiteral("فايل پايگاه داده «%1» باز نمي شود: %2").arg(path, msg), msg, rc);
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
        throw AppError(QStringLiteral("فايل پايگاه داده «%1» در پوشه «%2» پيدا نشد. برنامه را در پوشه كار آژانس "
                                      "اجرا كنيد، يا با ابزار پايگاه داده (dbtool) فايل تازه اي بسازيد.")
                           .arg(path, QFileInfo(fi.absolutePath()).absoluteFilePath()));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("فايل پايگاه داده «%1» خوانده نمي شود: %2").arg(path, f.errorString()));
    const QByteArray head = f.read(100);
    f.close();
    if (head.mid(4, 15) == "Standard Jet DB")
        throw AppError(QStringLiteral("فايل پايگاه داده «%1» از نوع قديمي Jet (Access) است. اين برنامه با قالب "
                                      "خودش كار مي كند: با ابزار پايگاه داده (dbtool) فايل تازه اي بسازيد و "
                                      "اطلاعات آژانس را در آن وارد كنيد.")
                           .arg(path));
    if (!head.startsWith("SQLite format 3"))
        throw AppError(QStringLiteral("فايل «%1» پايگاه داده اين برنامه نيست. پايگاه داده را از نسخه پشتيبان "
                                      "برگردانيد، يا با ابزار پايگاه داده (dbtool) فايل تازه اي بسازيد.")
                           .arg(path));
    std::unique_ptr<Database> d(new Database(openHandle(path, SQLITE_OPEN_READWRITE), path));
    try {
        d->configure();
        checkSchema(*d);
    } catch (const AppError& e) {
        if (e.engineCode() == 0 || isFileCondition(e.engineCode()))
            throw;
        throw AppError(QStringLiteral("فايل پايگاه داده «%1» باز نمي شود: %2").arg(path, e.details()), e.details(),
                       e.engineCode());
    }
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
        return Stmt(it->second);
    }
    sqlite3_stmt* s = nullptr;
    const int rc = sqlite3_prepare16_v3(db_, sql.utf16(), int(sql.size() * sizeof(char16_t)), SQLITE_PREPARE_PERSISTENT,
                                        &s, nullptr);
    if (rc != SQLITE_OK || !s) {
        sqlite3_finalize(s);
        if (rc == SQLITE_OK)
            throw AppError(QStringLiteral("the statement is empty"));
        throw failure(db_, sqlite3_extended_errcode(db_), QString::fromUtf8(sqlite3_errmsg(db_)));
    }
    auto handle = std::make_shared<StmtHandle>();
    handle->stmt = s;
    // The cached one is being stepped by an outer step: this one is used once.
    if (it != cache_.end()) {
        own_.erase(std::remove_if(own_.begin(), own_.end(), [](const auto& w) { return w.expired(); }), own_.end());
        own_.push_back(handle);
        return Stmt(handle);
    }
    if (cache_.size() > 400) {
        // Rewritten queries keep making new texts: forget the statements nobody holds.
        for (auto i = cache_.begin(); i != cache_.end();) {
            if (i->second->users == 0) {
                sqlite3_finalize(i->second->stmt);
                i->second->stmt = nullptr;
                i = cache_.erase(i);
            } else {
                ++i;
            }
        }
    }
    handle->cached = true;
    handle->users = 1;
    cache_.emplace(sql, handle);
    return Stmt(handle);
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
        const QString msg = QString::fromUtf8(err ? err : sqlite3_errmsg(db_));
        sqlite3_free(err);
        throw failure(db_, sqlite3_extended_errcode(db_), msg);
    }
}

// ---------------------------------------------------------------- transactions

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
    if (!outer_)
        return;
    char* err = nullptr;
    const int rc = sqlite3_exec(db_.db_, "COMMIT", nullptr, nullptr, &err);
    if (rc == SQLITE_OK) {
        db_.joined_.clear();
        return;
    }
    // The step is not in the file: undo what is left of it and show the file as it is.
    const QString msg = QString::fromUtf8(err ? err : sqlite3_errmsg(db_.db_));
    sqlite3_free(err);
    const AppError refused = failure(db_.db_, sqlite3_extended_errcode(db_.db_), msg);
    db_.rollBack();
    throw refused;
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
    db_.rollBack();
}

void Database::rollBack()
{
    // A failed COMMIT has usually been undone by the engine already.
    if (!sqlite3_get_autocommit(db_))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    // Data sets that stored or read rows in the undone step show what the file now holds.
    auto joined = std::move(joined_);
    joined_.clear();
    for (RowWatcher* w : joined) {
        if (std::find(watchers_.begin(), watchers_.end(), w) == watchers_.end())
            continue;
        try {
            w->transactionRolledBack();
        } catch (const AppError& e) {
            // Nothing more can be undone; the data set stays closed until it is reopened.
            qWarning("database: a data set could not be reread after a rollback: %s", qPrintable(e.message()));
        }
    }
}

void Database::joinTransaction(RowWatcher* w)
{
    if (std::find(joined_.begin(), joined_.end(), w) == joined_.end())
        joined_.push_back(w);
}

int Database::commitHook(void* self)
{
    auto* d = static_cast<Database*>(self);
    return std::exchange(d->failCommit_, false) ? 1 : 0;
}

void Database::failNextCommit()
{
    failCommit_ = true;
    sqlite3_commit_hook(db_, &Database::commitHook, this);
}

// ---------------------------------------------------------------- backup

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

// ---------------------------------------------------------------- readers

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
