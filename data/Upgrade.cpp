/*
 * Brings a data file's layout up to the program's version, checks it each time the file is opened,
 * and can write the first layout from scratch. upgradeFile reads the version stored in the file's
 * user_version and refuses a file newer than its last step. Otherwise it copies the file aside,
 * then runs every later step inside one Database::Transaction, which is committed only after all
 * the steps and the schema check have succeeded. prepareFileForUse runs that upgrade, then
 * compares the summary tables with the service table and rebuilds them if they disagree.
 * rebuildTable remakes a table from its described layout while keeping its rows, row keys, key
 * counter, indexes and triggers.
 */
#include "data/Upgrade.h"

#include "data/Database.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <sqlite3.h>

#include <optional>

namespace {

// Upgrades are logged under this category: one info line for each step and one for the result. A
// warning is logged when the summaries are rebuilt at opening.
Q_LOGGING_CATEGORY(lcFile, "desk.file")

QString q(const QString& id) { return QLatin1Char('"') + id + QLatin1Char('"'); }

} // namespace

// The steps must stay in rising version order. upgradeFile takes the last step's version as its
// target and skips every step at or below the file's version, so a new step goes at the end with
// the next number.
const std::vector<UpgradeStep>& upgradeSteps()
{
    // The list is a function-local static, so every call returns the same object. upgradeFile
    // compares addresses against it to decide whether checkSchema runs, so the list must be handed
    // out by reference.
    static const std::vector<UpgradeStep> steps = {
        // Version 1 is the first layout (version1Statements).
        {2,
         "summaries keep exact sums of any size (upper and lower 32 bits) and the whole table's "
         "last row key, the fingerprint checked at every opening",
         [](Database& db) { recreateSummaries(db); }},
        {3, "an index that answers the statistics of a date range on its own",
         [](Database& db) { db.exec(statisticsIndexStatement()); }},
        {4, "users' passwords wide enough for a hash of the entry code",
         [](Database& db) { rebuildTable(db, QStringLiteral("Users")); }},
        {5,
         "summaries for the statistics of a range of dates: the totals of every day, every subscriber's use in "
         "every month and every year, and every subscriber's use in the order of the usage list",
         [](Database& db) { addMissingSummaries(db); }},
        {6, "the call log keeps a caller's number whole: its number column takes 255 characters",
         [](Database& db) { rebuildTable(db, QStringLiteral("cid")); }},
    };
    return steps;
}

// This is the last step's version, or 1 when there are no steps; with the list above it is 6.
int currentSchemaVersion()
{
    const auto& steps = upgradeSteps();
    return steps.empty() ? 1 : steps.back().version;
}

// A file that was never stamped reads 0 and counts as version 1, and so does any negative value. A
// first-layout file therefore needs no stamp. For example, user_version 0 gives 1, and 4 gives 4.
int fileSchemaVersion(Database& db)
{
    Stmt st = db.prepare(QStringLiteral("PRAGMA user_version"));
    const int v = st.step() ? int(st.int64(0)) : 0;
    return v < 1 ? 1 : v;
}

// The message for AppError is built by a lambda that runs before the members are set, so it uses
// the parameters rather than the members. Newer leaves the reason out, because its callers pass an
// empty one.
UpgradeError::UpgradeError(Kind k, const QString& p, int file, int program, const QString& why)
    : AppError([&] {
          switch (k) {
          case Newer:
              return QString::fromUtf8(
                         "پرونده‌ی داده‌ی \"%1\" را نسخه‌ی تازه‌تری از برنامه ساخته است (نسخه‌ی پرونده: %2؛ "
                         "این برنامه تا نسخه‌ی %3 را می‌شناسد). برنامه را به‌روز کنید؛ پرونده دست نخورد.")
                  .arg(p)
                  .arg(file)
                  .arg(program);
          case NoCopy:
              return QString::fromUtf8(
                         "پیش از به‌روزرسانی پرونده‌ی داده‌ی \"%1\" از نسخه‌ی %2 به %3 رونوشتی از آن ساخته "
                         "نشد، پس به‌روزرسانی انجام نشد و پرونده دست نخورد. جای خالی دیسک و اجازه‌ی نوشتن در "
                         "پوشه‌ی پرونده را بررسی کنید. (%4)")
                  .arg(p)
                  .arg(file)
                  .arg(program)
                  .arg(why);
          case StepFailed:
              // StepFailed leaves the switch and gets the shared message below. That message also
              // gives every path through the lambda a return value.
              break;
          }
          return QString::fromUtf8(
                     "به‌روزرسانی پرونده‌ی داده‌ی \"%1\" از نسخه‌ی %2 به نسخه‌ی %3 انجام نشد و پرونده "
                     "همان‌گونه که بود ماند. (%4)")
              .arg(p)
              .arg(file)
              .arg(program)
              .arg(why);
      }()),
      kind(k), path(p), fileVersion(file), programVersion(program), reason(why)
{
}

