/*
 * Builds the program's data module on a file that must already exist. The connection is opened and
 * the file upgraded first. build() then creates every table object, query and data source as a
 * child of the module and opens them. The first module built is published through the global DM,
 * and its destructor withdraws it. The children are deleted before the module's own members go, in
 * both the destructor and a failed build. nextNumber() and highestPlusOne() turn a one-value "max"
 * query into the next free number.
 */
#include "data/UnitDM.h"

#include "data/Errors.h"
#include "data/Upgrade.h"

// Set by the first TDM built and cleared only by that same TDM's destructor.
TDM* DM = nullptr;

namespace {

// Each helper fills a FieldDef in the order name, type, size, label and readOnly. A gives a
// read-only AutoInc field; M is writable unless asked otherwise.
FieldDef I(const char* n) { return {QString::fromLatin1(n), FieldType::Integer, 0, {}, false}; }
FieldDef A(const char* n) { return {QString::fromLatin1(n), FieldType::AutoInc, 0, {}, true}; }
FieldDef T(const char* n, int size, const char* label = "")
{
    return {QString::fromLatin1(n), FieldType::Text, size, QString::fromUtf8(label), false};
}
FieldDef M(const char* n, bool readOnly = false) { return {QString::fromLatin1(n), FieldType::Money, 0, {}, readOnly}; }

} // namespace

// The order matters: the file is opened and prepared before build() creates any data set that
// reads it.
TDM::TDM(const QString& path, QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("DM"));
    ADOConnection1 = Database::openExisting(path);
    // An older file is upgraded and drifted summaries rebuilt before anything reads them.
    prepareFileForUse(*ADOConnection1);
    // If build() throws, the data sets made so far are deleted here before the exception leaves.
    // Without that, one of them could outlive the connection it reads through.
    try {
        build();
    } catch (...) {
        // Data sets go before the connection they read through.
        for (QObject* c : children())
            delete c;
        throw;
    }
    // The program has one data module; a second one (a test reading a backup copy)
    // leaves the shared pointer alone.
    if (!DM)
        DM = this;
}

