#include "dispatch/UnitViewService.h"

#include "controls/DBControls.h"
#include "controls/DateEdit.h"
#include "controls/Forms.h"
#include "controls/Prompts.h"
#include "controls/ScreenFonts.h"
#include "controls/Session.h"
#include "data/Errors.h"
#include "data/UnitDM.h"
#include "dispatch/UnitService.h"
#include "masterdata/UnitDriver.h"
#include "reports/UnitReportService.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <optional>

TFormViewService* FormViewService = nullptr;

namespace {

const QString kSelect = QStringLiteral("select *");
const QString kFrom = QStringLiteral("from service");


} // namespace

QString TFormViewService::serviceNumberNotice() { return QStringLiteral("شماره سرويس بايد عدد صحيح باشد"); }
QString TFormViewService::acountNumberNotice() { return QStringLiteral("شماره مشترك بايد عدد صحيح باشد"); }

TFormViewService::TFormViewService(QWidget* parent) : TFormBase(parent)
{
    setObjectName("FormViewService");
    setWindowTitle(QStringLiteral("نمايش سرويسهاي صورت گرفته"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFont(fonts::screen(13));

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 10, 0, 0);
    v->setSpacing(8);

    // The search fields, right to left: number and subscriber on the first line, the two
    // dates on the second; the buttons at the far left.
    auto* g = new QGridLayout;
    g->setContentsMargins(10, 0, 10, 0);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(6);
    v->addLayout(g);
    // Codes, numbers and dates read left to right.
    auto leftToRight = [](QLineEdit* e) {
        e->setLayoutDirection(Qt::LeftToRight);
        e->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        e->setFixedWidth(120);
    };
    EditServiceId = forms::labeledEdit(this, g, "EditServiceId", QStringLiteral("شماره سرويس"), 0, 0);
    leftToRight(EditServiceId);
    EditAcountId = forms::labeledEdit(this, g, "EditAcountId", QStringLiteral("شماره مشترك"), 0, 2);
    leftToRight(EditAcountId);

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

    BitBtn1 = forms::button(this, "BitBtn1", QStringLiteral("چاپ ليست"));
    BitBtn2 = forms::button(this, "BitBtn2", QStringLiteral("حذف"));
    for (QPushButton* b : {BitBtn1, BitBtn2})
        b->setMinimumWidth(100);
    g->setColumnStretch(4, 1);
    g->addWidget(BitBtn1, 0, 5);
    g->addWidget(BitBtn2, 1, 5);

    LabelNotice = new QLabel(this);
    LabelNotice->setObjectName("LabelNotice");
    LabelNotice->setStyleSheet(QStringLiteral("color: #C00000; font-weight: bold;"));
    QSizePolicy keep = LabelNotice->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    LabelNotice->setSizePolicy(keep);
    LabelNotice->hide();
    g->addWidget(LabelNotice, 2, 0, 1, 5);

    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setDataSource(DM->DSViewService);
    DBGrid1->setColumns({
        {"service_id", QStringLiteral("سرويس"), 60},
        {"service_date", QStringLiteral("تاريخ"), 95},
        {"Service_time", QStringLiteral("ساعت"), 80},
        {"driver_id", QStringLiteral("كدراننده"), 75},
        {"acount_id", QStringLiteral("اشتراك"), 70},
        {"service_moeny", QStringLiteral("مبلغ سرويس"), 110},
        {"service_percent", QStringLiteral("سهم آژانس"), -1},
    });
    DBGrid1->setEditable(false);
    // Lines are chosen with the arrows; Tab leaves the grid for the search fields.
    DBGrid1->setTabKeyNavigation(false);
    DBGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    auto* gridRow = new QHBoxLayout;
    gridRow->setContentsMargins(10, 0, 10, 0);
    gridRow->addWidget(DBGrid1);
    v->addLayout(gridRow, 1);

    // The current line's names and places.
    auto* f = new QGridLayout;
    f->setContentsMargins(10, 0, 10, 0);
    f->setHorizontalSpacing(6);
    auto field = [&](const char* labelName, const QString& caption, const char* name, const QString& column, int row,
                     int col) {
        auto* l = new QLabel(caption, this);
        l->setObjectName(QString::fromLatin1(labelName));
        auto* t = new TDBText(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setFont(fonts::screen(13, true));
        t->setDataSource(DM->DSViewService, column);
        t->setMinimumWidth(200);
        f->addWidget(l, row, col);
        f->addWidget(t, row, col + 1);
        return std::pair{l, t};
    };
    std::tie(Label1, DBText1) = field("Label1", QStringLiteral("نام راننده :"), "DBText1", "driver_name", 0, 0);
    std::tie(Label2, DBText2) = field("Label2", QStringLiteral("نام مشترك : "), "DBText2", "acount_name", 0, 2);
    std::tie(Label3, DBText3) = field("Label3", QStringLiteral("مبدا :"), "DBText3", "service_start_add", 1, 0);
    std::tie(Label4, DBText4) = field("Label4", QStringLiteral("مقصد :"), "DBText4", "service_target_add", 1, 2);
    f->setColumnStretch(1, 1);
    f->setColumnStretch(3, 1);
    v->addLayout(f);

    // The strip along the bottom edge: maroon bold letters on teal.
    Label7 = new QLabel(QStringLiteral("جهت ويرايش سرويس بعد از انتخاب رديف مورد نظر کليد اينتر را بفشاريد"), this);
    Label7->setObjectName("Label7");
    Label7->setAlignment(Qt::AlignCenter);
    Label7->setFont(fonts::screen(14, true));
    Label7->setAutoFillBackground(true);
    QPalette strip = Label7->palette();
    strip.setColor(QPalette::Window, QColor(0x00, 0x80, 0x80));
    strip.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x00));
    Label7->setPalette(strip);
    Label7->setMinimumHeight(34);
    v->addWidget(Label7);

    setTabOrder(DBGrid1, MaskEdit1);
    setTabOrder(MaskEdit1, MaskEdit2);
    setTabOrder(MaskEdit2, EditServiceId);
    setTabOrder(EditServiceId, EditAcountId);
    setTabOrder(EditAcountId, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);

    onEnter(EditServiceId, [this] { EditServiceIdKeyPress(); });
    onEnter(EditAcountId, [this] { EditAcountIdKeyPress(); });
    chainEnter(MaskEdit1, MaskEdit2);
    onEnter(DBGrid1, [this] { DBGrid1KeyPress(); });
    MaskEdit1->installEventFilter(this);
    MaskEdit2->installEventFilter(this);
    connectGuarded(BitBtn1, &QPushButton::clicked, this, &TFormViewService::BitBtn1Click);
    connectGuarded(BitBtn2, &QPushButton::clicked, this, &TFormViewService::BitBtn2Click);
    // The notice goes as soon as its field holds a whole number again, or nothing.
    for (QLineEdit* e : {EditServiceId, EditAcountId}) {
        connect(e, &QLineEdit::textChanged, this, [this, e](const QString& text) {
            if (noticeFor_ == e && (text.isEmpty() || wholeNumber(text))) {
                LabelNotice->hide();
                noticeFor_ = nullptr;
            }
        });
    }

    setFixedSize(720, 540);
    forms::centre(this);
}

