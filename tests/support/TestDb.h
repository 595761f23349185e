#pragma once
// A fresh database file in a temporary folder for each test, made by the same schema
// code as the database tool, and the data module opened on it.
#include "data/Database.h"
#include "data/UnitDM.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class TestDb {
public:
    TestDb()
    {
        path = dir.filePath("DB.MDB");
        Database::createNew(path);
    }
    // Runs statements on the file directly (not through the data module).
    void exec(const QString& sql)
    {
        auto d = Database::openExisting(path);
        d->exec(sql);
    }
    std::unique_ptr<TDM> openModule() { return std::make_unique<TDM>(path); }

    QTemporaryDir dir;
    QString path;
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
