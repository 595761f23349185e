/*
 * Shows one driver's statement: the rows of the service table carrying the typed driver code, the
 * debit and credit sums under their grid columns, and a balance line below them. Each key release
 * in the code field reruns both statement queries for the text typed so far. Enter in an empty
 * code field opens the driver picker, which writes its pick back into the field and calls Refresh.
 * The sums row is a separate widget whose two texts are moved under the grid's debit and credit
 * columns whenever the columns are resized or scrolled, or the window is resized.
 */
#include "accounts/UnitDriverHesab.h"

#include "controls/DBControls.h"
#include "controls/Forms.h"
#include "controls/Prompts.h"
#include "controls/ScreenFonts.h"
#include "data/Balances.h"
#include "data/Errors.h"
#include "data/UnitDM.h"
#include "dispatch/UnitSelectDriver.h"
#include "reports/UnitReportPay.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QVBoxLayout>

TFormDriverHesab* FormDriverHesab = nullptr;

namespace {

const QColor kMaroon(0x80, 0x00, 0x00);

// The grid's columns; the sums stand under the last two.
constexpr int kDebitColumn = 2;
constexpr int kCreditColumn = 3;

// The condition of both statement queries for a typed code: the code as a whole number,
// or, for anything else, a condition no row meets.
std::optional<QString> codeCondition(const QString& typed)
{
    // sqlNumber refuses text that is not a whole number with an AppError, which is turned into an
    // empty optional here. For example, "12" gives "where (driver_id=12)", while "12a" or "" gives
    // nothing.
    try {
        return QStringLiteral("where (driver_id=") + sqlNumber(typed) + QLatin1Char(')');
    } catch (const AppError&) {
        return std::nullopt;
    }
}

} // namespace

QString TFormDriverHesab::notANumberNotice() { return QStringLiteral("كد راننده بايد عدد صحيح باشد"); }

TFormDriverHesab::TFormDriverHesab(QWidget* parent) : TFormBase(parent)
{
    setObjectName("FormDriverHesab");
    setWindowTitle(QStringLiteral("ريز حساب رانندگان"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    // Top row, right to left: the code, the driver's name, a notice; the print button at
    // the far left.
    auto* codeLabel = new QLabel(QStringLiteral("كد راننده"), this);
    codeLabel->setObjectName("EditDriverIdLabel");
    EditDriverId = new QLineEdit(this);
    EditDriverId->setObjectName("EditDriverId");
    EditDriverId->setLayoutDirection(Qt::LeftToRight);
    EditDriverId->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    EditDriverId->setFixedWidth(90);
    codeLabel->setBuddy(EditDriverId);

    DBText1 = new TDBText(this);
    DBText1->setObjectName("DBText1");
    DBText1->setFont(fonts::screen(14, true));
    DBText1->setMinimumWidth(180);
    DBText1->setDataSource(DM->DSDriverHesab, QStringLiteral("driver_name"));

    LabelNotice = new QLabel(this);
    LabelNotice->setObjectName("LabelNotice");
    LabelNotice->setStyleSheet(QStringLiteral("color: #C00000; font-weight: bold;"));
    // The notice text is set once and only shown or hidden afterwards. Keeping its size while
    // hidden stops the name and the print button from shifting each time the notice appears.
    LabelNotice->setText(notANumberNotice());
    QSizePolicy keep = LabelNotice->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    LabelNotice->setSizePolicy(keep);
    LabelNotice->hide();

    Button1 = forms::button(this, "Button1", QStringLiteral("چاپ"));

    auto* top = new QHBoxLayout;
    top->addWidget(codeLabel);
    top->addWidget(EditDriverId);
    top->addSpacing(8);
    top->addWidget(DBText1);
    top->addWidget(LabelNotice);
    top->addStretch(1);
    top->addWidget(Button1);

    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setDataSource(DM->DSDriverHesab);
    DBGrid1->setColumns({
        {"service_date", QStringLiteral("تاريخ"), 95},
        {"service_action", QStringLiteral("شرح"), 0},
        {"service_percent", QStringLiteral("بدهكار"), 110},
        {"driver_bes", QStringLiteral("بستانكار"), 110},
    });
    DBGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // Every new statement resets the grid's columns: their widths are set again, the
    // description taking what the others leave, and the sums follow.
    auto widths = [this] {
        QHeaderView* h = DBGrid1->horizontalHeader();
        // Before the statement query has opened, the header may have fewer than four sections, and
        // setting the width of a missing column is skipped.
        if (h->count() <= kCreditColumn)
            return;
        for (auto [column, width] : {std::pair{0, 95}, std::pair{kDebitColumn, 110}, std::pair{kCreditColumn, 110}}) {
            h->setSectionResizeMode(column, QHeaderView::Fixed);
            DBGrid1->setColumnWidth(column, width);
        }
        h->setSectionResizeMode(1, QHeaderView::Stretch);
        placeSums();
    };
    // The statement query emits opened on each rebuild, and the reset column layout then needs its
    // widths set again.
    connect(DM->QueryDriverHesab, &DataSet::opened, this, widths);

    // The two sums, each kept under its column (placeSums).
    auto* sums = new QWidget(this);
    sums->setObjectName("Sums");
    sums->setFixedHeight(24);
    auto sumText = [sums](const char* name, const QString& field) {
        auto* t = new TDBText(sums);
        t->setObjectName(QString::fromLatin1(name));
        t->setFont(fonts::screen(13, true));
        t->setStyleSheet(QStringLiteral("color: #800000;"));
        t->setAlignment(Qt::AlignCenter);
        t->setDataSource(DM->DSDriverHesabJM, field);
        return t;
    };
    DBText2 = sumText("DBText2", QStringLiteral("Expr1000"));
    DBText3 = sumText("DBText3", QStringLiteral("Expr1001"));

    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setFont(fonts::screen(14, true));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Label1);
    bottom->addStretch(1);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(8, 8, 8, 8);
    v->addLayout(top);
    v->addWidget(DBGrid1, 1);
    v->addWidget(sums);
    v->addLayout(bottom);

    setTabOrder(EditDriverId, DBGrid1);
    setTabOrder(DBGrid1, Button1);

    onEnter(EditDriverId, [this] { EditDriverIdKeyPress(); });
    connectGuarded(Button1, &QPushButton::clicked, this, &TFormDriverHesab::Button1Click);
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { placeSums(); });
    connect(DBGrid1->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeSums(); });

    // The driver picker in its statement mode hands its pick to this window's code field
    // and runs the refresh for it.
    if (FormSelectDriver)
        FormSelectDriver->setStatementTarget({.EditDriverId = EditDriverId, .focus = EditDriverId, .refresh = [this] {
                                                  // The picker has already written its pick into the
                                                  // code field, so the field's text is the code that
                                                  // gets refreshed.
                                                  Refresh(EditDriverId->text());
                                              }});

    setFixedSize(640, 480);
    // Applies the same widths to the empty grid before any statement has been loaded.
    widths();
    forms::centre(this);
}

