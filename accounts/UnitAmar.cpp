#include "accounts/UnitAmar.h"

#include "controls/DBControls.h"
#include "controls/DateEdit.h"
#include "controls/Forms.h"
#include "controls/Prompts.h"
#include "controls/ScreenFonts.h"
#include "controls/Session.h"
#include "data/Errors.h"
#include "data/UnitDM.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

TFormAmar* FormAmar = nullptr;

namespace {

// Cells of a column centred.
class CentredCells : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = Qt::AlignCenter;
    }
};

} // namespace

TFormAmar::TFormAmar(QWidget* parent) : TFormBase(parent)
{
    setObjectName("FormAmar");
    setWindowTitle(QStringLiteral("آمار"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    forms::paintBackground(this, QColor(0xA6, 0xCA, 0xF0)); // sky blue
    setFont(fonts::screen(13, true));

    // The two dates.
    auto date = [this](const char* labelName, const QString& caption, const char* name, QLabel*& label) {
        label = new QLabel(caption, this);
        label->setObjectName(QString::fromLatin1(labelName));
        auto* edit = new TDateEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setFixedWidth(110);
        label->setBuddy(edit);
        return edit;
    };
    MaskEdit1 = date("Label5", QStringLiteral("تاريخ"), "MaskEdit1", Label5);
    MaskEdit2 = date("Label6", QStringLiteral("تا تاريخ"), "MaskEdit2", Label6);
    auto* dates = new QHBoxLayout;
    dates->addWidget(Label5);
    dates->addWidget(MaskEdit1);
    dates->addSpacing(24);
    dates->addWidget(Label6);
    dates->addWidget(MaskEdit2);
    dates->addStretch(1);

    // The three figures: a caption on the right, its value on its left, bold and
    // underlined, standing against the caption.
    auto* figures = new QGridLayout;
    figures->setHorizontalSpacing(12);
    figures->setColumnStretch(2, 1);
    auto value = [this](const char* name, const QString& field) {
        auto* v = new TDBText(this);
        v->setObjectName(QString::fromLatin1(name));
        QFont f = fonts::screen(15, true);
        f.setUnderline(true);
        v->setFont(f);
        v->setMinimumWidth(150);
        v->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        v->setDataSource(DM->DSAmar, field);
        return v;
    };
    auto figure = [&](const char* labelName, const QString& caption, const char* valueName, const QString& field,
                      int row, QLabel*& label) {
        label = new QLabel(caption, this);
        label->setObjectName(QString::fromLatin1(labelName));
        TDBText* v = value(valueName, field);
        figures->addWidget(label, row, 0);
        figures->addWidget(v, row, 1);
        return v;
    };
    DBText1 = figure("Label1", QStringLiteral("مجموع مبالغ دريافتي رانندگان از سرويسها"), "DBText1",
                     QStringLiteral("SumOfservice_moeny"), 0, Label1);
    DBText2 = figure("Label2", QStringLiteral("مجموع سهم آژانس از سرويسها"), "DBText2",
                     QStringLiteral("SumOfservice_percent"), 1, Label2);
    DBText4 = figure("Label4", QStringLiteral("كل پرداختي رانندگان"), "DBText4", QStringLiteral("AvgOfdriver_bes"), 2,
                     Label4);
    // The average fare is worked out but not shown.
    DBText3 = value("DBText3", QStringLiteral("AvgOfservice_moeny"));
    DBText3->hide();

    Label3 = new QLabel(QStringLiteral("امار استفاده و کارکرد مشترکين"), this);
    Label3->setObjectName("Label3");

    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setFont(fonts::screen(13, false));
    DBGrid1->setDataSource(DM->DataSourceAmarAcc);
    DBGrid1->setColumns({
        {"acount_id", QStringLiteral("اشتراک"), 80},
        {"acount_name", QStringLiteral("مشترک"), -1}, // what the figures leave
        {"CountOfservice_start_add", QStringLiteral("تعدادسرويس"), 100},
        {"SumOfservice_moeny", QStringLiteral("جمع مبالغ"), 130},
    });
    DBGrid1->horizontalHeader()->setFont(fonts::screen(13, true));
    DBGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    DBGrid1->setItemDelegateForColumn(2, new CentredCells(DBGrid1));

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 12, 12, 12);
    v->setSpacing(10);
    v->addLayout(dates);
    v->addLayout(figures);
    v->addWidget(Label3);
    v->addWidget(DBGrid1, 1);

    setTabOrder(MaskEdit1, MaskEdit2);
    setTabOrder(MaskEdit2, DBGrid1);
    chainEnter(MaskEdit1, MaskEdit2);
    onEnter(MaskEdit2, [this] { MaskEdit2KeyPress(); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1000);
    // A failing tick is not handed to the default error handler: its message would come
    // back every second. It is shown once, and again only after a tick has succeeded.
    connect(Timer1, &QTimer::timeout, this, [this] {
        if (ticking_)
            return;
        QScopedValueRollback<bool> busy(ticking_, true);
        try {
            Timer1Timer();
            lastFailure_.clear();
        } catch (const std::exception& e) {
            const QString msg = dynamic_cast<const AppError*>(&e) ? static_cast<const AppError&>(e).message()
                                                                  : QString::fromUtf8(e.what());
            qWarning("statistics: the figures could not be worked out: %s", qPrintable(msg));
            stale_ = true;
            if (msg != lastFailure_) {
                lastFailure_ = msg;
                Prompts::current().message(msg);
            }
        }
    });
    Timer1->start();

    setFixedSize(620, 520);
    forms::centre(this);
}

QString TFormAmar::rangeLine() const
{
    // The dates are used as the fields hold them, half-typed ones too; a quote stays
    // inside the text compared.
    return QStringLiteral("where (service_date>='") + sqlText(MaskEdit1->text()) +
           QStringLiteral("') and (service_date<='") + sqlText(MaskEdit2->text()) + QStringLiteral("')");
}

void TFormAmar::rebuildTotals(const QString& range)
{
    DM->QueryAmar->rebuild({QStringLiteral("SELECT Sum(service.service_moeny) AS SumOfservice_moeny, "
                                           "Sum(service.service_percent) AS SumOfservice_percent, "
                                           "Avg(service.service_moeny) AS AvgOfservice_moeny, "
                                           "sum(service.driver_bes) AS AvgOfdriver_bes"),
                            QStringLiteral("from service"), range});
}

TFormAmar::Mark TFormAmar::fileMark() const
{
    Mark m;
    m.from = MaskEdit1->text();
    m.to = MaskEdit2->text();
    m.changes = DM->db().changeCount();
    return m;
}

void TFormAmar::Timer1Timer()
{
    // Nothing on view to renew; the first tick after the next showing works it out.
    if (!isVisible()) {
        stale_ = true;
        return;
    }
    // A step of this program is storing rows: its figures count once it has ended.
    if (DM->db().inTransaction())
        return;
    const Mark now = fileMark();
    if (!stale_ && now == last_)
        return;
    const QString range = rangeLine();
    rebuildTotals(range);
    DM->QueryAmarAcc->rebuild({QStringLiteral("SELECT service.acount_id, service.acount_name, "
                                              "Count(service.service_id) AS CountOfservice_start_add, "
                                              "Sum(service.service_moeny) AS SumOfservice_moeny"),
                               QStringLiteral("from service"), range,
                               QStringLiteral("GROUP BY service.acount_id, service.acount_name"),
                               QStringLiteral("ORDER BY Count(service.service_id) DESC")});
    last_ = now;
    stale_ = false;
}

void TFormAmar::MaskEdit2KeyPress()
{
    // The totals at once; the usage list waits for the next tick, which sees that the
    // dates differ from those of its last rerun.
    rebuildTotals(rangeLine());
}

void TFormAmar::FormShow()
{
    const QString day = Session::instance().workingDate();
    MaskEdit1->setText(day);
    MaskEdit2->setText(day);
    MaskEdit1->setFocus(Qt::OtherFocusReason);
    // The figures for the day at once, rather than those of the last showing (or of the
    // whole file, before the first) until the next tick.
    stale_ = true;
    Timer1Timer();
}
