/*
 * Rewrites the program's statements, written for the file engine, into PostgreSQL statements that
 * give the same rows, and produces the server's layout. translate() caches translateNow(), which
 * passes layout text through, answers two catalogue queries and refuses shapes it cannot carry;
 * any other text is tokenized into a tree of parenthesised groups and handed to a Translator. The
 * Translator first collects the tables and result aliases the statement names. Then level()
 * rewrites each group from the innermost outward, ending with the select cores, and render()
 * writes the tree back as text. schemaStatements() and summaryLayout() build tables, helper
 * functions and triggers, and summaryLayout records what it returns so that translate() later runs
 * it unchanged.
 */
#include "data/PgDialect.h"

#include "data/Errors.h"
#include "data/Schema.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>

#include <map>

#include <functional>
#include <vector>

namespace pgdialect {
namespace {

// ---------------------------------------------------------------------------------------
// Tokens and the tree of parenthesised groups

enum class Kind { Word, QuotedId, String, Number, Param, Op, Comma, Semicolon, Group, Raw };

// One token, or a parenthesised group whose contents are in kids; Raw nodes are text the
// translation adds, written out exactly as held.
struct Node {
    Kind kind = Kind::Raw;
    QString text;             // as written (a quoted name without its quotes)
    // Spans let spanText name a result column after its text as written; nodes the translation
    // adds carry -1 and are passed over there.
    int begin = -1, end = -1; // the span in the statement as written; -1 for added text
    std::vector<Node> kids;   // a group's contents
};

// Never returns: the AppError gives the reason and the statement, with its blanks collapsed to
// single spaces.
[[noreturn]] void refuse(const QString& sql, const QString& why)
{
    throw AppError(QStringLiteral("Statement cannot run on the server (%1): %2").arg(why, sql.simplified()));
}

// '$' may continue a word but never starts one (see tokenize), so a leading '$' is refused as a
// named parameter.
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// Builds the tree in one pass. stack holds the node list of every group still open, and opens
// holds where each one began; '(' pushes a list, and ')' turns the innermost list into a Group
// node of its parent. For example "sum(a, b)" gives Word sum followed by Group [a , b]. Blanks and
// comments leave no node.
std::vector<Node> tokenize(const QString& s)
{
    std::vector<std::vector<Node>> stack(1);
    std::vector<int> opens;
    const int n = s.size();
    int i = 0;
    // Adds a node to the innermost open list.
    auto push = [&](Kind k, QString text, int b, int e) { stack.back().push_back({k, std::move(text), b, e, {}}); };
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
            while (i < n && s[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
            const int e = s.indexOf(QLatin1String("*/"), i + 2);
            if (e < 0)
                refuse(s, QStringLiteral("unterminated comment"));
            i = e + 2;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            QString text;
            int j = i + 1;
            for (;;) {
                if (j >= n)
                    refuse(s, QStringLiteral("unterminated quote"));
                if (s[j] == close) {
                    if (close != QLatin1Char(']') && j + 1 < n && s[j + 1] == close) {
                        text += close;
                        j += 2;
                        continue;
                    }
                    break;
                }
                text += s[j++];
            }
            // The node keeps the text without its quotes and a span that includes them; renderNode
            // quotes it again in the server's way.
            push(c == QLatin1Char('\'') ? Kind::String : Kind::QuotedId, text, i, j + 1);
            i = j + 1;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && s[i + 1].isDigit())) {
            int j = i;
            // A hexadecimal literal is refused before any of its digits are read.
            if (c == QLatin1Char('0') && i + 1 < n && (s[i + 1] == QLatin1Char('x') || s[i + 1] == QLatin1Char('X')))
                refuse(s, QStringLiteral("hexadecimal number"));
            // Digits and points are read together, then an optional exponent with its sign, as in
            // "1.5e-3".
            while (j < n && (s[j].isDigit() || s[j] == QLatin1Char('.')))
                ++j;
            if (j < n && (s[j] == QLatin1Char('e') || s[j] == QLatin1Char('E'))) {
                ++j;
                if (j < n && (s[j] == QLatin1Char('+') || s[j] == QLatin1Char('-')))
                    ++j;
                while (j < n && s[j].isDigit())
                    ++j;
            }
            push(Kind::Number, s.mid(i, j - i), i, j);
            i = j;
        } else if (isWordChar(c) && c != QLatin1Char('$')) {
            int j = i;
            while (j < n && isWordChar(s[j]))
                ++j;
            push(Kind::Word, s.mid(i, j - i), i, j);
            i = j;
        } else if (c == QLatin1Char('?')) {
            int j = i + 1;
            while (j < n && s[j].isDigit())
                ++j;
            push(Kind::Param, s.mid(i + 1, j - i - 1), i, j);
            i = j;
        } else if (c == QLatin1Char(':') || c == QLatin1Char('@') || c == QLatin1Char('$')) {
            refuse(s, QStringLiteral("named parameter"));
        } else if (c == QLatin1Char('(')) {
            stack.emplace_back();
            opens.push_back(i);
            ++i;
        } else if (c == QLatin1Char(')')) {
            // A ')' with no group open is refused here, and any group still open at the end is
            // refused after the loop.
            if (opens.empty())
                refuse(s, QStringLiteral("unbalanced parentheses"));
            // The group's span runs from its '(' to just past its ')'.
            Node g{Kind::Group, {}, opens.back(), i + 1, std::move(stack.back())};
            stack.pop_back();
            opens.pop_back();
            stack.back().push_back(std::move(g));
            ++i;
        } else if (c == QLatin1Char(',')) {
            push(Kind::Comma, QStringLiteral(","), i, i + 1);
            ++i;
        } else if (c == QLatin1Char(';')) {
            push(Kind::Semicolon, QStringLiteral(";"), i, i + 1);
            ++i;
        } else {
            // Two-character operators are tried first, so "<=" becomes one node and not "<"
            // followed by "="; "==" is stored as the server's "=".
            static const QStringList two = {QStringLiteral("||"), QStringLiteral("<="), QStringLiteral(">="),
                                            QStringLiteral("<>"), QStringLiteral("!="), QStringLiteral("=="),
                                            QStringLiteral("<<"), QStringLiteral(">>")};
            const QString pair = s.mid(i, 2);
            if (two.contains(pair)) {
                push(Kind::Op, pair == QLatin1String("==") ? QStringLiteral("=") : pair, i, i + 2);
                i += 2;
            } else if (QStringLiteral("+-*/%<>=&|~.").contains(c)) {
                push(Kind::Op, QString(c), i, i + 1);
                ++i;
            } else {
                // Any other character, such as '^' or a lone '!', stops the translation.
                refuse(s, QStringLiteral("unexpected character '%1'").arg(c));
            }
        }
    }
    if (!opens.empty())
        refuse(s, QStringLiteral("unbalanced parentheses"));
    return std::move(stack.front());
}

// Words match in any letter case; operators must match exactly.
bool isWord(const Node& n, const char* w)
{
    return n.kind == Kind::Word && n.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
}
bool isOp(const Node& n, const char* o) { return n.kind == Kind::Op && n.text == QLatin1String(o); }
// Raw nodes have no span, so spanText and wrapped look past them.
Node raw(const QString& t) { return {Kind::Raw, t, -1, -1, {}}; }
// Double quotes inside the name are doubled: a"b becomes "a""b".
QString quoteId(const QString& id)
{
    QString t = id;
    t.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

// Words that end an operand or a clause.
bool isClauseWord(const Node& n)
{
    static const QSet<QString> words = {
        QStringLiteral("select"),  QStringLiteral("from"),     QStringLiteral("where"),     QStringLiteral("group"),
        QStringLiteral("order"),   QStringLiteral("having"),   QStringLiteral("limit"),     QStringLiteral("offset"),
        QStringLiteral("union"),   QStringLiteral("except"),   QStringLiteral("intersect"), QStringLiteral("and"),
        QStringLiteral("or"),      QStringLiteral("not"),      QStringLiteral("then"),      QStringLiteral("else"),
        QStringLiteral("end"),     QStringLiteral("when"),     QStringLiteral("as"),        QStringLiteral("asc"),
        QStringLiteral("desc"),    QStringLiteral("on"),       QStringLiteral("join"),      QStringLiteral("set"),
        QStringLiteral("values"),  QStringLiteral("escape"),   QStringLiteral("is"),        QStringLiteral("in"),
        QStringLiteral("like"),    QStringLiteral("between"),  QStringLiteral("collate"),   QStringLiteral("case"),
        QStringLiteral("nulls"),   QStringLiteral("distinct"), QStringLiteral("all"),       QStringLiteral("by"),
        QStringLiteral("exists"),  QStringLiteral("null"),     QStringLiteral("into"),      QStringLiteral("using"),
        QStringLiteral("left"),    QStringLiteral("inner"),    QStringLiteral("cross"),     QStringLiteral("outer"),
        QStringLiteral("default"), QStringLiteral("returning")};
    // Matching is done in lower case. Besides ending operands, this keeps keywords such as IN or
    // EXISTS that are followed by a group from being read as calls.
    return n.kind == Kind::Word && words.contains(n.text.toLower());
}

// The columns of a table the program keeps (its own tables and the summaries of the
// service table), as declared; empty for any other name.
QStringList tableColumns(const QString& name)
{
    // The program's own tables come first, with their columns in declared order.
    if (const TableDef* t = schemaTable(name)) {
        QStringList out;
        for (const ColumnDef& c : t->columns)
            out << c.name;
        return out;
    }
    // Summary tables are read once, from the CREATE TABLE texts of summaryStatements(). Each
    // column is the first word of its ", "-separated entry, so "CREATE TABLE t (a TEXT, b
    // INTEGER)" gives t: a, b, keyed by the lower-case table name.
    static const std::map<QString, QStringList> summaries = [] {
        std::map<QString, QStringList> out;
        static const QRegularExpression create(QStringLiteral("^CREATE TABLE (\\w+) \\((.*)\\)$"));
        for (const QString& st : ::summaryStatements()) {
            const auto m = create.match(st);
            if (!m.hasMatch())
                continue;
            QStringList cols;
            for (const QString& c : m.captured(2).split(QStringLiteral(", ")))
                cols << c.section(QLatin1Char(' '), 0, 0);
            out[m.captured(1).toLower()] = cols;
        }
        return out;
    }();
    const auto it = summaries.find(name.toLower());
    return it == summaries.end() ? QStringList() : it->second;
}

// A word after which a table is named.
bool namesTable(const Node& n)
{
    return isWord(n, "from") || isWord(n, "into") || isWord(n, "update") || isWord(n, "join") || isWord(n, "table") ||
           isWord(n, "on");
}

// Comparisons and the words that test or combine truth values; arithmetic and bitwise operators
// are not included.
bool isBooleanOperator(const Node& n)
{
    if (n.kind == Kind::Op)
        return QStringList{QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("!="), QStringLiteral("<"),
                           QStringLiteral(">"), QStringLiteral("<="), QStringLiteral(">=")}
            .contains(n.text);
    return isWord(n, "is") || isWord(n, "like") || isWord(n, "in") || isWord(n, "between") || isWord(n, "and") ||
           isWord(n, "or") || isWord(n, "not") || isWord(n, "exists") || isWord(n, "ilike");
}

// A list of nodes whose top level compares or combines truth values (outside CASE).
bool isBooleanExpression(const std::vector<Node>& items)
{
    // CASE ... END nests are counted, so comparisons inside WHEN do not make the whole CASE a
    // truth value.
    int caseDepth = 0;
    // The first such operator at depth zero decides; a list that starts with SELECT is a subquery,
    // not a truth value.
    for (const Node& n : items) {
        if (isWord(n, "case"))
            ++caseDepth;
        else if (isWord(n, "end"))
            --caseDepth;
        else if (caseDepth == 0 && isBooleanOperator(n))
            return !(items.size() > 0 && isWord(items.front(), "select"));
    }
    return false;
}

bool isArithmetic(const Node& n)
{
    return n.kind == Kind::Op &&
           (n.text == QLatin1String("+") || n.text == QLatin1String("-") || n.text == QLatin1String("*") ||
            n.text == QLatin1String("/") || n.text == QLatin1String("%"));
}

bool isBitwise(const Node& n)
{
    return n.kind == Kind::Op && (n.text == QLatin1String("&") || n.text == QLatin1String("|") ||
                                  n.text == QLatin1String("<<") || n.text == QLatin1String(">>"));
}

// Splits a list at its top-level commas.
std::vector<std::vector<Node>> splitCommas(const std::vector<Node>& items)
{
    // Groups are single nodes, so only commas at this level split the list: "a, f(b, c)" gives two
    // parts.
    std::vector<std::vector<Node>> out(1);
    for (const Node& n : items) {
        if (n.kind == Kind::Comma)
            out.emplace_back();
        else
            out.back().push_back(n);
    }
    // An empty list gives no parts rather than one empty part, so an empty argument list has no
    // arguments.
    if (out.size() == 1 && out.front().empty())
        out.clear();
    return out;
}

std::vector<Node> joinCommas(const std::vector<std::vector<Node>>& parts)
{
    // The commas put between the parts carry no span.
    std::vector<Node> out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out.push_back({Kind::Comma, QStringLiteral(","), -1, -1, {}});
        out.insert(out.end(), parts[i].begin(), parts[i].end());
    }
    return out;
}

QString render(const std::vector<Node>& items);

QString renderNode(const Node& n)
{
    // Strings are written in single quotes with any quote inside doubled, quoted names go through
    // quoteId, and everything else is written as its text.
    switch (n.kind) {
    case Kind::Group:
        return QLatin1Char('(') + render(n.kids) + QLatin1Char(')');
    case Kind::String: {
        QString t = n.text;
        t.replace(QLatin1Char('\''), QLatin1String("''"));
        return QLatin1Char('\'') + t + QLatin1Char('\'');
    }
    case Kind::QuotedId:
        return quoteId(n.text);
    default:
        return n.text;
    }
}

QString render(const std::vector<Node>& items)
{
    QString out;
    const Node* prev = nullptr;
    for (const Node& n : items) {
        // Nodes are joined by single blanks except in these places: before a comma or semicolon,
        // on either side of '.', between a call's name and its group ("sum(x)" but "where (x)"),
        // after raw text ending in '(', and before raw text starting with ')' or "::". The last
        // rule keeps casts against their operand, as in "(a)::int".
        const bool tight = prev &&
                           (n.kind == Kind::Comma || n.kind == Kind::Semicolon || isOp(n, ".") || isOp(*prev, ".") ||
                            (n.kind == Kind::Group && prev->kind == Kind::Word && !isClauseWord(*prev)) ||
                            (prev->kind == Kind::Raw && prev->text.endsWith(QLatin1Char('('))) ||
                            (n.kind == Kind::Raw &&
                             (n.text.startsWith(QLatin1Char(')')) || n.text.startsWith(QLatin1String("::")))));
        if (prev && !tight)
            out += QLatin1Char(' ');
        out += renderNode(n);
        prev = &n;
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// The translation

struct Translator {
    QString sql;               // as written, for messages and column names
    QStringList contextTables; // the program's tables the statement names
    // Result column names given with AS, keyed by lower case and holding the spelling as written;
    // collectAliases fills this before any rewriting.
    std::map<QString, QString> columnAliases;
    // The highest parameter number seen so far; a bare "?" takes the next one.
    int lastParam = 0;
    int subqueries = 0; // names given to subqueries read as tables

    QString spanText(const std::vector<Node>& items) const
    {
        // The first node with a start and the last node with an end bound the text. The result is
        // empty when no node has a span or when the two do not enclose anything.
        int b = -1, e = -1;
        for (const Node& n : items)
            if (n.begin >= 0) {
                b = n.begin;
                break;
            }
        for (auto n = items.rbegin(); n != items.rend(); ++n)
            if (n->end >= 0) {
                e = n->end;
                break;
            }
        if (b < 0 || e <= b)
            return {};
        return sql.mid(b, e - b).trimmed();
    }

    // The declared spelling of a column of the program's tables, looked for first in the
    // tables the statement names.
    QString columnName(const QString& word, const QString& table = {}) const
    {
        // With a table named, only that table is searched, and rowid is accepted there. An unknown
        // table or column gives "", so the word stays as written.
        if (!table.isEmpty()) {
            if (const TableDef* t = schemaTable(table)) {
                if (word.compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0)
                    return QStringLiteral("rowid");
                if (const ColumnDef* c = t->column(word))
                    return c->name;
            }
            return {};
        }
        // With no table named, the statement's own tables are searched first and then every table
        // of the layout; a column found in none of them stays as written.
        for (const QString& name : contextTables)
            if (const TableDef* t = schemaTable(name))
                if (const ColumnDef* c = t->column(word))
                    return c->name;
        for (const TableDef& t : schemaTables())
            if (const ColumnDef* c = t.column(word))
                return c->name;
        return {};
    }

    // Fills contextTables with the declared names of layout tables that follow FROM, JOIN, INTO,
    // UPDATE, TABLE and ON, at every depth; a table may be listed more than once.
    void collectTables(const std::vector<Node>& items)
    {
        // The loop stops one node short of the end, because a table-naming word needs a node after
        // it; a group in last place is searched at the end of the function.
        for (size_t i = 0; i + 1 < items.size(); ++i) {
            if (items[i].kind == Kind::Group)
                collectTables(items[i].kids);
            if (isWord(items[i], "from") || isWord(items[i], "join") || isWord(items[i], "into") ||
                isWord(items[i], "update") || isWord(items[i], "table") || isWord(items[i], "on")) {
                // Takes the run of layout tables after the word, joined by commas, so "from a, b"
                // gives both. The run ends at the first name that is not a table, such as an alias
                // or a keyword.
                for (size_t j = i + 1; j < items.size(); ++j) {
                    const Node& t = items[j];
                    if ((t.kind == Kind::Word || t.kind == Kind::QuotedId) && schemaTable(t.text))
                        contextTables << schemaTable(t.text)->name;
                    else
                        break;
                    // a list of tables: "from a, b"
                    if (j + 2 < items.size() && items[j + 1].kind == Kind::Comma)
                        ++j;
                    else
                        break;
                }
            }
        }
        if (!items.empty() && items.back().kind == Kind::Group)
            collectTables(items.back().kids);
    }

    void refuseIf(bool cond, const QString& why) const
    {
        if (cond)
            refuse(sql, why);
    }

    // The bounds [b, e) of the operand that ends just before position `at`.
    size_t operandBefore(const std::vector<Node>& v, size_t at) const
    {
        // Steps back from the node before `at` over one operand: a cast after it, a call's name
        // before its group, and a dotted chain. In [t . c / 2] the operand before '/' therefore
        // starts at t.
        refuseIf(at == 0, QStringLiteral("operator without an operand"));
        size_t b = at - 1;
        if (v[b].kind == Kind::Raw && v[b].text.startsWith(QLatin1String("::")) && b > 0)
            --b;
        if (v[b].kind == Kind::Group && b > 0 && v[b - 1].kind == Kind::Word && !isClauseWord(v[b - 1]))
            --b;
        while (b >= 2 && isOp(v[b - 1], "."))
            b -= 2;
        return b;
    }
    size_t operandAfter(const std::vector<Node>& v, size_t at) const
    {
        // Mirrors operandBefore: an optional sign, one node, its dotted continuation, a call's
        // group and any casts. The returned index is one past the operand, so after '/' in "a /
        // -f(x)" the operand ends just after the group.
        size_t e = at;
        refuseIf(e >= v.size(), QStringLiteral("operator without an operand"));
        if (isOp(v[e], "-") || isOp(v[e], "+"))
            ++e;
        refuseIf(e >= v.size(), QStringLiteral("operator without an operand"));
        ++e;
        while (e + 1 < v.size() && isOp(v[e], "."))
            e += 2;
        if (e < v.size() && v[e].kind == Kind::Group && v[e - 1].kind == Kind::Word && !isClauseWord(v[e - 1]))
            ++e;
        while (e < v.size() && v[e].kind == Kind::Raw && v[e].text.startsWith(QLatin1String("::")))
            ++e;
        return e;
    }

    static Node wrapped(std::vector<Node> items)
    {
        // A single group is returned as it is, so wrapping never doubles the parentheses; a new
        // group takes the span of its first and last spanned nodes.
        Node g{Kind::Group, {}, -1, -1, std::move(items)};
        if (g.kids.size() == 1 && g.kids.front().kind == Kind::Group)
            return g.kids.front();
        for (const Node& k : g.kids)
            if (k.begin >= 0) {
                g.begin = k.begin;
                break;
            }
        for (auto k = g.kids.rbegin(); k != g.kids.rend(); ++k)
            if (k->end >= 0) {
                g.end = k->end;
                break;
            }
        return g;
    }

    // Division as the file divides: whole by whole gives a whole number (towards zero),
    // anything by zero gives NULL; done by the desk_div functions the layout makes.
    void divisions(std::vector<Node>& v) const
    {
        for (size_t i = 0; i < v.size(); ++i) {
            if (!isOp(v[i], "/"))
                continue;
            size_t b = operandBefore(v, i);
            // The left operand runs back over any '*' and '%' before it, since these bind as
            // tightly as '/' and group left to right: "x * 2 / y" becomes desk_div(x * 2, y).
            while (b >= 2 && (isOp(v[b - 1], "*") || isOp(v[b - 1], "%")))
                b = operandBefore(v, b - 1);
            const size_t e = operandAfter(v, i + 1);
            std::vector<Node> args(v.begin() + b, v.begin() + i);
            args.push_back({Kind::Comma, QStringLiteral(","), -1, -1, {}});
            args.insert(args.end(), v.begin() + i + 1, v.begin() + e);
            // The name takes the start of the left operand and the group takes the end of the
            // right, so spanText still gives the division as it was written.
            Node name{Kind::Word, QStringLiteral("desk_div"), v[b].begin, -1, {}};
            int end = -1;
            for (size_t k = e; k > b && end < 0; --k)
                end = v[k - 1].end;
            Node group{Kind::Group, {}, -1, end, std::move(args)};
            v.erase(v.begin() + b, v.begin() + e);
            v.insert(v.begin() + b, {name, group});
            // The scan goes on after the new group, and a following "/ z" takes desk_div(...) as
            // its left operand, so "a / b / z" becomes desk_div(desk_div(a, b), z).
            i = b + 1;
        }
    }

    // Casts the operands of bitwise operators to whole numbers (the file does so itself;
    // the server has no bitwise operators on amounts).
    void castBitwiseOperands(std::vector<Node>& v) const
    {
        for (size_t i = 0; i < v.size(); ++i) {
            if (!isBitwise(v[i]))
                continue;
            const size_t b = operandBefore(v, i);
            std::vector<Node> left(v.begin() + b, v.begin() + i);
            const size_t e = operandAfter(v, i + 1);
            std::vector<Node> right(v.begin() + i + 1, v.begin() + e);
            std::vector<Node> repl;
            repl.push_back(wrapped(left));
            repl.push_back(raw(QStringLiteral("::bigint")));
            repl.push_back(v[i]);
            const bool shift = v[i].text == QLatin1String("<<") || v[i].text == QLatin1String(">>");
            // A plain number on the right of '&' or '|' stays as it is; a shift count is cast to
            // int, and any other right operand to bigint. For example "f & 4" gives "(f)::bigint &
            // 4".
            if (right.size() == 1 && right.front().kind == Kind::Number && !shift) {
                repl.push_back(right.front());
            } else {
                repl.push_back(wrapped(right));
                repl.push_back(raw(shift ? QStringLiteral("::int") : QStringLiteral("::bigint")));
            }
            v.erase(v.begin() + b, v.begin() + e);
            v.insert(v.begin() + b, repl.begin(), repl.end());
            // The scan goes on at the last node of the replacement.
            i = b + repl.size() - 1;
        }
    }

    // A sum kept in two parts is put together as "case when HI between -2^31 and 2^31 - 1
    // then HI * 4294967296 + LO else abs(N * 0 - 9223372036854775807 - 1) end": beyond 64
    // bits the file fails as its own sum() does. The server's sum() is exact at any size,
    // so there the parts are put together exactly, in numeric, whatever their size.
    void exactTotals(std::vector<Node>& v) const
    {
        for (size_t i = 0; i + 2 < v.size(); ++i) {
            if (!isWord(v[i], "else") || !isWord(v[i + 1], "abs") || v[i + 2].kind != Kind::Group)
                continue;
            const auto& k = v[i + 2].kids;
            const size_t m = k.size();
            // Only the exact tail "* 0 - 9223372036854775807 - 1" inside abs() after ELSE,
            // followed by END, is taken as the two-part sum; anything else is left alone.
            if (m < 6 || !isOp(k[m - 6], "*") || k[m - 5].text != QLatin1String("0") || !isOp(k[m - 4], "-") ||
                k[m - 3].text != QLatin1String("9223372036854775807") || !isOp(k[m - 2], "-") ||
                k[m - 1].text != QLatin1String("1"))
                continue;
            if (i + 3 >= v.size() || !isWord(v[i + 3], "end"))
                continue;
            // The nearest THEN and CASE before the ELSE bound the expression, and only the THEN
            // branch is kept.
            size_t t = i;
            while (t > 0 && !isWord(v[t], "then"))
                --t;
            size_t c = t;
            while (c > 0 && !isWord(v[c], "case"))
                --c;
            if (!isWord(v[t], "then") || !isWord(v[c], "case"))
                continue;
            // The multiplier becomes numeric, so HI * 4294967296 + LO is computed exactly at any
            // size; everything from CASE to END is replaced by that branch in parentheses.
            std::vector<Node> whole;
            whole.push_back(raw(QStringLiteral("(")));
            for (size_t j = t + 1; j < i; ++j)
                whole.push_back(v[j].kind == Kind::Number && v[j].text == QLatin1String("4294967296")
                                    ? raw(QStringLiteral("4294967296::numeric"))
                                    : v[j]);
            whole.push_back(raw(QStringLiteral(")")));
            v.erase(v.begin() + c, v.begin() + i + 4);
            v.insert(v.begin() + c, whole.begin(), whole.end());
            i = c;
        }
    }

    // Rewrites one level of the tree (the statement, or the inside of a group).
    void level(std::vector<Node>& v)
    {
        // The inside of every group first.
        for (size_t i = 0; i < v.size(); ++i) {
            // Groups are done first, from the innermost outward, so a subquery or argument list is
            // fully rewritten before the words around it are examined.
            if (v[i].kind == Kind::Group)
                level(v[i].kids);
        }
        // Words, operators and calls.
        for (size_t i = 0; i < v.size(); ++i) {
            Node& n = v[i];
            // A word directly before a group is a call unless it is a keyword or a table name
            // after FROM, INTO, UPDATE and the like.
            const bool call = n.kind == Kind::Word && i + 1 < v.size() && v[i + 1].kind == Kind::Group &&
                              !isClauseWord(n) && !(i > 0 && namesTable(v[i - 1]));
            // Nodes are taken one at a time from left to right, so in "a = b COLLATE NOCASE" the
            // column a is already quoted when COLLATE is reached. "WHERE 1" or "WHERE 0" standing
            // alone becomes WHERE true or false, because the server needs a truth value there. Any
            // other word that is not a keyword goes to rewriteName.
            if (call)
                rewriteCall(v, i);
            else if (n.kind == Kind::Param)
                rewriteParam(n);
            else if (n.kind == Kind::Number &&
                     (n.text.contains(QLatin1Char('.')) || n.text.contains(QLatin1Char('e'), Qt::CaseInsensitive)))
                // A number with a point or an exponent is a double on the file.
                v.insert(v.begin() + i + 1, raw(QStringLiteral("::double precision")));
            else if (isWord(n, "is"))
                rewriteIs(v, i);
            else if (isWord(n, "like"))
                rewriteLike(v, i);
            else if (isWord(n, "glob") || isWord(n, "regexp") || isWord(n, "match"))
                refuse(sql, QStringLiteral("%1 has no equivalent on the server").arg(n.text.toUpper()));
            else if (isWord(n, "collate"))
                rewriteCollate(v, i);
            else if (isWord(n, "where") && i + 1 < v.size() && v[i + 1].kind == Kind::Number &&
                     (i + 2 == v.size() || isClauseWord(v[i + 2]) || v[i + 2].kind == Kind::Semicolon))
                v[i + 1] = raw(v[i + 1].text.toDouble() != 0 ? QStringLiteral("true") : QStringLiteral("false"));
            else if ((n.kind == Kind::Word && !isClauseWord(n)) || n.kind == Kind::QuotedId)
                rewriteName(v, i);
        }
        // Runs after the names are rewritten. It looks only at words and at the text of numbers,
        // and the pass above leaves whole numbers unchanged.
        exactTotals(v);
        // A subquery read as a table needs a name on the server; the file takes it without.
        for (size_t i = 1; i < v.size(); ++i) {
            if (v[i].kind != Kind::Group || v[i].kids.empty() || !isWord(v[i].kids.front(), "select") ||
                !(isWord(v[i - 1], "from") || isWord(v[i - 1], "join")))
                continue;
            // A name the subquery already has, with or without AS, is kept; otherwise one is
            // added: "desk_from1", "desk_from2" and so on through the statement.
            const bool named = i + 1 < v.size() && (isWord(v[i + 1], "as") || v[i + 1].kind == Kind::QuotedId ||
                                                    (v[i + 1].kind == Kind::Word && !isClauseWord(v[i + 1])));
            if (!named)
                v.insert(v.begin() + i + 1,
                         {{Kind::Word, QStringLiteral("as"), -1, -1, {}},
                          {Kind::QuotedId, QStringLiteral("desk_from%1").arg(++subqueries), -1, -1, {}}});
        }
        // Divisions and bitwise casts come after the names, so the operands they move are already
        // in the server's spelling.
        divisions(v);
        castBitwiseOperands(v);
        // A truth value used as a number reads 1 or 0 on the file.
        for (size_t i = 0; i < v.size(); ++i) {
            if (v[i].kind != Kind::Group || !isBooleanExpression(v[i].kids))
                continue;
            if (i > 0 && v[i - 1].kind == Kind::Word && !isClauseWord(v[i - 1]))
                continue; // a call's arguments
            // A truth value is cast only when it stands beside arithmetic or bitwise operators:
            // "(a > 0) + 1" gives "(a > 0)::int + 1".
            if ((i > 0 && (isArithmetic(v[i - 1]) || isBitwise(v[i - 1]))) ||
                (i + 1 < v.size() && (isArithmetic(v[i + 1]) || isBitwise(v[i + 1])))) {
                v.insert(v.begin() + i + 1, raw(QStringLiteral("::int")));
                ++i;
            }
        }
        // Select cores come last, because they look for the forms the rewriting above produces,
        // such as the "coalesce(sum" that total() becomes.
        selects(v);
    }

    void rewriteParam(Node& n)
    {
        // Example: "?, ?5, ?" gives $1, $5, $6; a number below 1, or text that is not a number, is
        // refused.
        int number = 0;
        if (n.text.isEmpty()) {
            number = ++lastParam;
        } else {
            bool ok = false;
            number = n.text.toInt(&ok);
            refuseIf(!ok || number < 1, QStringLiteral("parameter number"));
            lastParam = std::max(lastParam, number);
        }
        // The span is kept, so an expression holding the parameter is still named after its text.
        const int b = n.begin, e = n.end;
        n = raw(QStringLiteral("$%1").arg(number));
        n.begin = b;
        n.end = e;
    }

    // Reworks one call in place through references to its name (v[i]) and its argument group (v[i
    // + 1]); a call not listed here keeps its name and its arguments.
    void rewriteCall(std::vector<Node>& v, size_t i)
    {
        Node& name = v[i];
        Node& args = v[i + 1];
        const QString f = name.text.toLower();
        auto parts = splitCommas(args.kids);
        static const QSet<QString> refused = {QStringLiteral("typeof"),
                                              QStringLiteral("last_insert_rowid"),
                                              QStringLiteral("total_changes"),
                                              QStringLiteral("changes"),
                                              QStringLiteral("sqlite_version"),
                                              QStringLiteral("printf"),
                                              QStringLiteral("format"),
                                              QStringLiteral("random"),
                                              QStringLiteral("randomblob"),
                                              QStringLiteral("zeroblob"),
                                              QStringLiteral("julianday"),
                                              QStringLiteral("strftime"),
                                              QStringLiteral("date"),
                                              QStringLiteral("datetime"),
                                              QStringLiteral("time"),
                                              QStringLiteral("unixepoch"),
                                              QStringLiteral("likelihood"),
                                              QStringLiteral("likely"),
                                              QStringLiteral("unlikely"),
                                              QStringLiteral("glob"),
                                              QStringLiteral("unicode"),
                                              QStringLiteral("char"),
                                              QStringLiteral("hex"),
                                              QStringLiteral("quote"),
                                              QStringLiteral("iif"),
                                              QStringLiteral("soundex"),
                                              QStringLiteral("json"),
                                              QStringLiteral("pragma_table_info"),
                                              QStringLiteral("pragma_data_version")};
        if (refused.contains(f) || f.startsWith(QLatin1String("pragma_")) || f.startsWith(QLatin1String("json_")))
            refuse(sql, QStringLiteral("the function %1() has no equivalent on the server").arg(name.text));
        if (f == QLatin1String("ifnull") || f == QLatin1String("coalesce")) {
            name.text = QStringLiteral("coalesce");
            // The file gives back whichever argument is not NULL, in its own kind; the
            // server wants one kind for all. A text literal beside a number reads as the
            // number's text, as the file shows a number next to a text.
            const auto literal = [](const std::vector<Node>& p) { return p.size() == 1 && p[0].kind == Kind::String; };
            // For example, coalesce of a number column amount and '' mixes a literal with a
            // number, so it becomes "coalesce((amount)::text, '')". A text column of the
            // statement's tables next to a literal needs no cast, and with no literal nothing is
            // cast.
            bool text = false, other = false;
            for (const auto& p : parts) {
                if (literal(p))
                    text = true;
                else if (!(p.size() == 1 && isTextColumn(p[0])))
                    other = true;
            }
            if (text && other) {
                for (auto& p : parts)
                    if (!literal(p))
                        p = {wrapped(p), raw(QStringLiteral("::text"))};
                args.kids = joinCommas(parts);
            }
        } else if ((f == QLatin1String("max") || f == QLatin1String("min")) && parts.size() >= 2) {
            // The file's scalar max/min give NULL when any argument is NULL.
            QStringList nullTests;
            for (const auto& p : parts)
                nullTests << QLatin1Char('(') + render(p) + QStringLiteral(") IS NULL");
            // "max(a, 0)" becomes "CASE WHEN (a) IS NULL OR (0) IS NULL THEN NULL ELSE greatest(a,
            // 0) END", all held in the name node. The emptied group keeps the call's end, so the
            // column is still named after "max(a, 0)".
            const QString pick = (f == QLatin1String("max") ? QStringLiteral("greatest(") : QStringLiteral("least(")) +
                                 render(args.kids) + QLatin1Char(')');
            const int b = name.begin, e = args.end;
            name = raw(
                QStringLiteral("CASE WHEN %1 THEN NULL ELSE %2 END").arg(nullTests.join(QLatin1String(" OR ")), pick));
            name.begin = b;
            args = raw(QString());
            args.end = e;
        } else if (f == QLatin1String("total")) {
            // total(x) becomes coalesce over sum(x) and 0, cast to double precision, so no rows,
            // or only NULLs, give 0, and the result is a double.
            const int b = name.begin;
            name = raw(QStringLiteral("coalesce(sum"));
            name.begin = b;
            args.kids = joinCommas(parts);
            v.insert(v.begin() + i + 2, raw(QStringLiteral(", 0)::double precision")));
        } else if (f == QLatin1String("group_concat")) {
            // Takes one or two arguments: the value is cast to text, and the separator defaults to
            // ','.
            refuseIf(parts.empty() || parts.size() > 2, QStringLiteral("group_concat arguments"));
            std::vector<std::vector<Node>> np;
            np.push_back({wrapped(parts[0]), raw(QStringLiteral("::text"))});
            np.push_back(parts.size() == 2 ? parts[1] : std::vector<Node>{raw(QStringLiteral("','"))});
            name.text = QStringLiteral("string_agg");
            args.kids = joinCommas(np);
        } else if (f == QLatin1String("length") || f == QLatin1String("substr") || f == QLatin1String("substring") ||
                   f == QLatin1String("upper") || f == QLatin1String("lower") || f == QLatin1String("trim") ||
                   f == QLatin1String("ltrim") || f == QLatin1String("rtrim") || f == QLatin1String("replace") ||
                   f == QLatin1String("instr")) {
            // The file reads a number given to a text function as its text.
            refuseIf(parts.empty(), QStringLiteral("%1 without arguments").arg(name.text));
            // The first argument is cast to text; instr becomes strpos with both arguments as
            // text, and substring becomes substr.
            parts[0] = {wrapped(parts[0]), raw(QStringLiteral("::text"))};
            if (f == QLatin1String("instr")) {
                refuseIf(parts.size() != 2, QStringLiteral("instr arguments"));
                parts[1] = {wrapped(parts[1]), raw(QStringLiteral("::text"))};
                name.text = QStringLiteral("strpos");
            }
            if (f == QLatin1String("substring"))
                name.text = QStringLiteral("substr");
            args.kids = joinCommas(parts);
        } else if (f == QLatin1String("cast")) {
            // Needs at least "x AS type", and the type is the group's last node. integer and int
            // become bigint; real, float and double become double precision; text and numeric
            // stay; any other type is refused.
            refuseIf(args.kids.size() < 3, QStringLiteral("cast"));
            Node& type = args.kids.back();
            const QString t = type.text.toLower();
            if (t == QLatin1String("integer") || t == QLatin1String("int"))
                type.text = QStringLiteral("bigint");
            else if (t == QLatin1String("real") || t == QLatin1String("float") || t == QLatin1String("double"))
                type.text = QStringLiteral("double precision");
            else if (t != QLatin1String("text") && t != QLatin1String("numeric"))
                refuse(sql, QStringLiteral("cast to %1").arg(type.text));
        } else if (f == QLatin1String("sum") || f == QLatin1String("avg")) {
            // sum or avg of a truth value counts its 1s, so sum(a > 0) becomes sum((a > 0)::int);
            // the result of avg is then cast to double.
            if (parts.size() == 1 && isBooleanExpression(parts[0])) {
                parts[0] = {wrapped(parts[0]), raw(QStringLiteral("::int"))};
                args.kids = joinCommas(parts);
            }
            // The file's average is a double.
            if (f == QLatin1String("avg"))
                v.insert(v.begin() + i + 2, raw(QStringLiteral("::double precision")));
        }
    }

    void rewriteIs(std::vector<Node>& v, size_t i)
    {
        size_t j = i + 1;
        const bool negated = j < v.size() && isWord(v[j], "not");
        if (negated)
            ++j;
        refuseIf(j >= v.size(), QStringLiteral("IS without an operand"));
        // IS NULL, IS TRUE, IS FALSE and IS DISTINCT keep their meaning on the server and are left
        // as they stand.
        if (isWord(v[j], "null") || isWord(v[j], "true") || isWord(v[j], "false") || isWord(v[j], "distinct"))
            return;
        // "a IS b" compares with NULL equal to NULL.
        v[i] = raw(negated ? QStringLiteral("IS DISTINCT FROM") : QStringLiteral("IS NOT DISTINCT FROM"));
        // "a IS NOT b" becomes "a IS DISTINCT FROM b"; the NOT is taken up by the new words and
        // dropped.
        if (negated)
            v.erase(v.begin() + i + 1);
    }

    void rewriteLike(std::vector<Node>& v, size_t i)
    {
        // The file's LIKE ignores the case of ASCII letters only, as ILIKE does under the
        // "C" collation of every text column; it has no escape character unless one is
        // named.
        v[i] = raw(QStringLiteral("ILIKE"));
        size_t j = i + 1;
        // The pattern runs up to a comma, a semicolon, a boolean operator or any keyword other
        // than COLLATE. An ESCAPE already written is kept; otherwise ESCAPE '' is added at that
        // point, since the server's LIKE treats a backslash as an escape by default. "x LIKE 'a%'"
        // gives "x ILIKE 'a%' ESCAPE ''".
        for (; j < v.size(); ++j) {
            if (isWord(v[j], "escape"))
                return;
            if (v[j].kind == Kind::Comma || v[j].kind == Kind::Semicolon ||
                (isClauseWord(v[j]) && !isWord(v[j], "collate")) || isBooleanOperator(v[j]))
                break;
        }
        v.insert(v.begin() + j, raw(QStringLiteral("ESCAPE ''")));
    }

    bool isTextColumn(const Node& n) const
    {
        // Only names that rewriteName has already quoted count, and a column is text when it is
        // text in any table the statement names.
        if (n.kind != Kind::QuotedId)
            return false;
        for (const QString& t : contextTables)
            if (schemaColumnType(t, n.text) == FieldType::Text)
                return true;
        return false;
    }

    // "textcolumn = x COLLATE NOCASE" compares with ASCII letters folded, as on the file
    // (desk_nocase of the layout); `i` is at COLLATE and ends at what stands in its place.
    bool nocaseComparison(std::vector<Node>& v, size_t& i) const
    {
        // Needs at least a column, an operator and a value before COLLATE.
        if (i < 3)
            return false;
        const size_t rb = operandBefore(v, i);
        // Only =, <> and != are folded. With any other comparison, or a left side that is not a
        // single name or a table.column, rewriteCollate drops the COLLATE instead.
        if (rb < 2 || !(isOp(v[rb - 1], "=") || isOp(v[rb - 1], "<>") || isOp(v[rb - 1], "!=")))
            return false;
        const size_t lb = operandBefore(v, rb - 1);
        if (rb - 1 - lb != 1 && !(rb - 1 - lb == 3 && isOp(v[lb + 1], ".")))
            return false;
        if (!isTextColumn(v[rb - 2]))
            return false;
        auto folded = [](std::vector<Node> items) {
            Node g{Kind::Group, {}, -1, -1, std::move(items)};
            return std::vector<Node>{Node{Kind::Word, QStringLiteral("desk_nocase"), -1, -1, {}}, g};
        };
        // "a = 'x' COLLATE NOCASE" becomes "desk_nocase(a) = desk_nocase('x')"; an empty raw node
        // carries the end of the NOCASE word, so the spans still cover the whole comparison.
        std::vector<Node> repl = folded(std::vector<Node>(v.begin() + lb, v.begin() + rb - 1));
        repl.front().begin = v[lb].begin;
        repl.push_back(v[rb - 1]);
        const auto right = folded(std::vector<Node>(v.begin() + rb, v.begin() + i));
        repl.insert(repl.end(), right.begin(), right.end());
        Node none = raw(QString());
        none.end = v[i + 1].end;
        repl.push_back(none);
        v.erase(v.begin() + lb, v.begin() + i + 2);
        v.insert(v.begin() + lb, repl.begin(), repl.end());
        i = lb + repl.size() - 1;
        return true;
    }

    void rewriteCollate(std::vector<Node>& v, size_t& i)
    {
        refuseIf(i + 1 >= v.size(), QStringLiteral("COLLATE without a name"));
        const QString c = v[i + 1].text.toLower();
        // Text columns compare byte by byte on the server ("C"); the file's NOCASE differs
        // from it only in the case of ASCII letters.
        if (c == QLatin1String("nocase") && nocaseComparison(v, i))
            return;
        // BINARY, and a NOCASE that could not be folded, leave one empty node spanning both words;
        // any other collation is refused.
        if (c == QLatin1String("nocase") || c == QLatin1String("binary")) {
            // Nothing in its place, keeping its span (the column's name as written).
            Node none = raw(QString());
            none.begin = v[i].begin;
            none.end = v[i + 1].end;
            v.erase(v.begin() + i + 1);
            v[i] = none;
        } else {
            refuse(sql, QStringLiteral("collation %1").arg(v[i + 1].text));
        }
    }

    // Gives the names of the program's tables and columns their declared spelling as quoted names,
    // which the server then matches exactly.
    void rewriteName(std::vector<Node>& v, size_t i)
    {
        Node& n = v[i];
        const QString lower = n.text.toLower();
        if (lower.startsWith(QLatin1String("sqlite_")) || lower.startsWith(QLatin1String("pragma")))
            refuse(sql, QStringLiteral("%1 is the file engine's own").arg(n.text));
        if (i > 0 && isWord(v[i - 1], "as"))
            return; // an alias: written as it stands (selects() quotes column aliases)
        // A qualified name: table.column.
        if (i >= 2 && isOp(v[i - 1], ".")) {
            const Node& q = v[i - 2];
            QString table = q.text;
            // NEW and OLD, as used in a summary trigger's steps, stand for the row of the service
            // table.
            if (isWord(q, "new") || isWord(q, "old"))
                table = QStringLiteral("service");
            // A qualifier that is a layout table limits the search to that table; an alias or an
            // unknown qualifier searches every table.
            const QString c = schemaTable(table) ? columnName(n.text, table) : columnName(n.text);
            if (!c.isEmpty())
                n = {Kind::QuotedId, c, n.begin, n.end, {}};
            return;
        }
        // A name before a dot is a qualifier: a layout table gets its declared spelling, and an
        // alias stays as written.
        if (i + 1 < v.size() && isOp(v[i + 1], ".")) {
            if (const TableDef* t = schemaTable(n.text))
                n = {Kind::QuotedId, t->name, n.begin, n.end, {}};
            return;
        }
        if (const TableDef* t = schemaTable(n.text); t && i > 0 && namesTable(v[i - 1])) {
            n = {Kind::QuotedId, t->name, n.begin, n.end, {}};
            return;
        }
        // A plain name is tried first as a column, then as a table, and last as a result alias, so
        // a column named like an alias keeps the column's spelling. A name that matches none of
        // these stays unquoted.
        const QString c = columnName(n.text);
        if (!c.isEmpty())
            n = {Kind::QuotedId, c, n.begin, n.end, {}};
        else if (schemaTable(n.text))
            n = {Kind::QuotedId, schemaTable(n.text)->name, n.begin, n.end, {}};
        else if (const auto a = columnAliases.find(lower); a != columnAliases.end() && n.kind == Kind::Word)
            n = {Kind::QuotedId, a->second, n.begin, n.end, {}}; // a result column named as written
    }

    // The names given to result columns with AS (written with their letters, so that a
    // later mention in any case finds them).
    void collectAliases(const std::vector<Node>& items)
    {
        bool inList = false;
        // Only names after AS between SELECT and FROM are result columns, since those in FROM name
        // tables; if a name occurs twice, its first spelling is kept.
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].kind == Kind::Group)
                collectAliases(items[i].kids);
            if (isWord(items[i], "select"))
                inList = true;
            else if (isWord(items[i], "from"))
                inList = false;
            else if (inList && isWord(items[i], "as") && i + 1 < items.size() &&
                     (items[i + 1].kind == Kind::Word || items[i + 1].kind == Kind::QuotedId))
                columnAliases.emplace(items[i + 1].text.toLower(), items[i + 1].text);
        }
    }

