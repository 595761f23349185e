/*
 * Tests the data module TDM and its Database over a test file: stored query texts, field naming
 * and declared fields, case-insensitive names, next-number queries, snapshots, width and number
 * checks, quoting, defaults, index order, rollback, refused files, backups, summary totals checked
 * against the engine's own statements, the statement cache and row order. DataModuleTest supplies
 * dm and db; addService writes service and payment rows through the service table.
 */
#include "TestDb.h"

#include "data/Errors.h"
#include "data/Schema.h"

#include <QFile>

namespace {

// Appends and posts one service row with amounts in rials; a zero number or payment number is left
// unset, and the row takes the table's default of 0.
void addService(Table& t, int number, const QString& date, int driver, const QString& name, qint64 shareRials = 0,
                qint64 paid = 0, int paymentNo = 0)
{
    t.append();
    if (number)
        t.setAsInteger("service_id", number);
    t.setAsString("service_date", date);
    t.setAsInteger("driver_id", driver);
    t.setAsString("driver_name", name);
    t.setAsMoney("service_percent", Money::fromRials(shareRials));
    t.setAsMoney("driver_bes", Money::fromRials(paid));
    if (paymentNo)
        t.setAsInteger("driver_bes_no", paymentNo);
    t.post();
}

} // namespace

// Each query keeps its statement as the lines stored, and the module holds 17 queries, all open at
// start except QueryMaxS and QueryMaxA.
TEST_F(DataModuleTest, QueriesHoldTheirStoredTextLineByLine)
{
    EXPECT_EQ(dm->QueryMaxS->SQL.lines(),
              QStringList({"select  max(service_id)", "from service", "where service_date='sgd'"}));
    EXPECT_EQ(dm->QueryViewDriverBes->SQL.lines(), QStringList({"select *", "from service", "where driver_bes_no<>0"}));
    EXPECT_EQ(
        dm->QueryDriverMande->SQL[0],
        "select driver_id,Driver_name,sum(service_percent),sum(Driver_bes),(sum(service_percent)-sum(Driver_bes))");
    EXPECT_EQ(dm->QueryFTel->SQL[2], "where acount_tel like '%6465464315%'");
    EXPECT_EQ(dm->queries().size(), 17);
    // Open at start, except the two that wait for first use.
    for (Query* q : dm->queries())
        EXPECT_EQ(q->active(), q != dm->QueryMaxS && q != dm->QueryMaxA) << q->name().toStdString();
}

// An unaliased expression is named Expr plus 1000 and its column position: the third column, index
// 2, becomes Expr1002.
TEST_F(DataModuleTest, UnaliasedExpressionsAreNamedByPosition)
{
    addService(*dm->ADOTableService, 1, "1405/01/01", 7, "Ali", 300, 100, 0);
    addService(*dm->ADOTableService, 0, "1405/01/01", 7, "Ali", 0, 50, 1);
    dm->QueryDriverMande->refresh();
    Query& q = *dm->QueryDriverMande;
    QStringList names;
    for (const auto& f : q.fields())
        names << f.name;
    // Two rows of driver 7: shares 300 and 0, paid 100 and 50, so the sums are 300 and 150 and
    // their difference 150; field lookup ignores case.
    EXPECT_EQ(names, QStringList({"driver_id", "Driver_name", "Expr1002", "Expr1003", "Expr1004"}));
    EXPECT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.asString("expr1002"), "300");
    EXPECT_EQ(q.asString("EXPR1003"), "150");
    EXPECT_EQ(q.asMoney("Expr1004"), Money::fromRials(150));

    // A rebuilt text is named the same way, aliases kept as written.
    dm->QueryAmar->rebuild({"select count(*), sum(service_moeny) as total, driver_id", "from service"});
    // count(*) at position 0 becomes Expr1000, while the aliased total and the plain driver_id
    // keep their names.
    QStringList amar;
    for (const auto& f : dm->QueryAmar->fields())
        amar << f.name;
    EXPECT_EQ(amar, QStringList({"Expr1000", "total", "driver_id"}));
}

