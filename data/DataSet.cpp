#include "data/DataSet.h"

#include "data/Database.h"
#include "data/Errors.h"
#include "data/Schema.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kPage = 128;

bool isIdentifier(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(s).hasMatch();
}

QVariant readValue(sqlite3_stmt* st, int col, FieldType type)
{
    const int t = sqlite3_column_type(st, col);
    if (t == SQLITE_NULL)
        return {};
    switch (type) {
    case FieldType::Integer:
    case FieldType::AutoInc:
        if (t == SQLITE_TEXT) {
            bool ok = false;
            const qint64 v = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, col))).trimmed().toLongLong(&ok);
            return ok ? QVariant(v) : QVariant();
        }
        if (t == SQLITE_FLOAT)
            return QVariant(qint64(std::llround(sqlite3_column_double(st, col))));
        return QVariant(qint64(sqlite3_column_int64(st, col)));
    case FieldType::Money:
        if (t == SQLITE_FLOAT)      // an average: rounded to the nearest ten-thousandth
            return QVariant(qint64(std::llround(sqlite3_column_double(st, col))));
        if (t == SQLITE_TEXT) {
            auto m = Money::parse(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, col))));
            return m ? QVariant(qint64(m->units())) : QVariant();
        }
        return QVariant(qint64(sqlite3_column_int64(st, col)));
    case FieldType::Bool:
        return QVariant(sqlite3_column_int64(st, col) != 0);
    case FieldType::Real:
        return QVariant(sqlite3_column_double(st, col));
    case FieldType::Text:
        break;
    }
    const void* p = sqlite3_column_text16(st, col);
    return QVariant(QString::fromUtf16(static_cast<const char16_t*>(p), sqlite3_column_bytes16(st, col) / 2));
}

// A value as the engine holds it: whole number, real, text or empty.
QVariant nativeValue(sqlite3_stmt* st, int col, int type)
{
    switch (type) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(st, col)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, col));
    default: {
        const void* p = sqlite3_column_text16(st, col);
        return QVariant(QString::fromUtf16(static_cast<const char16_t*>(p), sqlite3_column_bytes16(st, col) / 2));
    }
    }
}

// The first non-empty text of a column reads as a whole number ("-12", "300").
bool isWholeNumberText(const std::vector<RowValues>& rows, int col)
{
    static const QRegularExpression whole(QStringLiteral("^-?\\d+$"));
    for (const RowValues& r : rows)
        if (!r[col].isNull())
            return whole.match(r[col].toString()).hasMatch();
    return false;
}

// A value read by nativeValue, in a field's type, as readValue would have read it.
QVariant convertNative(const QVariant& v, FieldType type)
{
    if (v.isNull())
        return {};
    const int t = v.typeId();
    const bool isInt = t == QMetaType::LongLong;
    const bool isReal = t == QMetaType::Double;
    switch (type) {
    case FieldType::Integer:
    case FieldType::AutoInc:
        if (isInt)
            return v;
        if (isReal)
            return QVariant(qint64(std::llround(v.toDouble())));
        {
            bool ok = false;
            const qint64 n = v.toString().trimmed().toLongLong(&ok);
            return ok ? QVariant(n) : QVariant();
        }
    case FieldType::Money:
        if (isInt)
            return v;
        if (isReal)      // an average: rounded to the nearest ten-thousandth
            return QVariant(qint64(std::llround(v.toDouble())));
        {
            auto m = Money::parse(v.toString());
            return m ? QVariant(qint64(m->units())) : QVariant();
        }
    case FieldType::Bool:
        if (isInt)
            return QVariant(v.toLongLong() != 0);
        if (isReal)
            return QVariant(v.toDouble() != 0);
        return QVariant(v.toString().trimmed().toLongLong() != 0);
    case FieldType::Real:
        return QVariant(v.toDouble());
    case FieldType::Text:
        break;
    }
    if (isInt)
        return QVariant(QString::number(v.toLongLong()));
    if (isReal) {
        // The engine's own text of a real: 15 significant digits, ".0" on a whole value.
        QString text = QString::number(v.toDouble(), 'g', 15);
        if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1String("n")))
            text += QLatin1String(".0");
        return QVariant(text);
    }
    return v;
}

