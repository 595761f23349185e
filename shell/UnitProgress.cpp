#include "shell/UnitProgress.h"

#include "controls/ScreenFonts.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

TFormProgress::TFormProgress(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName("FormProgress");
    setFixedSize(693, 64);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xA6, 0xCA, 0xF0));      // sky blue
    setPalette(p);
    setLayoutDirection(Qt::RightToLeft);

    Label1 = new QLabel(QStringLiteral("درحال اجراي برنامه    ...     لطفاً كمي صبر كنيد "), this);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->setFont(fonts::screen(16));
    Label1->setStyleSheet(QStringLiteral("color: #800000;"));      // maroon

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 14);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFocusPolicy(Qt::NoFocus);
    ProgressBar1->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(8, 4, 8, 8);
    l->addWidget(Label1);
    l->addWidget(ProgressBar1);

    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

void TFormProgress::step()
{
    ProgressBar1->setValue(std::min(ProgressBar1->value() + 1, ProgressBar1->maximum()));
    ProgressBar1->repaint();
}
