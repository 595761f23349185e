// Files made by an earlier version: upgraded at opening with every row and row key kept
// and a copy aside; newer files refused; a failing step leaves the file as it was; a
// table rebuilt to a wider description keeps its rows, keys, counter, indexes and triggers.
#include "TestDb.h"

#include "data/Errors.h"
#include "data/Passwords.h"
#include "data/Schema.h"
#include "data/Upgrade.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// Converts to std::string so that gtest prints the text readably in failure messages and compares
// it with std::string.
std::string s(const QString& t) { return t.toStdString(); }

qint64 scalar(Database& db, const QString& sql)
{
    // Gives the first column of the first row as a number, or -1 when the query returns no row.
    Stmt st = db.prepare(sql);
    return st.step() ? st.int64(0) : -1;
}

// Every row of the program's tables (their described columns) with its row key, and the
// AUTOINCREMENT counters.
QByteArray rowsDigest(Database& db)
{
    // Each value is fed in as text with a marker, so any changed value, key, NULL or counter
    // changes the digest. Equal digests stand for equal contents.
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const TableDef& t : schemaTables()) {
        QStringList cols;
        // Names are double-quoted so that column names such as percent or time are read as
        // identifiers.
        for (const ColumnDef& c : t.columns)
            cols << QLatin1Char('"') + c.name + QLatin1Char('"');
        // Ordering by rowid makes the digest depend on which key each row has, not only on the set
        // of rows.
        Stmt st = db.prepare(
            QStringLiteral("select rowid, %1 from \"%2\" order by rowid").arg(cols.join(", "), t.name));
        // columnCount includes the rowid, so keys are hashed too. The marker after each value ('~'
        // for NULL, '|' otherwise) keeps a NULL apart from a value with the same text. It also
        // keeps ('ab','c') apart from ('a','bc').
        while (st.step())
            for (int i = 0; i < st.columnCount(); ++i)
                h.addData((st.text(i) + QLatin1Char(st.isNull(i) ? '~' : '|')).toUtf8());
    }
    // sqlite_sequence holds the AUTOINCREMENT counters. Hashing them as name=seq; means a counter
    // reset to the highest remaining key would show, even with every row equal.
    Stmt seq = db.prepare(QStringLiteral("select name, seq from sqlite_sequence order by name"));
    while (seq.step())
        h.addData((seq.text(0) + QLatin1Char('=') + seq.text(1) + QLatin1Char(';')).toUtf8());
    return h.result();
}

// What the file is made of: every table, index and trigger with its statement.
QStringList layout(Database& db)
{
    QStringList out;
    // Ordering by type and name makes two files comparable whatever order their objects were made
    // in. Each entry is type|name|tbl_name|sql, which the rebuild test splits with section('|').
    Stmt st = db.prepare(QStringLiteral("select type, name, tbl_name, sql from sqlite_master order by type, name"));
    while (st.step())
        out << QStringList{st.text(0), st.text(1), st.text(2), st.text(3)}.join(QLatin1Char('|'));
    return out;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // SHA-256 of the whole file, or an empty array when it cannot be opened. It proves that a
    // refused file was left byte for byte as it was.
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                       : QByteArray();
}

