#pragma once
// What the pickers put into their statements: the search condition and the code a "new"
// button proposes. The pickers' grid itself is the window kit's TPickGrid.
#include "controls/DBControls.h"

#include <QString>

class Query;

// A condition that the column contains the typed text anywhere, the text taken
// literally: quotes are doubled and the wildcards '%' and '_' (and the escape character
// itself) are escaped, so that no typed text can change the statement or widen the match.
QString containsCondition(const QString& column, const QString& typed);

// The code a picker's "new" button proposes: the largest code that the "max" query finds
// (driver or subscriber codes), counted from 0, plus 1. A table without codes above 0
// proposes 1, and the largest whole number does not wrap round.
qint64 proposedCode(Query& maxQuery);
