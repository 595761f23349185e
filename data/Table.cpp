/*
 * Gives one file table a browsable, editable data set. The constructor copies the table's columns
 * from the schema into field definitions. plan() asks the base class for a keyed snapshot of
 * rowids in orderBy() order. edit() or append() opens a pending row in buffer_, with changed_
 * marking the fields that were set, and the setters fill it through converted(). post() writes
 * that row as one insert or update statement, joins the transaction and reads the stored row back
 * into the snapshot. locate() runs a matching query and picks the first match in snapshot order.
 */
#include "data/Table.h"

#include "data/Database.h"
#include "data/Errors.h"
#include "data/Schema.h"

#include <QSet>


// Throws AppError when the schema has no table by this name. Otherwise the fields follow the
// schema's columns in order, and every AutoInc column becomes read-only.
Table::Table(Database& db, const QString& objectName, const QString& tableName, const QString& indexName,
             QObject* parent)
    : DataSet(db, objectName, parent), tableName_(tableName), index_(indexName)
{
    const TableDef* t = schemaTable(tableName);
    if (!t)
        throw AppError(QStringLiteral("%1: unknown table \"%2\"").arg(objectName, tableName));
    for (const ColumnDef& c : t->columns) {
        // The service table's row key is read by queries only.
        if (c.type == FieldType::AutoInc && t->name == QLatin1String("service"))
            continue;
        FieldDef f;
        f.name = c.name;
        f.type = c.type;
        f.size = c.size;
        f.displayLabel = c.displayLabel;
        // Because AutoInc fields are read-only, converted() refuses any value set on them.
        f.readOnly = c.type == FieldType::AutoInc;
        defs_ << f;
    }
}

// The index name is compared without regard to case. With service_id, rowid breaks ties between
// equal numbers, so rows that share a number keep a fixed order. Any other index name, including
// an empty one, gives plain rowid order.
QString Table::orderBy() const
{
    if (index_.compare(QLatin1String("service_id"), Qt::CaseInsensitive) == 0)
        return QStringLiteral(" order by service_id, rowid");
    return QStringLiteral(" order by rowid");
}

// Column numbers follow defs_ from 0 upwards, so field i always reads result column i.
DataSet::Plan Table::plan() const
{
    Plan p;
    p.keyed = true;
    p.table = tableName_;
    p.keySql = QStringLiteral("select rowid from \"%1\"").arg(tableName_) + orderBy();
    p.fields = defs_;
    for (int i = 0; i < p.fields.size(); ++i)
        p.fields[i].column = i;
    return p;
}

// The result columns are ignored: the fields always come from the schema, never from what a
// statement returns.
QVector<FieldDef> Table::fieldsFor(const QVector<FieldDef>&) const { return defs_; }

// The closed check comes first, so a closed data set reports that it is closed rather than its
// state; what names the operation in the message.
void Table::checkEditing(const char* what) const
{
    if (!active())
        throw AppError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(name()));
    if (state() != State::Edit && state() != State::Insert)
        throw AppError(QStringLiteral("%1: Dataset not in edit or insert mode (%2)").arg(name(), QLatin1String(what)));
}

// A second call while a row is pending does nothing, so values already set are kept.
void Table::edit()
{
    if (!active())
        open();
    if (state() == State::Edit || state() == State::Insert)
        return;
    if (recordCount() == 0) {
        append();
        return;
    }
    // Inside a write transaction the row is read again: a step that computes from it
    // computes from what the file holds under the write lock, not from the snapshot's
    // copy, which another copy of the program may have changed since.
    if (const qint64 rowid = rowidAt(recNo()); rowid >= 0 && database().inTransaction()) {
        setCurrentRowValues(readRowById(rowid));
        joinTransaction();
    }
    // changed_ starts all false, so post() updates only the fields set after this point.
    buffer_ = rowAt(recNo());
    changed_.fill(false, fields_.size());
    setStateInternal(State::Edit);
}

// A pending row is posted first. If that post throws, no new row is begun and the old change stays
// pending.
void Table::append()
{
    if (!active())
        open();
    if (state() == State::Edit || state() == State::Insert)
        post();
    buffer_ = RowValues(fields_.size());
    changed_.fill(false, fields_.size());
    setStateInternal(State::Insert);
}

// True as soon as any field is set, even to the value it already had.
bool Table::modified() const { return changed_.contains(true); }

// rowChanged is emitted so that views show the stored row again in place of the dropped values.
void Table::cancel()
{
    if (state() != State::Edit && state() != State::Insert)
        return;
    buffer_.clear();
    changed_.clear();
    setStateInternal(State::Browse);
    emit rowChanged(recNo());
}

// The read-only check comes before the null check, so even clearing a read-only field is refused.
// Null or invalid values become empty. Integer strings go through toInt32. Other integers are
// range-checked: 3000000000 is above INT32_MAX (2147483647) and is refused. Money strings are
// parsed into units, and any other money value is taken as units already. Types not listed pass
// through unchanged.
QVariant Table::converted(int i, const QVariant& v) const
{
    const FieldDef& f = fields_[i];
    if (f.readOnly)
        throw AppError(QStringLiteral("%1: Field '%2' cannot be modified").arg(name(), f.name));
    if (v.isNull() || !v.isValid())
        return {};
    switch (f.type) {
    case FieldType::Integer: {
        if (v.typeId() == QMetaType::QString)
            return QVariant(qint64(toInt32(v.toString())));
        const qint64 n = v.toLongLong();
        if (n < INT32_MIN || n > INT32_MAX)
            throw AppError(notAnIntegerMessage(QString::number(n)));
        return QVariant(n);
    }
    case FieldType::Money:
        if (v.typeId() == QMetaType::QString) {
            auto m = Money::parse(v.toString());
            if (!m)
                throw AppError(QStringLiteral("'%1' is not a valid currency value").arg(v.toString()));
            return QVariant(qint64(m->units()));
        }
        return QVariant(v.toLongLong());
    case FieldType::Bool:
        return QVariant(v.toBool());
    case FieldType::Text:
        return QVariant(v.toString());
    default:
        return v;
    }
}

