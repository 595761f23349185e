#pragma once
// The data module: the connection, one table object per table, every named query and
// every data source, shared by all windows and reports.
#include "data/DataSource.h"
#include "data/Database.h"
#include "data/Query.h"
#include "data/Table.h"

#include <QObject>
#include <memory>

class TDM : public QObject {
    Q_OBJECT
public:
    // Opens the database file (DB.MDB in the working folder unless told otherwise) and
    // every data set that is open at start. Throws AppError when the file cannot be used.
    explicit TDM(const QString& path = QStringLiteral("DB.MDB"), QObject* parent = nullptr);
    ~TDM() override;

    Database& db() { return *ADOConnection1; }

    std::unique_ptr<Database> ADOConnection1;

    Table* ADOTableUser;
    Table* ADOTablePayeh;
    Table* ADOTableDriver;
    Table* ADOTableAcount;
    Table* ADOTableService;
    Table* ADOTablePrice;
    Table* ADOTableCid;

    Query* QueryDriver;
    Query* QueryAcount;
    Query* QueryMaxD;
    Query* QueryViewService;
    Query* QueryViewDriverBes;
    Query* QueryDriverMande;
    Query* QueryDriverHesab;
    Query* QueryDriverHesabJM;
    Query* QueryAmar;
    Query* QueryMaxS;
    Query* QueryMaxA;
    Query* QueryMaxDR;
    Query* QueryMaxStatus;
    Query* QueryFTel;
    Query* QueryAmarAcc;
    Query* QueryDriverM;
    Query* QueryPrice;

    DataSource* DataSourceUser;
    DataSource* DataSourcePayeh;
    DataSource* DataSourceDriver;
    DataSource* DataSourceAcount;
    DataSource* DataSourcePriceList;
    DataSource* DataSourceCid;
    DataSource* DSDriver;
    DataSource* DSAcount;
    DataSource* DSPrice;
    DataSource* DSViewService;
    DataSource* DSViewDriverBes;
    DataSource* DSDriverMande;
    DataSource* DSDriverHesab;
    DataSource* DSDriverHesabJM;
    DataSource* DSAmar;
    DataSource* DataSourceAmarAcc;
    DataSource* DataSourceFTel;
    DataSource* DSDriverM;

    // Every named query, in the order they are described.
    QList<Query*> queries() const;
    QList<Table*> tables() const;

private:
    void build();
};

// The single data module, set while it exists.
extern TDM* DM;

// Next number: closes and reopens a "max" query, reads its one value as a whole number
// (empty counts as 0) and adds 1, in 64 bits: one above the largest whole number is
// proposed as it is, and refused as "not a valid integer value" when it is stored.
qint64 nextNumber(Query& maxQuery);
// The same read on a "max" query that was just reopened (after a rewrite of its text).
qint64 highestPlusOne(const Query& maxQuery);
