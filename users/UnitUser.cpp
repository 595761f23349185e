#include "users/UnitUser.h"

#include "controls/Forms.h"
#include "controls/Prompts.h"
#include "controls/ScreenFonts.h"
#include "data/UnitDM.h"
#include "users/UnitNewUser.h"

#include <QHideEvent>

TFormUser* FormUser = nullptr;

void TUserGrid::dropEditor()
{
    if (!editing())
        return;
    if (QWidget* editor = indexWidget(currentIndex()))
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

namespace {

constexpr int kWidth = 239;
constexpr int kHeight = 410;
constexpr int kGridHeight = 217;

} // namespace

TFormUser::TFormUser(QWidget* parent) : TFormBase(parent)
{
    setObjectName("FormUser");
    setWindowTitle(QStringLiteral("كاربران سيستم"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kWidth, kHeight);
    forms::paintBackground(this, QColor(0x80, 0x80, 0x00)); // olive

    // Right to left: new, save, cancel, delete. The buttons leave the keyboard focus
    // where it is when clicked, so that a name being typed in the grid is not stored by
    // the grid losing the focus before cancel can drop it.
    BitBtn2 = forms::button(this, "BitBtn2", QStringLiteral(" جديد"));
    BitBtn1 = forms::button(this, "BitBtn1", QStringLiteral("ذخيره"));
    BitBtn3 = forms::button(this, "BitBtn3", QStringLiteral("انصراف"));
    BitBtn4 = forms::button(this, "BitBtn4", QStringLiteral("حذف "));
    const int w = (kWidth - 2 * 6 - 3 * 3) / 4;
    int x = kWidth - 6 - w;
    for (QPushButton* b : {BitBtn2, BitBtn1, BitBtn3, BitBtn4}) {
        b->setFont(fonts::screen(13));
        b->setMinimumWidth(0);
        b->setFocusPolicy(Qt::TabFocus);
        b->setGeometry(x, 8, w, 27);
        x -= w + 3;
    }

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setPixmap(
        QPixmap(QStringLiteral(":/images/key.png")).scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    Image1->setGeometry(8, 44, 40, 40);

    DBGrid1 = new TUserGrid(this);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setLayoutDirection(Qt::RightToLeft);
    DBGrid1->setDataSource(DM->DataSourceUser);
    DBGrid1->setColumns({{"UserName", QStringLiteral("نام کاربر"), 212, false}});
    DBGrid1->setEditable(true);
    QPalette p = DBGrid1->palette();
    p.setColor(QPalette::Base, QColor(0x80, 0x80, 0x80)); // grey
    DBGrid1->setPalette(p);
    DBGrid1->setGeometry(0, kHeight - kGridHeight, kWidth, kGridHeight);

    setTabOrder(BitBtn2, BitBtn1);
    setTabOrder(BitBtn1, BitBtn3);
    setTabOrder(BitBtn3, BitBtn4);
    setTabOrder(BitBtn4, DBGrid1);

    connectGuarded(BitBtn2, &QPushButton::clicked, this, &TFormUser::BitBtn2Click);
    connectGuarded(BitBtn1, &QPushButton::clicked, this, &TFormUser::BitBtn1Click);
    connectGuarded(BitBtn3, &QPushButton::clicked, this, &TFormUser::BitBtn3Click);
    connectGuarded(BitBtn4, &QPushButton::clicked, this, &TFormUser::BitBtn4Click);
    forms::centre(this);
}

QString TFormUser::deleteQuestion() { return QStringLiteral("آيا اطلاعات حذف شود ؟"); }

QString TFormUser::deletedMessage() { return QStringLiteral("حذف شد ."); }

QString TFormUser::lastUserQuestion()
{
    return QStringLiteral("اين آخرين كاربر است: پس از حذف آن هيچ كس نمي تواند در اجراي بعدي وارد برنامه شود. باز هم "
                          "حذف شود ؟");
}

void TFormUser::FormShow()
{
    DM->ADOTableUser->open();
    DBGrid1->setFocus();
}

void TFormUser::hideEvent(QHideEvent* e)
{
    TFormBase::hideEvent(e);
    // A name still being typed is stored as the window closes, or dropped when the file
    // refuses it, so no half-typed row stays pending in the shared table.
    if (!e->spontaneous())
        DBGrid1->storeOrDrop();
}

void TFormUser::BitBtn2Click()
{
    // The correction typed into the grid is stored first, as leaving its row would.
    DBGrid1->storeOrDrop();
    FormNewUser->showModal();
}

void TFormUser::BitBtn1Click()
{
    DBGrid1->commitEditor();
    Table& users = *DM->ADOTableUser;
    // Refused (a name longer than its column): the message, and the correction stays
    // pending for the operator to shorten or cancel.
    if (users.state() == DataSet::State::Edit || users.state() == DataSet::State::Insert)
        users.post();
}

void TFormUser::BitBtn3Click()
{
    DBGrid1->dropEditor();
    DBGrid1->cancelRow();
}

void TFormUser::BitBtn4Click()
{
    DBGrid1->dropEditor();
    Table& users = *DM->ADOTableUser;
    if (!users.active() || users.recordCount() == 0)
        return; // nobody to delete
    if (!Prompts::current().question(deleteQuestion()))
        return;
    // Allowed, but nobody could log in at the next start: the operator may step back.
    if (users.recordCount() == 1 && !Prompts::current().question(lastUserQuestion()))
        return;
    users.remove();
    Prompts::current().message(deletedMessage());
}
