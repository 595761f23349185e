#include "data/Query.h"

#include "data/Database.h"
#include "data/Errors.h"
#include "data/RangeSummaries.h"
#include "data/Schema.h"

#include <QRegularExpression>

Query::Query(Database& db, const QString& name, const QStringList& sql, const QVector<FieldDef>& declared,
             QObject* parent)
    : DataSet(db, name, parent), SQL(sql), declared_(declared)
{
}

void Query::replaceLine3(const QString& line)
{
    SQL.remove(2);
    SQL.add(line);
    close();
    open();
}

void Query::rebuild(const QStringList& lines)
{
    SQL.clear();
    for (const QString& l : lines)
        SQL.add(l);
    close();
    open();
}

DataSet::Plan Query::plan() const
{
    Plan p;
    const QString text = SQL.text();
    // "select * from <table> [where ...] [order by ...]" is read by row keys: the keys
    // in result order first, the rows themselves when they are reached.
    static const QRegularExpression star(
        QStringLiteral(
            "^\\s*select\\s+\\*\\s+from\\s+\"?([A-Za-z_][A-Za-z0-9_]*)\"?(\\s+(?:where|order\\s+by)\\b.*?)?\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression complex(QStringLiteral("\\b(group\\s+by|join|union|having|select)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto m = star.match(text);
    const TableDef* t = m.hasMatch() ? schemaTable(m.captured(1)) : nullptr;
    if (t && !complex.match(m.captured(2)).hasMatch()) {
        p.keyed = true;
        p.table = t->name;
        p.keySql = QStringLiteral("select rowid from \"%1\"%2").arg(t->name, m.captured(2));
        static const QRegularExpression orderBy(QStringLiteral("\\border\\s+by\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
        p.storedOrder = !orderBy.match(m.captured(2)).hasMatch();
        if (!declared_.isEmpty()) {
            p.fields = declared_;
        } else {
            for (const ColumnDef& c : t->columns) {
                FieldDef f;
                f.name = c.name;
                f.type = c.type;
                f.size = c.size;
                f.displayLabel = c.displayLabel;
                p.fields << f;
            }
        }
        for (int i = 0; i < p.fields.size(); ++i) {
            p.fields[i].column = i;
            p.fields[i].readOnly = true;
        }
        return p;
    }
    p.wholeSql = text;
    p.namingSql = text;
    // Totals over the whole service table come from the file's summary of them where the
    // file keeps one: the same rows in a fraction of the time.
    if (const SummaryAnswer fast = summaryStatementFor(text);
        !fast.statement.isEmpty() && database().hasTable(fast.table))
        p.wholeSql = fast.statement;
    // So do the statistics of a range of dates, from the summaries per day, month and year.
    else if (const QString range = rangeSummaryStatement(database(), text); !range.isEmpty())
        p.wholeSql = range;
    return p;
}

QVector<FieldDef> Query::fieldsFor(const QVector<FieldDef>& result) const
{
    if (declared_.isEmpty())
        return result;
    QVector<FieldDef> out;
    for (FieldDef f : declared_) {
        int found = -1;
        for (const FieldDef& r : result)
            if (r.name.compare(f.name, Qt::CaseInsensitive) == 0) {
                found = r.column;
                break;
            }
        if (found < 0)
            throw AppError(QStringLiteral("Field '%1' not found").arg(f.name));
        f.column = found;
        f.readOnly = true;
        out << f;
    }
    return out;
}

QString sqlText(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return t;
}

QString sqlNumber(const QString& typed) { return QString::number(toInt32(typed)); }