// Builds an English text from the stored kind, path, versions and reason, in the same three forms
// as the constructor. Newer has no reason in its text.
QString UpgradeError::englishMessage() const
{
    switch (kind) {
    case Newer:
        return QStringLiteral("The file \"%1\" is of version %2, made by a newer program; this one knows versions up "
                              "to %3. Use the newer program; the file was not changed.")
            .arg(path)
            .arg(fileVersion)
            .arg(programVersion);
    case NoCopy:
        return QStringLiteral("The file \"%1\" (version %2) could not be copied aside before the upgrade to version %3 "
                              "(%4); nothing was changed.")
            .arg(path)
            .arg(fileVersion)
            .arg(programVersion)
            .arg(reason);
    case StepFailed:
        break;
    }
    return QStringLiteral("Upgrading \"%1\" from version %2 to %3 failed; the file is as it was: %4")
        .arg(path)
        .arg(fileVersion)
        .arg(programVersion)
        .arg(reason);
}

// For example, "DB.MDB" at version 3 gives "DB.MDB.before-upgrade-3". The number is the version
// the file had before the upgrade.
QString upgradeCopyPath(const QString& path, int version)
{
    return path + QStringLiteral(".before-upgrade-%1").arg(version);
}

// Only this overload passes the program's own list, so it is the only one that also runs
// checkSchema after the steps.
UpgradeResult upgradeFile(Database& db) { return upgradeFile(db, upgradeSteps()); }

namespace {

// The count of commits by other connections, as this connection has seen them.
qint64 dataVersion(Database& db)
{
    // The value changes when another connection commits to the file. Comparing two readings shows
    // whether such a commit happened in between; -1 stands for no row.
    Stmt st = db.prepare(QStringLiteral("PRAGMA data_version"));
    return st.step() ? st.int64(0) : -1;
}

} // namespace

UpgradeResult upgradeFile(Database& db, const std::vector<UpgradeStep>& steps)
{
    // The target follows the same rule as currentSchemaVersion, but applied to the list that was
    // passed in.
    const int target = steps.empty() ? 1 : steps.back().version;
    UpgradeResult r;
    r.from = r.to = fileSchemaVersion(db);
    // A newer file is refused before anything is copied or locked.
    if (r.from > target)
        throw UpgradeError(UpgradeError::Newer, db.path(), r.from, target, {});
    // An up-to-date file returns with from equal to to, without making a copy or opening a
    // transaction.
    if (r.from == target)
        return r;
    // The copy cannot be made under the write lock (the engine refuses to copy from a
    // connection that is writing), so it is made first under another name; it is the
    // file as it is when no other connection has committed since, which is checked
    // under the lock. Otherwise (another copy of the program was writing, or upgrading
    // the file itself) it is made again.
    for (int attempt = 1;; ++attempt) {
        // For example, "DB.MDB.before-upgrade-1.new". Because of the temporary name, an older copy
        // under the final name stays in place until the new copy has been checked under the lock.
        const QString fresh = upgradeCopyPath(db.path(), r.from) + QStringLiteral(".new");
        // The reading is taken before the backup. If it is the same once the lock is held, no
        // other connection committed between the copy and the lock, so the copy matches the file
        // that the steps will change.
        const qint64 seen = dataVersion(db);
        QString why;
        // A failed backup stops everything before any change, and the reason from the backup is
        // carried in the error.
        if (!db.backupTo(fresh, &why))
            throw UpgradeError(UpgradeError::NoCopy, db.path(), r.from, target, why);
        // The write lock is held from here on. The version is read again because another program
        // may have upgraded the file while it was being copied.
        Database::Transaction tx(db);
        r.from = r.to = fileSchemaVersion(db);
        // In each of these three cases the fresh copy no longer matches or is not needed, so it is
        // deleted first.
        if (r.from > target || r.from == target || dataVersion(db) != seen) {
            QFile::remove(fresh);
            if (r.from > target)
                throw UpgradeError(UpgradeError::Newer, db.path(), r.from, target, {});
            // Another program already brought the file to the target, so the empty transaction is
            // committed and the result returns with from equal to to.
            if (r.from == target) {
                tx.commit();
                return r;
            }
            // There are at most five attempts. On the fifth, a file that keeps changing ends in a
            // NoCopy error instead of another copy.
            if (attempt < 5)
                continue;
            throw UpgradeError(UpgradeError::NoCopy, db.path(), r.from, target,
                               QStringLiteral("the file kept changing while it was copied"));
        }
        // The copy is named after the version read under the lock, which is the version the steps
        // start from.
        const QString copy = upgradeCopyPath(db.path(), r.from);
        // QFile::rename does not overwrite an existing file, so a copy left by an earlier upgrade
        // from the same version is removed first.
        QFile::remove(copy);
        // If the rename fails, the fresh copy is removed and NoCopy is thrown while the
        // transaction is still uncommitted.
        if (!QFile::rename(fresh, copy)) {
            QFile::remove(fresh);
            throw UpgradeError(UpgradeError::NoCopy, db.path(), r.from, target,
                               QStringLiteral("cannot name the copy \"%1\"").arg(copy));
        }
        try {
            // For example, a file at version 3 runs steps 4, 5 and 6 in that order.
            for (const UpgradeStep& s : steps) {
                if (s.version <= r.from)
                    continue;
                qCInfo(lcFile).noquote() << QStringLiteral("upgrading \"%1\" to version %2: %3")
                                                .arg(db.path())
                                                .arg(s.version)
                                                .arg(QString::fromUtf8(s.what));
                // Each step works on the open transaction, so nothing it does is committed until
                // every step and the check have succeeded.
                s.apply(db);
                // The version is stamped after each step, so the transaction always holds a
                // version that matches the steps applied so far.
                db.exec(QStringLiteral("PRAGMA user_version = %1").arg(s.version));
            }
            // The address comparison limits checkSchema to the program's own list. A shorter list
            // passed by a caller would leave the file short of the described layout.
            if (&steps == &upgradeSteps())
                checkSchema(db);
            tx.commit();
        } catch (const UpgradeError&) {
            throw;
        } catch (const std::exception& e) {
            // Any other exception becomes StepFailed and is thrown before the commit. An AppError
            // contributes its message(); any other exception contributes what() read as UTF-8.
            const auto* app = dynamic_cast<const AppError*>(&e);
            throw UpgradeError(UpgradeError::StepFailed, db.path(), r.from, target,
                               app ? app->message() : QString::fromUtf8(e.what()));
        }
        // from keeps the version before the upgrade, for the log and for the caller.
        r.to = target;
        r.copy = copy;
        qCInfo(lcFile).noquote() << QStringLiteral(
                                        "upgraded \"%1\" from version %2 to %3; the file as it was is \"%4\"")
                                        .arg(db.path())
                                        .arg(r.from)
                                        .arg(r.to)
                                        .arg(copy);
        return r;
    }
}

