/*
 * Wraps one engine connection for the data layer. Stmt forwards binds, steps and reads to an
 * engine statement and hands it back when it goes. Database opens or creates a server or file
 * database and turns engine failures into AppError with operator messages. It caches table
 * lookups, counts nested Transaction scopes in txDepth_ and keeps two reader lists: watchers_,
 * told before any row changes, and joined_, told when the running write step is undone. Only the
 * outermost scope begins, commits or rolls back; inner scopes just move the depth.
 */
#include "data/Database.h"

#include "data/Engine.h"
#include "data/Errors.h"
#include "data/PgEngine.h"
#include "data/Schema.h"
#include "data/SqliteEngine.h"

#include <QRegularExpression>
#include <QtDebug>

#include <algorithm>

// ---------------------------------------------------------------- Stmt

Stmt::~Stmt()
{
    // The defaulted move constructor empties the source shared_ptr, so only the Stmt still holding
    // the statement releases it.
    if (st_)
        st_->release();
}

void Stmt::bind(int i, const QVariant& v)
{
    // Both a null QVariant and a default-constructed (invalid) one bind NULL.
    if (v.isNull() || !v.isValid()) {
        st_->bindNull(i);
        return;
    }
    // Bool binds as 1 or 0 and the listed integer types widen to 64 bits. Any other type,
    // ULongLong or a date among them, binds as its toString() text.
    switch (v.typeId()) {
    case QMetaType::Bool:
        st_->bindInt64(i, v.toBool() ? 1 : 0);
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Long:
        st_->bindInt64(i, v.toLongLong());
        break;
    case QMetaType::Double:
        st_->bindDouble(i, v.toDouble());
        break;
    default:
        st_->bindText(i, v.toString());
    }
}

void Stmt::bindInt(int i, qint64 v) { st_->bindInt64(i, v); }
void Stmt::bindNull(int i) { st_->bindNull(i); }
void Stmt::bindUtf8(int i, const QByteArray& v) { st_->bindUtf8(i, v); }
bool Stmt::step() { return st_->step(); }
void Stmt::reset() { st_->reset(); }
qint64 Stmt::int64(int col) const { return st_->int64(col); }
double Stmt::real(int col) const { return st_->real(col); }
QString Stmt::text(int col) const { return st_->text(col); }
// Null is judged by the engine's kind for the column, not by the value a read would give.
bool Stmt::isNull(int col) const { return st_->kind(col) == engine::ValueKind::Null; }
int Stmt::columnCount() const { return st_->columnCount(); }

// ---------------------------------------------------------------- errors

bool Database::isFileCondition(FailureKind kind)
{
    // These four kinds describe the file or the disk. openExisting rethrows them unchanged instead
    // of wrapping them in its "cannot open" message.
    switch (kind) {
    case FailureKind::Full:
    case FailureKind::ReadOnly:
    case FailureKind::Busy:
    case FailureKind::Damaged:
        return true;
    default:
        return false;
    }
}