// The select list of a statement, split at its top-level commas; empty when the text
// is not a plain select.
QStringList selectItems(const QString& sql)
{
    static const QRegularExpression head(QStringLiteral("^\\s*select\\s+(distinct\\s+)?"),
                                         QRegularExpression::CaseInsensitiveOption);
    auto m = head.match(sql);
    if (!m.hasMatch())
        return {};
    QStringList items;
    int depth = 0;
    bool quote = false;
    QString cur;
    for (int i = m.capturedEnd(); i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c == '\'')
            quote = !quote;
        if (!quote) {
            if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
            else if (depth == 0 && c == ',') {
                items << cur.trimmed();
                cur.clear();
                continue;
            } else if (depth == 0 && c.isSpace()) {
                static const QRegularExpression from(QStringLiteral("^\\s+from\\b"), QRegularExpression::CaseInsensitiveOption);
                if (from.match(QStringView(sql).mid(i)).hasMatch())
                    break;
            }
        }
        cur += c;
    }
    items << cur.trimmed();
    return items;
}

FieldType guessExpressionType(const QString& expr, int sqliteType)
{
    static const QRegularExpression word(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*"));
    const QString lower = expr.toLower();
    if (lower.contains(QLatin1String("count(")))
        return FieldType::Integer;
    for (auto it = word.globalMatch(expr); it.hasNext();)
        if (isMoneyColumnName(it.next().captured()))
            return FieldType::Money;
    if (sqliteType == SQLITE_TEXT)
        return FieldType::Text;
    if (sqliteType == SQLITE_FLOAT)
        return FieldType::Real;
    return FieldType::Integer;
}

} // namespace

DataSet::DataSet(Database& db, QString name, QObject* parent) : QObject(parent), db_(db), name_(std::move(name))
{
    setObjectName(name_);
}

DataSet::~DataSet() { db_.detach(this); }

void DataSet::clearSnapshot()
{
    rowids_.clear();
    cache_.clear();
    whole_.clear();
    cur_ = -1;
    eof_ = bof_ = true;
}

void DataSet::open()
{
    if (active())
        return;
    const Plan p = plan();
    clearSnapshot();
    try {
        if (p.keyed) {
            keyed_ = true;
            table_ = p.table;
            fields_ = p.fields;
            QStringList cols;
            for (const FieldDef& f : p.fields)
                cols << QLatin1Char('"') + f.name + QLatin1Char('"');
            rowSql_ = QStringLiteral("select %1 from \"%2\" where rowid=?").arg(cols.join(QLatin1Char(',')), p.table);
            db_.prepare(rowSql_);     // a missing column is an error now, not at the first row
            Stmt st = db_.prepare(p.keySql);
            while (st.step())
                rowids_.push_back(st.int64(0));
            cache_.resize(rowids_.size());
        } else {
            keyed_ = false;
            table_.clear();
            Stmt st = db_.prepare(p.wholeSql);
            sqlite3_stmt* s = st.get();
            const int n = sqlite3_column_count(s);
            // One pass over the result: each value kept as the engine gives it, the kind of
            // each column's first non-empty value noted for naming and typing below.
            std::vector<RowValues> raw;
            std::vector<int> firstType(std::size_t(n), SQLITE_NULL);
            while (st.step()) {
                RowValues r(n);
                for (int i = 0; i < n; ++i) {
                    const int t = sqlite3_column_type(s, i);
                    if (firstType[std::size_t(i)] == SQLITE_NULL)
                        firstType[std::size_t(i)] = t;
                    r[i] = nativeValue(s, i, t);
                }
                raw.push_back(std::move(r));
            }
            // Name and type each result column as the dialect does.
            const QStringList items = selectItems(p.namingSql.isEmpty() ? p.wholeSql : p.namingSql);
            QVector<FieldDef> result;
            for (int i = 0; i < n; ++i) {
                FieldDef f;
                f.column = i;
                const QString colName = QString::fromUtf8(sqlite3_column_name(s, i));
                const char* origin = sqlite3_column_origin_name(s, i);
                const char* table = sqlite3_column_table_name(s, i);
                f.name = (origin || isIdentifier(colName)) ? colName : QStringLiteral("Expr%1").arg(1000 + i);
                std::optional<FieldType> t;
                if (origin && table)
                    t = schemaColumnType(QString::fromUtf8(table), QString::fromUtf8(origin));
                if (!t) {
                    int sqliteType = firstType[std::size_t(i)];
                    if (sqliteType == SQLITE_TEXT && isWholeNumberText(raw, i))
                        sqliteType = SQLITE_INTEGER;
                    const char* decl = sqlite3_column_decltype(s, i);
                    if (decl && QByteArray(decl).toUpper().contains("TEXT"))
                        sqliteType = SQLITE_TEXT;
                    t = guessExpressionType(i < items.size() ? items[i] : colName, sqliteType);
                }
                f.type = *t;
                f.readOnly = true;
                result << f;
            }
            fields_ = fieldsFor(result);
            // Each field's values in its own type, from the values already read.
            whole_.reserve(raw.size());
            for (const RowValues& row : raw) {
                RowValues r(fields_.size());
                for (int k = 0; k < fields_.size(); ++k)
                    r[k] = convertNative(row[fields_[k].column], fields_[k].type);
                whole_.push_back(std::move(r));
            }
        }
    } catch (const AppError& e) {
        clearSnapshot();
        throw AppError(QStringLiteral("%1: %2").arg(name_, e.message()));
    }
    db_.attach(this);
    state_ = State::Browse;
    if (recordCount() > 0)
        setCurrent(0);
    else
        cur_ = -1, eof_ = bof_ = true;
    bof_ = true;
    emit opened();
    emit stateChanged();
}

