#include "data/PgEngine.h"

#include "data/Database.h"
#include "data/FieldValues.h"
#include "data/PgDialect.h"
#include "data/Schema.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QtDebug>

#include <libpq-fe.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

// Type identifiers of the server's built-in types (pg_type.oid; fixed across versions).
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26, kFloat4 = 700, kFloat8 = 701,
              kVarchar = 1043, kNumeric = 1700;

// The key of the transaction-level advisory lock every write step takes first, so that
// the desks' write steps take turns as they do on the file.
constexpr qint64 kWriteLock = 0x6465736b; // "desk"

QByteArray writeLockSql() { return "SELECT pg_advisory_xact_lock(" + QByteArray::number(kWriteLock) + ")"; }

// ------------------------------------------------------------------ locations

// One setting of a location (a libpq URI or key=value text); empty when it is not given.
QString settingOf(const QString& location, const char* keyword)
{
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(location.toUtf8().constData(), &err);
    PQfreemem(err);
    QString value;
    if (opts) {
        for (PQconninfoOption* o = opts; o->keyword; ++o)
            if (qstrcmp(o->keyword, keyword) == 0 && o->val)
                value = QString::fromUtf8(o->val);
        PQconninfoFree(opts);
    }
    return value;
}

QString passwordOf(const QString& location) { return settingOf(location, "password"); }

// A text from the server or libpq without the password (libpq's texts can quote the
// connection's parameters).
QString clean(QString text, const QString& password)
{
    if (!password.isEmpty())
        text.replace(password, QStringLiteral("***"));
    return text.trimmed();
}

QString databaseOf(const QString& location) { return settingOf(location, "dbname"); }

// ------------------------------------------------------------------ failures

FailureKind kindOfState(const QByteArray& state)
{
    if (state.startsWith("08") || state == "57P01" || state == "57P02" || state == "57P03")
        return FailureKind::ConnectionLost;
    if (state.startsWith("23"))
        return FailureKind::Constraint;
    if (state == "53100")
        return FailureKind::Full;
    if (state == "25006")
        return FailureKind::ReadOnly;
    if (state == "40001" || state == "40P01" || state == "55P03" || state == "57014")
        return FailureKind::Busy;
    if (state == "XX001" || state == "XX002")
        return FailureKind::Damaged;
    return FailureKind::Other;
}

int codeOf(const QByteArray& state)
{
    bool ok = false;
    const int c = state.toInt(&ok, 36);
    return ok ? c : -1;
}

AppError closedConnection()
{
    return AppError(QStringLiteral("اتصال به پايگاه داده بسته شده است؛ برنامه را دوباره باز كنيد."),
                    QStringLiteral("statement used after its connection was closed"), -1, FailureKind::Other);
}

// ------------------------------------------------------------------ the link

// One connection to the server, shared by the statements prepared on it: when the
// connection closes, `conn` becomes null and the statements refuse to run. A connection
// lost and made again has a new generation: statements prepare themselves again.
struct Link {
    PGconn* conn = nullptr;
    QString location;
    QString password;
    int generation = 0;
    int nextName = 0;
    qint64 lastInsert = 0;
    bool failCommit = false;
    std::function<void(const QString&)> trace;
    QHash<Oid, QString> tables;
    QHash<quint64, QString> columns;

    ~Link() { close(); }
    void close()
    {
        if (conn)
            PQfinish(conn);
        conn = nullptr;
    }
    PGconn* live()
    {
        if (!conn)
            throw closedConnection();
        if (PQstatus(conn) == CONNECTION_BAD) {
            // The server went away since the last statement: try once to come back.
            PQreset(conn);
            if (PQstatus(conn) == CONNECTION_OK) {
                ++generation;
                setUp();
            }
        }
        return conn;
    }
    void setUp()
    {
        PGresult* r = PQexec(conn, "SET client_encoding = 'UTF8'; SET lock_timeout = '10s'; "
                                   "SET client_min_messages = warning");
        PQclear(r);
    }
    std::string newName() { return "d" + std::to_string(++nextName); }

    // The failure the server reported in `res` (or the connection's own when there is
    // no result).
    [[noreturn]] void fail(const PGresult* res) const
    {
        engine::Failure f;
        f.where = pgengine::shownLocation(location);
        const QByteArray state = res ? QByteArray(PQresultErrorField(res, PG_DIAG_SQLSTATE)) : QByteArray();
        QString text = QString::fromUtf8(res ? PQresultErrorMessage(res) : (conn ? PQerrorMessage(conn) : ""));
        if (res && !*PQresultErrorMessage(res) && conn)
            text = QString::fromUtf8(PQerrorMessage(conn));
        f.kind = kindOfState(state);
        if (state.isEmpty() && (!conn || PQstatus(conn) == CONNECTION_BAD))
            f.kind = FailureKind::ConnectionLost;
        f.code = state.isEmpty() ? -1 : codeOf(state);
        const char* constraint = res ? PQresultErrorField(res, PG_DIAG_CONSTRAINT_NAME) : nullptr;
        if (state == "23514" && constraint) {
            // Named as the file's engine names a refused check, so that the operator's
            // message says which field and why.
            text = QStringLiteral("CHECK constraint failed: %1 (%2)").arg(QString::fromUtf8(constraint), text);
        }
        f.text = clean(text, password);
        throw Database::failure(f);
    }
    void failText(const QString& text, FailureKind kind) const
    {
        engine::Failure f;
        f.where = pgengine::shownLocation(location);
        f.kind = kind;
        f.code = -1;
        f.text = clean(text, password);
        throw Database::failure(f);
    }