AppError Database::failure(const engine::Failure& f)
{
    const QString& engineText = f.text;
    // When the engine does not know the location, the messages and the log name DB.MDB.
    const QString path = f.where.isEmpty() ? QStringLiteral("DB.MDB") : f.where;
    qWarning("database: %s (code %d) on %s", qPrintable(engineText), f.code, qPrintable(path));

    // The schema's CHECK rules are recognised by their text. For example, "CHECK constraint
    // failed: width:Name:30" gives a message naming field Name and a limit of 30 characters.
    static const QRegularExpression width(QStringLiteral("CHECK constraint failed: width:(\\w+):(\\d+)"));
    static const QRegularExpression whole(QStringLiteral("CHECK constraint failed: whole:(\\w+)"));
    QString message;
    // The constraint patterns are tried before the failure kind, so a width or whole-number rule
    // gets its own message whatever kind the engine reported.
    if (auto w = width.match(engineText); w.hasMatch()) {
        message = QStringLiteral("متن فيلد «%1» بلندتر از اندازه آن است: حداكثر %2 حرف جا دارد. چيزي ثبت نشد.")
                      .arg(w.captured(1), w.captured(2));
    } else if (auto n = whole.match(engineText); n.hasMatch()) {
        message = QStringLiteral("مقدار فيلد «%1» عدد صحيح در محدوده مجاز نيست. چيزي ثبت نشد.").arg(n.captured(1));
    } else {
        // With no known rule in the text, the kind chooses the message. Unlisted kinds fall to the
        // default, which carries the engine's text.
        switch (f.kind) {
        case FailureKind::Full:
            message = QStringLiteral("پايگاه داده يا ديسك پر است؛ چيزي ثبت نشد. روي ديسك جا باز كنيد و دوباره "
                                     "امتحان كنيد.");
            break;
        case FailureKind::ReadOnly:
            message = QStringLiteral("پايگاه داده فقط خواندني است و چيزي در آن ثبت نمي شود. اجازه نوشتن در فايل "
                                     "«%1» و پوشه آن را بررسي كنيد.")
                          .arg(path);
            break;
        case FailureKind::Busy:
            message = QStringLiteral("پايگاه داده در دست نسخه ديگري از برنامه است؛ چند لحظه بعد دوباره امتحان كنيد.");
            break;
        case FailureKind::Damaged:
            message = QStringLiteral("فايل «%1» آسيب ديده است. آن را از نسخه پشتيبان برگردانيد.").arg(path);
            break;
        case FailureKind::ConnectionLost:
            message = QStringLiteral("ارتباط با سرور پايگاه داده «%1» قطع شد؛ چيزي ثبت نشد. پس از برقراري "
                                     "ارتباط دوباره امتحان كنيد.")
                          .arg(path);
            break;
        default:
            message = QStringLiteral("پايگاه داده اين كار را نپذيرفت: %1").arg(engineText);
        }
    }
    // The engine's text, code and kind travel with the error, so openExisting can decide whether
    // to rewrap it.
    return AppError(message, engineText, f.code, f.kind);
}

// ---------------------------------------------------------------- Database

Database::Database(std::unique_ptr<engine::Connection> conn, QString path)
    : conn_(std::move(conn)), path_(std::move(path))
{
}

// Statements still held by a Stmt (one kept past the data module) are finalised by the
// engine's connection as it closes: the Stmt then does nothing when it goes.
Database::~Database() = default;

std::unique_ptr<Database> Database::openExisting(const QString& path)
{
    // A server location and a file path take different engines. Both configure the connection and
    // then check the schema, and either step can throw.
    if (pgengine::isServerLocation(path)) {
        std::unique_ptr<Database> d(new Database(pgengine::openServer(path), path));
        try {
            d->conn_->configure();
            checkSchema(*d);
        } catch (const AppError& e) {
            // The checks name the database by its location: shown without the password.
            const QString shown = pgengine::shownLocation(path);
            // Both the message and the details get the full location replaced by the shown one.
            QString message = e.message(), details = e.details();
            message.replace(path, shown);
            details.replace(path, shown);
            // An engine failure other than a lost connection is restated as "cannot open on the
            // server" with the details. A lost connection keeps its own message, and an error with
            // code 0 keeps its message with only the location hidden.
            if (e.engineCode() != 0 && e.failureKind() != FailureKind::ConnectionLost)
                message = QStringLiteral("پايگاه داده «%1» روي سرور باز نمي شود: %2").arg(shown, details);
            throw AppError(message, details, e.engineCode(), e.failureKind());
        }
        return d;
    }
    std::unique_ptr<Database> d(new Database(sqliteengine::openFile(path), path));
    try {
        d->conn_->configure();
        checkSchema(*d);
    } catch (const AppError& e) {
        // Errors with no engine code, and file or disk conditions, pass through unchanged. Any
        // other engine failure is wrapped in a message naming the file, with the engine's details
        // attached.
        if (e.engineCode() == 0 || isFileCondition(e.failureKind()))
            throw;
        throw AppError(QStringLiteral("فايل پايگاه داده «%1» باز نمي شود: %2").arg(path, e.details()), e.details(),
                       e.engineCode(), e.failureKind());
    }
    return d;
}

std::unique_ptr<Database> Database::createNew(const QString& path)
{
    if (pgengine::isServerLocation(path)) {
        // The server's tables are made by its engine, in the server's dialect.
        std::unique_ptr<Database> d(new Database(pgengine::createServer(path), path));
        d->conn_->configure();
        return d;
    }
    // The connection is configured before createSchema, so the tables are made with the
    // connection's settings in force.
    std::unique_ptr<Database> d(new Database(sqliteengine::createFile(path), path));
    d->conn_->configure();
    createSchema(*d);
    return d;
}