void DataSet::close()
{
    if (!active())
        return;
    db_.detach(this);
    clearSnapshot();
    buffer_.clear();
    state_ = State::Inactive;
    emit closedSet();
    emit stateChanged();
}

void DataSet::refresh()
{
    const int keep = cur_;
    close();
    open();
    if (keep >= 0 && recordCount() > 0)
        setCurrent(std::min(keep, recordCount() - 1));
}

void DataSet::setStateInternal(State s)
{
    if (state_ == s)
        return;
    state_ = s;
    emit stateChanged();
}

int DataSet::fieldIndex(const QString& n) const
{
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(n, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int DataSet::requireField(const QString& n) const
{
    const int i = fieldIndex(n);
    if (i < 0)
        throw AppError(QStringLiteral("%1: Field '%2' not found").arg(name_, n));
    return i;
}

int DataSet::recordCount() const { return keyed_ ? int(rowids_.size()) : int(whole_.size()); }

void DataSet::setCurrent(int row)
{
    cur_ = row;
    eof_ = bof_ = false;
    emit scrolled();
}

void DataSet::first()
{
    if (recordCount() == 0) {
        cur_ = -1;
        eof_ = bof_ = true;
        emit scrolled();
        return;
    }
    setCurrent(0);
    bof_ = true;
}

void DataSet::last()
{
    if (recordCount() == 0) {
        first();
        return;
    }
    setCurrent(recordCount() - 1);
    eof_ = true;
}

void DataSet::next()
{
    if (cur_ + 1 < recordCount()) {
        setCurrent(cur_ + 1);
    } else {
        eof_ = true;
    }
}

void DataSet::prior()
{
    if (cur_ > 0)
        setCurrent(cur_ - 1);
    else
        bof_ = true;
}

void DataSet::moveTo(int row)
{
    if (row < 0 || row >= recordCount())
        return;
    setCurrent(row);
}

RowValues DataSet::readRow(Stmt& st, qint64 rowid) const
{
    sqlite3_reset(st.get());
    st.bindInt(1, rowid);
    RowValues values(fields_.size());
    // A row deleted by another copy of the program since the snapshot reads as empty.
    if (st.step())
        for (int k = 0; k < fields_.size(); ++k)
            values[k] = readValue(st.get(), k, fields_[k].type);
    return values;
}

RowValues DataSet::readRowById(qint64 rowid) const
{
    Stmt st = db_.prepare(rowSql_);
    return readRow(st, rowid);
}

void DataSet::fetchPage(int row) const
{
    // Read the rows around this one, so a grid that scrolls reads few statements.
    const int from = std::max(0, row - kPage / 4);
    const int to = std::min<int>(int(rowids_.size()), from + kPage);
    Stmt st = db_.prepare(rowSql_);
    for (int r = from; r < to; ++r)
        if (!cache_[r])
            cache_[r] = std::make_unique<RowValues>(readRow(st, rowids_[r]));
}

const RowValues& DataSet::rowAt(int row) const
{
    static const RowValues none;
    if (row < 0 || row >= recordCount())
        return none;
    if (!keyed_)
        return whole_[row];
    if (!cache_[row])
        fetchPage(row);
    return *cache_[row];
}

qint64 DataSet::rowidAt(int row) const { return keyed_ && row >= 0 && row < int(rowids_.size()) ? rowids_[row] : -1; }

void DataSet::setCurrentRowValues(const RowValues& values)
{
    if (cur_ < 0)
        return;
    if (keyed_)
        cache_[cur_] = std::make_unique<RowValues>(values);
    else
        whole_[cur_] = values;
    emit rowChanged(cur_);
}

void DataSet::insertRowKey(int at, qint64 rowid, const RowValues& values)
{
    at = std::clamp(at, 0, recordCount());
    rowids_.insert(rowids_.begin() + at, rowid);
    cache_.insert(cache_.begin() + at, std::make_unique<RowValues>(values));
    emit opened();
    setCurrent(at);
}

void DataSet::removeRowAt(int row)
{
    if (row < 0 || row >= recordCount())
        return;
    if (keyed_) {
        rowids_.erase(rowids_.begin() + row);
        cache_.erase(cache_.begin() + row);
    } else {
        whole_.erase(whole_.begin() + row);
    }
    emit opened();
    if (recordCount() == 0) {
        cur_ = -1;
        eof_ = bof_ = true;
        emit scrolled();
    } else {
        setCurrent(std::min(row, recordCount() - 1));
    }
}

void DataSet::preserveRow(const QString& table, qint64 rowid)
{
    if (!keyed_ || table_.compare(table, Qt::CaseInsensitive) != 0)
        return;
    auto it = std::find(rowids_.begin(), rowids_.end(), rowid);
    if (it == rowids_.end())
        return;
    const int row = int(it - rowids_.begin());
    if (!cache_[row])
        fetchPage(row);
}

QVariant DataSet::value(int field) const
{
    if (field < 0 || field >= fields_.size())
        return {};
    if (state_ == State::Edit || state_ == State::Insert)
        return field < buffer_.size() ? buffer_[field] : QVariant();
    const RowValues& r = rowAt(cur_);
    return field < r.size() ? r[field] : QVariant();
}

QVariant DataSet::value(const QString& field) const { return value(requireField(field)); }
bool DataSet::isNull(const QString& field) const { return value(field).isNull(); }

QString DataSet::displayText(const QVariant& v, FieldType type)
{
    if (v.isNull())
        return {};
    switch (type) {
    case FieldType::Money:
        return Money::fromUnits(v.toLongLong()).toString();
    case FieldType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Integer:
    case FieldType::AutoInc:
        return QString::number(v.toLongLong());
    case FieldType::Real:
        return QString::number(v.toDouble(), 'g', 15);
    case FieldType::Text:
        break;
    }
    return v.toString();
}

QString DataSet::asString(const QString& field) const
{
    const int i = requireField(field);
    return displayText(value(i), fields_[i].type);
}

qint32 DataSet::asInteger(const QString& field) const
{
    const int i = requireField(field);
    const QVariant v = value(i);
    if (v.isNull())
        return 0;
    switch (fields_[i].type) {
    case FieldType::Text:
        return toInt32(v.toString());
    case FieldType::Money:
        return qint32(Money::fromUnits(v.toLongLong()).roundToRial());
    case FieldType::Real:
        return qint32(std::llround(v.toDouble()));
    default:
        return qint32(v.toLongLong());
    }
}

Money DataSet::asMoney(const QString& field) const
{
    const int i = requireField(field);
    const QVariant v = value(i);
    if (v.isNull())
        return {};
    switch (fields_[i].type) {
    case FieldType::Money:
        return Money::fromUnits(v.toLongLong());
    case FieldType::Text: {
        auto m = Money::parse(v.toString());
        if (!m)
            throw AppError(QStringLiteral("'%1' is not a valid currency value").arg(v.toString()));
        return *m;
    }
    case FieldType::Real:
        return Money::fromUnits(std::llround(v.toDouble() * Money::kScale));
    default:
        return Money::fromRials(v.toLongLong());
    }
}

bool DataSet::asBool(const QString& field) const
{
    const QVariant v = value(field);
    return !v.isNull() && v.toBool();
}

QVariant DataSet::valueAt(int row, int field) const
{
    if (row == cur_ && (state_ == State::Edit || state_ == State::Insert))
        return value(field);
    const RowValues& r = rowAt(row);
    return field >= 0 && field < r.size() ? r[field] : QVariant();
}

QString DataSet::textAt(int row, int field) const
{
    if (field < 0 || field >= fields_.size())
        return {};
    return displayText(valueAt(row, field), fields_[field].type);
}