void TFormViewService::FormShow()
{
    // The list is read again with the text of the last search.
    Query& q = *DM->QueryViewService;
    q.close();
    q.open();
    // Putting the working date into the date fields does not search: only keys do.
    const QString today = Session::instance().workingDate();
    MaskEdit1->setText(today);
    MaskEdit2->setText(today);
    DBGrid1->setFocus(Qt::OtherFocusReason);
}

bool TFormViewService::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == MaskEdit1 || watched == MaskEdit2) && event->type() == QEvent::KeyRelease)
        guarded([this] { MaskEdit1KeyUp(); });
    return TFormBase::eventFilter(watched, event);
}

// ---------------------------------------------------------------- searches

void TFormViewService::search(const QStringList& sql)
{
    LabelNotice->hide();
    noticeFor_ = nullptr;
    DM->QueryViewService->rebuild(sql);
}

void TFormViewService::refuse(QLineEdit* field, const QString& notice)
{
    // Nothing of the text reaches the statement: the list is emptied, and the printed
    // list, which walks the same query, is empty too.
    DM->QueryViewService->rebuild({kSelect, kFrom, QStringLiteral("where 0=1")});
    LabelNotice->setText(notice);
    LabelNotice->show();
    noticeFor_ = field;
}

void TFormViewService::EditServiceIdKeyPress()
{
    const QString typed = EditServiceId->text();
    if (typed.isEmpty())
        return;
    const std::optional<qint32> number = wholeNumber(typed);
    if (!number) {
        refuse(EditServiceId, serviceNumberNotice());
        return;
    }
    // Payment rows carry the service number 0: a search for 0 finds no service, and never
    // a payment, which the service window would store over as a service.
    search({kSelect, kFrom,
            QStringLiteral("where (service_id<>0) and (service_id=") + QString::number(*number) + QLatin1Char(')')});
}