void TFormDriverHesab::Refresh(const QString& code)
{
    const std::optional<QString> where = codeCondition(code);
    // The same condition goes to both queries, so the sums always cover exactly the rows in the
    // grid. A comparison with null matches no row in SQL, which leaves both the grid and the sums
    // empty for text that is not a number.
    const QString line3 = where ? *where : QStringLiteral("where (driver_id=null)");
    DM->QueryDriverHesab->rebuild({QStringLiteral("select *"), QStringLiteral("from service"), line3});
    Query& sums = *DM->QueryDriverHesabJM;
    // Grouping by driver_id gives at most one row for the single code in the condition. Expr1000
    // is the debit sum (service_percent) and Expr1001 is the credit sum (driver_bes).
    sums.rebuild({QStringLiteral("select sum(service_percent),sum(driver_bes)"), QStringLiteral("from service"), line3,
                  QStringLiteral("group by driver_id")});
    // The notice is visible only while the typed text is not a whole number.
    LabelNotice->setVisible(!where);
    if (!where) {
        Label1->clear();
        return;
    }
    // No row at all (a driver without rows) reads as empty sums, which count as 0.
    sums.first();
    // The balance phrase is built from the debit sum first and the credit sum second.
    Label1->setText(balances::balancePhrase(sums.asMoney(QStringLiteral("Expr1000")),
                                            sums.asMoney(QStringLiteral("Expr1001"))));
}

void TFormDriverHesab::EditDriverIdKeyUp()
{
    // Emptying the field leaves the last statement on view.
    if (!EditDriverId->text().isEmpty())
        Refresh(EditDriverId->text());
}

void TFormDriverHesab::EditDriverIdKeyPress()
{
    // A non-empty code has already been refreshed on key release, so Enter only needs to act on an
    // empty field.
    if (EditDriverId->text().isEmpty())
        FormSelectDriver->showInMode(TFormSelectDriver::StatementMode);
}

void TFormDriverHesab::Button1Click()
{
    // The print takes the sums and the balance as they are shown, credit first and debit second.
    // What is printed is therefore the last statement on view, even after the field has been
    // emptied.
    QR_DH->QRLabel6->setCaption(DBText3->text());
    QR_DH->QRLabel10->setCaption(DBText2->text());
    QR_DH->QRLabel11->setCaption(Label1->text());
    QR_DH->Preview();
}

void TFormDriverHesab::FormShow()
{
    EditDriverId->setFocus(Qt::OtherFocusReason);
    placeSums();
}

bool TFormDriverHesab::eventFilter(QObject* watched, QEvent* event)
{
    // The event is always passed on to the base filter as well, so the handling of Enter set up
    // through onEnter still takes place.
    if (watched == EditDriverId && event->type() == QEvent::KeyRelease)
        guarded([this] { EditDriverIdKeyUp(); });
    return TFormBase::eventFilter(watched, event);
}

void TFormDriverHesab::resizeEvent(QResizeEvent* event)
{
    TFormBase::resizeEvent(event);
    placeSums();
}

void TFormDriverHesab::placeSums()
{
    QWidget* row = DBText2->parentWidget();
    for (auto [text, column] : {std::pair{DBText2, kDebitColumn}, std::pair{DBText3, kCreditColumn}}) {
        // The viewport position already accounts for horizontal scrolling. It is mapped through
        // the window into the sums row's own coordinates, so each text takes its column's left
        // edge and width.
        const int x = DBGrid1->columnViewportPosition(column);
        const QPoint at = DBGrid1->viewport()->mapTo(this, QPoint(x, 0));
        const QPoint inRow = row->mapFrom(this, at);
        text->setGeometry(inRow.x(), 0, DBGrid1->columnWidth(column), row->height());
    }
}