Stmt Database::prepare(const QString& sql) { return Stmt(conn_->prepare(sql)); }

bool Database::hasTable(const QString& name)
{
    // Both a found and a missing table are cached, so a name keeps its first answer for the life
    // of the connection.
    auto it = tables_.find(name);
    if (it != tables_.end())
        return it.value();
    const bool found = conn_->hasTable(name);
    tables_.insert(name, found);
    return found;
}

void Database::exec(const QString& sql) { conn_->exec(sql); }

qint64 Database::lastInsertKey() const { return conn_->lastInsertKey(); }

qint64 Database::changeCount() { return conn_->changeCount(); }

void Database::setStatementTrace(std::function<void(const QString&)> trace, bool withValues)
{
    conn_->setTrace(std::move(trace), withValues);
}

// ---------------------------------------------------------------- transactions

Database::Transaction::Transaction(Database& db) : db_(db), outer_(db.txDepth_ == 0)
{
    // Only the outermost scope begins the write and clears the list of joined readers. Every scope
    // raises the depth, so nesting outer then inner takes the depth 0→1 (begin) and then 1→2 (no
    // begin).
    if (outer_) {
        db_.conn_->beginWrite();
        db_.joined_.clear();
    }
    ++db_.txDepth_;
}

void Database::Transaction::commit()
{
    // done_ stops a second commit and tells the destructor there is nothing left to undo.
    if (done_)
        return;
    done_ = true;
    --db_.txDepth_;
    if (!outer_)
        return;
    // done_ is already true here, so when a failed commit is rolled back and rethrown, the
    // destructor does nothing more.
    try {
        db_.conn_->commit();
    } catch (const AppError&) {
        // The step is not in the file: undo what is left of it and show the file as it is.
        db_.rollBack();
        throw;
    }
    // The joined readers are forgotten only after the commit succeeded; on failure, rollBack takes
    // them.
    db_.joined_.clear();
}

Database::Transaction::~Transaction()
{
    if (done_)
        return;
    // An uncommitted scope always gives its depth back, whether inner or outer.
    --db_.txDepth_;
    if (!outer_) {
        // An inner step failed; the outer step decides, and normally fails too.
        return;
    }
    // An outer scope left without commit(), after an exception for example, undoes the whole step.
    db_.rollBack();
}

void Database::rollBack()
{
    conn_->rollback();
    // Data sets that stored or read rows in the undone step show what the file now holds.
    auto joined = std::move(joined_);
    // The list is moved to a local and the member emptied before any reader is called, so a reader
    // that joins or unwatches during its callback does not change the list being walked.
    joined_.clear();
    for (RowWatcher* w : joined) {
        // A reader that is no longer watched is skipped and never called.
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
    // A reader joins at most once per step, however many rows it stores or reads.
    if (std::find(joined_.begin(), joined_.end(), w) == joined_.end())
        joined_.push_back(w);
}

void Database::failNextCommit() { conn_->failNextCommit(); }

// ---------------------------------------------------------------- backup

bool Database::backupTo(const QString& target, QString* error) const { return conn_->backupTo(target, error); }

// ---------------------------------------------------------------- readers

void Database::watch(RowWatcher* w)
{
    // Registering twice is harmless: each reader is listed once.
    if (std::find(watchers_.begin(), watchers_.end(), w) == watchers_.end())
        watchers_.push_back(w);
}

void Database::unwatch(RowWatcher* w)
{
    // A reader is removed from both lists, so it is told neither of later row changes nor of a
    // rollback of the running step.
    watchers_.erase(std::remove(watchers_.begin(), watchers_.end(), w), watchers_.end());
    joined_.erase(std::remove(joined_.begin(), joined_.end(), w), joined_.end());
}

void Database::rowAboutToChange(const QString& table, qint64 rowid, const RowWatcher* except)
{
    // `except` lets the reader making the change skip the notice of its own change.
    for (RowWatcher* w : watchers_)
        if (w != except)
            w->rowAboutToChange(table, rowid);
}
