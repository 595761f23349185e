/*
 * Runs a statement and reads all its rows at once, keeping each value in the kind the engine gives
 * it, then names and types every result column. A column that comes straight from a table column
 * keeps that name and its schema type. Any other column keeps its name if that name is an
 * identifier, or else becomes Expr1000 plus its position. Its type is guessed from its select-list
 * text, which selectItems splits out, and from its first non-empty value. typedRows then converts
 * the kept values to the types of the fields the caller picks.
 */
#include "data/WholeResult.h"

#include "data/Database.h"
#include "data/Engine.h"
#include "data/Schema.h"

#include <QRegularExpression>

#include <optional>

namespace {

bool isIdentifier(const QString& s)
{
    // Decides whether an engine column name can stand as it is: "Total" passes, "sum(x)" does not.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(s).hasMatch();
}

// The first non-empty text of a column reads as a whole number ("-12", "300").
bool isWholeNumberText(const std::vector<RowValues>& rows, int col)
{
    static const QRegularExpression whole(QStringLiteral("^-?\\d+$"));
    // Only the first non-null value decides, so "-12" followed by "3.5" still counts as whole; a
    // column with no non-null value gives false.
    for (const RowValues& r : rows)
        if (!r[col].isNull())
            return whole.match(r[col].toString()).hasMatch();
    return false;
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
        // Commas and brackets inside a quoted literal are ignored; a doubled quote toggles twice
        // and leaves the state unchanged.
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
                static const QRegularExpression from(QStringLiteral("^\\s+from\\b"),
                                                     QRegularExpression::CaseInsensitiveOption);
                if (from.match(QStringView(sql).mid(i)).hasMatch())
                    break;
            }
        }
        cur += c;
    }
    items << cur.trimmed();
    return items;
}

FieldType guessExpressionType(const QString& expr, engine::ValueKind kind)
{
    static const QRegularExpression word(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*"));
    const QString lower = expr.toLower();
    // count( is tested before money names, so "count(Price)" is Integer, not Money.
    if (lower.contains(QLatin1String("count(")))
        return FieldType::Integer;
    for (auto it = word.globalMatch(expr); it.hasNext();)
        if (isMoneyColumnName(it.next().captured()))
            return FieldType::Money;
    if (kind == engine::ValueKind::Text)
        return FieldType::Text;
    if (kind == engine::ValueKind::Real)
        return FieldType::Real;
    // Any other kind, including a column with no non-empty value, falls back to Integer.
    return FieldType::Integer;
}

} // namespace

WholeResult readWholeResult(Database& db, const QString& sql, const QString& namingSql)
{
    WholeResult out;
    Stmt st = db.prepare(sql);
    const engine::Statement& s = st.engineStatement();
    const int n = s.columnCount();
    // One pass over the result: each value kept as the engine gives it, the kind of each
    // column's first non-empty value noted for naming and typing below.
    std::vector<engine::ValueKind> firstType(std::size_t(n), engine::ValueKind::Null);
    while (st.step()) {
        RowValues r;
        r.reserve(n);
        for (int i = 0; i < n; ++i) {
            const engine::ValueKind t = s.kind(i);
            // firstType keeps the kind of the first row whose value is not Null; later rows do not
            // change it.
            if (firstType[std::size_t(i)] == engine::ValueKind::Null)
                firstType[std::size_t(i)] = t;
            r.append(fieldvalues::readNative(s, i, t));
        }
        out.raw.push_back(std::move(r));
    }
    // Name and type each result column as the dialect does.
    const QStringList items = selectItems(namingSql.isEmpty() ? sql : namingSql);
    for (int i = 0; i < n; ++i) {
        FieldDef f;
        f.column = i;
        const QString colName = s.columnName(i);
        const QString origin = s.originColumn(i);
        const QString table = s.originTable(i);
        // An unnamed third column such as "sum(x)" becomes Expr1002.
        f.name = (!origin.isEmpty() || isIdentifier(colName)) ? colName : QStringLiteral("Expr%1").arg(1000 + i);
        std::optional<FieldType> t;
        if (!origin.isEmpty() && !table.isEmpty())
            t = schemaColumnType(table, origin);
        if (!t) {
            engine::ValueKind kind = firstType[std::size_t(i)];
            // Text such as "300" is typed as a number, unless the declared type says TEXT, which
            // wins.
            if (kind == engine::ValueKind::Text && isWholeNumberText(out.raw, i))
                kind = engine::ValueKind::Integer;
            if (s.declaredType(i).toUpper().contains(QLatin1String("TEXT")))
                kind = engine::ValueKind::Text;
            // With no matching select item (for example with select *), the engine's column name
            // is the text guessed from.
            t = guessExpressionType(i < items.size() ? items[i] : colName, kind);
        }
        f.type = *t;
        f.readOnly = true;
        out.columns << f;
    }
    return out;
}

std::vector<RowValues> WholeResult::typedRows(const QVector<FieldDef>& fields) &&
{
    // The rows can be converted in place only when field k reads result column k for every k.
    bool inPlace = fields.size() == columns.size();
    for (int k = 0; inPlace && k < fields.size(); ++k)
        inPlace = fields[k].column == k;
    if (!inPlace)
        return static_cast<const WholeResult&>(*this).typedRows(fields);
    for (RowValues& row : raw)
        for (int k = 0; k < fields.size(); ++k) {
            QVariant& v = row[k];
            const FieldType type = fields[k].type;
            // Most values come as they are kept: nothing to convert.
            if (v.isNull() || (v.typeId() == QMetaType::QString && type == FieldType::Text) ||
                (v.typeId() == QMetaType::LongLong &&
                 (type == FieldType::Integer || type == FieldType::AutoInc || type == FieldType::Money)))
                continue;
            v = fieldvalues::convertNative(v, type);
        }
    // raw is moved out, so this result holds no rows afterwards.
    return std::move(raw);
}

std::vector<RowValues> WholeResult::typedRows(const QVector<FieldDef>& fields) const&
{
    std::vector<RowValues> rows;
    rows.reserve(raw.size());
    for (const RowValues& row : raw) {
        RowValues r(fields.size());
        for (int k = 0; k < fields.size(); ++k)
            r[k] = fieldvalues::convertNative(row[fields[k].column], fields[k].type);
        rows.push_back(std::move(r));
    }
    return rows;
}