// The value is converted before the buffer is touched, so a refused value leaves buffer_ and
// changed_ as they were.
void Table::setValue(const QString& field, const QVariant& value)
{
    checkEditing("set");
    const int i = requireField(field);
    buffer_[i] = converted(i, value);
    changed_[i] = true;
    emit rowChanged(recNo());
}

void Table::setAsString(const QString& field, const QString& text)
{
    checkEditing("set");
    const int i = requireField(field);
    const FieldType t = fields_[i].type;
    // Blank or all-space text clears a non-text field without going through conversion: "  " in an
    // Integer field stores empty. Text fields keep the text as given, spaces included.
    if (t != FieldType::Text && text.trimmed().isEmpty()) {
        buffer_[i] = QVariant();
        changed_[i] = true;
        emit rowChanged(recNo());
        return;
    }
    setValue(field, QVariant(text));
}

void Table::post()
{
    if (state() != State::Edit && state() != State::Insert)
        return;
    Database& db = database();
    QStringList cols;
    QVariantList vals;
    for (int i = 0; i < fields_.size(); ++i)
        if (state() == State::Insert ? !buffer_[i].isNull() : changed_[i]) {
            cols << QLatin1Char('"') + fields_[i].name + QLatin1Char('"');
            vals << buffer_[i];
        }
    // A refusal by the file throws from here with the change still pending, so the
    // operator's values are not lost.
    if (state() == State::Insert) {
        QString sql;
        // A new row with no values set is still inserted, with every column at its default.
        if (cols.isEmpty()) {
            sql = QStringLiteral("insert into \"%1\" default values").arg(tableName_);
        } else {
            QStringList marks;
            for (int i = 0; i < cols.size(); ++i)
                marks << QStringLiteral("?");
            sql =
                QStringLiteral("insert into \"%1\" (%2) values (%3)").arg(tableName_, cols.join(','), marks.join(','));
        }
        Stmt st = db.prepare(sql);
        for (int i = 0; i < vals.size(); ++i)
            st.bind(i + 1, vals[i]);
        st.step();
        // Read straight after the insert, before any other statement runs on the connection.
        const qint64 rowid = db.lastInsertKey();
        joinTransaction();
        buffer_.clear();
        changed_.clear();
        setStateInternal(State::Browse);
        // The new key goes after the last row of the snapshot, wherever orderBy() would place it
        // on the next open.
        insertRowKey(recordCount(), rowid, readRowById(rowid));
        return;
    }
    const qint64 rowid = rowidAt(recNo());
    // An edit with nothing changed, or a current row with no key, writes nothing but still returns
    // to Browse.
    if (!cols.isEmpty() && rowid >= 0) {
        // Announced before the update statement runs, so the change is reported while the file
        // still holds the old values.
        announceRowChange(rowid);
        QStringList sets;
        for (const QString& c : cols)
            sets << c + QStringLiteral("=?");
        Stmt st = db.prepare(QStringLiteral("update \"%1\" set %2 where rowid=?").arg(tableName_, sets.join(',')));
        for (int i = 0; i < vals.size(); ++i)
            st.bind(i + 1, vals[i]);
        st.bindInt(vals.size() + 1, rowid);
        st.step();
        joinTransaction();
    }
    buffer_.clear();
    changed_.clear();
    setStateInternal(State::Browse);
    // Read back so the row shows what the file stored, not the buffer's converted values.
    if (rowid >= 0)
        setCurrentRowValues(readRowById(rowid));
}

void Table::remove()
{
    if (!active() || recordCount() == 0)
        throw AppError(QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(name()));
    // A pending new row is never in the file, so it is only dropped. A pending edit is dropped
    // before the delete runs.
    if (state() == State::Insert) {
        cancel();
        return;
    }
    cancel();
    Database& db = database();
    const qint64 rowid = rowidAt(recNo());
    announceRowChange(rowid);
    Stmt st = db.prepare(QStringLiteral("delete from \"%1\" where rowid=?").arg(tableName_));
    st.bindInt(1, rowid);
    st.step();
    joinTransaction();
    removeRowAt(recNo());
}

bool Table::locate(const QStringList& fieldNames, const QVariantList& values)
{
    if (!active())
        open();
    // Empty or mismatched lists return false without moving.
    if (fieldNames.isEmpty() || fieldNames.size() != values.size())
        return false;
    QStringList conds;
    for (const QString& f : fieldNames) {
        const int i = requireField(f);
        conds << QStringLiteral("\"%1\" = ? collate nocase").arg(fields_[i].name);
    }
    Stmt st = database().prepare(
        QStringLiteral("select rowid from \"%1\" where %2").arg(tableName_, conds.join(" and ")) + orderBy());
    for (int i = 0; i < values.size(); ++i)
        st.bind(i + 1, values[i]);
    // The first match in this object's order that the snapshot holds.
    QSet<qint64> found;
    // Every matching rowid is gathered, because the file may hold matches, added by another copy
    // of the program, that this snapshot does not show.
    while (st.step())
        found.insert(st.int64(0));
    if (found.isEmpty())
        return false;
    int best = -1;
    // The snapshot is scanned in its own order, so the earliest row that matches wins.
    for (int r = 0, n = recordCount(); r < n && best < 0; ++r)
        if (found.contains(rowidAt(r)))
            best = r;
    if (best < 0)
        return false;
    moveTo(best);
    return true;
}