    // The select cores of one level: column names of unaliased expressions, truth values
    // as numbers, the order of rows where none is asked for, NULLs first as on the file.
    void selects(std::vector<Node>& v)
    {
        // In a compound statement no core gets an added order, because ORDER BY may stand only at
        // the end of a compound; only the core of a lone select may get one.
        bool compound = false;
        for (const Node& n : v)
            if (isWord(n, "union") || isWord(n, "except") || isWord(n, "intersect"))
                compound = true;
        size_t firstSelect = v.size();
        for (size_t i = 0; i < v.size(); ++i)
            if (isWord(v[i], "select")) {
                firstSelect = std::min(firstSelect, i);
                // selectCore returns the core's last node, so the loop goes on at the next core.
                i = selectCore(v, i, !compound && i == firstSelect);
            }
        // NULL placement is set for the whole level at the end, including any ORDER BY that the
        // cores added.
        orderTerms(v);
    }

    // Rewrites the select core starting at `at`; returns the position of its last node.
    size_t selectCore(std::vector<Node>& v, size_t at, bool mayOrder)
    {
        // `i` moves past SELECT and any DISTINCT or ALL, to where the column list begins.
        size_t i = at + 1;
        bool distinct = false;
        // ALL is skipped like DISTINCT, but only DISTINCT stops the added row order.
        if (i < v.size() && (isWord(v[i], "distinct") || isWord(v[i], "all"))) {
            distinct = isWord(v[i], "distinct");
            ++i;
        }
        size_t listEnd = i;
        // The column list ends at FROM, WHERE, GROUP, ORDER, LIMIT, a compound word or a
        // semicolon; groups are single nodes, so words inside subqueries do not end it.
        while (listEnd < v.size() && !isWord(v[listEnd], "from") && !isWord(v[listEnd], "where") &&
               !isWord(v[listEnd], "group") && !isWord(v[listEnd], "order") && !isWord(v[listEnd], "limit") &&
               !isWord(v[listEnd], "union") && !isWord(v[listEnd], "except") && !isWord(v[listEnd], "intersect") &&
               v[listEnd].kind != Kind::Semicolon)
            ++listEnd;
        std::vector<Node> list(v.begin() + i, v.begin() + listEnd);
        // The tables.
        QStringList tables;
        bool simpleFrom = false;
        std::vector<std::pair<QString, QString>> named; // alias (lower case), table
        size_t k = listEnd;
        if (k < v.size() && isWord(v[k], "from")) {
            size_t e = k + 1;
            while (e < v.size() && !isWord(v[e], "where") && !isWord(v[e], "group") && !isWord(v[e], "order") &&
                   !isWord(v[e], "limit") && !isWord(v[e], "union") && !isWord(v[e], "except") &&
                   !isWord(v[e], "intersect") && v[e].kind != Kind::Semicolon)
                ++e;
            std::vector<Node> from(v.begin() + k + 1, v.begin() + e);
            // A simple FROM is one of the program's tables or summaries, with at most a bare
            // alias. Only then are rows ordered by rowid and "*" expanded without a qualifier.
            simpleFrom = !from.empty() && from.size() <= 2 &&
                         (from[0].kind == Kind::QuotedId || from[0].kind == Kind::Word) &&
                         !tableColumns(from[0].text).isEmpty() &&
                         (from.size() == 1 || from[1].kind == Kind::Word || from[1].kind == Kind::QuotedId);
            if (simpleFrom)
                tables << from[0].text;
            // Every table named (the program's or not, "" for a subquery) and its alias.
            for (size_t f = 0; f < from.size(); ++f) {
                // A source either starts the FROM or follows a comma or a JOIN, so "from service s
                // join t" gives (s, service) and (t, t).
                const bool starts = f == 0 || from[f - 1].kind == Kind::Comma || isWord(from[f - 1], "join");
                if (!starts)
                    continue;
                const QString name = from[f].kind == Kind::Group ? QString() : from[f].text;
                // How the server knows it: an unquoted name in lower case.
                auto known = [](const Node& n) { return n.kind == Kind::Word ? n.text.toLower() : n.text; };
                QString alias = known(from[f]);
                size_t a = f + 1;
                if (a < from.size() && isWord(from[a], "as"))
                    ++a;
                // The alias is the next name after an optional AS, provided it is not a keyword;
                // with no such name the source is known by its own name.
                if (a < from.size() && (from[a].kind == Kind::Word || from[a].kind == Kind::QuotedId) &&
                    !isClauseWord(from[a]))
                    alias = known(from[a]);
                named.push_back({alias, name});
            }
            k = e;
        }
        bool grouped = false, ordered = false, aggregate = false;
        size_t groupAt = 0, groupEnd = 0, orderInsert = v.size();
        // Scans from the end of FROM to the end of the core. It records where GROUP BY's keys lie,
        // whether an ORDER BY is present, and where an added ORDER BY must go: before LIMIT, or
        // before the next part of a compound.
        for (size_t e = k; e < v.size(); ++e) {
            if (isWord(v[e], "union") || isWord(v[e], "except") || isWord(v[e], "intersect") ||
                v[e].kind == Kind::Semicolon) {
                orderInsert = std::min(orderInsert, e);
                break;
            }
            if (isWord(v[e], "group") && e + 1 < v.size() && isWord(v[e + 1], "by")) {
                grouped = true;
                groupAt = e + 2;
                groupEnd = groupAt;
                while (groupEnd < v.size() && !isWord(v[groupEnd], "having") && !isWord(v[groupEnd], "order") &&
                       !isWord(v[groupEnd], "limit") && v[groupEnd].kind != Kind::Semicolon &&
                       !isWord(v[groupEnd], "union"))
                    ++groupEnd;
            }
            if (isWord(v[e], "order"))
                ordered = true;
            if (isWord(v[e], "limit"))
                orderInsert = std::min(orderInsert, e);
        }
        // Looks through the list, and every group inside it, for count, sum, avg, string_agg,
        // single-argument max and min, and the "coalesce(sum" that total() became.
        std::function<bool(const std::vector<Node>&)> hasAggregate = [&](const std::vector<Node>& items) {
            for (size_t a = 0; a < items.size(); ++a) {
                const Node& n = items[a];
                if (n.kind == Kind::Group && hasAggregate(n.kids))
                    return true;
                if (a + 1 < items.size() && items[a + 1].kind == Kind::Group &&
                    (isWord(n, "count") || isWord(n, "sum") || isWord(n, "avg") || isWord(n, "string_agg") ||
                     ((isWord(n, "max") || isWord(n, "min")) && splitCommas(items[a + 1].kids).size() == 1) ||
                     (n.kind == Kind::Raw && n.text == QLatin1String("coalesce(sum"))))
                    return true;
            }
            return false;
        };
        aggregate = hasAggregate(list);
        // Each key is kept both whole and by its last node, so "s.name" in GROUP BY matches "name"
        // in the list, and "name" in GROUP BY matches "s.name" in the list.
        QSet<QString> groupKeys;
        if (grouped)
            for (const auto& key : splitCommas(std::vector<Node>(v.begin() + groupAt, v.begin() + groupEnd)))
                if (!key.empty()) {
                    groupKeys << render(key).toLower();
                    groupKeys << renderNode(key.back()).toLower();
                }

        // The column list.
        auto items = splitCommas(list);
        // Each column of the list is rewritten in place, and the first rule that fits decides.
        for (auto& item : items) {
            if (item.empty())
                continue;
            const size_t m = item.size();
            // Every described column, without the server's row key.
            if (m == 1 && isOp(item[0], "*")) {
                // "*" over one simple table lists its declared columns without the server's hidden
                // rowid. Over several sources, each source's columns are qualified by its alias,
                // and a source that is not one of the program's tables or summaries is refused.
                if (tables.size() == 1) {
                    item = starColumns(tables.front(), {});
                } else {
                    std::vector<std::vector<Node>> all;
                    for (const auto& [alias, table] : named) {
                        refuseIf(table.isEmpty() || tableColumns(table).isEmpty(),
                                 QStringLiteral("* over several sources"));
                        all.push_back(starColumns(table, quoteId(alias)));
                    }
                    if (!all.empty())
                        item = joinCommas(all);
                }
                continue;
            }
            if (m == 3 && isOp(item[1], ".") && isOp(item[2], "*")) {
                QString table;
                for (const auto& [alias, t] : named)
                    if (alias.compare(item[0].text, Qt::CaseInsensitive) == 0)
                        table = t;
                // "x.*" looks for x among the sources' aliases; an unknown x is refused only when
                // the FROM names sources, and is otherwise left as written.
                if (!tableColumns(table).isEmpty())
                    item = starColumns(table, renderNode(item[0]));
                else
                    refuseIf(!named.empty(), QStringLiteral("%1.* of an unknown source").arg(item[0].text));
                continue;
            }
            // An alias, with or without AS, keeps the letters as written.
            if (m >= 2 &&
                (item[m - 1].kind == Kind::Word || item[m - 1].kind == Kind::QuotedId ||
                 item[m - 1].kind == Kind::String) &&
                (isWord(item[m - 2], "as") ||
                 (item[m - 1].kind == Kind::Word && !isClauseWord(item[m - 1]) && !isOp(item[m - 2], ".") &&
                  item[m - 2].kind != Kind::Op && !isClauseWord(item[m - 2])))) {
                // Quoting the alias keeps its letters, and AS is written where it was left out, so
                // "count(*) cnt" gives count(*) AS "cnt"; a truth value under an alias is cast to
                // int.
                item[m - 1] = {Kind::QuotedId, item[m - 1].text, item[m - 1].begin, item[m - 1].end, {}};
                if (!isWord(item[m - 2], "as"))
                    item.insert(item.end() - 1, raw(QStringLiteral("AS")));
                std::vector<Node> expr(item.begin(), item.end() - 2);
                if (isBooleanExpression(expr)) {
                    std::vector<Node> w{wrapped(expr), raw(QStringLiteral("::int"))};
                    w.insert(w.end(), item.end() - 2, item.end());
                    item = w;
                }
                continue;
            }
            // The row key reads under the name of the table's own key where it has one,
            // otherwise as written.
            if ((m == 1 || (m == 3 && isOp(item[1], "."))) && isWord(item[m - 1], "rowid")) {
                // For example, "select rowid from t", where t's own key column is Code, gives
                // rowid AS "Code"; otherwise the column keeps the name rowid.
                QString name = item[m - 1].text;
                if (tables.size() == 1)
                    if (const TableDef* t = schemaTable(tables.front()))
                        for (const ColumnDef& c : t->columns)
                            if (c.type == FieldType::AutoInc)
                                name = c.name;
                item.push_back(raw(QStringLiteral("AS")));
                item.push_back({Kind::QuotedId, name, -1, -1, {}});
                continue;
            }
            // A bare column reads under its declared name on both engines.
            if ((m == 1 && (item[0].kind == Kind::QuotedId || item[0].kind == Kind::Word)) ||
                (m == 3 && isOp(item[1], ".") && item[2].kind != Kind::Op)) {
                // Beside aggregates and outside the group keys, the file gives the column
                // of the last row it read: the last in stored order.
                if (aggregate && !groupKeys.contains(render(item).toLower()) &&
                    !groupKeys.contains(renderNode(item[m - 1]).toLower())) {
                    const QString name = item[m - 1].text;
                    // Collects the group's values in stored order and picks the last. array_agg
                    // keeps every row, NULLs included, so element count(*) is the last one.
                    // "select name, count(*) from t" thus gives the name from t's highest-keyed
                    // row.
                    std::vector<Node> pick{raw(QStringLiteral("(array_agg(")), wrapped(item)};
                    // Stored order is that of the table's own key where it has one.
                    QString key = QStringLiteral("rowid");
                    if (simpleFrom)
                        if (const TableDef* t = schemaTable(tables.front()))
                            for (const ColumnDef& c : t->columns)
                                if (c.type == FieldType::AutoInc)
                                    key = quoteId(c.name);
                    // Without a simple FROM, no order is given inside array_agg.
                    pick.push_back(raw(simpleFrom ? QStringLiteral("order by %1))[count(*)]").arg(key)
                                                  : QStringLiteral("))[count(*)]")));
                    pick.push_back(raw(QStringLiteral("AS")));
                    pick.push_back({Kind::QuotedId, name, -1, -1, {}});
                    item = pick;
                }
                continue;
            }
            // An expression is named after its text as written.
            const QString name = spanText(item);
            // "price * 2" is named "price * 2", with the letters as the statement wrote them, even
            // though the rewritten text differs; an expression with no spanned node is refused.
            refuseIf(name.isEmpty(), QStringLiteral("a column without a name"));
            if (isBooleanExpression(item))
                item = {wrapped(item), raw(QStringLiteral("::int"))};
            item.push_back(raw(QStringLiteral("AS")));
            item.push_back({Kind::QuotedId, name, -1, -1, {}});
        }
        std::vector<Node> newList = joinCommas(items);
        // Positions after the list move by the rewrite's change in length; those before it stay
        // where they are.
        const long delta = long(newList.size()) - long(list.size());
        v.erase(v.begin() + i, v.begin() + listEnd);
        v.insert(v.begin() + i, newList.begin(), newList.end());
        auto shift = [&](size_t& p) {
            if (p >= listEnd)
                p = size_t(long(p) + delta);
        };
        shift(groupAt);
        shift(groupEnd);
        shift(orderInsert);
        if (orderInsert > v.size())
            orderInsert = v.size();

        // Rows in a known order where none is asked for: a group's rows by their keys (the
        // file reads them so), one table's rows in their stored order.
        if (grouped && ordered) {
            // Rows equal in the asked order come in the order of their group keys, as the
            // file reads groups.
            std::vector<Node> keys(v.begin() + groupAt, v.begin() + groupEnd);
            // "group by day order by n desc" becomes "order by n desc, day", placed before any
            // LIMIT.
            size_t at = orderInsert;
            keys.insert(keys.begin(), {Kind::Comma, QStringLiteral(","), -1, -1, {}});
            v.insert(v.begin() + at, keys.begin(), keys.end());
        }
        // When a lone select has no ORDER BY, grouped rows are ordered by their keys, and one
        // table's rows without aggregates or DISTINCT by rowid; otherwise no order is added.
        if (mayOrder && !ordered) {
            std::vector<Node> extra;
            if (grouped) {
                std::vector<Node> keys(v.begin() + groupAt, v.begin() + groupEnd);
                extra.push_back(raw(QStringLiteral("ORDER BY")));
                extra.insert(extra.end(), keys.begin(), keys.end());
            } else if (simpleFrom && !aggregate && !distinct) {
                extra.push_back(raw(QStringLiteral("ORDER BY rowid")));
            }
            if (!extra.empty())
                v.insert(v.begin() + orderInsert, extra.begin(), extra.end());
        }
        size_t end = i;
        while (end < v.size() && !isWord(v[end], "union") && !isWord(v[end], "except") &&
               !isWord(v[end], "intersect") && v[end].kind != Kind::Semicolon)
            ++end;
        // Returns the index of the core's last node, before any compound word or semicolon.
        return end == 0 ? 0 : end - 1;
    }