// A file as version 1 made it, with rows the way the program stored them: gaps in the
// row keys, counters above the highest key left, services and payments.
QString version1FileWithRows(const QTemporaryDir& dir, const char* name = "DB.MDB")
{
    const QString path = dir.filePath(QLatin1String(name));
    // Deleting Users ID 3 removes the highest key, so its counter stays at 3 above the remaining
    // maximum of 2. Five service rows go in and two are deleted (service_id 2 and id 5), leaving
    // the 3 that the first test counts.
    createVersion1File(path);
    auto db = Database::openExisting(path);
    db->exec(QString::fromUtf8(
        "INSERT INTO Users (UserName, PassWord, Sabt, Payeh, Reports, Users) VALUES ('مدیر', '1234', 1, 1, 1, 1), "
        "('b', 'x', 0, 0, 1, 0), ('c', 'y', 1, 0, 0, 0);"
        "DELETE FROM Users WHERE ID = 3;"
        "INSERT INTO payeh (Title, percent) VALUES ('آژانس', 15);"
        "INSERT INTO driver (driver_id, driver_name, driver_status, driver_credit) VALUES (1, 'Ali', 1, 5000000), "
        "(2, 'Reza', 0, 0), (3, 'Hasan', 2, NULL);"
        "DELETE FROM driver WHERE driver_id = 2;"
        "INSERT INTO acount (acount_id, acount_name, acount_tel) VALUES (7, 'Pars', '88776655');"
        "INSERT INTO service (service_id, service_date, driver_id, driver_name, acount_id, acount_name, service_moeny, "
        "service_percent, Service_time) VALUES (1, '1405/01/01', 1, 'Ali', 7, 'Pars', 1000000, 150000, '08:00:00'), "
        "(2, '1405/01/01', 3, 'Hasan', 0, NULL, 2500000, 375000, '09:10:00'), "
        "(3, '1405/01/01', 1, 'ALI', 7, 'PARS', 700000, 105000, '10:00:00'), "
        "(4, '1405/01/02', 3, 'Hasan', 7, 'Pars', 900000, 135000, '11:00:00');"
        "INSERT INTO service (driver_bes_no, service_date, driver_id, driver_name, driver_bes, service_action) VALUES "
        "(1, '1405/01/02', 1, 'Ali', 200000, 'بابت پرداخت وجه به شماره  1');"
        "DELETE FROM service WHERE service_id = 2;"
        "DELETE FROM service WHERE id = 5;"
        "INSERT INTO PriceList (Place, Price) VALUES ('فرودگاه', 2500000);"
        "INSERT INTO cid (time, num, accid, accname) VALUES ('1405/01/01 08:00:00', '88776655', 7, 'Pars');"));
    return path;
}

// The layout a file of this program's version has from the start.
QStringList freshLayout()
{
    // The database is declared after the folder, so it closes before the folder is removed. The
    // layout is read while both still exist.
    QTemporaryDir dir;
    auto db = Database::createNew(dir.filePath("fresh.mdb"));
    return layout(*db);
}

} // namespace

TEST(FileUpgrade, AVersion1FileOpensUpgradedKeepingEveryRowAndKeyWithACopyAside)
{
    SKIP_ON_SERVER();
    QTemporaryDir dir;
    const QString path = version1FileWithRows(dir);
    QByteArray before;
    QStringList oldLayout;
    {
        auto db = Database::openExisting(path);
        EXPECT_EQ(fileSchemaVersion(*db), 1);
        before = rowsDigest(*db);
        oldLayout = layout(*db);
    }
    {
        // Opening through TDM is what upgrades the file. The service table then shows the 3 rows
        // left of the five inserted.
        TDM dm(path);
        EXPECT_EQ(dm.ADOTableService->recordCount(), 3);
    }
    auto db = Database::openExisting(path);
    EXPECT_EQ(scalar(*db, "PRAGMA user_version"), currentSchemaVersion());
    EXPECT_EQ(rowsDigest(*db), before);
    // The upgraded file must match a newly made one exactly: same tables, indexes, triggers and
    // statements.
    EXPECT_EQ(layout(*db), freshLayout());
    // No differences are reported between the summaries and the rows they are kept from.
    EXPECT_TRUE(compareSummaries(*db).empty());
    // A deleted last key is not handed out again.
    db->exec("INSERT INTO Users (UserName) VALUES ('d')");
    EXPECT_EQ(scalar(*db, "select max(ID) from Users"), 4);

    // The copy is the file as it was, at version 1.
    const QString copy = upgradeCopyPath(path, 1);
    ASSERT_TRUE(QFile::exists(copy));
    auto old = Database::openExisting(copy);
    // The copy carries user_version 0, while fileSchemaVersion read 1 from this same state above.
    // A version 1 file is recognised without a stored version number.
    EXPECT_EQ(scalar(*old, "PRAGMA user_version"), 0);
    EXPECT_EQ(rowsDigest(*old), before);
    EXPECT_EQ(layout(*old), oldLayout);

    // Opened again: nothing more to do, no copy made.
    QFile::remove(copy);
    const OpeningReport again = prepareFileForUse(*db);
    EXPECT_TRUE(again.upgrade.copy.isEmpty());
    EXPECT_EQ(again.upgrade.from, currentSchemaVersion());
    EXPECT_FALSE(QFile::exists(copy));
}