OpeningReport prepareFileForUse(Database& db)
{
    // A REPLACE on this connection deletes the replaced row with its delete triggers.
    db.exec(QStringLiteral("PRAGMA recursive_triggers = ON"));
    OpeningReport r;
    // The upgrade runs first, so the fingerprint check below reads the summaries in the layout of
    // the current version.
    r.upgrade = upgradeFile(db);
    // Another program's REPLACE (without recursive triggers) leaves the summaries behind;
    // the count and the last row key show it. Checked and mended under the write lock.
    Database::Transaction tx(db);
    // An empty list means the summaries agree with the service table.
    r.summaryProblems = summaryFingerprintProblems(db);
    if (!r.summaryProblems.isEmpty()) {
        qCWarning(lcFile).noquote()
            << QStringLiteral("the summaries of \"%1\" disagree with the service table and are rebuilt: %2")
                   .arg(db.path(), r.summaryProblems.join(QLatin1String("; ")));
        // The rebuild runs inside the same transaction as the check, so both see the same rows of
        // the service table.
        recreateSummaries(db);
    }
    tx.commit();
    return r;
}

// An unknown name throws before anything in the file is touched.
void rebuildTable(Database& db, const QString& table)
{
    const TableDef* def = schemaTable(table);
    if (!def)
        throw AppError(QStringLiteral("No table \"%1\" is described.").arg(table));
    rebuildTable(db, *def);
}

