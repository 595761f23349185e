#pragma once
// A fresh database file in a temporary folder for each test, made by the same schema
// code as the database tool, and the data module opened on it.
//
// With DESK_TEST_PG set to the URI of a PostgreSQL server's maintenance database (see
// scripts/pg-cluster.sh), each TestDb is instead a fresh database on that server, made
// with a name of its own and dropped at the end; `path` is then its URI.
#include "data/Database.h"
#include "data/PgEngine.h"
#include "data/UnitDM.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

// The server tests run against, or empty for the file.
inline QString testServer() { return qEnvironmentVariable("DESK_TEST_PG"); }

// Skips a test about the database file itself (an old Jet file, a read-only file, the
// file's copy, upgrades of older files) when the tests run against the server.
#define SKIP_ON_SERVER()                                                                                               \
  do {                                                                                                                 \
    if (!testServer().isEmpty())                                                                                       \
      GTEST_SKIP() << "about the database file itself";                                                                \
  } while (0)

class TestDb {
public:
    TestDb()
    {
        if (const QString server = testServer(); !server.isEmpty()) {
            static std::atomic<int> made{0};
            dbname = QStringLiteral("desk_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
            pgengine::dropDatabase(server, dbname);
            pgengine::createEmptyDatabase(server, dbname);
            path = pgengine::withDatabase(server, dbname);
        } else {
            path = dir.filePath("DB.MDB");
        }
        Database::createNew(path);
    }
    ~TestDb()
    {
        if (!dbname.isEmpty()) {
            try {
                pgengine::dropDatabase(testServer(), dbname);
            } catch (const AppError& e) {
                ADD_FAILURE() << "the test database was not dropped: " << e.details().toStdString();
            }
        }
    }
    // Runs statements on the file directly (not through the data module).
    void exec(const QString& sql)
    {
        auto d = Database::openExisting(path);
        d->exec(sql);
    }
    std::unique_ptr<TDM> openModule() { return std::make_unique<TDM>(path); }

    QTemporaryDir dir; // the file's folder, and a place for copies on either engine
    QString path;
    QString dbname; // on the server
};

// The first column of each result row as text ("-" for an empty value), read from the
// file through a connection of its own, independently of the data module's snapshots.
inline QStringList stored(const TestDb& db, const QString& sql)
{
    auto file = Database::openExisting(db.path);
    QStringList out;
    Stmt st = file->prepare(sql);
    while (st.step())
        out << (st.isNull(0) ? QStringLiteral("-") : st.text(0));
    return out;
}

// A fixture with the data module open on a fresh database.
class DataModuleTest : public ::testing::Test {
protected:
    void SetUp() override { dm = db.openModule(); }
    void reopen()
    {
        dm.reset();
        dm = db.openModule();
    }
    TestDb db;
    std::unique_ptr<TDM> dm;
};
