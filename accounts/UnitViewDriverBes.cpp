#include "accounts/UnitViewDriverBes.h"

#include "accounts/UnitDriverBes.h"
#include "controls/DBControls.h"
#include "controls/DateEdit.h"
#include "controls/Forms.h"
#include "controls/Prompts.h"
#include "controls/ScreenFonts.h"
#include "controls/Session.h"
#include "data/Errors.h"
#include "data/UnitDM.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <optional>
#include <tuple>

TFormViewDriverBes* FormViewDriverBes = nullptr;

namespace {

// The filter that lists no row: what a payment number that is no payment number finds.
const QString kNothing = QStringLiteral("where 0=1");


} // namespace

QString TFormViewDriverBes::notANumberNotice() { return QStringLiteral("شماره پرداخت بايد عدد صحيح باشد"); }

TFormViewDriverBes::TFormViewDriverBes(QWidget* parent) : TFormBase(parent)
{
    setObjectName("FormViewDriverBes");
    setWindowTitle(QStringLiteral("نمايش پرداختهاي رانندگان"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFont(fonts::screen(13));

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(10, 10, 10, 10);
    v->setSpacing(8);
    auto* g = new QGridLayout;
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(6);
    v->addLayout(g);

    // Codes, numbers and dates read left to right.
    auto leftToRight = [](QLineEdit* e) {
        e->setLayoutDirection(Qt::LeftToRight);
        e->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    };
    EditServiceId = forms::labeledEdit(this, g, "EditServiceId", QStringLiteral("شماره پرداخت"), 0, 0);
    leftToRight(EditServiceId);
    EditServiceId->setFixedWidth(120);

    LabelNotice = new QLabel(notANumberNotice(), this);
    LabelNotice->setObjectName("LabelNotice");
    LabelNotice->setStyleSheet(QStringLiteral("color: #C00000; font-weight: bold;"));
    LabelNotice->hide();
    g->addWidget(LabelNotice, 0, 2, 1, 3);

    auto date = [&](const char* labelName, const QString& caption, const char* name, int column) {
        auto* l = new QLabel(caption, this);
        l->setObjectName(QString::fromLatin1(labelName));
        auto* e = new TDateEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setFixedWidth(120);
        l->setBuddy(e);
        g->addWidget(l, 1, column);
        g->addWidget(e, 1, column + 1);
        return std::pair{l, e};
    };
    std::tie(Label5, MaskEdit1) = date("Label5", QStringLiteral("تاريخ"), "MaskEdit1", 0);
    std::tie(Label6, MaskEdit2) = date("Label6", QStringLiteral("تا تاريخ"), "MaskEdit2", 2);
    g->setColumnStretch(4, 1);

    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setDataSource(DM->DSViewDriverBes);
    const QList<GridColumn> columns = {
        {"driver_bes_no", QStringLiteral("پرداخت"), 70},     {"service_date", QStringLiteral("تاريخ"), 95},
        {"driver_id", QStringLiteral("كدراننده"), 75},       {"driver_name", QStringLiteral("نام راننده"), 210},
        {"driver_bes", QStringLiteral("مبلغ پرداختي"), 125},
    };
    DBGrid1->setColumns(columns);
    DBGrid1->setEditable(false);
    DBGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    v->addWidget(DBGrid1, 1);

    setTabOrder(DBGrid1, MaskEdit1);
    setTabOrder(MaskEdit1, MaskEdit2);
    setTabOrder(MaskEdit2, EditServiceId);

    onEnter(EditServiceId, [this] { EditServiceIdKeyPress(); });
    onEnter(MaskEdit1, [this] { MaskEdit1KeyPress(); });
    onEnter(MaskEdit2, [this] { MaskEdit2KeyPress(); });
    onEnter(DBGrid1, [this] { DBGrid1KeyPress(); });
    // The notice goes as soon as the field holds a whole number again (or nothing).
    connect(EditServiceId, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty() || wholeNumber(text))
            LabelNotice->hide();
    });

    setFixedSize(640, 440);
    forms::centre(this);
}

void TFormViewDriverBes::FormShow()
{
    // The list is not read again: it shows the last search.
    const QString today = Session::instance().workingDate();
    MaskEdit1->setText(today);
    MaskEdit2->setText(today);
    DBGrid1->setFocus(Qt::OtherFocusReason);
}

void TFormViewDriverBes::search(const QString& filterLine)
{
    LabelNotice->hide();
    DM->QueryViewDriverBes->replaceLine3(filterLine);
}

void TFormViewDriverBes::EditServiceIdKeyPress()
{
    const QString typed = EditServiceId->text();
    if (typed.isEmpty())
        return;
    const std::optional<qint32> number = wholeNumber(typed);
    if (!number) {
        DM->QueryViewDriverBes->replaceLine3(kNothing);
        LabelNotice->show();
        return;
    }
    // Rows that are no payment carry the number 0: they are never listed here.
    search(*number == 0 ? kNothing : QStringLiteral("where driver_bes_no=") + QString::number(*number));
}

void TFormViewDriverBes::MaskEdit1KeyPress()
{
    search(QStringLiteral("where (driver_bes_no<>0) and (service_date='") + sqlText(MaskEdit1->text()) +
           QStringLiteral("')"));
    MaskEdit2->setFocus(Qt::OtherFocusReason);
}

void TFormViewDriverBes::MaskEdit2KeyPress()
{
    search(QStringLiteral("where (driver_bes_no<>0) and (service_date>='") + sqlText(MaskEdit1->text()) +
           QStringLiteral("') and (service_date<='") + sqlText(MaskEdit2->text()) + QStringLiteral("')"));
}

void TFormViewDriverBes::DBGrid1KeyPress()
{
    const DataSet& list = *DM->QueryViewDriverBes;
    if (list.recNo() < 0 || list.asInteger(QStringLiteral("driver_bes_no")) == 0)
        return;
    // The payment on the selected line, by its key: two payments of one day may share a
    // number in a file written before numbers were settled under the write lock. A
    // payment stored by another desk after the table object was opened is found in a
    // fresh snapshot.
    const qint64 key = list.currentKey();
    Table& services = *DM->ADOTableService;
    if (key < 0) {
        // A list not read by row keys: the payment by its date and number.
        if (!services.locate({QStringLiteral("service_date"), QStringLiteral("driver_bes_no")},
                             {list.asString(QStringLiteral("service_date")),
                              list.asInteger(QStringLiteral("driver_bes_no"))}))
            return;
    } else if (!services.moveToKey(key)) {
        services.refresh();
        if (!services.moveToKey(key))
            return;
    }
    FormDriverBes->LoadPayment();
}
