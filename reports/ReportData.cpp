// The data sets the list and the statement walk: the data module's named queries.
#include "data/UnitDM.h"
#include "reports/UnitReportPay.h"
#include "reports/UnitReportService.h"

DataSet* TQRservice2::dataSet() const { return DM ? DM->QueryViewService : nullptr; }
DataSet* TQR_DH::dataSet() const { return DM ? DM->QueryDriverHesab : nullptr; }
