#pragma once
// The connection to the agency's database file (an SQLite file named DB.MDB).
#include "data/RowWatcher.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A prepared statement borrowed from the connection's cache (reset and given back when
// it goes away), or one of its own when the cached one is in use at the time.
struct CachedStmt {
    sqlite3_stmt* stmt = nullptr;
    int users = 0;
};

class Stmt {
public:
    Stmt(sqlite3_stmt* own, CachedStmt* cached) : s_(own), cached_(cached) {}
    Stmt(Stmt&& o) noexcept : s_(o.s_), cached_(o.cached_)
    {
        o.s_ = nullptr;
        o.cached_ = nullptr;
    }
    Stmt& operator=(Stmt&&) = delete;
    ~Stmt();

    sqlite3_stmt* get() const { return s_; }
    void bind(int i, const QVariant& v); // 1-based; null QVariant binds NULL
    void bindInt(int i, qint64 v);
    bool step(); // true for a row, false when done; throws on error
    qint64 int64(int col) const;
    QString text(int col) const;
    bool isNull(int col) const;
    int columnCount() const;

private:
    sqlite3_stmt* s_;
    CachedStmt* cached_; // null: the statement is this object's own
};

class Database {
public:
    // Opens an existing database file; never creates one. Refuses a missing file, a file
    // that is not an SQLite database (an old Jet file among them) and a file that lacks
    // a column the program reads, with a message naming the file and what to do.
    static std::unique_ptr<Database> openExisting(const QString& path);
    // Creates a new file with the program's tables (for the database tool and tests).
    // Refuses to overwrite an existing file.
    static std::unique_ptr<Database> createNew(const QString& path);

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& path() const { return path_; }
    sqlite3* handle() const { return db_; }

    // A cached prepared statement for this text; throws with the engine's message.
    Stmt prepare(const QString& sql);
    // Runs one or more statements with no result.
    void exec(const QString& sql);
    // Whether the file has a table of this name (asked once per name).
    bool hasTable(const QString& name);

    // The engine's message for the last failure, in the program's words where it can.
    QString lastError() const;
    QString translateError(const QString& engineMessage) const;

    // Several stores that form one step: all or nothing. Nested scopes join the outer one.
    class Transaction {
    public:
        explicit Transaction(Database& db);
        ~Transaction(); // rolls back unless committed
        void commit();
    private:
        Database& db_;
        bool outer_;
        bool done_ = false;
    };
    bool inTransaction() const { return txDepth_ > 0; }
    // A reader that stored rows inside the running transaction: told when it is undone.
    void joinTransaction(RowWatcher* w);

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
    Database(sqlite3* db, QString path);
    void configure();

    sqlite3* db_;
    QString path_;
    std::unordered_map<QString, std::unique_ptr<CachedStmt>> cache_;
    QHash<QString, bool> tables_;
    std::vector<RowWatcher*> watchers_;
    int txDepth_ = 0;
    std::vector<RowWatcher*> joined_;
};
