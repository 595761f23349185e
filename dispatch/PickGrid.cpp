/*
 * Builds the picker search condition and the code proposed for a new record.
 */
#include "dispatch/PickGrid.h"

#include "data/Query.h"
#include "data/UnitDM.h"

#include <algorithm>

QString containsCondition(const QString& column, const QString& typed)
{
    QString t = typed;
    // Backslashes are escaped first, so the escapes added for '%' and '_' are not doubled: "50%"
    // becomes "50\%".
    t.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    t.replace(QLatin1Char('%'), QLatin1String("\\%"));
    t.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return column + QStringLiteral(" like '%") + sqlText(t) + QStringLiteral("%' escape '\\'");
}

qint64 proposedCode(Query& maxQuery) { return std::max<qint64>(1, nextNumber(maxQuery)); }