// QueryViewDriverBes selects "*" yet exposes only its 7 declared fields; asking for another field
// throws.
TEST_F(DataModuleTest, DeclaredFieldsAreExactlyWhatAQueryExposes)
{
    Query& v = *dm->QueryViewDriverBes;
    ASSERT_EQ(v.fieldCount(), 7);
    EXPECT_EQ(v.fieldIndex("acount_name"), -1); // selected by "*", not declared
    EXPECT_THROW(v.asString("acount_name"), AppError);
    // A rebuilt text that lacks a declared field cannot open.
    EXPECT_THROW(dm->QueryMaxDR->rebuild({"select max(driver_id) as top", "from driver"}), AppError);
    // A rebuild whose text lacks a declared field throws and leaves the query closed.
    EXPECT_FALSE(dm->QueryMaxDR->active());
}

TEST_F(DataModuleTest, FieldNamesIgnoreLetterCase)
{
    Table& d = *dm->ADOTableDriver;
    d.append();
    d.setAsInteger("DRIVER_ID", 5);
    d.setAsString("Driver_Name", "Hasan");
    d.post();
    EXPECT_EQ(d.asString("driver_name"), "Hasan");
    EXPECT_EQ(d.asInteger("Driver_ID"), 5);
    dm->QueryDriver->refresh();
    EXPECT_EQ(dm->QueryDriver->asString("DRIVER_NAME"), "Hasan");
}

// replaceLine3 rewrites only the third line, and nextNumber gives the largest number plus one, or
// 1 when nothing matches.
TEST_F(DataModuleTest, MaxQueryLine3RewriteKeepsTheFirstTwoLines)
{
    Table& s = *dm->ADOTableService;
    addService(s, 4, "1405/02/01", 1, "a");
    addService(s, 9, "1405/02/01", 1, "a");
    addService(s, 2, "1405/02/02", 1, "a");
    Query& q = *dm->QueryMaxS;
    struct Case {
        QString date;
        int next;
    } cases[] = {{"1405/02/01", 10}, {"1405/02/02", 3}, {"1405/02/03", 1}, {"", 1}, {"13  /  /  ", 1}};
    // For 1405/02/01 the numbers 4 and 9 give 10; 1405/02/02 holds only 2 and gives 3; no match,
    // an empty date or a blank-date text give 1.
    for (const auto& c : cases) {
        q.replaceLine3("where service_date='" + c.date + "'");
        ASSERT_EQ(q.SQL.count(), 3);
        EXPECT_EQ(q.SQL[0], "select  max(service_id)");
        EXPECT_EQ(q.SQL[2], "where service_date='" + c.date + "'");
        EXPECT_EQ(nextNumber(q), c.next) << c.date.toStdString();
    }
}

TEST_F(DataModuleTest, NextNumbersStartAtOne)
{
    // With no rows, each max query proposes 1.
    EXPECT_EQ(nextNumber(*dm->QueryMaxD), 1);
    EXPECT_EQ(nextNumber(*dm->QueryMaxDR), 1);
    EXPECT_EQ(nextNumber(*dm->QueryMaxA), 1);
    addService(*dm->ADOTableService, 0, "1405/02/01", 1, "a", 0, 10, 41);
    // The payment numbered 41 makes QueryMaxD propose 42, so that query follows payment numbers.
    EXPECT_EQ(nextNumber(*dm->QueryMaxD), 42);
    // One above the largest whole number is proposed as it is, never wrapped round.
    dm->ADOTableDriver->append();
    // Driver number INT32_MAX makes the next number 2147483648, held as a 64-bit value.
    dm->ADOTableDriver->setAsInteger("driver_id", INT32_MAX);
    dm->ADOTableDriver->post();
    EXPECT_EQ(nextNumber(*dm->QueryMaxDR), qint64(INT32_MAX) + 1);
    // A payment row never counts as a service and the other way round.
    dm->QueryViewService->refresh();
    // The payment row, service number 0 with payment number 41, is absent from the services view
    // and present in the payments view.
    EXPECT_EQ(dm->QueryViewService->recordCount(), 0);
    dm->QueryViewDriverBes->refresh();
    EXPECT_EQ(dm->QueryViewDriverBes->recordCount(), 1);
}