    // Runs a text with no parameters; throws on failure.
    void run(const char* sql)
    {
        PGresult* r = PQexec(live(), sql);
        const auto st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            struct Clear {
                PGresult* r;
                ~Clear() { PQclear(r); }
            } c{r};
            fail(r);
        }
        PQclear(r);
    }
    bool inTransaction() const { return conn && PQtransactionStatus(conn) != PQTRANS_IDLE; }

    QString tableName(Oid oid)
    {
        if (oid == InvalidOid)
            return {};
        auto it = tables.find(oid);
        if (it != tables.end())
            return *it;
        const QByteArray id = QByteArray::number(oid);
        const char* v[] = {id.constData()};
        PGresult* r = PQexecParams(conn, "select relname::text from pg_class where oid = $1::oid", 1, nullptr, v,
                                   nullptr, nullptr, 0);
        QString name;
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
            name = QString::fromUtf8(PQgetvalue(r, 0, 0));
        PQclear(r);
        if (!name.isEmpty())
            tables.insert(oid, name);
        return name;
    }
    QString columnName(Oid oid, int attnum)
    {
        if (oid == InvalidOid || attnum <= 0)
            return {};
        const quint64 key = (quint64(oid) << 16) | quint64(attnum);
        auto it = columns.find(key);
        if (it != columns.end())
            return *it;
        const QByteArray id = QByteArray::number(oid), num = QByteArray::number(attnum);
        const char* v[] = {id.constData(), num.constData()};
        PGresult* r = PQexecParams(
            conn, "select attname::text from pg_attribute where attrelid = $1::oid and attnum = $2::int2", 2, nullptr,
            v, nullptr, nullptr, 0);
        QString name;
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
            name = QString::fromUtf8(PQgetvalue(r, 0, 0));
        PQclear(r);
        if (!name.isEmpty())
            columns.insert(key, name);
        return name;
    }
};

// ------------------------------------------------------------------ statement texts

QString lowerStart(const QString& sql) { return sql.trimmed().left(40).toLower(); }

bool startsWithWord(const QString& sql, const char* word)
{
    const QString s = lowerStart(sql);
    const QLatin1String w(word);
    return s.startsWith(w) && (s.size() == w.size() || !s.at(w.size()).isLetterOrNumber());
}