    static std::vector<Node> starColumns(const QString& table, const QString& prefix)
    {
        // Each column is quoted and, given a prefix, qualified: the prefix "s" (quoted) gives
        // "s"."Name".
        std::vector<std::vector<Node>> cols;
        for (const QString& c : tableColumns(table))
            cols.push_back({raw((prefix.isEmpty() ? QString() : prefix + QLatin1Char('.')) + quoteId(c))});
        return joinCommas(cols);
    }

    // Every ORDER BY term puts NULLs where the file puts them: first going up, last
    // going down.
    void orderTerms(std::vector<Node>& v)
    {
        for (size_t i = 0; i + 1 < v.size(); ++i) {
            // Handles both an ORDER BY as written and the raw ones that selectCore added.
            const bool orderBy = (isWord(v[i], "order") ||
                                  (v[i].kind == Kind::Raw && v[i].text.startsWith(QLatin1String("ORDER BY"))));
            if (!orderBy)
                continue;
            size_t b = isWord(v[i], "order") ? i + 2 : i + 1;
            // An added "ORDER BY rowid" is one raw node, so NULLS FIRST is appended to its text.
            if (v[i].kind == Kind::Raw && v[i].text != QLatin1String("ORDER BY")) {
                v[i].text += QStringLiteral(" NULLS FIRST");
                continue;
            }
            // The terms run up to LIMIT, OFFSET, UNION or a semicolon.
            size_t e = b;
            while (e < v.size() && !isWord(v[e], "limit") && !isWord(v[e], "offset") && v[e].kind != Kind::Semicolon &&
                   !isWord(v[e], "union"))
                ++e;
            std::vector<Node> terms(v.begin() + b, v.begin() + e);
            auto parts = splitCommas(terms);
            for (auto& p : parts) {
                bool hasNulls = false;
                for (const Node& n : p)
                    hasNulls = hasNulls || isWord(n, "nulls");
                // A term that already says NULLS is kept as it is. Others get NULLS LAST after
                // DESC and NULLS FIRST otherwise, so "n desc" gives "n desc NULLS LAST".
                if (hasNulls || p.empty())
                    continue;
                p.push_back(raw(isWord(p.back(), "desc") ? QStringLiteral("NULLS LAST")
                                                         : QStringLiteral("NULLS FIRST")));
            }
            auto joined = joinCommas(parts);
            v.erase(v.begin() + b, v.begin() + e);
            v.insert(v.begin() + b, joined.begin(), joined.end());
            i = b + joined.size() - 1;
        }
    }
};