void rebuildTable(Database& db, const TableDef& def)
{
    Database::Transaction tx(db);
    QStringList have;
    {
        // These are the column names the file has now. An empty list means the file has no such
        // table.
        Stmt st = db.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
        st.bind(1, def.name);
        while (st.step())
            have << st.text(0);
    }
    if (have.isEmpty())
        throw AppError(QStringLiteral("The file has no table \"%1\" to rebuild.").arg(def.name));
    QStringList common;
    bool rowKey = false; // an INTEGER PRIMARY KEY: the row key is copied as that column
    // Only columns that are both described and present are copied, matched without regard to case.
    // Described columns the file lacks get their defaults, and file columns that are not described
    // are dropped.
    for (const ColumnDef& c : def.columns) {
        if (have.contains(c.name, Qt::CaseInsensitive))
            common << q(c.name);
        rowKey = rowKey || c.type == FieldType::AutoInc;
    }
    // The counter is absent when the file has no sequence row for this table.
    std::optional<qint64> counter;
    {
        Stmt st = db.prepare(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"));
        st.bind(1, def.name);
        if (st.step())
            counter = st.int64(0);
    }
    // The file's own indexes and triggers on the table, to be made again as they were.
    QStringList extras;
    {
        // ORDER BY rowid keeps the order in which they were created. Rows whose sql is NULL are
        // the indexes SQLite makes itself for UNIQUE and PRIMARY KEY constraints, which come back
        // with the new table.
        Stmt st = db.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type IN ('index', 'trigger') AND "
                                            "tbl_name = ? COLLATE NOCASE AND sql IS NOT NULL ORDER BY rowid"));
        st.bind(1, def.name);
        while (st.step())
            extras << st.text(0);
    }
    // For example, the cid table is built first as "cid__rebuilt".
    const QString temp = def.name + QStringLiteral("__rebuilt");
    // Without an AutoInc column, rowid is listed explicitly so the row keys survive the copy. With
    // one, the key column carries the row key. For example, Users copies "ID", "UserName", and so
    // on, while driver copies rowid followed by "driver_id", and so on.
    const QString cols = (rowKey ? QString() : QStringLiteral("rowid, ")) + common.join(QLatin1String(", "));
    db.exec(createTableStatement(def, temp));
    // The column list appears twice, once for the INSERT and once for the SELECT. The copied rows
    // meet the new table's constraints as they are inserted.
    db.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3").arg(q(temp), cols, q(def.name)));
    // Dropping the table drops its indexes and triggers without firing any.
    db.exec(QStringLiteral("DROP TABLE %1").arg(q(def.name)));
    // The rename comes after the drop, because the table's name is free only once the old table is
    // gone.
    db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(q(temp), q(def.name)));
    // Copying explicit keys leaves the sequence no lower than the highest key copied, and max
    // keeps the larger of that and the old counter. For example, with an old counter of 120 and
    // 100 as the highest key left, the sequence becomes 120 and the next new row gets 121. For an
    // empty table that has no sequence row, the insert below adds one.
    if (counter) {
        // Keys of deleted rows above the highest one left are not handed out again.
        Stmt st = db.prepare(QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?"));
        st.bindInt(1, *counter);
        st.bind(2, def.name);
        st.step();
        Stmt add = db.prepare(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT ?, ? "
                                             "WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = ?)"));
        add.bind(1, def.name);
        add.bindInt(2, *counter);
        add.bind(3, def.name);
        add.step();
    }
    // The saved indexes and triggers are made again only now, because their text names the table
    // by its original name.
    for (const QString& s : extras)
        db.exec(s);
    tx.commit();
}

