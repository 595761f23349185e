#include "users/UnitNewUser.h"

#include "controls/Forms.h"
#include "controls/Prompts.h"
#include "controls/ScreenFonts.h"
#include "data/Passwords.h"
#include "data/PendingRow.h"
#include "data/UnitDM.h"

#include <QGridLayout>
#include <QProxyStyle>

TFormNewUser* FormNewUser = nullptr;

namespace {

// Shows every typed character of a password as '@'.
class AtSignStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '@';
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

} // namespace

// ---------------------------------------------------------------- the three fields

TFormUserFields::TFormUserFields(QWidget* parent, const char* objectName, const QString& caption,
                                 const QString& passwordLabel)
    : TFormBase(parent)
{
    setObjectName(QString::fromLatin1(objectName));
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog);
    setFont(fonts::screen(13));

    auto* g = new QGridLayout(this);
    g->setContentsMargins(10, 10, 10, 10);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(8);
    LabeledEdit1 = forms::labeledEdit(this, g, "LabeledEdit1", QStringLiteral("نام كاربر"), 0, 0);
    LabeledEdit2 = forms::labeledEdit(this, g, "LabeledEdit2", passwordLabel, 1, 0);
    LabeledEdit3 = forms::labeledEdit(this, g, "LabeledEdit3", QStringLiteral("تكرار كلمه عبور"), 2, 0);
    g->setColumnStretch(1, 1);
    g->setRowStretch(3, 1);
    for (QLineEdit* e : {LabeledEdit2, LabeledEdit3}) {
        e->setEchoMode(QLineEdit::Password);
        auto* style = new AtSignStyle;
        style->setParent(e);
        e->setStyle(style);
    }
    // The first letter of a caption (ت, ك) reaches a little past its box on the left:
    // the captions keep room on both sides.
    for (QLabel* l : findChildren<QLabel*>())
        l->setContentsMargins(3, 0, 3, 0);

    chainEnter(LabeledEdit1, LabeledEdit2);
    chainEnter(LabeledEdit2, LabeledEdit3);
    onEnter(LabeledEdit3, [this] { LabeledEdit3Enter(); });
    setTabOrder(LabeledEdit1, LabeledEdit2);
    setTabOrder(LabeledEdit2, LabeledEdit3);

    resize(230, 136);
    forms::centre(this);
}

QString TFormUserFields::tooLongMessage()
{
    return QStringLiteral("كلمه عبور بلندتر از اندازه آن است: حداكثر %1 حرف جا دارد. چيزي ثبت نشد.")
        .arg(passwords::kTypedWidth);
}

bool TFormUserFields::passwordAccepted(const QString& mismatch) const
{
    if (LabeledEdit2->text() != LabeledEdit3->text()) {
        Prompts::current().message(mismatch);
        return false;
    }
    // The file keeps a hash of any length of password, so the width a password may
    // have is checked here.
    if (passwords::characterCount(LabeledEdit2->text()) > passwords::kTypedWidth) {
        Prompts::current().message(tooLongMessage());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- new-user window

TFormNewUser::TFormNewUser(QWidget* parent)
    : TFormUserFields(parent, "FormNewUser", QStringLiteral("ثبت كاربر جديد"), QStringLiteral("كلمه عبور"))
{
}

void TFormNewUser::FormShow()
{
    LabeledEdit1->clear();
    LabeledEdit2->clear();
    LabeledEdit3->clear();
    LabeledEdit1->setFocus();
}

void TFormNewUser::LabeledEdit3Enter()
{
    if (!passwordAccepted(QStringLiteral("رمز و تكرار يكسان نيست")))
        return;
    const QString stored = passwords::hash(LabeledEdit2->text());
    Table& users = *DM->ADOTableUser;
    users.open();
    {
        // Refused (a name longer than its column): nothing stored, the fields stay.
        PendingRow row(users, PendingRow::Append);
        users.setAsString(QStringLiteral("UserName"), LabeledEdit1->text());
        users.setValue(QStringLiteral("PassWord"), stored);
        row.post();
    }
    // The users window's grid shows the table afresh, standing on its first row.
    users.close();
    hide();
    users.open();
}
