/*
 * Builds the modal, right-to-left About dialog: a scaled logo above four centred lines in screen
 * fonts, stacked in a fixed-size layout and placed at the centre of the primary screen's free
 * area. The global Form2 holds the instance that the main window's About command shows, and key
 * handling swallows Escape so the dialog's cancel path never runs.
 */
#include "shell/UnitAbout.h"

#include "controls/ScreenFonts.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

// Null until start-up creates the dialog; N15Click checks it before showing.
TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint)
{
    setObjectName("Form2");
    setWindowTitle(QStringLiteral("درباره برنامه"));
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);

    auto* logo = new QLabel(this);
    logo->setObjectName("Image1");
    logo->setPixmap(
        QPixmap(QStringLiteral(":/images/logo.png")).scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    logo->setAlignment(Qt::AlignCenter);

    auto line = [this](const QString& text, int px, bool bold) {
        auto* l = new QLabel(text, this);
        l->setFont(fonts::screen(px, bold));
        l->setAlignment(Qt::AlignCenter);
        return l;
    };
    auto* l = new QVBoxLayout(this);
    l->addWidget(logo);
    l->addWidget(line(QStringLiteral("ثبت رايانه اي سرويسهاي آژانس درون شهري"), 18, true));
    l->addWidget(line(QStringLiteral("نسخه 1.0"), 13, false));
    l->addWidget(line(QStringLiteral("پشتيباني: واحد نرم افزار آژانس"), 13, false));
    l->addWidget(line(QStringLiteral("كليه حقوق اين نرم افزار محفوظ است."), 12, false));
    // SetFixedSize pins the dialog to the layout's size hint, so the box cannot be resized and
    // sizeHint below is its final size.
    l->setSizeConstraint(QLayout::SetFixedSize);

    // Half the hint is subtracted from the centre: a 400x300 hint puts the top-left corner 200
    // left and 150 above it.
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - QPoint(sizeHint().width() / 2, sizeHint().height() / 2));
}

void TForm2::keyPressEvent(QKeyEvent* e)
{
    // Accepting here keeps QDialog::keyPressEvent from seeing Escape or Cancel, so reject() is not
    // called.
    if (e->key() == Qt::Key_Escape || e->matches(QKeySequence::Cancel)) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}