// Whole statements the file answers from its own catalogue, in the server's terms.
QString catalogueStatement(const QString& sql)
{
    QString t = sql.simplified();
    // Trailing semicolons and blanks are dropped and inner blanks collapsed before matching, so
    // only the shape of the text counts.
    while (t.endsWith(QLatin1Char(';')))
        t.chop(1);
    t = t.trimmed();
    // Whether a table is there, the name a parameter or a literal.
    static const QRegularExpression tableThere(
        QStringLiteral("^select 1 from sqlite_master where type\\s*=\\s*'table' and name\\s*=\\s*(\\?|'(?:[^']|'')*')"
                       "\\s*collate nocase$"),
        QRegularExpression::CaseInsensitiveOption);
    // The check for whether a table exists: the name, given as a parameter or as a literal, is
    // compared in lower case with the tables of the current schema. A literal is passed on as
    // written, quotes included.
    if (const auto m = tableThere.match(t); m.hasMatch())
        return QStringLiteral("SELECT 1 AS \"1\" FROM pg_catalog.pg_tables WHERE schemaname = current_schema() AND "
                              "lower(tablename) = lower(%1)")
            .arg(m.captured(1) == QLatin1String("?") ? QStringLiteral("$1") : m.captured(1));
    t = t.toLower();
    // The column names of a table, in declared order, without the server's hidden rowid.
    if (t == QLatin1String("select name from pragma_table_info(?)"))
        return QStringLiteral("SELECT column_name AS name FROM information_schema.columns WHERE table_schema = "
                              "current_schema() AND lower(table_name) = lower($1) AND column_name <> 'rowid' "
                              "ORDER BY ordinal_position");
    // Any other text gives "", and translateNow goes on to translate it.
    return {};
}

} // namespace