// A query reads its rows when opened: changes, deletes and inserts made after that stay unseen
// until it is closed and opened again.
TEST_F(DataModuleTest, QueriesAreSnapshotsUntilReopened)
{
    Table& s = *dm->ADOTableService;
    addService(s, 1, "1405/03/01", 1, "first");
    addService(s, 2, "1405/03/01", 1, "second");
    Query& v = *dm->QueryViewService;
    v.refresh();
    ASSERT_EQ(v.recordCount(), 2);

    // Change, delete and add through the table object after the snapshot was taken;
    // the query has read none of its rows yet.
    Query fresh(dm->db(), "probe", {"select *", "from service", "where service_id<>0", "order by service_id"},
                dm->QueryViewService->declaredFields());
    fresh.open();
    ASSERT_TRUE(s.locate({"service_id"}, {1}));
    s.edit();
    s.setAsString("driver_name", "changed");
    s.post();
    ASSERT_TRUE(s.locate({"service_id"}, {2}));
    s.remove();
    addService(s, 3, "1405/03/01", 1, "third");

    // Still the two rows as opened: "first" and "second", though row 1 was changed and row 2
    // removed.
    ASSERT_EQ(fresh.recordCount(), 2);
    fresh.first();
    EXPECT_EQ(fresh.asString("driver_name"), "first");
    fresh.next();
    EXPECT_EQ(fresh.asString("driver_name"), "second");

    // Reopened, it reads row 1 changed, row 2 gone and row 3 added.
    fresh.close();
    fresh.open();
    ASSERT_EQ(fresh.recordCount(), 2);
    fresh.first();
    EXPECT_EQ(fresh.asString("driver_name"), "changed");
    fresh.next();
    EXPECT_EQ(fresh.asString("driver_name"), "third");
}

// A name over the column width makes post throw with a message naming the field and the width, and
// nothing reaches the file.
TEST_F(DataModuleTest, OverLongTextIsRefusedAndNothingIsWritten)
{
    Table& d = *dm->ADOTableDriver;
    d.append();
    d.setAsInteger("driver_id", 1);
    d.setAsString("driver_name", QString(51, QChar(0x0639))); // 51 Persian letters, column holds 50
    try {
        d.post();
        FAIL() << "stored an over-long name";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().contains("driver_name")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("50"));
    }
    // The failed post leaves the insert pending with its values; cancel drops it and the file is
    // then read again to confirm no row.
    EXPECT_EQ(d.state(), DataSet::State::Insert); // still pending, values kept
    EXPECT_EQ(d.asInteger("driver_id"), 1);
    d.cancel();
    EXPECT_EQ(d.recordCount(), 0);
    reopen();
    EXPECT_EQ(dm->ADOTableDriver->recordCount(), 0);

    // Exactly the width is fine.
    Table& d2 = *dm->ADOTableDriver;
    d2.append();
    // The width counts characters: 50 of these letters pass.
    d2.setAsString("driver_name", QString(50, QChar(0x0639)));
    d2.post();
    EXPECT_EQ(d2.recordCount(), 1);
}

// sqlText quotes typed text so it matches as a literal: only O'Hara's phone holds "' or '1'='1",
// so one row comes back.
TEST_F(DataModuleTest, TextsWithQuotesNeverBreakAStatement)
{
    Table& a = *dm->ADOTableAcount;
    a.append();
    a.setAsInteger("acount_id", 1);
    a.setAsString("acount_name", "O'Hara");
    a.setAsString("acount_tel", "021' or '1'='1");
    a.post();
    a.append();
    a.setAsInteger("acount_id", 2);
    a.setAsString("acount_name", "other");
    a.setAsString("acount_tel", "0912");
    a.post();
    const QString typed = "' or '1'='1";
    dm->QueryFTel->rebuild({"select *", "from acount", "where acount_tel like '%" + sqlText(typed) + "%'",
                            "order by acount_id"});
    EXPECT_EQ(dm->QueryFTel->recordCount(), 1);
    EXPECT_EQ(dm->QueryFTel->asString("acount_name"), "O'Hara");
    // sqlNumber refuses anything but a number and trims surrounding spaces.
    EXPECT_THROW(sqlNumber("1 or 1=1"), AppError);
    EXPECT_EQ(sqlNumber(" 12 "), "12");
    // locate matches text ignoring case.
    EXPECT_TRUE(a.locate({"acount_name"}, {"o'hara"}));
    EXPECT_EQ(a.asInteger("acount_id"), 1);
}

