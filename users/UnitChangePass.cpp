#include "users/UnitChangePass.h"

#include "controls/Prompts.h"
#include "controls/Session.h"
#include "data/Passwords.h"
#include "data/PendingRow.h"
#include "data/UnitDM.h"

TFormChangePass* FormChangePass = nullptr;

TFormChangePass::TFormChangePass(QWidget* parent)
    : TFormUserFields(parent, "FormChangePass", QStringLiteral("تغيير رمز"), QStringLiteral("كلمه عبورجديد"))
{
}

QString TFormChangePass::userGoneMessage()
{
    return QStringLiteral("كاربر وارد شده در جدول كاربران پيدا نشد (حذف شده است)؛ رمز هيچ كاربري تغيير نكرد.");
}

bool TFormChangePass::FindUser(bool fresh)
{
    Table& users = *DM->ADOTableUser;
    if (fresh)
        users.close();
    users.open();
    const Session& session = Session::instance();
    if (session.userRowKey() < 0)
        return users.locate({QStringLiteral("UserName")}, {session.userName()});
    if (users.moveToKey(session.userRowKey()))
        return true;
    if (fresh)
        return false;
    // The snapshot may be older than the row (a file shared with another desk).
    return FindUser(true);
}

void TFormChangePass::Open()
{
    if (!FindUser()) {
        Prompts::current().message(userGoneMessage());
        return;
    }
    showModal();
}

void TFormChangePass::FormShow()
{
    // The password fields keep what they held when the window was last closed.
    if (FindUser())
        LabeledEdit1->setText(DM->ADOTableUser->asString(QStringLiteral("UserName")));
    else
        LabeledEdit1->clear();
    LabeledEdit1->setFocus();
}

void TFormChangePass::LabeledEdit3Enter()
{
    if (!passwordAccepted(QStringLiteral("كلمه عبور و تكرار يكي نيست")))
        return;
    // Deleted since the window was shown (by another desk): nobody's row is changed.
    if (!FindUser(true)) {
        Prompts::current().message(userGoneMessage());
        return;
    }
    const QString name = LabeledEdit1->text();
    const QString stored = passwords::hash(LabeledEdit2->text());
    Table& users = *DM->ADOTableUser;
    {
        // Refused (a name longer than its column): nothing stored, the logged-in name
        // and the fields stay as they were.
        PendingRow row(users, PendingRow::Edit);
        users.setAsString(QStringLiteral("UserName"), name);
        users.setValue(QStringLiteral("PassWord"), stored);
        row.post();
    }
    Session::instance().setUserName(name);
    hide();
}