void TDM::build()
{
    Database& d = *ADOConnection1;

    ADOTableUser = new Table(d, "ADOTableUser", "Users", {}, this);
    ADOTablePayeh = new Table(d, "ADOTablePayeh", "payeh", {}, this);
    ADOTableDriver = new Table(d, "ADOTableDriver", "driver", {}, this);
    ADOTableAcount = new Table(d, "ADOTableAcount", "acount", {}, this);
    // The only table object given an index name, so service rows come in service_id order and
    // every other table comes in rowid order.
    ADOTableService = new Table(d, "ADOTableService", "service", "service_id", this);
    ADOTablePrice = new Table(d, "ADOTablePrice", "PriceList", {}, this);
    ADOTableCid = new Table(d, "ADOTableCid", "cid", {}, this);

    // Used only by QueryDriver.
    const QVector<FieldDef> driverFields{I("driver_id"),          T("driver_name", 25), T("driver_add", 50),
                                         T("driver_tel", 20),     T("driver_auto", 20), I("driver_status"),
                                         T("deriver_pelak", 255), M("driver_credit")};
    // Each query gets its statement as a list of parts, plus declared fields for its result
    // columns. Unnamed aggregate columns are declared under names such as Expr1000.
    QueryDriver = new Query(d, "QueryDriver", {"select *", "from driver"}, driverFields, this);
    QueryAcount = new Query(d, "QueryAcount", {"select *", "from acount", "order by acount_id"},
                            {I("acount_id"), T("acount_name", 25), T("acount_add", 50), T("acount_tel", 20)}, this);
    QueryMaxD = new Query(d, "QueryMaxD", {"select  max(driver_bes_no)", "from service"}, {I("Expr1000")}, this);
    QueryViewService = new Query(
        d, "QueryViewService",
        {"select *", "from service", "where service_id<>0", "order by service_date DESC,service_id DESC"},
        {A("id"), I("service_id"), I("driver_id"), T("driver_name", 25), I("acount_id"), T("acount_name", 25),
         T("service_date", 10), T("service_start_add", 50), T("service_target_add", 50), T("service_action", 30),
         M("service_moeny"), M("service_percent"), M("driver_bes"), I("driver_bes_no"), T("Service_time", 20)},
        this);
    QueryViewDriverBes = new Query(d, "QueryViewDriverBes", {"select *", "from service", "where driver_bes_no<>0"},
                                   {I("service_id"), I("driver_id"), T("driver_name", 25), T("service_date", 10),
                                    T("service_action", 30), M("driver_bes"), I("driver_bes_no")},
                                   this);
    QueryDriverMande = new Query(
        d, "QueryDriverMande",
        {"select driver_id,Driver_name,sum(service_percent),sum(Driver_bes),(sum(service_percent)-sum(Driver_bes))",
         "from service", "group by driver_id,Driver_name"},
        {I("driver_id"), T("Driver_name", 40), M("Expr1002"), M("Expr1003"), M("Expr1004", true)}, this);
    QueryDriverHesab = new Query(d, "QueryDriverHesab", {"select *", "from service"},
                                 {A("id"), I("service_id"), I("driver_id"), T("driver_name", 25), I("acount_id"),
                                  T("acount_name", 25), T("service_date", 10), T("Service_time", 20),
                                  T("service_start_add", 50), T("service_target_add", 50), T("service_action", 30),
                                  M("service_moeny"), M("service_percent"), M("driver_bes"), I("driver_bes_no")},
                                 this);
    QueryDriverHesabJM = new Query(d, "QueryDriverHesabJM",
                                   {"select sum(service_percent),sum(driver_bes)", "from service"},
                                   {M("Expr1000"), M("Expr1001")}, this);
    // Declares no fields.
    QueryAmar = new Query(d, "QueryAmar",
                          {"SELECT Sum(service.service_moeny) AS SumOfservice_moeny, Sum(service.service_percent) AS "
                           "SumOfservice_percent, Avg(service.service_moeny) AS AvgOfservice_moeny, "
                           "sum(service.driver_bes) AS AvgOfdriver_bes",
                           "FROM service;"},
                          {}, this);
    // Built here but left closed by the opening loop; nextNumber() opens it.
    QueryMaxS = new Query(d, "QueryMaxS", {"select  max(service_id)", "from service", "where service_date='sgd'"},
                          {I("Expr1000")}, this);
    QueryMaxA = new Query(d, "QueryMaxA", {"select  max(acount_id)", "from acount"}, {I("Expr1000")}, this);
    QueryMaxDR = new Query(d, "QueryMaxDR", {"select  max(driver_id)", "from driver"}, {I("Expr1000")}, this);
    QueryMaxStatus = new Query(d, "QueryMaxStatus",
                               {"SELECT Max(driver.driver_status) AS MaxOfdriver_status", "FROM driver;"},
                               {I("MaxOfdriver_status")}, this);
    // The labels given here are the names shown for these fields.
    QueryFTel = new Query(d, "QueryFTel",
                          {"select *", "from acount", "where acount_tel like '%6465464315%'", "order by acount_id"},
                          {T("acount_name", 40, "نام مشترک"),
                           T("acount_add", 100, "ادرس"),
                           T("acount_tel", 40, "تلفن مشترک"),
                           {"acount_id", FieldType::Integer, 0, "کد", false}},
                          this);
    QueryAmarAcc = new Query(
        d, "QueryAmarAcc",
        {"SELECT service.acount_id, service.acount_name, Count(service.service_id) AS CountOfservice_start_add, "
         "Sum(service.service_moeny) AS SumOfservice_moeny",
         "FROM service", "GROUP BY service.acount_id, service.acount_name", "ORDER BY Count(service.service_id) DESC;"},
        {I("acount_id"), T("acount_name", 40), I("CountOfservice_start_add"), M("SumOfservice_moeny")}, this);
    QueryDriverM = new Query(d, "QueryDriverM",
                             {"select *", "from driver", "where driver_status>0", "order by driver_status"},
                             {I("driver_id"), T("driver_name", 35), T("driver_add", 80), T("driver_tel", 30),
                              T("driver_auto", 50), I("driver_status"), T("deriver_pelak", 255), M("driver_credit")},
                             this);
    QueryPrice = new Query(d, "QueryPrice", {"select *", "from pricelist"}, {A("ID"), T("Place", 50), M("Price")},
                           this);

    // Each data source binds one table object or query under its own name.
    DataSourceUser = new DataSource("DataSourceUser", ADOTableUser, this);
    DataSourcePayeh = new DataSource("DataSourcePayeh", ADOTablePayeh, this);
    DataSourceDriver = new DataSource("DataSourceDriver", ADOTableDriver, this);
    DataSourceAcount = new DataSource("DataSourceAcount", ADOTableAcount, this);
    DataSourcePriceList = new DataSource("DataSourcePriceList", ADOTablePrice, this);
    DataSourceCid = new DataSource("DataSourceCid", ADOTableCid, this);
    DSDriver = new DataSource("DSDriver", QueryDriver, this);
    DSAcount = new DataSource("DSAcount", QueryAcount, this);
    DSPrice = new DataSource("DSPrice", QueryPrice, this);
    DSViewService = new DataSource("DSViewService", QueryViewService, this);
    DSViewDriverBes = new DataSource("DSViewDriverBes", QueryViewDriverBes, this);
    DSDriverMande = new DataSource("DSDriverMande", QueryDriverMande, this);
    DSDriverHesab = new DataSource("DSDriverHesab", QueryDriverHesab, this);
    DSDriverHesabJM = new DataSource("DSDriverHesabJM", QueryDriverHesabJM, this);
    DSAmar = new DataSource("DSAmar", QueryAmar, this);
    DataSourceAmarAcc = new DataSource("DataSourceAmarAcc", QueryAmarAcc, this);
    DataSourceFTel = new DataSource("DataSourceFTel", QueryFTel, this);
    DSDriverM = new DataSource("DSDriverM", QueryDriverM, this);

    // Every data set opens now, except the two "max" queries that wait for first use.
    for (Table* t : tables())
        t->open();
    // QueryMaxS and QueryMaxA are skipped; every other query in queries() opens now.
    for (Query* q : queries())
        if (q != QueryMaxS && q != QueryMaxA)
            q->open();
}