// "12x" into an integer field throws with this exact message and stores nothing.
TEST_F(DataModuleTest, NonNumericTextIntoANumberFieldStoresNothing)
{
    Table& d = *dm->ADOTableDriver;
    d.append();
    try {
        d.setAsString("driver_id", "12x");
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "'12x' is not a valid integer value");
    }
    d.cancel();
    EXPECT_EQ(d.recordCount(), 0);
    // After cancel the table is no longer editing, so any set throws.
    EXPECT_THROW(d.setAsString("driver_name", "x"), AppError); // not editing any more
}

// A posted service with only a date stores 0, not null, in each number field and "0" as its fare.
TEST_F(DataModuleTest, ServiceNumbersAndAmountsDefaultToZero)
{
    Table& s = *dm->ADOTableService;
    s.append();
    s.setAsString("service_date", "1405/01/01");
    s.post();
    for (const char* f : {"service_id", "driver_id", "acount_id", "driver_bes_no"}) {
        EXPECT_FALSE(s.isNull(f)) << f;
        EXPECT_EQ(s.asInteger(f), 0) << f;
    }
    EXPECT_EQ(s.asString("service_moeny"), "0");
    EXPECT_EQ(s.fieldIndex("id"), -1); // the table object does not expose the key
}

// The table reads in service number order, ties in the order written: b and c, both 2, come before
// a, b first though c's date is earlier; locate matches on several fields.
TEST_F(DataModuleTest, ServiceTableFollowsItsNumberIndexAndLocatesIgnoringCase)
{
    Table& s = *dm->ADOTableService;
    addService(s, 5, "1405/01/01", 1, "a");
    addService(s, 2, "1405/01/02", 1, "b");
    addService(s, 2, "1405/01/01", 1, "c");
    dm->ADOTableService->refresh();
    QStringList order;
    for (s.first(); !s.eof(); s.next())
        order << s.asString("driver_name");
    EXPECT_EQ(order, QStringList({"b", "c", "a"}));
    ASSERT_TRUE(s.locate({"service_date", "service_id"}, {"1405/01/01", 2}));
    EXPECT_EQ(s.asString("driver_name"), "c");
    // A failed locate leaves the cursor on the row it was on.
    EXPECT_FALSE(s.locate({"service_id"}, {99}));
    EXPECT_EQ(s.asString("driver_name"), "c"); // stays where it was
}

// Each driver's status drops by one inside a transaction; the third post is refused, the exception
// leaves before commit, and the file and table keep 1, 2, 3.
TEST_F(DataModuleTest, RolledBackStepLeavesFileAndTablesAsBefore)
{
    Table& d = *dm->ADOTableDriver;
    for (int i = 1; i <= 3; ++i) {
        d.append();
        d.setAsInteger("driver_id", i);
        d.setAsInteger("driver_status", i);
        d.post();
    }
    try {
        // Leaving this scope without commit undoes the first two posts.
        Database::Transaction tx(dm->db());
        for (d.first(); !d.eof(); d.next()) {
            d.edit();
            d.setAsInteger("driver_status", d.asInteger("driver_status") - 1);
            if (d.asInteger("driver_id") == 3)
                d.setAsString("driver_name", QString(60, 'x')); // refused
            d.post();
        }
        tx.commit();
        FAIL();
    } catch (const AppError&) {
    }
    // Drops the refused edit still pending on driver 3.
    d.cancel();
    QList<int> status;
    for (d.first(); !d.eof(); d.next())
        status << d.asInteger("driver_status");
    EXPECT_EQ(status, QList<int>({1, 2, 3}));
    // Reading the file afresh confirms the rollback reached it, not only the table.
    reopen();
    status.clear();
    for (dm->ADOTableDriver->first(); !dm->ADOTableDriver->eof(); dm->ADOTableDriver->next())
        status << dm->ADOTableDriver->asInteger("driver_status");
    EXPECT_EQ(status, QList<int>({1, 2, 3}));
}

