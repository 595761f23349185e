#pragma once
// A named query: SQL kept as a list of lines, read-only, exposing exactly its declared
// fields. A changed text takes effect when the query is next opened.
#include "data/DataSet.h"

class SqlLines {
public:
    SqlLines() = default;
    SqlLines(QStringList lines) : lines_(std::move(lines)) {}
    void clear() { lines_.clear(); }
    void add(const QString& line) { lines_ << line; }
    void remove(int index)
    {
        if (index >= 0 && index < lines_.size())
            lines_.removeAt(index);
    }
    int count() const { return lines_.size(); }
    const QString& operator[](int i) const { return lines_[i]; }
    const QStringList& lines() const { return lines_; }
    QString text() const { return lines_.join(QLatin1Char('\n')); }

private:
    QStringList lines_;
};

class Query : public DataSet {
    Q_OBJECT
public:
    Query(Database& db, const QString& name, const QStringList& sql, const QVector<FieldDef>& declared,
          QObject* parent = nullptr);

    SqlLines SQL;
    const QVector<FieldDef>& declaredFields() const { return declared_; }

    // Replaces line 3 (index 2) with the given text, keeping the first two lines as stored,
    // then closes and reopens the query.
    void replaceLine3(const QString& line);
    // Replaces every line, then closes and reopens the query.
    void rebuild(const QStringList& lines);

protected:
    Plan plan() const override;
    QVector<FieldDef> fieldsFor(const QVector<FieldDef>& resultColumns) const override;

private:
    QVector<FieldDef> declared_;
};

// Quotes a text for a query line: single quotes doubled, so that a typed text never
// ends the literal.
QString sqlText(const QString& text);
// A typed number for a query line: checked to be a whole number first, so that no text
// can reach the statement where a number stands.
QString sqlNumber(const QString& typed);