void TFormViewService::EditAcountIdKeyPress()
{
    const QString typed = EditAcountId->text();
    if (typed.isEmpty())
        return;
    const std::optional<qint32> number = wholeNumber(typed);
    if (!number) {
        refuse(EditAcountId, acountNumberNotice());
        return;
    }
    search({kSelect, kFrom, QStringLiteral("where service_id<>0 and acount_id=") + QString::number(*number)});
}

void TFormViewService::MaskEdit1KeyUp()
{
    // The dates compare as texts, as they read (blanks included).
    search({kSelect, kFrom,
            QStringLiteral("where (service_id<>0) and (service_date>='") + sqlText(MaskEdit1->text()) +
                QStringLiteral("') and (service_date<='") + sqlText(MaskEdit2->text()) + QStringLiteral("')"),
            QStringLiteral("order by service_date DESC,service_id DESC")});
}

// ---------------------------------------------------------------- open, delete, print

bool TFormViewService::findListedService()
{
    const DataSet& list = *DM->QueryViewService;
    if (list.recNo() < 0 || list.asInteger(QStringLiteral("service_id")) == 0)
        return false;
    Table& services = *DM->ADOTableService;
    const qint64 key = list.currentKey();
    if (key < 0) {
        // A list not read by row keys: the first service of that date and number.
        return services.locate({QStringLiteral("service_date"), QStringLiteral("service_id")},
                               {list.asString(QStringLiteral("service_date")),
                                list.asInteger(QStringLiteral("service_id"))});
    }
    // A service stored by another desk after the table object was opened is found in a
    // fresh snapshot.
    if (services.moveToKey(key))
        return true;
    services.refresh();
    return services.moveToKey(key);
}

void TFormViewService::DBGrid1KeyPress()
{
    if (!findListedService())
        return;
    FormService->LoadService();
}

void TFormViewService::BitBtn2Click()
{
    if (!findListedService())
        return;
    Table& services = *DM->ADOTableService;
    const qint64 key = services.currentKey();
    if (FormConfirm->ask() && services.moveToKey(key))
        services.remove();
    Query& q = *DM->QueryViewService;
    q.close();
    q.open();
}

void TFormViewService::BitBtn1Click()
{
    // The printed list walks the query's rows; the grid goes back to its line after.
    Query& q = *DM->QueryViewService;
    const qint64 key = q.currentKey();
    const auto back = qScopeGuard([&q, key] {
        if (key >= 0)
            q.moveToKey(key);
    });
    QRservice2->Preview();
}