TEST(DatabaseFile, UnusableFilesStopTheDataModuleWithAClearMessage)
{
    SKIP_ON_SERVER();
    QTemporaryDir dir;
    // Constructing TDM must throw with a message containing part, and leave DM null.
    auto expectRefused = [](const QString& path, const QString& part) {
        try {
            TDM dm(path);
            ADD_FAILURE() << "opened " << path.toStdString();
        } catch (const AppError& e) {
            EXPECT_TRUE(e.message().contains(part)) << e.message().toStdString();
        }
        EXPECT_EQ(DM, nullptr);
    };
    // A missing file is refused and never created.
    expectRefused(dir.filePath("DB.MDB"), QStringLiteral("پيدا نشد"));
    EXPECT_FALSE(QFile::exists(dir.filePath("DB.MDB"))); // never created

    QFile jet(dir.filePath("jet.mdb"));
    ASSERT_TRUE(jet.open(QIODevice::WriteOnly));
    // A file that opens like a Jet database is refused with a message naming Jet.
    jet.write(QByteArray("\x00\x01\x00\x00", 4) + "Standard Jet DB" + QByteArray(200, '\0'));
    jet.close();
    expectRefused(jet.fileName(), QStringLiteral("قديمي Jet"));

    QFile text(dir.filePath("text.mdb"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("hello, this is not a database");
    text.close();
    expectRefused(text.fileName(), QStringLiteral("پايگاه داده اين برنامه نيست"));

    // A database created new, then without driver_credit, is refused with a message naming that
    // column.
    const QString lacking = dir.filePath("lacking.mdb");
    {
        auto d = Database::createNew(lacking);
        d->exec("ALTER TABLE driver DROP COLUMN driver_credit");
    }
    expectRefused(lacking, "driver_credit");
}

// backupTo copies the open database over an older file at the target; the copy, opened as its own
// TDM, holds all 25 drivers.
TEST_F(DataModuleTest, BackupWhileOpenGivesTheSameRows)
{
    Table& d = *dm->ADOTableDriver;
    for (int i = 1; i <= 25; ++i) {
        d.append();
        d.setAsInteger("driver_id", i);
        d.setAsString("driver_name", QStringLiteral("راننده %1").arg(i));
        d.post();
    }
    const QString target = db.dir.filePath("back-savaro.mdb");
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older backup");
    old.close();
    QString error;
    ASSERT_TRUE(dm->db().backupTo(target, &error)) << error.toStdString();
    TDM copy(target);
    EXPECT_EQ(copy.ADOTableDriver->recordCount(), 25);
    copy.ADOTableDriver->last();
    EXPECT_EQ(copy.ADOTableDriver->asString("driver_name"), QStringLiteral("راننده 25"));

    // A target in a folder that does not exist makes backupTo return false and fill the error
    // text.
    EXPECT_FALSE(dm->db().backupTo(db.dir.filePath("no/such/folder/x.mdb"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(DataModuleTest, TotalsFromTheSummariesEqualTheEngineOwnThroughEveryChange)
{
    // Each stored statement that a summary answers, beside the same statement run by the
    // engine itself (its text changed just enough not to be recognised).
    struct Pair {
        Query* kept;
        QString reference;
        QStringList fields;
    } pairs[] = {
        {dm->QueryDriverMande,
         "select driver_id,Driver_name,sum(service_percent),sum(Driver_bes),(sum(service_percent)-sum(Driver_bes)) "
         "from service where 1=1 group by driver_id,Driver_name order by driver_id, driver_name collate nocase",
         {"driver_id", "Driver_name", "Expr1002", "Expr1003", "Expr1004"}},
        {dm->QueryDriverHesabJM,
         "select sum(service_percent),sum(driver_bes) from service where 1=1",
         {"Expr1000", "Expr1001"}},
        {dm->QueryAmar,
         "SELECT Sum(service.service_moeny) AS SumOfservice_moeny, Sum(service.service_percent) AS SumOfservice_percent, "
         "Avg(service.service_moeny) AS AvgOfservice_moeny, sum(service.driver_bes) AS AvgOfdriver_bes FROM service where 1=1",
         {"SumOfservice_moeny", "SumOfservice_percent", "AvgOfservice_moeny", "AvgOfdriver_bes"}},
        {dm->QueryAmarAcc,
         "SELECT service.acount_id, service.acount_name, Count(service.service_id) AS CountOfservice_start_add, "
         "Sum(service.service_moeny) AS SumOfservice_moeny FROM service where 1=1 GROUP BY service.acount_id, "
         "service.acount_name ORDER BY Count(service.service_id) DESC, acount_id, acount_name collate nocase",
         {"acount_id", "acount_name", "CountOfservice_start_add", "SumOfservice_moeny"}},
    };
    // Reopens the query to read the data as it is now, and lowercases each value, since groups and
    // names are compared regardless of letter case.
    auto rowsOf = [](DataSet& q, const QStringList& fields) {
        QStringList out;
        q.close();
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            QStringList row;
            for (const QString& f : fields)
                row << q.asString(f).toLower();
            out << row.join('|');
        }
        return out;
    };
    auto check = [&](const char* step) {
        for (const Pair& p : pairs) {
            // The reference statement uses the kept query's declared fields, so names and types
            // line up for comparison.
            Query reference(dm->db(), "reference", {p.reference}, p.kept->declaredFields());
            EXPECT_EQ(rowsOf(*p.kept, p.fields), rowsOf(reference, p.fields))
                << step << " " << p.kept->name().toStdString();
        }
    };
    Table& s = *dm->ADOTableService;
    auto service = [&](int number, int driver, const QString& name, qint64 fareUnits, qint64 shareUnits, int acount,
                       const QString& acountName) {
        s.append();
        s.setAsInteger("service_id", number);
        s.setAsString("service_date", "1405/01/01");
        s.setAsInteger("driver_id", driver);
        s.setAsString("driver_name", name);
        s.setAsMoney("service_moeny", Money::fromUnits(fareUnits));
        s.setAsMoney("service_percent", Money::fromUnits(shareUnits));
        s.setAsInteger("acount_id", acount);
        s.setAsString("acount_name", acountName);
        s.post();
    };
    check("empty");
    service(1, 1, "Ali", 1000000, 150000, 7, "Pars");
    service(2, 1, "ALI", 333333, 50000, 7, "PARS");       // the same names in another case
    service(3, 1, "Reza", 10, 1, 8, "Mehr");              // a second name for the same driver
    addService(s, 0, "1405/01/02", 2, "Hasan", 0, 70, 1); // a payment
    service(4, 3, "", 5, 0, 8, "Mehr");
    s.append(); // no driver, no subscriber, no amounts
    s.setAsString("service_date", "1405/01/03");
    s.setValue("service_moeny", QVariant());
    s.post();
    check("added");
    // The cursor is still on the row just posted, so this edit empties that row's paid amount and
    // driver.
    s.edit();
    s.setValue("driver_bes", QVariant()); // an empty amount
    s.setValue("driver_id", QVariant());
    s.post();
    check("emptied");
    ASSERT_TRUE(s.locate({"service_id"}, {3}));
    s.edit();
    s.setAsInteger("driver_id", 2); // moved to another driver
    s.setAsMoney("service_percent", Money::fromUnits(12345));
    s.post();
    check("changed");
    ASSERT_TRUE(s.locate({"service_id"}, {4}));
    s.edit();
    s.setAsInteger("driver_id", 1); // only the driver changes
    s.post();
    ASSERT_TRUE(s.locate({"service_id"}, {4}));
    s.edit();
    s.setAsInteger("acount_id", 7); // only the subscriber changes
    s.post();
    ASSERT_TRUE(s.locate({"service_id"}, {4}));
    s.edit();
    // Service number 0 is what takes a row out of the service counts.
    s.setAsInteger("service_id", 0); // no longer counted as a service
    s.post();
    check("key changed");
    ASSERT_TRUE(s.locate({"service_id"}, {1}));
    s.remove();
    ASSERT_TRUE(s.locate({"service_id"}, {2}));
    s.remove(); // the group is gone
    check("removed");
    for (s.last(); s.recordCount() > 0; s.last())
        s.remove();
    // Removing from the end until no rows are left checks the summaries when the table is empty.
    check("all removed");
    // Field names and types hold after every change.
    EXPECT_EQ(dm->QueryDriverMande->fields()[4].name, "Expr1004");
    EXPECT_EQ(dm->QueryAmar->fields()[2].type, FieldType::Money);
}

// A statement being stepped keeps its position while the same text is prepared again and 600 other
// texts are prepared.
TEST_F(DataModuleTest, AStatementInUseKeepsItsPlaceThroughNestedUseAndACrowdedCache)
{
    Database& d = dm->db();
    d.exec("insert into driver (driver_id) values (1), (2), (3)");
    const QString sql = "select driver_id from driver order by driver_id";
    Stmt outer = d.prepare(sql);
    ASSERT_TRUE(outer.step());
    EXPECT_EQ(outer.int64(0), 1);
    {
        // Preparing the same text while the first is in use gives a separate statement starting at
        // the first row.
        Stmt inner = d.prepare(sql); // the same text while the first is being stepped
        ASSERT_TRUE(inner.step());
        EXPECT_EQ(inner.int64(0), 1);
    }
    // Many rewritten texts later (picker searches make a new one per key)...
    for (int i = 0; i < 600; ++i) {
        Stmt s = d.prepare(QStringLiteral("select %1").arg(i));
        ASSERT_TRUE(s.step());
    }
    // ...the first statement goes on where it was.
    ASSERT_TRUE(outer.step());
    // The outer statement goes on to 2 and 3, then reports no more rows.
    EXPECT_EQ(outer.int64(0), 2);
    ASSERT_TRUE(outer.step());
    EXPECT_EQ(outer.int64(0), 3);
    EXPECT_FALSE(outer.step());
}

// A statement without an order line lists its rows in the order they were written,
// whatever index the engine uses to find them: a driver's statement must read as the
// services happened, not sorted by name and share as the driver index holds them.
TEST_F(DataModuleTest, RowsComeInStoredOrderWhereNoOrderIsAskedFor)
{
    Table& s = *dm->ADOTableService;
    // Written in this order; by the driver index (name, share, payment) they would read
    // 4, 2, 3, 1 and by date 2, 3, 4, 1.
    addService(s, 1, "1405/03/01", 7, QStringLiteral("ب"), 900);
    addService(s, 2, "1405/01/01", 7, QStringLiteral("ب"), 100);
    addService(s, 3, "1405/02/01", 7, QStringLiteral("ب"), 500);
    addService(s, 0, "1405/02/15", 7, QStringLiteral("ا"), 0, 800, 4);
    addService(s, 5, "1405/01/10", 8, QStringLiteral("ج"), 50);

    struct Case {
        const char* what;
        QStringList sql;
        QStringList order; // service_id, or the payment number for payments
        const char* field;
    };
    // Only the last case asks for an order, so its rows follow the date: 2, 3, the payment
    // (service number 0), then 1. In the date range, row 5 (1405/01/10) comes last, as written,
    // though its date lies between those of 2 and 3.
    const Case cases[] = {
        {"a driver's statement", {"select *", "from service", "where driver_id=7"}, {"1", "2", "3", "0"}, "service_id"},
        {"payments", {"select *", "from service", "where driver_bes_no<>0"}, {"4"}, "driver_bes_no"},
        {"a date range",
         {"select *", "from service", "where service_date>='1405/01/01' and service_date<='1405/02/01'"},
         {"2", "3", "5"},
         "service_id"},
        {"an order asked for",
         {"select *", "from service", "where driver_id=7", "order by service_date"},
         {"2", "3", "0", "1"},
         "service_id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same query is rebuilt for each case.
        Query& q = *dm->QueryDriverHesab;
        q.rebuild(c.sql);
        QStringList got;
        for (q.first(); !q.eof(); q.next())
            got << q.asString(c.field);
        EXPECT_EQ(got, c.order);
    }
}