TEST(FileUpgrade, AnOlderFilesPlainCodesStillLogInAndTakeTheirHash)
{
    SKIP_ON_SERVER();
    QTemporaryDir dir;
    const QString path = version1FileWithRows(dir);
    TDM dm(path);
    Table& users = *dm.ADOTableUser;
    // The codes are as the old file held them until their users log in.
    ASSERT_TRUE(users.locate({"UserName"}, {QString::fromUtf8("مدیر")}));
    EXPECT_EQ(users.asString("PassWord"), "1234");
    // A code stored as plain text still matches, so old users can log in before being rehashed.
    EXPECT_TRUE(passwords::matches("1234", users.asString("PassWord")));
    // The widened column takes the hash that the old width (50) refused.
    EXPECT_TRUE(passwords::rehashCurrentRow(users, "1234"));
    auto db = Database::openExisting(path);
    Stmt st = db->prepare(QString::fromUtf8("select PassWord from Users where UserName='مدیر'"));
    ASSERT_TRUE(st.step());
    EXPECT_GT(st.text(0).size(), 50);
    EXPECT_TRUE(passwords::matches("1234", st.text(0))) << s(st.text(0));
    EXPECT_FALSE(passwords::matches("12345", st.text(0)));
    // The other user's code is still the plain text, until he logs in.
    Stmt other = db->prepare(QStringLiteral("select PassWord from Users where UserName='b'"));
    ASSERT_TRUE(other.step());
    EXPECT_EQ(s(other.text(0)), "x");
    // Still a width: a text longer than any hash is refused.
    EXPECT_THROW(db->exec(QStringLiteral("update Users set PassWord='%1' where UserName='b'").arg(QString(129, 'p'))),
                 AppError);
}

