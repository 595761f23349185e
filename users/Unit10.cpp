#include "users/Unit10.h"

#include "controls/Prompts.h"
#include "controls/ScreenFonts.h"
#include "controls/Session.h"
#include "data/Passwords.h"
#include "data/UnitDM.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QProxyStyle>
#include <QScreen>

TFormEnter* FormEnter = nullptr;

namespace {

Q_LOGGING_CATEGORY(lcLogin, "desk.login")

// Shows every typed character of the entry code as '*'.
class StarStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

} // namespace

TFormEnter::TFormEnter(QWidget* parent) : TFormBase(parent)
{
    setObjectName("FormEnter");
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setEscapeCloses(false);
    setFixedSize(301 + 4, 57 + 4);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xFF, 0x00, 0x00));
    setPalette(p);
    setStyleSheet(QStringLiteral("TFormEnter { border: 2px outset #FF8080; }"));

    // The caption stands at the right edge (absolute: the window reads right to left, and
    // a plain AlignRight would be mirrored to the left). Its line is centred in a strip as
    // tall as the entry field leaves free, so that the tails of its letters (ر, و) show
    // even with a face whose line is much taller than its letters.
    Label1 = new QLabel(QStringLiteral("لطفاً كد ورود به برنامه را وارد كنيد"), this);
    Label1->setObjectName("Label1");
    Label1->setFont(fonts::screen(16, true));
    Label1->setStyleSheet(QStringLiteral("color: #00FF00;"));
    Label1->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    Label1->setGeometry(2 + 4, 2, 301 - 8, 29);

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setPixmap(
        QPixmap(QStringLiteral(":/images/key.png")).scaled(27, 27, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    Image1->setGeometry(2 + 4, 2 + 29, 28, 27);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit1->setFrame(false);
    Edit1->setLayoutDirection(Qt::LeftToRight);
    Edit1->setEchoMode(QLineEdit::Password);
    Edit1->setFont(fonts::code(21));
    Edit1->setStyleSheet(QStringLiteral("QLineEdit { background: #FF0000; color: black; }"));
    auto* star = new StarStyle;
    star->setParent(Edit1);
    Edit1->setStyle(star);
    Edit1->setGeometry(2 + 40, 2 + 29, 301 - 48, 27);
    Edit1->installEventFilter(this);

    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

const QString& TFormEnter::userName() const { return Session::instance().userName(); }

void TFormEnter::setUserName(const QString& name) { Session::instance().setUserName(name); }

bool TFormEnter::eventFilter(QObject* o, QEvent* e)
{
    if (o == Edit1 && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            guarded([this] { Edit1Enter(); });
            return true;
        }
        if (k->key() == Qt::Key_Escape) {
            close();
            return true;
        }
    }
    return TFormBase::eventFilter(o, e);
}

void TFormEnter::Edit1Enter()
{
    callerid::showCallerPanel();
    const QString code = Edit1->text();
    Table& users = *DM->ADOTableUser;
    users.open();
    bool found = false;
    for (users.first(); !users.eof(); users.next()) {
        // A stored hash is verified; a row written before codes were hashed still holds
        // the code itself, which must be equal, letter case included.
        if (passwords::matches(code, users.asString("PassWord"))) {
            found = true;
            const QString name = users.asString("UserName");
            const qint64 key = users.currentKey();
            // A code still held as plain text is replaced by its hash now. The login does
            // not depend on it: when the file refuses, the next login tries again.
            try {
                passwords::rehashCurrentRow(users, code);
            } catch (const std::exception& e) {
                qCWarning(lcLogin).noquote() << "the entry code of a user could not be stored as a hash:" << e.what();
            }
            hide();
            // The shell answers by showing the main window.
            Session::instance().logIn(name, key);
            break;
        }
    }
    // Nobody logs in unless a row matched, an empty users table included.
    if (!found)
        Prompts::current().message(QStringLiteral("كد موجود نيست"));
    Edit1->clear();
}

void TFormEnter::closeEvent(QCloseEvent* e)
{
    // The login window is the program's main form: closing it ends the program.
    e->accept();
    qApp->quit();
}
