#pragma once
// A table object: one table of the file, in the order of its named index (the service
// table by service_id) or else in the order rows were added. Its changes are written to
// the file at once, one statement per store.
#include "data/DataSet.h"

#include <QVariantList>

class Table : public DataSet {
    Q_OBJECT
public:
    // indexName: "service_id" orders the service table by service number.
    Table(Database& db, const QString& objectName, const QString& tableName, const QString& indexName = {},
          QObject* parent = nullptr);

    const QString& tableName() const { return tableName_; }

    void edit();   // begins changing the current row (an empty table begins a new row)
    void append(); // begins a new row at the end
    void post();   // stores the pending change; on refusal the change stays pending
    void cancel(); // drops the pending change
    void remove(); // deletes the current row

    // Setting a value of the pending row. The data set must be in Edit or Insert.
    void setValue(const QString& field, const QVariant& value);
    // Converts the operator's text to the field's type first: a whole-number field refuses
    // "abc" with "'abc' is not a valid integer value"; an empty text stores nothing (empty).
    void setAsString(const QString& field, const QString& text);
    void setAsInteger(const QString& field, qint32 v) { setValue(field, QVariant(qint64(v))); }
    void setAsMoney(const QString& field, Money m) { setValue(field, QVariant(qint64(m.units()))); }
    void setAsBool(const QString& field, bool b) { setValue(field, QVariant(b)); }
    bool modified() const;

    // Moves to the first row, in this object's order, whose columns equal the values
    // without regard to case. Returns false (and stays) when there is none.
    bool locate(const QStringList& fields, const QVariantList& values);

protected:
    Plan plan() const override;
    QVector<FieldDef> fieldsFor(const QVector<FieldDef>& resultColumns) const override;

private:
    QVariant converted(int field, const QVariant& v) const;
    void checkEditing(const char* what) const;
    QString orderBy() const;

    QString tableName_;
    QString index_;
    QVector<FieldDef> defs_;
    QVector<bool> changed_;
};