TEST(FileUpgrade, UnusableFilesAreRefusedBeforeAnythingIsChanged)
{
    SKIP_ON_SERVER();
    struct Case {
        const char* what;
        bool version1;      // a file as version 1 made it, or one of this version
        const char* change; // what makes it unusable
        QString expected;   // a part of the message
    };
    // The newer-file case sets a version far above the program's. Each case's expected text is
    // checked only as a part of the message.
    const Case cases[] = {
        {"newer file", false, "PRAGMA user_version = 1000",
         QString::fromUtf8(
             "نسخه‌ی تازه‌تری از برنامه ساخته است (نسخه‌ی پرونده: 1000؛")},
        {"version 1 file lacking a column", true, "ALTER TABLE driver DROP COLUMN driver_credit", "driver_credit"},
        {"version 1 file lacking a table", true, "DROP TABLE PriceList", "PriceList"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("DB.MDB");
        if (c.version1)
            createVersion1File(path);
        else
            Database::createNew(path);
        {
            // The change is made and its connection closed before the bytes are taken, so the
            // digest reflects the unusable file as it stands.
            auto db = Database::openExisting(path);
            db->exec(QString::fromLatin1(c.change));
        }
        const QByteArray bytes = fileBytes(path);
        try {
            // TDM must throw. Reaching ADD_FAILURE means the file was opened.
            TDM dm(path);
            ADD_FAILURE() << "opened";
        } catch (const AppError& e) {
            EXPECT_TRUE(e.message().contains(c.expected)) << s(e.message());
        }
        EXPECT_EQ(DM, nullptr);
        // Same SHA-256 as before the attempt: nothing was written to the refused file.
        EXPECT_EQ(fileBytes(path), bytes);
        // Only the original file remains in the folder, so no upgrade copy or other file was left
        // beside it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"DB.MDB"});
    }
}

TEST(FileUpgrade, StepsRunInOrderFromTheFileVersionOnAndAFailingOneUndoesThemAll)
{
    SKIP_ON_SERVER();
    std::vector<int> ran;
    // Each step records its version and creates table step_N before it may throw. A failing step
    // therefore leaves work of its own that the rollback must undo as well.
    auto step = [&ran](int version, bool fail = false) {
        return UpgradeStep{version, "test step", [&ran, version, fail](Database& db) {
                               ran.push_back(version);
                               db.exec(QStringLiteral("CREATE TABLE step_%1 (x)").arg(version));
                               if (fail)
                                   throw AppError(QStringLiteral("step %1 broke").arg(version));
                           }};
    };
    struct Case {
        const char* what;
        int fileVersion;
        std::vector<UpgradeStep> steps;
        std::vector<int> expectedRun;
        int expectedVersion; // afterwards
        bool fails;
    };
    // Steps at or below the file's version are skipped: from version 3 only step 4 runs, and at
    // version 4 none runs. In the failing case all three ran, yet the version stays at 1.
    const std::vector<Case> cases{
        {"from version 1", 1, {step(2), step(3), step(4)}, {2, 3, 4}, 4, false},
        {"from version 3", 3, {step(2), step(3), step(4)}, {4}, 4, false},
        {"at the last version", 4, {step(2), step(3), step(4)}, {}, 4, false},
        {"third step fails", 1, {step(2), step(3), step(4, true)}, {2, 3, 4}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ran.clear();
        QTemporaryDir dir;
        const QString path = dir.filePath("DB.MDB");
        createVersion1File(path);
        auto db = Database::openExisting(path);
        // The stored version is overwritten to pose as a file of the case's version.
        db->exec(QStringLiteral("PRAGMA user_version = %1").arg(c.fileVersion));
        const QByteArray before = rowsDigest(*db);
        const QStringList oldLayout = layout(*db);
        try {
            const UpgradeResult r = upgradeFile(*db, c.steps);
            EXPECT_FALSE(c.fails);
            EXPECT_EQ(r.from, c.fileVersion);
            EXPECT_EQ(r.to, c.expectedVersion);
            // A copy path is reported only when some step ran. A file already at the last version
            // gets none.
            EXPECT_EQ(s(r.copy), c.expectedRun.empty() ? std::string() : s(upgradeCopyPath(path, c.fileVersion)));
        } catch (const UpgradeError& e) {
            // The English message carries the step's own error text. The user-facing message must
            // contain the given phrase.
            EXPECT_TRUE(c.fails) << s(e.englishMessage());
            EXPECT_EQ(e.kind, UpgradeError::StepFailed);
            EXPECT_TRUE(e.englishMessage().contains("step 4 broke")) << s(e.englishMessage());
            EXPECT_TRUE(e.message().contains(QString::fromUtf8("انجام نشد"))) << s(e.message());
        }
        EXPECT_EQ(ran, c.expectedRun);
        EXPECT_EQ(fileSchemaVersion(*db), c.expectedVersion);
        // After a failure the layout is as before, so step_2 and step_3 are gone although their
        // steps succeeded.
        if (c.fails)
            EXPECT_EQ(layout(*db), oldLayout);
        // A step_N table remains only when step N ran and nothing failed.
        for (int v = 2; v <= 4; ++v)
            EXPECT_EQ(db->hasTable(QStringLiteral("step_%1").arg(v)),
                      !c.fails && std::find(c.expectedRun.begin(), c.expectedRun.end(), v) != c.expectedRun.end())
                << v;
        EXPECT_EQ(rowsDigest(*db), before);
        // The copy exists exactly when some step ran, even when one failed. In the failing case
        // steps 2 to 4 ran, so a copy is expected.
        EXPECT_EQ(QFile::exists(upgradeCopyPath(path, c.fileVersion)), !c.expectedRun.empty());
    }
}

TEST(FileUpgrade, TheProgramsStepsCountUpByOneFromVersion2)
{
    SKIP_ON_SERVER();
    int expected = 2;
    // Versions must run 2, 3, 4 and so on with no gap or repeat, and the current version is the
    // last one. For example, steps 2 to 6 end with expected at 7, so the current version must be
    // 6.
    for (const UpgradeStep& st : upgradeSteps())
        EXPECT_EQ(st.version, expected++) << st.what;
    EXPECT_EQ(currentSchemaVersion(), expected - 1);
}

TEST(TableRebuild, AWiderOrLongerDescriptionKeepsRowsKeysCounterIndexesAndTriggers)
{
    SKIP_ON_SERVER();
    // Copies the program's description of the table and changes the size of the named column only.
    // An unmatched name leaves the copy unchanged.
    auto widened = [](const char* table, const char* column, int size) {
        TableDef def = *schemaTable(QLatin1String(table));
        for (ColumnDef& c : def.columns)
            if (c.name == QLatin1String(column))
                c.size = size;
        return def;
    };
    TableDef serviceWithNote = *schemaTable(QStringLiteral("service"));
    // Appends a text column named note of size 20 to the service description.
    serviceWithNote.columns.push_back({QStringLiteral("note"), FieldType::Text, 20, false, {}, 3});

    struct Case {
        const char* what;
        TableDef def;
        // Stored after the rebuild, and whether the file takes it.
        QString store;
        bool taken;
    };
    const std::vector<Case> cases{
        {"users' passwords wide enough for hashes", widened("Users", "PassWord", 128),
         QStringLiteral("INSERT INTO Users (UserName, PassWord) VALUES ('h', '%1')").arg(QString(128, 'p')), true},
        {"a password over the new width", widened("Users", "PassWord", 128),
         QStringLiteral("INSERT INTO Users (UserName, PassWord) VALUES ('h', '%1')").arg(QString(129, 'p')), false},
        {"caller numbers wider", widened("cid", "num", 40),
         QStringLiteral("INSERT INTO cid (num) VALUES ('%1')").arg(QString(40, '9')), true},
        {"drivers (no key column) with a wider name", widened("driver", "driver_name", 60),
         QStringLiteral("INSERT INTO driver (driver_id, driver_name) VALUES (9, '%1')").arg(QString(60, 'n')), true},
        {"services with a new column", serviceWithNote,
         QStringLiteral("INSERT INTO service (service_id, driver_id, driver_name, service_percent, note) "
                        "VALUES (7, 1, 'Ali', 12345, 'n')"),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = version1FileWithRows(dir);
        auto db = Database::openExisting(path);
        // The file is brought to the current layout first, so the rebuild starts from the layout
        // the program uses.
        prepareFileForUse(*db);
        const QByteArray before = rowsDigest(*db);
        // Everything except the table's own entry, including the indexes and triggers on it, must
        // come through the rebuild unchanged.
        QStringList others = layout(*db);
        others.removeIf([&](const QString& l) {
            return l.section('|', 0, 0) == "table" && l.section('|', 1, 1) == c.def.name;
        });

        rebuildTable(*db, c.def);

        // Every row with its key (the new column empty), every counter, every index and
        // trigger as it was; only the table's own statement changed.
        EXPECT_EQ(rowsDigest(*db), before);
        QStringList after = layout(*db);
        // Picks the rebuilt table's own entry, which starts with table|name|.
        const QStringList table = after.filter(QRegularExpression("^table\\|" + c.def.name + "\\|"));
        after.removeIf([&](const QString& l) { return table.contains(l); });
        EXPECT_EQ(after, others);
        ASSERT_EQ(table.size(), 1);
        // The stored statement must be exactly what createTableStatement makes for the new
        // description.
        EXPECT_EQ(s(table.first().section('|', 3)), s(createTableStatement(c.def)));

        try {
            db->exec(c.store);
            EXPECT_TRUE(c.taken);
        } catch (const AppError& e) {
            EXPECT_FALSE(c.taken) << s(e.message());
        }
        // The summaries' triggers still work on a rebuilt service table.
        db->exec("DELETE FROM service WHERE id = 1");
        EXPECT_TRUE(compareSummaries(*db).empty());
        EXPECT_TRUE(summaryFingerprintProblems(*db).isEmpty());
    }
}

TEST(FileUpgrade, AnOldFilesCallLogTakesCallerNumbersOfAnyRealLength)
{
    SKIP_ON_SERVER();
    QTemporaryDir dir;
    const QString path = version1FileWithRows(dir);
    auto db = Database::openExisting(path);
    const auto insert = [&](int length) {
        db->exec(QStringLiteral("INSERT INTO cid (time, num, accid) VALUES ('1405/01/01 09:00:00', '%1', 0)")
                     .arg(QString(length, '9')));
    };
    // 16 digits do not fit before the upgrade.
    EXPECT_THROW(insert(16), AppError); // the old width
    prepareFileForUse(*db);
    // At least version 6 is required for the widened caller number.
    EXPECT_GE(fileSchemaVersion(*db), 6);
    // The call logged before is kept with its key.
    EXPECT_EQ(scalar(*db, "select count(*) from cid where ID = 1 and num = '88776655' and accid = 7"), 1);
    insert(16);
    insert(255);
    // 255 digits are taken and 256 refused, so the new width is 255.
    EXPECT_THROW(insert(256), AppError);
    EXPECT_EQ(scalar(*db, "select max(length(num)) from cid"), 255);
    // The two accepted inserts took keys 2 and 3 after the kept row 1, so the refused inserts used
    // up no key.
    EXPECT_EQ(scalar(*db, "select max(ID) from cid"), 3);
}
