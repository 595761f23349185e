#include "callerid/CallerPanel.h"

#include "controls/DBControls.h"
#include "controls/Prompts.h"
#include "controls/ScreenFonts.h"
#include "data/Errors.h"
#include "data/PendingRow.h"
#include "data/UnitDM.h"

#include <QGridLayout>
#include <QTimer>

TCallerPanel::TCallerPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName("CallerPanel");
    setLayoutDirection(Qt::RightToLeft);
    auto* g = new QGridLayout(this);
    g->setContentsMargins(0, 6, 0, 0);

    Label3 = new QLabel(QStringLiteral("وضعيت دستگاه کالر آيدي"), this);
    Label3->setObjectName("Label3");
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setLayoutDirection(Qt::RightToLeft);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setStyleSheet(QStringLiteral("QPlainTextEdit { color: #008000; background: #D4D0C8; }"));

    DBGrid3 = new TDBGrid(this);
    DBGrid3->setObjectName("DBGrid3");
    // The turn list is not read-only: a value typed there is stored in the driver's row.
    DBGrid3->setHeldEdits(callerid::storeTurnListRow);

    Label4 = new QLabel(QStringLiteral("تماس گيرنده ها:"), this);
    Label4->setObjectName("Label4");
    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setFont(fonts::screen(12, true));
    DBGrid1->setStyleSheet(QStringLiteral("QTableView { background: #A6CAF0; }"));

    DBGrid2 = new TDBGrid(this);
    DBGrid2->setObjectName("DBGrid2");
    setMatchColour(noCallerColour());
    Label5 = new QLabel(
        QStringLiteral(
            "درصورتي که بيش از يک رديف باشد بايستي اطلاعات اشتراک خود را به دليل وجود تلفن تکراري بين بيش از يک مشترک بررسي نماييد"),
        this);
    Label5->setObjectName("Label5");
    Label5->setWordWrap(true);
    DBGrid2->setToolTip(Label5->text());

    BitBtn1 = new QPushButton(QStringLiteral("ثبت سرويس"), this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    BitBtn1->setMinimumWidth(90);
    BitBtn1->setFont(fonts::screen(13, true));

    // Right to left: the label at the right, then the device log and the turn list; the
    // call log under them; the tall button at the far left beside both bands; the match
    // grid across nearly the whole width with its note beneath.
    g->addWidget(Label3, 0, 0);
    g->addWidget(Memo1, 0, 1);
    g->addWidget(DBGrid3, 0, 2);
    g->addWidget(Label4, 1, 0);
    g->addWidget(DBGrid1, 1, 1, 1, 2);
    g->addWidget(BitBtn1, 0, 3, 2, 1);
    g->addWidget(DBGrid2, 2, 0, 1, 4);
    g->addWidget(Label5, 3, 0, 1, 4);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(2, 1);
    g->setRowStretch(0, 1);
    g->setRowStretch(1, 1);
    g->setRowStretch(2, 1);
}

void TCallerPanel::bindData()
{
    if (!DM)
        return;
    DBGrid3->setDataSource(DM->DSDriverM);
    DBGrid3->setColumns({{"driver_name", QStringLiteral("نام راننده"), 0, false},
                         {"driver_status", QStringLiteral("نوبت"), 0, false},
                         {"driver_credit", QStringLiteral("اعتبار"), 0, false}});
    DBGrid1->setDataSource(DM->DataSourceCid);
    DBGrid1->setColumns({{"ID", "ID", 50},
                         {"time", {}, 150},
                         {"num", {}, 110},
                         {"accid", {}, 50},
                         {"accname", {}, 140},
                         {"accadd", {}, -1}});
    DBGrid2->setDataSource(DM->DataSourceFTel);
    DBGrid2->setColumns({{"acount_id", QStringLiteral("کد"), 50},
                         {"acount_name", QStringLiteral("نام مشترک"), 160},
                         {"acount_add", QStringLiteral("ادرس"), -1},
                         {"acount_tel", QStringLiteral("تلفن مشترک"), 160}});
}

void TCallerPanel::setMatchColour(const QColor& colour)
{
    QPalette p = DBGrid2->palette();
    p.setColor(QPalette::Base, colour);
    p.setColor(QPalette::AlternateBase, colour);
    DBGrid2->setPalette(p);
    DBGrid2->viewport()->update();
}

QColor TCallerPanel::matchColour() const { return DBGrid2->palette().color(QPalette::Base); }

namespace callerid {

QHash<QString, QString> storeTurnListRow(int row, const QHash<QString, QString>& changes)
{
    const DataSet& q = *DM->QueryDriverM;
    const QVariant id = q.valueAt(row, q.requireField(QStringLiteral("driver_id")));
    Table& drivers = *DM->ADOTableDriver;
    if (id.isNull() || !drivers.locate({QStringLiteral("driver_id")}, {id}))
        throw AppError(QStringLiteral("اين راننده ديگر در ليست رانندگان نيست؛ چيزي ثبت نشد"));
    {
        // One short step under the write lock: the edit reads the driver's row as the
        // file holds it now and writes only the typed columns.
        Database::Transaction tx(DM->db());
        {
            PendingRow pending(drivers, PendingRow::Edit);
            for (auto it = changes.begin(); it != changes.end(); ++it)
                drivers.setAsString(it.key(), it.value());
            pending.post();
        }
        tx.commit();
    }
    QHash<QString, QString> stored;
    for (auto it = changes.begin(); it != changes.end(); ++it)
        stored[it.key()] = drivers.asString(it.key());
    // A changed turn changes the order of the list: it is reopened once the grid has
    // finished moving to the row the operator went to.
    bool turnChanged = false;
    for (auto it = changes.begin(); it != changes.end(); ++it)
        turnChanged = turnChanged || it.key().compare(QLatin1String("driver_status"), Qt::CaseInsensitive) == 0;
    if (turnChanged)
        QTimer::singleShot(0, DM->QueryDriverM, [] { guarded([] { DM->QueryDriverM->refresh(); }); });
    return stored;
}

} // namespace callerid