// The first layout has seven data tables and their indexes. It also has three summary tables kept
// by triggers on insert, delete and update of service: sums and non-null counts per driver, for
// the whole table and per account. The constraints cap text widths, keep "whole" columns in the
// 32-bit range, and only require an integer for "money" columns. The summary triggers match keys
// with IS, so NULL keys share a row, and they delete a row when its n reaches 0. service_totals
// holds a single row that is inserted at creation and updated WHERE 1.
QStringList version1Statements()
{
    // As the first version wrote them, word for word; never to be changed.
    static const char* const statements[] = {
        R"sql(CREATE TABLE "Users" (
  "ID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "UserName" TEXT COLLATE NOCASE CONSTRAINT "width:UserName:50" CHECK (length("UserName") <= 50),
  "PassWord" TEXT COLLATE NOCASE CONSTRAINT "width:PassWord:50" CHECK (length("PassWord") <= 50),
  "Sabt" INTEGER CHECK ("Sabt" IS NULL OR "Sabt" IN (0, 1)),
  "Payeh" INTEGER CHECK ("Payeh" IS NULL OR "Payeh" IN (0, 1)),
  "Reports" INTEGER CHECK ("Reports" IS NULL OR "Reports" IN (0, 1)),
  "Users" INTEGER CHECK ("Users" IS NULL OR "Users" IN (0, 1))
))sql",
        R"sql(CREATE TABLE "payeh" (
  "ID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "Title" TEXT COLLATE NOCASE CONSTRAINT "width:Title:50" CHECK (length("Title") <= 50),
  "percent" INTEGER CONSTRAINT "whole:percent" CHECK ("percent" IS NULL OR (typeof("percent") = 'integer' AND "percent" BETWEEN -2147483648 AND 2147483647)),
  "Add" TEXT COLLATE NOCASE CONSTRAINT "width:Add:50" CHECK (length("Add") <= 50),
  "Tel" TEXT COLLATE NOCASE CONSTRAINT "width:Tel:50" CHECK (length("Tel") <= 50)
))sql",
        R"sql(CREATE TABLE "driver" (
  "driver_id" INTEGER CONSTRAINT "whole:driver_id" CHECK ("driver_id" IS NULL OR (typeof("driver_id") = 'integer' AND "driver_id" BETWEEN -2147483648 AND 2147483647)),
  "driver_name" TEXT COLLATE NOCASE CONSTRAINT "width:driver_name:50" CHECK (length("driver_name") <= 50),
  "driver_add" TEXT COLLATE NOCASE CONSTRAINT "width:driver_add:80" CHECK (length("driver_add") <= 80),
  "driver_tel" TEXT COLLATE NOCASE CONSTRAINT "width:driver_tel:50" CHECK (length("driver_tel") <= 50),
  "driver_auto" TEXT COLLATE NOCASE CONSTRAINT "width:driver_auto:50" CHECK (length("driver_auto") <= 50),
  "driver_status" INTEGER CONSTRAINT "whole:driver_status" CHECK ("driver_status" IS NULL OR (typeof("driver_status") = 'integer' AND "driver_status" BETWEEN -2147483648 AND 2147483647)),
  "deriver_pelak" TEXT COLLATE NOCASE CONSTRAINT "width:deriver_pelak:255" CHECK (length("deriver_pelak") <= 255),
  "driver_credit" INTEGER CONSTRAINT "money:driver_credit" CHECK ("driver_credit" IS NULL OR typeof("driver_credit") = 'integer')
))sql",
        R"sql(CREATE TABLE "acount" (
  "acount_id" INTEGER CONSTRAINT "whole:acount_id" CHECK ("acount_id" IS NULL OR (typeof("acount_id") = 'integer' AND "acount_id" BETWEEN -2147483648 AND 2147483647)),
  "acount_name" TEXT COLLATE NOCASE CONSTRAINT "width:acount_name:50" CHECK (length("acount_name") <= 50),
  "acount_add" TEXT COLLATE NOCASE CONSTRAINT "width:acount_add:100" CHECK (length("acount_add") <= 100),
  "acount_tel" TEXT COLLATE NOCASE CONSTRAINT "width:acount_tel:50" CHECK (length("acount_tel") <= 50)
))sql",
        R"sql(CREATE TABLE "service" (
  "id" INTEGER PRIMARY KEY AUTOINCREMENT,
  "service_id" INTEGER DEFAULT 0 CONSTRAINT "whole:service_id" CHECK ("service_id" IS NULL OR (typeof("service_id") = 'integer' AND "service_id" BETWEEN -2147483648 AND 2147483647)),
  "driver_id" INTEGER DEFAULT 0 CONSTRAINT "whole:driver_id" CHECK ("driver_id" IS NULL OR (typeof("driver_id") = 'integer' AND "driver_id" BETWEEN -2147483648 AND 2147483647)),
  "driver_name" TEXT COLLATE NOCASE CONSTRAINT "width:driver_name:40" CHECK (length("driver_name") <= 40),
  "acount_id" INTEGER DEFAULT 0 CONSTRAINT "whole:acount_id" CHECK ("acount_id" IS NULL OR (typeof("acount_id") = 'integer' AND "acount_id" BETWEEN -2147483648 AND 2147483647)),
  "acount_name" TEXT COLLATE NOCASE CONSTRAINT "width:acount_name:40" CHECK (length("acount_name") <= 40),
  "service_date" TEXT COLLATE NOCASE CONSTRAINT "width:service_date:10" CHECK (length("service_date") <= 10),
  "service_start_add" TEXT COLLATE NOCASE CONSTRAINT "width:service_start_add:50" CHECK (length("service_start_add") <= 50),
  "service_target_add" TEXT COLLATE NOCASE CONSTRAINT "width:service_target_add:50" CHECK (length("service_target_add") <= 50),
  "service_action" TEXT COLLATE NOCASE CONSTRAINT "width:service_action:40" CHECK (length("service_action") <= 40),
  "service_moeny" INTEGER DEFAULT 0 CONSTRAINT "money:service_moeny" CHECK ("service_moeny" IS NULL OR typeof("service_moeny") = 'integer'),
  "service_percent" INTEGER DEFAULT 0 CONSTRAINT "money:service_percent" CHECK ("service_percent" IS NULL OR typeof("service_percent") = 'integer'),
  "driver_bes" INTEGER DEFAULT 0 CONSTRAINT "money:driver_bes" CHECK ("driver_bes" IS NULL OR typeof("driver_bes") = 'integer'),
  "driver_bes_no" INTEGER DEFAULT 0 CONSTRAINT "whole:driver_bes_no" CHECK ("driver_bes_no" IS NULL OR (typeof("driver_bes_no") = 'integer' AND "driver_bes_no" BETWEEN -2147483648 AND 2147483647)),
  "Service_time" TEXT COLLATE NOCASE CONSTRAINT "width:Service_time:20" CHECK (length("Service_time") <= 20)
))sql",
        R"sql(CREATE TABLE "PriceList" (
  "ID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "Place" TEXT COLLATE NOCASE CONSTRAINT "width:Place:50" CHECK (length("Place") <= 50),
  "Price" INTEGER CONSTRAINT "money:Price" CHECK ("Price" IS NULL OR typeof("Price") = 'integer')
))sql",
        R"sql(CREATE TABLE "cid" (
  "ID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "time" TEXT COLLATE NOCASE CONSTRAINT "width:time:20" CHECK (length("time") <= 20),
  "num" TEXT COLLATE NOCASE CONSTRAINT "width:num:15" CHECK (length("num") <= 15),
  "accid" INTEGER CONSTRAINT "whole:accid" CHECK ("accid" IS NULL OR (typeof("accid") = 'integer' AND "accid" BETWEEN -2147483648 AND 2147483647)),
  "accname" TEXT COLLATE NOCASE CONSTRAINT "width:accname:100" CHECK (length("accname") <= 100),
  "accadd" TEXT COLLATE NOCASE CONSTRAINT "width:accadd:100" CHECK (length("accadd") <= 100)
))sql",
        R"sql(CREATE INDEX service_id ON service (service_id))sql",
        R"sql(CREATE INDEX service_by_date ON service (service_date, service_id))sql",
        R"sql(CREATE INDEX service_by_driver ON service (driver_id, driver_name, service_percent, driver_bes))sql",
        R"sql(CREATE INDEX service_by_payment ON service (driver_bes_no, service_date))sql",
        R"sql(CREATE INDEX service_payment_date ON service (service_date, driver_bes_no))sql",
        R"sql(CREATE INDEX service_by_acount ON service (acount_id, acount_name, service_id, service_moeny))sql",
        R"sql(CREATE INDEX driver_by_id ON driver (driver_id))sql",
        R"sql(CREATE INDEX driver_by_status ON driver (driver_status))sql",
        R"sql(CREATE INDEX acount_by_id ON acount (acount_id))sql",
        R"sql(CREATE INDEX acount_by_name ON acount (acount_name))sql",
        R"sql(CREATE TABLE service_driver_totals (driver_id INTEGER, driver_name TEXT COLLATE NOCASE, service_percent_sum INTEGER NOT NULL DEFAULT 0, service_percent_n INTEGER NOT NULL DEFAULT 0, driver_bes_sum INTEGER NOT NULL DEFAULT 0, driver_bes_n INTEGER NOT NULL DEFAULT 0, n INTEGER NOT NULL DEFAULT 0))sql",
        R"sql(CREATE INDEX service_driver_totals_key ON service_driver_totals (driver_id, driver_name))sql",
        R"sql(CREATE TRIGGER service_driver_totals_add AFTER INSERT ON service BEGIN INSERT INTO service_driver_totals (driver_id, driver_name) SELECT NEW.driver_id, NEW.driver_name WHERE NOT EXISTS (SELECT 1 FROM service_driver_totals WHERE driver_id IS NEW.driver_id AND driver_name IS NEW.driver_name); UPDATE service_driver_totals SET service_percent_sum = service_percent_sum + coalesce(NEW.service_percent, 0), service_percent_n = service_percent_n + (NEW.service_percent IS NOT NULL), driver_bes_sum = driver_bes_sum + coalesce(NEW.driver_bes, 0), driver_bes_n = driver_bes_n + (NEW.driver_bes IS NOT NULL), n = n + 1 WHERE driver_id IS NEW.driver_id AND driver_name IS NEW.driver_name; END)sql",
        R"sql(CREATE TRIGGER service_driver_totals_remove AFTER DELETE ON service BEGIN UPDATE service_driver_totals SET service_percent_sum = service_percent_sum - coalesce(OLD.service_percent, 0), service_percent_n = service_percent_n - (OLD.service_percent IS NOT NULL), driver_bes_sum = driver_bes_sum - coalesce(OLD.driver_bes, 0), driver_bes_n = driver_bes_n - (OLD.driver_bes IS NOT NULL), n = n - 1 WHERE driver_id IS OLD.driver_id AND driver_name IS OLD.driver_name; DELETE FROM service_driver_totals WHERE n <= 0 AND driver_id IS OLD.driver_id AND driver_name IS OLD.driver_name; END)sql",
        R"sql(CREATE TRIGGER service_driver_totals_change AFTER UPDATE OF driver_id, driver_name, service_percent, driver_bes ON service BEGIN UPDATE service_driver_totals SET service_percent_sum = service_percent_sum - coalesce(OLD.service_percent, 0), service_percent_n = service_percent_n - (OLD.service_percent IS NOT NULL), driver_bes_sum = driver_bes_sum - coalesce(OLD.driver_bes, 0), driver_bes_n = driver_bes_n - (OLD.driver_bes IS NOT NULL), n = n - 1 WHERE driver_id IS OLD.driver_id AND driver_name IS OLD.driver_name; DELETE FROM service_driver_totals WHERE n <= 0 AND driver_id IS OLD.driver_id AND driver_name IS OLD.driver_name; INSERT INTO service_driver_totals (driver_id, driver_name) SELECT NEW.driver_id, NEW.driver_name WHERE NOT EXISTS (SELECT 1 FROM service_driver_totals WHERE driver_id IS NEW.driver_id AND driver_name IS NEW.driver_name); UPDATE service_driver_totals SET service_percent_sum = service_percent_sum + coalesce(NEW.service_percent, 0), service_percent_n = service_percent_n + (NEW.service_percent IS NOT NULL), driver_bes_sum = driver_bes_sum + coalesce(NEW.driver_bes, 0), driver_bes_n = driver_bes_n + (NEW.driver_bes IS NOT NULL), n = n + 1 WHERE driver_id IS NEW.driver_id AND driver_name IS NEW.driver_name; END)sql",
        R"sql(CREATE TABLE service_totals (service_moeny_sum INTEGER NOT NULL DEFAULT 0, service_moeny_n INTEGER NOT NULL DEFAULT 0, service_percent_sum INTEGER NOT NULL DEFAULT 0, service_percent_n INTEGER NOT NULL DEFAULT 0, driver_bes_sum INTEGER NOT NULL DEFAULT 0, driver_bes_n INTEGER NOT NULL DEFAULT 0, n INTEGER NOT NULL DEFAULT 0))sql",
        R"sql(INSERT INTO service_totals DEFAULT VALUES)sql",
        R"sql(CREATE TRIGGER service_totals_add AFTER INSERT ON service BEGIN UPDATE service_totals SET service_moeny_sum = service_moeny_sum + coalesce(NEW.service_moeny, 0), service_moeny_n = service_moeny_n + (NEW.service_moeny IS NOT NULL), service_percent_sum = service_percent_sum + coalesce(NEW.service_percent, 0), service_percent_n = service_percent_n + (NEW.service_percent IS NOT NULL), driver_bes_sum = driver_bes_sum + coalesce(NEW.driver_bes, 0), driver_bes_n = driver_bes_n + (NEW.driver_bes IS NOT NULL), n = n + 1 WHERE 1; END)sql",
        R"sql(CREATE TRIGGER service_totals_remove AFTER DELETE ON service BEGIN UPDATE service_totals SET service_moeny_sum = service_moeny_sum - coalesce(OLD.service_moeny, 0), service_moeny_n = service_moeny_n - (OLD.service_moeny IS NOT NULL), service_percent_sum = service_percent_sum - coalesce(OLD.service_percent, 0), service_percent_n = service_percent_n - (OLD.service_percent IS NOT NULL), driver_bes_sum = driver_bes_sum - coalesce(OLD.driver_bes, 0), driver_bes_n = driver_bes_n - (OLD.driver_bes IS NOT NULL), n = n - 1 WHERE 1; END)sql",
        R"sql(CREATE TRIGGER service_totals_change AFTER UPDATE OF service_moeny, service_percent, driver_bes ON service BEGIN UPDATE service_totals SET service_moeny_sum = service_moeny_sum - coalesce(OLD.service_moeny, 0), service_moeny_n = service_moeny_n - (OLD.service_moeny IS NOT NULL), service_percent_sum = service_percent_sum - coalesce(OLD.service_percent, 0), service_percent_n = service_percent_n - (OLD.service_percent IS NOT NULL), driver_bes_sum = driver_bes_sum - coalesce(OLD.driver_bes, 0), driver_bes_n = driver_bes_n - (OLD.driver_bes IS NOT NULL), n = n - 1 WHERE 1; UPDATE service_totals SET service_moeny_sum = service_moeny_sum + coalesce(NEW.service_moeny, 0), service_moeny_n = service_moeny_n + (NEW.service_moeny IS NOT NULL), service_percent_sum = service_percent_sum + coalesce(NEW.service_percent, 0), service_percent_n = service_percent_n + (NEW.service_percent IS NOT NULL), driver_bes_sum = driver_bes_sum + coalesce(NEW.driver_bes, 0), driver_bes_n = driver_bes_n + (NEW.driver_bes IS NOT NULL), n = n + 1 WHERE 1; END)sql",
        R"sql(CREATE TABLE service_acount_totals (acount_id INTEGER, acount_name TEXT COLLATE NOCASE, service_id_sum INTEGER NOT NULL DEFAULT 0, service_id_n INTEGER NOT NULL DEFAULT 0, service_moeny_sum INTEGER NOT NULL DEFAULT 0, service_moeny_n INTEGER NOT NULL DEFAULT 0, n INTEGER NOT NULL DEFAULT 0))sql",
        R"sql(CREATE INDEX service_acount_totals_key ON service_acount_totals (acount_id, acount_name))sql",
        R"sql(CREATE TRIGGER service_acount_totals_add AFTER INSERT ON service BEGIN INSERT INTO service_acount_totals (acount_id, acount_name) SELECT NEW.acount_id, NEW.acount_name WHERE NOT EXISTS (SELECT 1 FROM service_acount_totals WHERE acount_id IS NEW.acount_id AND acount_name IS NEW.acount_name); UPDATE service_acount_totals SET service_id_sum = service_id_sum + coalesce(NEW.service_id, 0), service_id_n = service_id_n + (NEW.service_id IS NOT NULL), service_moeny_sum = service_moeny_sum + coalesce(NEW.service_moeny, 0), service_moeny_n = service_moeny_n + (NEW.service_moeny IS NOT NULL), n = n + 1 WHERE acount_id IS NEW.acount_id AND acount_name IS NEW.acount_name; END)sql",
        R"sql(CREATE TRIGGER service_acount_totals_remove AFTER DELETE ON service BEGIN UPDATE service_acount_totals SET service_id_sum = service_id_sum - coalesce(OLD.service_id, 0), service_id_n = service_id_n - (OLD.service_id IS NOT NULL), service_moeny_sum = service_moeny_sum - coalesce(OLD.service_moeny, 0), service_moeny_n = service_moeny_n - (OLD.service_moeny IS NOT NULL), n = n - 1 WHERE acount_id IS OLD.acount_id AND acount_name IS OLD.acount_name; DELETE FROM service_acount_totals WHERE n <= 0 AND acount_id IS OLD.acount_id AND acount_name IS OLD.acount_name; END)sql",
        R"sql(CREATE TRIGGER service_acount_totals_change AFTER UPDATE OF acount_id, acount_name, service_id, service_moeny ON service BEGIN UPDATE service_acount_totals SET service_id_sum = service_id_sum - coalesce(OLD.service_id, 0), service_id_n = service_id_n - (OLD.service_id IS NOT NULL), service_moeny_sum = service_moeny_sum - coalesce(OLD.service_moeny, 0), service_moeny_n = service_moeny_n - (OLD.service_moeny IS NOT NULL), n = n - 1 WHERE acount_id IS OLD.acount_id AND acount_name IS OLD.acount_name; DELETE FROM service_acount_totals WHERE n <= 0 AND acount_id IS OLD.acount_id AND acount_name IS OLD.acount_name; INSERT INTO service_acount_totals (acount_id, acount_name) SELECT NEW.acount_id, NEW.acount_name WHERE NOT EXISTS (SELECT 1 FROM service_acount_totals WHERE acount_id IS NEW.acount_id AND acount_name IS NEW.acount_name); UPDATE service_acount_totals SET service_id_sum = service_id_sum + coalesce(NEW.service_id, 0), service_id_n = service_id_n + (NEW.service_id IS NOT NULL), service_moeny_sum = service_moeny_sum + coalesce(NEW.service_moeny, 0), service_moeny_n = service_moeny_n + (NEW.service_moeny IS NOT NULL), n = n + 1 WHERE acount_id IS NEW.acount_id AND acount_name IS NEW.acount_name; END)sql",
    };
    // The statements are returned in the order listed, which creates each table before the indexes
    // and triggers that name it.
    QStringList out;
    for (const char* s : statements)
        out << QString::fromUtf8(s);
    return out;
}

