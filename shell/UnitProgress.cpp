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
    p.setColor(QPalette::Window, QColor(0xA6, 0xCA, 0xF0)); // sky blue
    setPalette(p);
    setLayoutDirection(Qt::RightToLeft);

    Label1 = new QLabel(QStringLiteral("درحال اجراي برنامه    ...     لطفاً كمي صبر كنيد "), this);
    Label1->setObjectName("Label1");
    // Centred both ways: the strip the bar leaves is lower than the face's line, and a line
    // set at its top would lose the tails of its letters at the bottom.
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFont(fonts::screen(16));
    Label1->setStyleSheet(QStringLiteral("color: #800000;")); // maroon

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 14);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFocusPolicy(Qt::NoFocus);
    ProgressBar1->setAttribute(Qt::WA_TransparentForMouseEvents);

    // A thin bar, so that the caption above it gets the whole height of the face's line.
    ProgressBar1->setFixedHeight(16);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(8, 2, 8, 6);
    l->setSpacing(2);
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