namespace {

// The summaries' layout in the server's form, as summaryLayout() gave it: run as it is.
QMutex layoutLock;
// The statements summaryLayout returned, trimmed; read and written only under layoutLock.
QSet<QString>& layoutGiven()
{
    static QSet<QString> given;
    return given;
}

// Decides the path of one text. Layout statements go through as given and catalogue queries are
// answered directly. Shapes the server cannot carry are refused, and everything else goes to a
// Translator over the token tree.
QString translateNow(const QString& sql)
{
    {
        QMutexLocker hold(&layoutLock);
        // Layout text is already in the server's form, so it is run as it stands.
        if (layoutGiven().contains(sql.trimmed()))
            return sql;
    }
    if (QString c = catalogueStatement(sql); !c.isEmpty())
        return c;
    std::vector<Node> v = tokenize(sql);
    // Trailing semicolons are dropped; a semicolon anywhere else means a second statement and is
    // refused.
    while (!v.empty() && v.back().kind == Kind::Semicolon)
        v.pop_back();
    if (v.empty())
        refuse(sql, QStringLiteral("empty statement"));
    for (const Node& n : v)
        if (n.kind == Kind::Semicolon)
            refuse(sql, QStringLiteral("more than one statement"));
    const Node& first = v.front();
    if (isWord(first, "pragma"))
        refuse(sql, QStringLiteral("PRAGMA is answered by the engine"));
    // Transaction words pass with little change: BEGIN alone, END as COMMIT, and the others
    // rendered as written.
    if (isWord(first, "begin") || isWord(first, "commit") || isWord(first, "rollback") || isWord(first, "end") ||
        isWord(first, "savepoint") || isWord(first, "release")) {
        if (isWord(first, "begin"))
            return QStringLiteral("BEGIN");
        if (isWord(first, "end"))
            return QStringLiteral("COMMIT");
        return render(v);
    }
    // A summary's trigger is made as a trigger function of the same name (see
    // summaryStatement()): dropping the function drops its trigger with it.
    if (isWord(first, "drop") && v.size() >= 3 && isWord(v[1], "trigger")) {
        size_t at = 2;
        // Only "DROP TRIGGER name" and "DROP TRIGGER IF EXISTS name" are taken; for example DROP
        // TRIGGER IF EXISTS t gives DROP FUNCTION IF EXISTS "t"() CASCADE.
        if (v.size() == 5 && isWord(v[2], "if") && isWord(v[3], "exists"))
            at = 4;
        if (at + 1 != v.size() || (v[at].kind != Kind::Word && v[at].kind != Kind::QuotedId))
            refuse(sql, QStringLiteral("DROP TRIGGER of unknown shape"));
        return QStringLiteral("DROP FUNCTION %1%2() CASCADE")
            .arg(at == 4 ? QStringLiteral("IF EXISTS ") : QString(), quoteId(v[at].text));
    }
    if (isWord(first, "create") || isWord(first, "alter") || isWord(first, "vacuum") || isWord(first, "attach") ||
        isWord(first, "detach") || isWord(first, "reindex") || isWord(first, "analyze")) {
        // Of these statements, only those whose second word is INDEX, or UNIQUE followed by INDEX,
        // go on.
        const bool index = v.size() > 2 && (isWord(v[1], "index") || (isWord(v[1], "unique") && isWord(v[2], "index")));
        if (!index)
            refuse(sql, QStringLiteral("the server's tables are made by its own layout"));
    }
    if ((isWord(first, "insert") || isWord(first, "update")) && v.size() > 1 && isWord(v[1], "or"))
        refuse(sql, QStringLiteral("%1 OR ... has no equivalent on the server").arg(first.text.toUpper()));
    if (isWord(first, "replace"))
        refuse(sql, QStringLiteral("REPLACE has no equivalent on the server"));
    // Tables and aliases are collected over the whole tree before level() rewrites it, because
    // rewriteName, isTextColumn and columnName depend on them.
    Translator t{sql, {}, {}, 0};
    t.collectTables(v);
    t.collectAliases(v);
    t.level(v);
    return render(v);
}

} // namespace