// The questions SQLite answers with a PRAGMA, answered from the server's catalogue and
// the engine's own tables. Nothing when the text is an ordinary statement; an empty text
// for a PRAGMA that has nothing to do on the server.
std::optional<QString> engineAnswer(const QString& sql)
{
    static const QRegularExpression setVersion(QStringLiteral("^\\s*pragma\\s+user_version\\s*=\\s*(\\d+)\\s*;?\\s*$"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression getPragma(QStringLiteral("^\\s*pragma\\s+(\\w+)\\s*;?\\s*$"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tableInfo(
        QStringLiteral("^\\s*select\\s+name\\s+from\\s+pragma_table_info\\s*\\(\\s*\\?\\s*\\)\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tableThere(
        QStringLiteral("^\\s*select\\s+1\\s+from\\s+sqlite_master\\s+where\\s+type\\s*=\\s*'table'\\s+and\\s+name\\s*="
                       "\\s*\\?\\s+collate\\s+nocase\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    if (tableThere.match(sql).hasMatch())
        return QStringLiteral("select 1 from information_schema.tables where table_schema = current_schema() "
                              "and lower(table_name) = lower($1)");
    if (!startsWithWord(sql, "pragma") && !sql.contains(QLatin1String("pragma_"), Qt::CaseInsensitive))
        return std::nullopt;
    static const QRegularExpression checkpoint(QStringLiteral("^\\s*pragma\\s+wal_checkpoint\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    if (checkpoint.match(sql).hasMatch()) {
        // The file's log cannot be emptied while a reader holds an old snapshot: on the
        // server, "busy" says whether another connection to this database holds one.
        return QStringLiteral("select (count(*) > 0)::int as busy, 0 as log, 0 as checkpointed "
                              "from pg_stat_activity where datname = current_database() "
                              "and pid <> pg_backend_pid() and backend_xmin is not null");
    }
    if (auto m = setVersion.match(sql); m.hasMatch())
        return QStringLiteral("update desk_version set user_version = %1").arg(m.captured(1).toLongLong());
    if (auto m = getPragma.match(sql); m.hasMatch()) {
        const QString what = m.captured(1).toLower();
        if (what == QLatin1String("user_version"))
            return QStringLiteral("select user_version from desk_version");
        if (what == QLatin1String("data_version"))
            return QStringLiteral("select n as data_version from desk_changes");
        if (what == QLatin1String("journal_mode"))
            return QStringLiteral("select 'server'::text as journal_mode");
        return QString();
    }
    if (tableInfo.match(sql).hasMatch())
        return QStringLiteral("select column_name::text as name from information_schema.columns "
                              "where table_schema = current_schema() and lower(table_name) = lower($1) "
                              "and column_name <> 'rowid' order by ordinal_position");
    if (startsWithWord(sql, "pragma"))
        return QString(); // a setting of the file's engine (journal, cache, triggers): none here
    return std::nullopt;
}

// A statement reading the columns of a table through SQLite's pragma_table_info(...) in
// a larger statement: the table function becomes the same list read from the server's
// catalogue, and the statement is translated as any other.
QString withServerTableInfo(const QString& sql)
{
    static const QRegularExpression call(QStringLiteral("pragma_table_info\\s*\\(\\s*('(?:[^']|'')*'|\\?)\\s*\\)"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString out = sql;
    out.replace(call, QStringLiteral("(select cast(column_name as text) as name from information_schema.columns "
                                     "where table_schema = current_schema() and lower(table_name) = lower(\\1) "
                                     "and column_name <> 'rowid') as table_info"));
    return out;
}

// The highest $n a translated text refers to, outside quoted texts and names (a stored
// password hash, for one, is full of '$').
int parameterCount(const QByteArray& text)
{
    int n = 0;
    char quote = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            continue;
        }
        if (c != '$' || i + 1 >= text.size() || !std::isdigit(uchar(text[i + 1])))
            continue;
        int v = 0;
        qsizetype j = i + 1;
        while (j < text.size() && std::isdigit(uchar(text[j])))
            v = v * 10 + (text[j++] - '0');
        n = std::max(n, v);
    }
    return n;
}

// Splits a text of several statements at the semicolons outside quotes and dollar quotes.
QStringList splitStatements(const QString& sql)
{
    QStringList out;
    QString cur;
    QChar quote;
    QString dollar;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!dollar.isEmpty()) {
            if (sql.mid(i, dollar.size()) == dollar) {
                cur += dollar;
                i += dollar.size() - 1;
                dollar.clear();
            } else {
                cur += c;
            }
            continue;
        }
        if (!quote.isNull()) {
            cur += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            cur += c;
            continue;
        }
        if (c == QLatin1Char('$')) {
            const qsizetype end = sql.indexOf(QLatin1Char('$'), i + 1);
            if (end > i) {
                const QString tag = sql.mid(i, end - i + 1);
                static const QRegularExpression tagForm(QStringLiteral("^\\$\\w*\\$$"));
                if (tagForm.match(tag).hasMatch() && !tag.at(1).isDigit()) {
                    dollar = tag;
                    cur += tag;
                    i = end;
                    continue;
                }
            }
        }
        if (c == QLatin1Char(';')) {
            if (!cur.trimmed().isEmpty())
                out << cur.trimmed();
            cur.clear();
            continue;
        }
        cur += c;
    }
    if (!cur.trimmed().isEmpty())
        out << cur.trimmed();
    return out;
}

bool isWrite(const QString& sql)
{
    return startsWithWord(sql, "insert") || startsWithWord(sql, "update") || startsWithWord(sql, "delete") ||
           startsWithWord(sql, "replace");
}

// ------------------------------------------------------------------ statements

class PgStatement final : public engine::Statement {
public:
    PgStatement(std::shared_ptr<Link> link, QString sql) : link_(std::move(link)), sql_(std::move(sql))
    {
        if (auto own = engineAnswer(sql_)) {
            nothing_ = own->isEmpty();
            text_ = own->toUtf8();
        } else {
            const bool tableInfo = sql_.contains(QLatin1String("pragma_table_info"), Qt::CaseInsensitive);
            text_ = pgdialect::translate(tableInfo ? withServerTableInfo(sql_) : sql_).toUtf8();
            // The key of an inserted row comes back with the insert itself (the server has
            // no "last insert" of a connection that triggers on other tables leave alone).
            if (isWrite(sql_) && startsWithWord(sql_, "insert") &&
                !QString::fromUtf8(text_).contains(QLatin1String("returning"), Qt::CaseInsensitive)) {
                text_ += " returning rowid";
                returnsKey_ = true;
            }
        }
        write_ = isWrite(sql_) || text_.trimmed().toLower().startsWith("update");
        params_.resize(std::size_t(parameterCount(text_)));
        types_.assign(params_.size(), 0);
        prepare();
    }
    ~PgStatement() override
    {
        clear();
        PQclear(desc_);
    }

    void bindNull(int i) override { set(i, std::nullopt, 0); }
    void bindInt64(int i, qint64 v) override { set(i, QByteArray::number(v), kInt8); }
    void bindDouble(int i, double v) override
    {
        set(i, std::isfinite(v) ? QByteArray::number(v, 'g', 17) : QByteArray("NaN"), kFloat8);
    }
    void bindText(int i, QStringView v) override { set(i, v.toUtf8(), 0); }
    void bindUtf8(int i, const QByteArray& v) override { set(i, v, 0); }

    bool step() override
    {
        if (!link_->conn)
            throw closedConnection();
        // Stepped again after its last row: run again, as the file's engine does.
        if (executed_ && row_ >= rows_)
            clear();
        if (!executed_)
            execute();
        ++row_;
        return row_ < rows_;
    }

    void reset() override
    {
        clear();
        for (auto& p : params_)
            p.reset();
        std::fill(types_.begin(), types_.end(), 0);
    }

    void release() override
    {
        if (cached) {
            reset();
            --users;
        } else {
            clear();
        }
    }

    int columnCount() const override
    {
        if (!link_->conn)
            return 0;
        if (res_)
            return PQnfields(res_);
        return desc_ ? PQnfields(desc_) : 0;
    }
    engine::ValueKind kind(int col) const override
    {
        if (!hasValue(col))
            return engine::ValueKind::Null;
        switch (PQftype(res_, col)) {
        case kBool:
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid:
            return engine::ValueKind::Integer;
        case kFloat4:
        case kFloat8:
            return engine::ValueKind::Real;
        case kNumeric:
            return wholeNumeric(value(col)) ? engine::ValueKind::Integer : engine::ValueKind::Real;
        default:
            return engine::ValueKind::Text;
        }
    }
    qint64 int64(int col) const override
    {
        if (!hasValue(col))
            return 0;
        const char* v = value(col);
        switch (PQftype(res_, col)) {
        case kBool:
            return *v == 't' ? 1 : 0;
        case kFloat4:
        case kFloat8:
        case kNumeric: {
            const QByteArray t(v);
            const qsizetype dot = t.indexOf('.');
            if (dot < 0) {
                bool ok = false;
                const qint64 n = t.toLongLong(&ok);
                if (ok)
                    return n;
            }
            return qint64(std::trunc(t.toDouble()));
        }
        default:
            return QByteArray(v).trimmed().toLongLong();
        }
    }
    double real(int col) const override
    {
        if (!hasValue(col))
            return 0.0;
        if (PQftype(res_, col) == kBool)
            return *value(col) == 't' ? 1.0 : 0.0;
        return QByteArray(value(col)).toDouble();
    }
    QString text(int col) const override
    {
        if (!hasValue(col))
            return {};
        const Oid t = PQftype(res_, col);
        if (t == kBool)
            return *value(col) == 't' ? QStringLiteral("1") : QStringLiteral("0");
        if (t == kNumeric && wholeNumeric(value(col)))
            return QString::number(int64(col));
        return QString::fromUtf8(value(col), PQgetlength(res_, col < 0 ? 0 : row_, col));
    }
    QString columnName(int col) const override
    {
        const PGresult* r = shape();
        return r && col < PQnfields(r) ? QString::fromUtf8(PQfname(r, col)) : QString();
    }
    QString originTable(int col) const override
    {
        const PGresult* r = shape();
        return r && col < PQnfields(r) && link_->conn ? link_->tableName(PQftable(r, col)) : QString();
    }
    QString originColumn(int col) const override
    {
        const PGresult* r = shape();
        return r && col < PQnfields(r) && link_->conn ? link_->columnName(PQftable(r, col), PQftablecol(r, col))
                                                      : QString();
    }
    QString declaredType(int col) const override
    {
        const PGresult* r = shape();
        if (!r || col >= PQnfields(r) || PQftable(r, col) == InvalidOid)
            return {};
        switch (PQftype(r, col)) {
        case kText:
        case kVarchar:
            return QStringLiteral("TEXT");
        case kBool:
        case kInt2:
        case kInt4:
        case kInt8:
            return QStringLiteral("INTEGER");
        case kNumeric:
            return QStringLiteral("NUMERIC");
        case kFloat4:
        case kFloat8:
            return QStringLiteral("REAL");
        default:
            return {};
        }
    }

    // The connection closes: nothing of this statement is read or run any more.
    void drop()
    {
        clear();
        PQclear(desc_);
        desc_ = nullptr;
    }

    int users = 0;
    bool cached = false;

private:
    static bool wholeNumeric(const char* v)
    {
        const char* dot = std::strchr(v, '.');
        if (!dot)
            return std::strlen(v) < 19 && std::strcmp(v, "NaN") != 0;
        for (const char* p = dot + 1; *p; ++p)
            if (*p != '0')
                return false;
        return dot - v < 19;
    }
    const PGresult* shape() const { return res_ ? res_ : desc_; }
    bool hasValue(int col) const
    {
        return res_ && link_->conn && row_ >= 0 && row_ < rows_ && col >= 0 && col < PQnfields(res_) &&
               !PQgetisnull(res_, row_, col);
    }
    const char* value(int col) const { return PQgetvalue(res_, row_, col); }

    void set(int i, std::optional<QByteArray> v, Oid type)
    {
        if (!link_->conn)
            throw closedConnection();
        if (executed_)
            clear();
        if (i < 1 || std::size_t(i) > params_.size())
            return;
        params_[std::size_t(i - 1)] = std::move(v);
        types_[std::size_t(i - 1)] = type;
    }

    void clear()
    {
        PQclear(res_);
        res_ = nullptr;
        rows_ = 0;
        row_ = -1;
        executed_ = false;
    }

    // Prepares the text with the parameters' types left to the server; when it cannot
    // tell a parameter's type from the statement, the statement is prepared at its first
    // run with the types of the values bound then.
    void prepare()
    {
        if (nothing_)
            return;
        PGconn* c = link_->live();
        const std::string name = link_->newName();
        PGresult* r = PQprepare(c, name.c_str(), text_.constData(), int(params_.size()), nullptr);
        if (PQresultStatus(r) != PGRES_COMMAND_OK) {
            const QByteArray state(PQresultErrorField(r, PG_DIAG_SQLSTATE));
            if (state == "42P18") { // indeterminate parameter type
                PQclear(r);
                byValues_ = true;
                return;
            }
            struct Clear {
                PGresult* r;
                ~Clear() { PQclear(r); }
            } cl{r};
            link_->fail(r);
        }
        PQclear(r);
        name_ = name;
        generation_ = link_->generation;
        PQclear(desc_);
        desc_ = PQdescribePrepared(c, name_.c_str());
        if (PQresultStatus(desc_) != PGRES_COMMAND_OK) {
            PQclear(desc_);
            desc_ = nullptr;
        }
    }

    void execute()
    {
        if (link_->trace)
            link_->trace(sql_);
        if (nothing_) {
            executed_ = true;
            rows_ = 0;
            return;
        }
        PGconn* c = link_->live();
        std::vector<const char*> values(params_.size());
        for (std::size_t i = 0; i < params_.size(); ++i)
            values[i] = params_[i] ? params_[i]->constData() : nullptr;
        // A single write outside a step is a step of its own, under the write lock like
        // every other (as a write on the file takes the file's lock): writes of several
        // desks never interleave, and a refused commit undoes it.
        const bool own = write_ && !link_->inTransaction();
        if (own) {
            link_->run("BEGIN");
            try {
                link_->run(writeLockSql().constData());
            } catch (...) {
                PQclear(PQexec(c, "ROLLBACK"));
                throw;
            }
        }
        PGresult* r = nullptr;
        if (byValues_) {
            std::vector<Oid> types(types_.begin(), types_.end());
            for (Oid& t : types)
                if (t == 0)
                    t = kText;
            r = PQexecParams(c, text_.constData(), int(values.size()), types.data(), values.data(), nullptr, nullptr,
                             0);
        } else {
            if (generation_ != link_->generation)
                prepare();
            r = PQexecPrepared(c, name_.c_str(), int(values.size()), values.data(), nullptr, nullptr, 0);
        }
        const auto st = PQresultStatus(r);
        if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
            struct Clear {
                PGresult* r;
                ~Clear() { PQclear(r); }
            } cl{r};
            if (own)
                PQclear(PQexec(c, "ROLLBACK"));
            clear();
            link_->fail(r);
        }
        if (own) {
            if (std::exchange(link_->failCommit, false)) {
                PQclear(r);
                PQclear(PQexec(c, "ROLLBACK"));
                link_->failText(QStringLiteral("the commit was refused"), FailureKind::Other);
            }
            PGresult* done = PQexec(c, "COMMIT");
            const bool ok = PQresultStatus(done) == PGRES_COMMAND_OK && qstrcmp(PQcmdStatus(done), "COMMIT") == 0;
            if (!ok) {
                PQclear(r);
                struct Clear {
                    PGresult* r;
                    ~Clear() { PQclear(r); }
                } cl{done};
                if (link_->inTransaction())
                    PQclear(PQexec(c, "ROLLBACK"));
                link_->fail(done);
            }
            PQclear(done);
        }
        res_ = r;
        executed_ = true;
        row_ = -1;
        rows_ = PQntuples(r);
        if (returnsKey_) {
            if (rows_ > 0)
                link_->lastInsert = QByteArray(PQgetvalue(r, rows_ - 1, 0)).toLongLong();
            rows_ = 0;
        }
    }

    std::shared_ptr<Link> link_;
    QString sql_;
    QByteArray text_;
    bool nothing_ = false;
    bool returnsKey_ = false;
    bool write_ = false;
    bool byValues_ = false;
    std::string name_;
    int generation_ = -1;
    std::vector<std::optional<QByteArray>> params_;
    std::vector<Oid> types_;
    PGresult* desc_ = nullptr;
    PGresult* res_ = nullptr;
    int rows_ = 0;
    int row_ = -1;
    bool executed_ = false;
};

// A statement of the connection's cache, given back however its use ends.
struct Lease {
    std::shared_ptr<engine::Statement> st;
    ~Lease() { st->release(); }
    engine::Statement* operator->() const { return st.get(); }
};

// Connects; a refusal is told in the operator's words, saying whether the server could
// not be reached, refused the user or password, or has no such database.
std::shared_ptr<Link> connectTo(const QString& location)
{
    auto link = std::make_shared<Link>();
    link->location = location;
    link->password = passwordOf(location);
    // A server that does not answer (a machine switched off, a wrong address) is given up
    // after a while instead of holding the desk forever, unless the location says otherwise.
    QString address = location;
    if (!address.contains(QLatin1String("connect_timeout="), Qt::CaseInsensitive))
        address += (address.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
                   QStringLiteral("connect_timeout=10");
    link->conn = PQconnectdb(address.toUtf8().constData());
    if (!link->conn)
        throw AppError(QStringLiteral("حافظه براي اتصال به سرور پايگاه داده كافي نيست."));
    if (PQstatus(link->conn) != CONNECTION_OK) {
        const QString why = clean(QString::fromUtf8(PQerrorMessage(link->conn)), link->password);
        const QString shown = pgengine::shownLocation(location);
        qWarning("database: cannot connect to %s: %s", qPrintable(shown), qPrintable(why));
        link->close();
        QString message;
        if (why.contains(QLatin1String("password authentication failed")) ||
            why.contains(QLatin1String("no password supplied")) ||
            why.contains(QLatin1String("authentication failed")) || why.contains(QLatin1String("role \"")))
            message = QStringLiteral("سرور پايگاه داده «%1» نام كاربر يا گذرواژه را نپذيرفت. نام كاربر و گذرواژه "
                                     "را در تنظيم اتصال بررسي كنيد.")
                          .arg(shown);
        else if (why.contains(QLatin1String("database \"")) && why.contains(QLatin1String("does not exist")))
            message = QStringLiteral("پايگاه داده «%1» روي سرور نيست. نام پايگاه داده را در تنظيم اتصال بررسي "
                                     "كنيد، يا با ابزار پايگاه داده (dbtool) آن را بسازيد.")
                          .arg(databaseOf(location));
        else
            message = QStringLiteral("به سرور پايگاه داده «%1» وصل نمي شود. روشن بودن سرور، نشاني، درگاه (port) و "
                                     "شبكه را بررسي كنيد. (%2)")
                          .arg(shown, why);
        throw AppError(message, why, -1, FailureKind::ConnectionLost);
    }
    link->setUp();
    return link;
}

// The read-only second connection of a snapshot.
class PgReadSnapshot final : public engine::ReadSnapshot {
public:
    explicit PgReadSnapshot(std::shared_ptr<Link> link) : link_(std::move(link)) {}
    ~PgReadSnapshot() override
    {
        if (link_->conn)
            PQclear(PQexec(link_->conn, "ROLLBACK"));
        link_->close();
    }
    std::unique_ptr<engine::Statement> prepare(const QString& sql) override
    {
        try {
            auto st = std::make_unique<PgStatement>(link_, sql);
            return st;
        } catch (const AppError&) {
            return nullptr;
        }
    }

private:
    std::shared_ptr<Link> link_; // statements prepared here hold it: closed, they read nothing
};

class PgConnection final : public engine::Connection {
public:
    explicit PgConnection(std::shared_ptr<Link> link) : link_(std::move(link)) {}

    ~PgConnection() override
    {
        for (auto& [sql, st] : cache_)
            st->drop();
        for (const auto& weak : own_)
            if (auto st = weak.lock())
                st->drop();
        link_->close();
    }

    void configure() override { link_->setUp(); }

    std::shared_ptr<engine::Statement> prepare(const QString& sql) override
    {
        auto it = cache_.find(sql);
        if (it != cache_.end() && it->second->users == 0) {
            ++it->second->users;
            return it->second;
        }
        auto st = std::make_shared<PgStatement>(link_, sql);
        if (it != cache_.end()) {
            own_.erase(std::remove_if(own_.begin(), own_.end(), [](const auto& w) { return w.expired(); }), own_.end());
            own_.push_back(st);
            return st;
        }
        if (cache_.size() > 400) {
            for (auto i = cache_.begin(); i != cache_.end();) {
                if (i->second->users == 0) {
                    i->second->drop();
                    i = cache_.erase(i);
                } else {
                    ++i;
                }
            }
            // The server keeps what was prepared until told otherwise.
            if (link_->conn && !link_->inTransaction())
                PQclear(PQexec(link_->conn, "DEALLOCATE ALL"));
            ++link_->generation;
        }
        st->cached = true;
        st->users = 1;
        cache_.emplace(sql, st);
        return st;
    }

    void exec(const QString& sql) override
    {
        for (const QString& one : splitStatements(sql)) {
            const QString low = one.simplified().toLower();
            if (low.startsWith(QLatin1String("begin immediate")) || low.startsWith(QLatin1String("begin exclusive"))) {
                beginWrite();
            } else if (low == QLatin1String("begin") || low == QLatin1String("begin transaction") ||
                       low == QLatin1String("begin deferred") || low == QLatin1String("begin deferred transaction")) {
                if (link_->trace)
                    link_->trace(one);
                link_->run("BEGIN");
            } else if (low == QLatin1String("commit") || low == QLatin1String("end") ||
                       low == QLatin1String("commit transaction") || low == QLatin1String("end transaction")) {
                commit();
            } else if (low == QLatin1String("rollback") || low == QLatin1String("rollback transaction")) {
                if (link_->trace)
                    link_->trace(one);
                rollback();
            } else if (startsWithWord(one, "select") || startsWithWord(one, "insert") ||
                       startsWithWord(one, "update") || startsWithWord(one, "delete") || startsWithWord(one, "with") ||
                       startsWithWord(one, "pragma") || startsWithWord(one, "replace")) {
                const Lease st{prepare(one)};
                while (st->step()) {
                }
            } else {
                if (link_->trace)
                    link_->trace(one);
                link_->run(pgdialect::translate(one).toUtf8().constData());
            }
        }
    }

    bool hasTable(const QString& name) override
    {
        const QByteArray n = name.toUtf8();
        const char* v[] = {n.constData()};
        PGresult* r = PQexecParams(link_->live(),
                                   "select 1 from information_schema.tables where table_schema = current_schema() "
                                   "and lower(table_name) = lower($1)",
                                   1, nullptr, v, nullptr, nullptr, 0);
        const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
        const bool found = ok && PQntuples(r) > 0;
        if (!ok) {
            struct Clear {
                PGresult* r;
                ~Clear() { PQclear(r); }
            } cl{r};
            link_->fail(r);
        }
        PQclear(r);
        return found;
    }

    void beginWrite() override
    {
        if (link_->trace)
            link_->trace(QStringLiteral("BEGIN IMMEDIATE"));
        link_->run("BEGIN");
        try {
            link_->run(writeLockSql().constData());
        } catch (...) {
            rollback();
            throw;
        }
    }

    void commit() override
    {
        if (link_->trace)
            link_->trace(QStringLiteral("COMMIT"));
        if (std::exchange(link_->failCommit, false)) {
            rollback();
            link_->failText(QStringLiteral("the commit was refused"), FailureKind::Other);
        }
        PGresult* r = PQexec(link_->live(), "COMMIT");
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        // A transaction the server had already undone answers COMMIT with ROLLBACK.
        const bool undone = ok && qstrcmp(PQcmdStatus(r), "ROLLBACK") == 0;
        if (!ok || undone) {
            struct Clear {
                PGresult* r;
                ~Clear() { PQclear(r); }
            } cl{r};
            if (undone)
                link_->failText(QStringLiteral("the transaction had failed and was rolled back"), FailureKind::Other);
            link_->fail(r);
        }
        PQclear(r);
    }

    void rollback() override
    {
        if (link_->inTransaction())
            PQclear(PQexec(link_->conn, "ROLLBACK"));
    }

    bool inTransaction() const override { return link_->inTransaction(); }

    qint64 lastInsertKey() const override { return link_->lastInsert; }

    qint64 changeCount() override
    {
        const Lease st{prepare(QStringLiteral("PRAGMA data_version"))};
        return st->step() ? st->int64(0) : -1;
    }

    void failNextCommit() override { link_->failCommit = true; }

    bool backupTo(const QString& target, QString* error) override;

    std::unique_ptr<engine::ReadSnapshot> openReadSnapshot() override
    {
        std::shared_ptr<Link> other;
        try {
            other = connectTo(link_->location);
        } catch (const AppError& e) {
            qWarning("database: no second connection for a snapshot: %s", qPrintable(e.details()));
            return nullptr;
        }
        // The snapshot is taken at the transaction's first statement.
        PGresult* r = PQexec(other->conn, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY; SELECT 1");
        const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
        if (!ok)
            return nullptr;
        return std::make_unique<PgReadSnapshot>(other);
    }

    void setTrace(std::function<void(const QString&)> trace, bool) override { link_->trace = std::move(trace); }

private:
    std::shared_ptr<Link> link_;
    std::unordered_map<QString, std::shared_ptr<PgStatement>> cache_;
    std::vector<std::weak_ptr<PgStatement>> own_;
};

QString q(const QString& id) { return QLatin1Char('"') + id + QLatin1Char('"'); }

// The copy reads every table in one REPEATABLE READ READ ONLY transaction of a second
// connection: one snapshot of the whole database as it was at its first read, whatever
// the other desks commit meanwhile, and without holding up their writes. The rows go
// into a new file made by the file engine's own schema, whose triggers build the
// summaries from the copied services; the file takes the target's name only when whole.
bool PgConnection::backupTo(const QString& target, QString* error)
{
    const QString tmp = target + QStringLiteral(".part");
    QFile::remove(tmp);
    try {
        std::shared_ptr<Link> source = connectTo(link_->location);
        source->run("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        {
            auto out = Database::createNew(tmp);
            Database::Transaction tx(*out);
            for (const TableDef& t : schemaTables()) {
                QStringList cols;
                bool rowKey = false;
                for (const ColumnDef& c : t.columns) {
                    cols << q(c.name);
                    rowKey = rowKey || c.type == FieldType::AutoInc;
                }
                const QString list = (rowKey ? QString() : QStringLiteral("rowid, ")) + cols.join(QLatin1String(", "));
                PgStatement read(source, QStringLiteral("select %1 from %2 order by rowid").arg(list, q(t.name)));
                QStringList marks;
                for (int i = 0; i < cols.size() + (rowKey ? 0 : 1); ++i)
                    marks << QStringLiteral("?");
                Stmt write = out->prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                                              .arg(q(t.name), list, marks.join(QLatin1Char(','))));
                while (read.step()) {
                    for (int i = 0; i < read.columnCount(); ++i)
                        write.bind(i + 1, fieldvalues::readNative(read, i, read.kind(i)));
                    write.step();
                    write.reset();
                }
            }
            tx.commit();
        }
        PQclear(PQexec(source->conn, "ROLLBACK"));
    } catch (const AppError& e) {
        QFile::remove(tmp);
        if (error)
            *error = e.details().isEmpty() ? e.message() : e.details();
        return false;
    }
    QFile::remove(target);
    if (!QFile::rename(tmp, target)) {
        QFile::remove(tmp);
        if (error)
            *error = QStringLiteral("cannot replace \"%1\"").arg(target);
        return false;
    }
    return true;
}

// The engine's own bookkeeping beside the program's tables: the layout's version (what
// the file keeps as its user_version) and a count of changes, moved by every statement
// that changes a table, in the changing transaction (an undone step leaves it as it was).
QStringList bookkeepingStatements()
{
    return {
        QStringLiteral("create table desk_version (user_version integer not null)"),
        QStringLiteral("insert into desk_version values (0)"),
        QStringLiteral("create table desk_changes (n bigint not null)"),
        QStringLiteral("insert into desk_changes values (0)"),
        QStringLiteral("create function desk_changed() returns trigger language plpgsql as $$ "
                       "begin update desk_changes set n = n + 1; return null; end $$"),
        QStringLiteral("do $$ declare t record; begin "
                       "for t in select table_name from information_schema.tables "
                       "where table_schema = current_schema() and table_type = 'BASE TABLE' "
                       "and table_name not in ('desk_changes', 'desk_version') loop "
                       "execute format('create trigger desk_changed after insert or update or delete or truncate "
                       "on %I for each statement execute function desk_changed()', t.table_name); "
                       "end loop; end $$"),
    };
}

} // namespace

namespace pgengine {

bool isServerLocation(const QString& location)
{
    return location.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           location.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

QString shownLocation(const QString& location)
{
    // postgresql://user:password@host... → postgresql://user@host...
    static const QRegularExpression inUri(QStringLiteral("^(postgres(?:ql)?://[^:@/?]*):[^@/?]*@"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression inQuery(QStringLiteral("([?&]password=)[^&]*"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString s = location;
    s.replace(inUri, QStringLiteral("\\1@"));
    s.replace(inQuery, QStringLiteral("\\1***"));
    return s;
}

QString withDatabase(const QString& location, const QString& dbname)
{
    const qsizetype scheme = location.indexOf(QLatin1String("://"));
    if (scheme < 0)
        return location;
    const qsizetype query = location.indexOf(QLatin1Char('?'), scheme + 3);
    const qsizetype end = query < 0 ? location.size() : query;
    const qsizetype slash = location.indexOf(QLatin1Char('/'), scheme + 3);
    const qsizetype hostEnd = (slash < 0 || slash > end) ? end : slash;
    return location.left(hostEnd) + QLatin1Char('/') + dbname + location.mid(end);
}

std::unique_ptr<engine::Connection> openServer(const QString& location)
{
    return std::make_unique<PgConnection>(connectTo(location));
}

std::unique_ptr<engine::Connection> createServer(const QString& location)
{
    auto link = connectTo(location);
    auto conn = std::make_unique<PgConnection>(link);
    for (const TableDef& t : schemaTables())
        if (conn->hasTable(t.name))
            throw AppError(QStringLiteral("پايگاه داده «%1» روي سرور جدول هاي برنامه را دارد؛ روي آن پايگاه داده "
                                          "تازه اي ساخته نمي شود.")
                               .arg(databaseOf(location)),
                           QStringLiteral("the database already has the table \"%1\"").arg(t.name), -1,
                           FailureKind::Other);
    link->run("BEGIN");
    try {
        for (const QString& s : pgdialect::schemaStatements())
            link->run(s.toUtf8().constData());
        for (const QString& s : bookkeepingStatements())
            link->run(s.toUtf8().constData());
        link->run(QStringLiteral("update desk_version set user_version = %1")
                      .arg(currentSchemaVersion())
                      .toUtf8()
                      .constData());
        link->run("COMMIT");
    } catch (...) {
        PQclear(PQexec(link->conn, "ROLLBACK"));
        throw;
    }
    return conn;
}

namespace {
void onServer(const QString& location, const QString& sql)
{
    auto link = connectTo(location);
    link->run(sql.toUtf8().constData());
}
} // namespace

void createEmptyDatabase(const QString& location, const QString& dbname)
{
    onServer(location, QStringLiteral("CREATE DATABASE %1").arg(q(dbname)));
}

void dropDatabase(const QString& location, const QString& dbname)
{
    onServer(location, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(q(dbname)));
}

} // namespace pgengine
