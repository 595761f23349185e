#pragma once
// The connection to the agency's database (an SQLite file named DB.MDB, through the
// engine in data/SqliteEngine).
#include "data/Errors.h"
#include "data/RowWatcher.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

namespace engine {
class Connection;
class Statement;
struct Failure;
} // namespace engine

// A prepared statement borrowed from the connection's cache (reset and given back when
// it goes away), or one of its own when the cached one is in use at the time. A Stmt that
// outlives its connection holds an emptied statement: binds and steps throw, reads are
// empty.
class Stmt {
public:
    explicit Stmt(std::shared_ptr<engine::Statement> st) : st_(std::move(st)) {}
    Stmt(Stmt&& o) noexcept = default;
    Stmt& operator=(Stmt&&) = delete;
    ~Stmt();

    void bind(int i, const QVariant& v); // 1-based; null QVariant binds NULL
    void bindInt(int i, qint64 v);
    void bindNull(int i);
    // Text as UTF-8 bytes, for callers that hold it so already.
    void bindUtf8(int i, const QByteArray& v);
    // True for a row, false when done; throws on error, and when the connection has
    // closed since the statement was prepared.
    bool step();
    // Back to the start, every parameter unbound, to be run again.
    void reset();
    qint64 int64(int col) const;
    double real(int col) const;
    QString text(int col) const;
    bool isNull(int col) const;
    int columnCount() const;
    // The engine's statement (for the data layer's readers of results).
    engine::Statement& engineStatement() const { return *st_; }

private:
    std::shared_ptr<engine::Statement> st_;
};

class Database {
public:
    // Opens an existing database file; never creates one. Refuses a missing file, a file
    // that is not an SQLite database (an old Jet file among them), a damaged file and a
    // file that lacks a column the program reads, with a message naming the file and
    // what to do.
    static std::unique_ptr<Database> openExisting(const QString& path);
    // Creates a new file with the program's tables (for the database tool and tests).
    // Refuses to overwrite an existing file.
    static std::unique_ptr<Database> createNew(const QString& path);

    // Finalises every statement prepared on this connection, then closes it.
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& path() const { return path_; }
    // The engine's connection (for the data layer's own use).
    engine::Connection& engineConnection() const { return *conn_; }

    // A cached prepared statement for this text; throws with the engine's message.
    Stmt prepare(const QString& sql);
    // Runs one or more statements with no result.
    void exec(const QString& sql);
    // Whether the file has a table of this name (asked once per name).
    bool hasTable(const QString& name);

    // The key the last row inserted on this connection was given.
    qint64 lastInsertKey() const;
    // A count that moves whenever this or another connection has changed the data.
    qint64 changeCount();
    // Calls `trace` with the text of each statement the connection starts (for the
    // benchmarks); an empty function stops it.
    void setStatementTrace(std::function<void(const QString&)> trace, bool withValues = false);

    // The failure the engine reported: the operator's message in the program's words
    // (Persian), the engine's text kept as the details and written to the log.
    static AppError failure(const engine::Failure& f);
    // True for the failures that say something about the file or the disk rather than
    // the statement: full, read-only, busy, damaged.
    static bool isFileCondition(FailureKind kind);

    // Several stores that form one step: all or nothing. Nested scopes join the outer one.
    // The outer scope begins with BEGIN IMMEDIATE, which takes the file's write lock
    // before anything is read: what the step reads inside is what the file holds, and no
    // other copy of the program can write until the step ends. The step has succeeded
    // only when COMMIT has: a failed COMMIT is rolled back like any failed step, and the
    // data sets that stored or read rows inside it take a fresh snapshot.
    class Transaction {
    public:
        explicit Transaction(Database& db);
        ~Transaction(); // rolls back unless committed
        void commit();  // throws when the file does not take the step

    private:
        Database& db_;
        bool outer_;
        bool done_ = false;
    };
    bool inTransaction() const { return txDepth_ > 0; }
    // A reader that stored or read rows inside the running transaction: told when it is
    // undone.
    void joinTransaction(RowWatcher* w);

    // For tests: the next commit on this connection (of a transaction or of a single
    // statement) is refused, and the engine undoes it, as it does when the disk fills up
    // at that moment.
    void failNextCommit();

    // Online copy of the open database to another file, replacing that file.
    // Returns false (with the reason in *error) when the copy failed.
    bool backupTo(const QString& target, QString* error) const;

    // The readers of this connection (the open data sets), told before a row changes so
    // that they can keep it as it was in their snapshots.
    void watch(RowWatcher* w);
    void unwatch(RowWatcher* w);
    // Tells every reader but `except` that a row of `table` is about to change.
    void rowAboutToChange(const QString& table, qint64 rowid, const RowWatcher* except = nullptr);

private:
    Database(std::unique_ptr<engine::Connection> conn, QString path);
    // Undoes the running transaction (when the engine has not already) and tells the
    // readers that took part in it.
    void rollBack();

    std::unique_ptr<engine::Connection> conn_;
    QString path_;
    QHash<QString, bool> tables_;
    std::vector<RowWatcher*> watchers_;
    int txDepth_ = 0;
    std::vector<RowWatcher*> joined_;
};