// DM is cleared only when it points to this module, so a second module's destructor leaves the
// first one published.
TDM::~TDM()
{
    if (DM == this)
        DM = nullptr;
    // Data sets go before the connection they read through.
    for (QObject* c : children())
        delete c;
}

// Lists all seventeen queries, including the two that build() leaves closed.
QList<Query*> TDM::queries() const
{
    return {QueryDriver,      QueryAcount,        QueryMaxD,    QueryViewService, QueryViewDriverBes, QueryDriverMande,
            QueryDriverHesab, QueryDriverHesabJM, QueryAmar,    QueryMaxS,        QueryMaxA,          QueryMaxDR,
            QueryMaxStatus,   QueryFTel,          QueryAmarAcc, QueryDriverM,     QueryPrice};
}

QList<Table*> TDM::tables() const
{
    return {ADOTableUser, ADOTablePayeh, ADOTableDriver, ADOTableAcount, ADOTableService, ADOTablePrice, ADOTableCid};
}

// Closing and opening again re-runs the query, so the number is computed from the file at this
// moment. A maximum of 41 gives 42.
qint64 nextNumber(Query& q)
{
    q.close();
    q.open();
    return highestPlusOne(q);
}

// With no result row the answer is 1. The value is read from the first declared field, by name.
qint64 highestPlusOne(const Query& q)
{
    // One row with one value; an empty table's maximum is empty and counts as 0.
    return qint64(q.isEmpty() ? 0 : q.asInteger(q.fields().value(0).name)) + 1;
}