// Writes a new file with the first layout directly through SQLite. A path that already exists is
// refused, so no file is ever replaced.
void createVersion1File(const QString& path)
{
    if (QFileInfo::exists(path))
        throw AppError(QStringLiteral("The file \"%1\" already exists; it is not replaced.").arg(path));
    // sqlite3_open_v2 usually hands back a handle even when it fails, so the error text can be
    // read from it. raw is left null only when memory ran out.
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                   nullptr);
    QString failure;
    if (rc != SQLITE_OK) {
        failure = raw ? QString::fromUtf8(sqlite3_errmsg(raw)) : QStringLiteral("out of memory");
    } else {
        // The journal mode is set before BEGIN, because SQLite cannot switch to WAL inside a
        // transaction. Every statement of the layout then runs in one transaction.
        QStringList all{QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("BEGIN")};
        all << version1Statements() << QStringLiteral("COMMIT");
        for (const QString& s : all) {
            char* err = nullptr;
            // The loop stops at the first failing statement. Its error text is kept and freed with
            // sqlite3_free.
            if (sqlite3_exec(raw, s.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
                failure = QString::fromUtf8(err ? err : "unknown error");
                sqlite3_free(err);
                break;
            }
        }
    }
    // The handle is closed in every case, including a failed open, before any file is removed.
    sqlite3_close_v2(raw);
    if (!failure.isEmpty()) {
        // On failure the file and its WAL, shared-memory and journal side files are removed. The
        // empty suffix stands for the file itself.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(path + QLatin1String(suffix));
        throw AppError(QStringLiteral("The version 1 file \"%1\" could not be made: %2").arg(path, failure));
    }
}