QString translate(const QString& sql)
{
    // The program runs the same few hundred statement texts again and again: each is
    // translated once (refusals are not kept; they throw every time).
    static QMutex lock;
    // Keyed by the exact text, so two spellings of one statement make two entries.
    static QHash<QString, QString> done;
    {
        QMutexLocker hold(&lock);
        if (const auto it = done.constFind(sql); it != done.constEnd())
            return it.value();
    }
    // The translation runs outside the lock, so one long translation does not hold up other
    // threads' cache lookups.
    QString out = translateNow(sql);
    QMutexLocker hold(&lock);
    // At 4096 entries the whole cache is emptied, which bounds its size.
    if (done.size() >= 4096)
        done.clear();
    done.insert(sql, out);
    return out;
}

namespace {

QString columnSql(const ColumnDef& c)
{
    // Builds a column definition from the field type; the constraint names carry the column's
    // name, such as "width:Name:30" for a 30-character text column.
    const QString n = quoteId(c.name);
    // DEFAULT 0 is written only for whole numbers and money, the only two formats that use it.
    const QString def = c.zeroDefault ? QStringLiteral(" DEFAULT 0") : QString();
    switch (c.type) {
    case FieldType::AutoInc:
        return n + QStringLiteral(" bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    // Text compares byte by byte under "C", and its width is checked in characters, not bytes.
    case FieldType::Text:
        return QStringLiteral("%1 text COLLATE \"C\" CONSTRAINT %2 CHECK (char_length(%1) <= %3)")
            .arg(n, quoteId(QStringLiteral("width:%1:%2").arg(c.name).arg(c.size)))
            .arg(c.size);
    case FieldType::Integer:
        // Whole numbers are stored as bigint but held within 32 bits.
        return QStringLiteral("%1 bigint%2 CONSTRAINT %3 CHECK (%1 IS NULL OR %1 BETWEEN -2147483648 AND 2147483647)")
            .arg(n, def, quoteId(QStringLiteral("whole:") + c.name));
    case FieldType::Money:
        // Whole amounts in the file's 64 bits, held exactly.
        return QStringLiteral("%1 numeric%2 CONSTRAINT %3 CHECK (%1 IS NULL OR (%1 = trunc(%1) AND %1 BETWEEN "
                              "-9223372036854775808 AND 9223372036854775807))")
            .arg(n, def, quoteId(QStringLiteral("money:") + c.name));
    case FieldType::Bool:
        // 0 and 1 as on the file, so that statements comparing with numbers read the same.
        return QStringLiteral("%1 smallint CHECK (%1 IS NULL OR %1 IN (0, 1))").arg(n);
    case FieldType::Real:
        return n + QStringLiteral(" double precision");
    }
    // Reached only for a value outside the enum.
    return n;
}

QString tableSql(const TableDef& t)
{
    QStringList cols;
    QString key;
    for (const ColumnDef& c : t.columns) {
        cols << columnSql(c);
        // Where a table has an AutoInc column, rowid is a stored copy of it, so rowid and the key
        // agree; otherwise rowid is an identity key of its own.
        if (c.type == FieldType::AutoInc)
            key = c.name;
    }
    // The hidden row key: the table's own key where it has one (as on the file).
    cols << (key.isEmpty() ? QStringLiteral("rowid bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                           : QStringLiteral("rowid bigint GENERATED ALWAYS AS (%1) STORED").arg(quoteId(key)));
    return QStringLiteral("CREATE TABLE %1 (\n  %2\n)").arg(quoteId(t.name), cols.join(QStringLiteral(",\n  ")));
}

// One of the file's summary statements in the server's form.
QStringList summaryStatement(const QString& st, QSet<QString>& uniqueKeys)
{
    // Only four shapes are known, and any other throws, so an unexpected layout text is not passed
    // on untranslated.
    const QString lower = st.simplified().toLower();
    if (lower.startsWith(QLatin1String("create table "))) {
        QString s = st;
        // TEXT COLLATE NOCASE and INTEGER are the only type words replaced; the added rowid goes
        // just before the final ')'.
        s.replace(QStringLiteral(" TEXT COLLATE NOCASE"), QStringLiteral(" text COLLATE \"C\""));
        s.replace(QStringLiteral(" INTEGER"), QStringLiteral(" bigint"));
        // The hidden row key, as every table has.
        s.insert(s.size() - 1, QStringLiteral(", rowid bigint GENERATED BY DEFAULT AS IDENTITY"));
        return {s};
    }
    // An index named ..._key becomes a unique index that treats NULL keys as equal. Its table is
    // remembered, so later trigger inserts into it skip keys already there.
    if (lower.startsWith(QLatin1String("create index ")) &&
        lower.section(QLatin1Char(' '), 2, 2).endsWith(QLatin1String("_key"))) {
        // One row per key, kept so by the server under several desks at once.
        const QString table = lower.section(QLatin1Char(' '), 4, 4);
        uniqueKeys.insert(table);
        return {QStringLiteral("CREATE UNIQUE INDEX") + st.mid(QStringLiteral("CREATE INDEX").size()) +
                QStringLiteral(" NULLS NOT DISTINCT")};
    }
    if (lower.startsWith(QLatin1String("create trigger "))) {
        const QString name = st.simplified().section(QLatin1Char(' '), 2, 2);
        const int on = st.indexOf(QLatin1String(" ON service BEGIN "));
        const int after = st.indexOf(QLatin1String(" AFTER "));
        // Only "CREATE TRIGGER name AFTER event ON service BEGIN steps END" is accepted; the
        // event, such as "INSERT" or "UPDATE OF x", is the text between AFTER and ON.
        if (on < 0 || after < 0 || !st.endsWith(QLatin1String(" END")))
            throw AppError(QStringLiteral("Summary trigger of unknown shape: %1").arg(st));
        const QString event = st.mid(after + 7, on - after - 7);
        const int bodyAt = on + QStringLiteral(" ON service BEGIN ").size();
        const QString body = st.mid(bodyAt, st.size() - 4 - bodyAt);
        QStringList out;
        QStringList steps;
        for (QString part : body.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            part = part.trimmed();
            if (part.isEmpty())
                continue;
            // Each step goes through translate(), where NEW.x and OLD.x read as columns of
            // service.
            QString step = translate(part);
            const QString table = part.section(QLatin1Char(' '), 2, 2).toLower();
            if (part.startsWith(QLatin1String("INSERT INTO ")) && uniqueKeys.contains(table))
                step += QStringLiteral(" ON CONFLICT DO NOTHING");
            steps << step + QLatin1Char(';');
        }
        // The function and its trigger share the trigger's name, which lets DROP TRIGGER become
        // DROP FUNCTION ... CASCADE; RETURN NULL is enough, since an AFTER trigger's result is not
        // used.
        out << QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $body$ BEGIN %2 RETURN NULL; "
                              "END $body$")
                   .arg(quoteId(name), steps.join(QLatin1Char(' ')))
            << QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON \"service\" FOR EACH ROW EXECUTE FUNCTION %1()")
                   .arg(quoteId(name), event);
        return out;
    }
    if (lower.startsWith(QLatin1String("create index ")) || lower.startsWith(QLatin1String("insert into ")))
        return {st};
    throw AppError(QStringLiteral("Summary statement of unknown shape: %1").arg(st));
}

} // namespace

QStringList schemaStatements()
{
    // Order matters: helper functions come first, then the tables with their indexes and key
    // triggers, then the layout's other indexes, and the summaries last.
    QStringList out;
    // Texts compared with the ASCII letters folded, as the file's NOCASE compares.
    out << QStringLiteral("CREATE FUNCTION desk_nocase(text) RETURNS text LANGUAGE sql IMMUTABLE AS "
                          "'SELECT translate($1, ''ABCDEFGHIJKLMNOPQRSTUVWXYZ'', ''abcdefghijklmnopqrstuvwxyz'')'");
    // Division as the file divides (see divisions()).
    for (const char* type : {"integer", "bigint", "numeric", "double precision"}) {
        // desk_div is made for four types, and the server picks the one that matches its
        // arguments. Numeric division keeps decimals, so that result is truncated toward zero:
        // desk_div(7, 2) is 3, desk_div(-7, 2) is -3 and desk_div(1, 0) is NULL.
        const QString t = QLatin1String(type);
        out << QStringLiteral("CREATE FUNCTION desk_div(%1, %1) RETURNS %1 LANGUAGE sql IMMUTABLE AS "
                              "'SELECT CASE WHEN $2 = 0 THEN NULL ELSE %2 END'")
                   .arg(t,
                        t == QLatin1String("numeric") ? QStringLiteral("trunc($1 / $2)") : QStringLiteral("$1 / $2"));
    }
    for (const TableDef& t : schemaTables()) {
        out << tableSql(t);
        // Rows are read by row key one at a time: where the key is the table's own, the
        // generated copy has an index of its own.
        for (const ColumnDef& c : t.columns)
            if (c.type == FieldType::AutoInc) {
                out << QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (rowid)")
                           .arg(quoteId(t.name.toLower() + QStringLiteral("_rowid")), quoteId(t.name));
                // A row stored with a key of its own moves the key counter on past it, as
                // the file gives a new row the largest key plus one; otherwise the next row
                // without a key would be given one already taken.
                const QString fn = quoteId(QStringLiteral("desk_keys_") + t.name.toLower());
                // Runs once per INSERT statement. If rows were stored with key 50 while the
                // counter stood at 10, the counter moves to 50, so the next row without a key gets
                // 51; coalesce covers a counter that has not been used yet.
                out << QStringLiteral(
                           "CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $body$ DECLARE m bigint; "
                           "s regclass := pg_get_serial_sequence('%2', '%3')::regclass; BEGIN "
                           "SELECT max(%4) INTO m FROM %2; "
                           "IF m > coalesce(pg_sequence_last_value(s), 0) THEN PERFORM setval(s, m); END IF; "
                           "RETURN NULL; END $body$")
                           .arg(fn, quoteId(t.name), c.name, quoteId(c.name))
                    << QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 FOR EACH STATEMENT EXECUTE FUNCTION %1()")
                           .arg(fn, quoteId(t.name));
            }
    }
    const QStringList summaries = ::summaryStatements();
    for (const QString& st : ::schemaStatements()) {
        // Summary statements are made below in their own form; of the rest, CREATE INDEX texts are
        // passed on, CREATE TABLE texts are left out, and any other shape throws.
        if (summaries.contains(st))
            continue;
        if (st.startsWith(QLatin1String("CREATE INDEX ")))
            out << st;
        else if (!st.startsWith(QLatin1String("CREATE TABLE ")))
            throw AppError(QStringLiteral("Layout statement of unknown shape: %1").arg(st));
    }
    // uniqueKeys carries the summaries' key tables from their indexes to their triggers.
    QSet<QString> uniqueKeys;
    for (const QString& st : summaries)
        out << summaryStatement(st, uniqueKeys);
    return out;
}

QStringList summaryLayout(const QStringList& fileStatements)
{
    // A summary's own key index comes before the triggers that add to its table.
    QSet<QString> uniqueKeys;
    QStringList out;
    for (const QString& st : fileStatements)
        out << summaryStatement(st, uniqueKeys);
    QMutexLocker hold(&layoutLock);
    // Recording each result lets translate() pass it through unchanged when the program later runs
    // it.
    for (const QString& st : out)
        layoutGiven().insert(st.trimmed());
    return out;
}

} // namespace pgdialect
