#pragma once
// Rows for report tests without a database: a list of rows of named texts, with a
// current row that the report moves.
#include "reports/Report.h"

#include <QHash>
#include <QList>
#include <QString>

class FakeRows : public reports::RowSource {
public:
    using Row = QHash<QString, QString>;
    explicit FakeRows(QList<Row> rows = {}) : rows_(std::move(rows)) {}

    void first() override { cur_ = 0; }
    bool eof() const override { return cur_ >= rows_.size(); }
    void next() override { ++cur_; }
    QString text(const QString& field) const override
    {
        if (rows_.isEmpty())
            return {};
        return rows_[qMin(cur_, int(rows_.size()) - 1)].value(field);
    }
    int current() const { return cur_; }

    // n rows whose field "n" holds "row 0", "row 1", ...
    static FakeRows numbered(int n)
    {
        QList<Row> rows;
        for (int i = 0; i < n; ++i)
            rows.append(Row{{QStringLiteral("n"), QStringLiteral("row %1").arg(i)}});
        return FakeRows(rows);
    }

private:
    QList<Row> rows_;
    int cur_ = 0;
};
