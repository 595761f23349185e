#include "data/DataSet.h"
#include "reports/Report.h"

namespace reports {

// A report opens its data set if it is closed, as a printed list of a closed query
// would otherwise fail; an open one is walked as it stands.
void DataSetRows::first()
{
    ds_.open();
    ds_.first();
}

bool DataSetRows::eof() const { return ds_.eof(); }
void DataSetRows::next() { ds_.next(); }
QString DataSetRows::text(const QString& field) const { return ds_.asString(field); }
int DataSetRows::count() const
{
    ds_.open();
    return ds_.recordCount();
}

} // namespace reports
