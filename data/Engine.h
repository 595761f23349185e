#pragma once
// The storage engine under the data layer: a connection to the agency's database and the
// statements prepared on it. Database, Stmt, the data sets and the snapshots speak only to
// these interfaces; an engine (data/SqliteEngine for the single-desk DB.MDB file) supplies
// them. Private to the data layer: nothing above data/ includes this header.
#include "data/Errors.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>

namespace engine {

// The kind of a value in a result's column.
enum class ValueKind { Null, Integer, Real, Text };

// A failure as the engine reports it: what kind it is, the engine's own text and code,
// and the name of the database for the operator's message (the file's path; empty when
// the engine does not know it).
struct Failure {
    FailureKind kind = FailureKind::Other;
    int code = 0;
    QString text;
    QString where;
};

// A prepared statement. Parameters are numbered from 1, result columns from 0. A
// statement whose connection has closed refuses binds and steps with an error and reads
// every column as empty.
class Statement {
public:
    virtual ~Statement() = default;

    virtual void bindNull(int i) = 0;
    virtual void bindInt64(int i, qint64 v) = 0;
    virtual void bindDouble(int i, double v) = 0;
    virtual void bindText(int i, QStringView v) = 0;
    virtual void bindUtf8(int i, const QByteArray& v) = 0;
    // True for a row, false when done; throws AppError (through Database::failure) when
    // the engine refuses, with the statement made ready to run again.
    virtual bool step() = 0;
    // Back to the start, every parameter unbound.
    virtual void reset() = 0;
    // The statement's user is done with it: a statement the connection keeps for its
    // next use of the same text is reset and waits for it; any other is thrown away.
    virtual void release() = 0;

    virtual int columnCount() const = 0;
    virtual ValueKind kind(int col) const = 0;
    virtual qint64 int64(int col) const = 0;
    virtual double real(int col) const = 0;
    virtual QString text(int col) const = 0;
    // The result column's name as the statement gives it.
    virtual QString columnName(int col) const = 0;
    // The table and column a result column reads straight from; empty for an expression
    // or when the engine does not say.
    virtual QString originTable(int col) const = 0;
    virtual QString originColumn(int col) const = 0;
    // The type the column was declared with in its table; empty when not known.
    virtual QString declaredType(int col) const = 0;
};

// A read-only connection of its own holding one read transaction from the moment it was
// opened to its end: a long result's remaining keys are read from it, as the database
// was when they were counted, while the main connection writes.
class ReadSnapshot {
public:
    virtual ~ReadSnapshot() = default; // ends the read transaction and closes
    // A statement read in the snapshot's transaction; null when it cannot be prepared.
    virtual std::unique_ptr<Statement> prepare(const QString& sql) = 0;
};

// A connection to the database, used by one thread.
class Connection {
public:
    virtual ~Connection() = default; // finalises every statement it prepared, then closes

    // Puts the connection's settings for the program's work in force (journal, waiting
    // for another connection's lock, cache).
    virtual void configure() = 0;

    // A prepared statement for this text, kept for the next use of the same text; one
    // of its own when the kept one is in use at the time. Throws when the text does not
    // prepare.
    virtual std::shared_ptr<Statement> prepare(const QString& sql) = 0;
    // Runs one or more statements with no result.
    virtual void exec(const QString& sql) = 0;
    // Whether the database has a table of this name (case does not matter).
    virtual bool hasTable(const QString& name) = 0;

    // The outer transaction of a write step: begun so that the write lock is taken before
    // anything is read. commit() throws when the database does not take the step.
    virtual void beginWrite() = 0;
    virtual void commit() = 0;
    // Undoes the open transaction, when the engine has not already.
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;

    // The row key the last insert on this connection gave its row.
    virtual qint64 lastInsertKey() const = 0;
    // A count that moves whenever any connection (this one or another) has changed the
    // data; equal counts mean nothing changed in between.
    virtual qint64 changeCount() = 0;

    // For tests: the next commit on this connection is refused, as when the disk fills up.
    virtual void failNextCommit() = 0;

    // A complete single-desk database file of the data as it is now, consistent while
    // others write, replacing `target`. False, with the reason in *error, when it failed.
    virtual bool backupTo(const QString& target, QString* error) = 0;

    // A second, read-only connection in a read transaction of its own; null when the
    // engine cannot give one without holding up the writers.
    virtual std::unique_ptr<ReadSnapshot> openReadSnapshot() = 0;

    // Calls `trace` with the text of every statement this connection starts (for the
    // benchmarks); an empty function stops it. With `withValues`, a statement's text
    // carries the values bound to it where the engine can say them (for tests that
    // replay what ran).
    virtual void setTrace(std::function<void(const QString&)> trace, bool withValues) = 0;
};

} // namespace engine
