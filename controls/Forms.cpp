/*
 * Shared builders for the windows: a palette background colour, push buttons, a labelled entry
 * field placed into a grid, and placing and raising a window. Each builder gives its widgets
 * object names so the windows can be found by the names they are designed with.
 */
#include "controls/Forms.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace forms {

QColor moneyGreen() { return QColor(0xC0, 0xDC, 0xC0); }

void paintBackground(QWidget* w, const QColor& colour)
{
    // Without auto-fill the palette's Window colour is not painted, and the widget shows whatever
    // lies behind it.
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // An auto-default button is pressed by Enter while it has focus.
    b->setAutoDefault(true);
    b->setMinimumWidth(75);
    return b;
}

QLineEdit* labeledEdit(QWidget* parent, QGridLayout* grid, const char* name, const QString& label, int row, int column,
                       int span)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    auto* caption = new QLabel(label, parent);
    // The label's name is the field's name plus "Label", so a field named Edit1 has a label named
    // Edit1Label.
    caption->setObjectName(QString::fromLatin1(name) + QStringLiteral("Label"));
    // With the buddy set, the label's shortcut moves focus into the field.
    caption->setBuddy(edit);
    grid->addWidget(caption, row, column);
    // The field takes one row and `span` columns from column + 1, so column 0 with span 2 fills
    // columns 1 and 2.
    grid->addWidget(edit, row, column + 1, 1, span);
    return edit;
}

void centre(QWidget* w)
{
    // With no primary screen the window stays where it is.
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect area = s->availableGeometry();
        const QSize size = w->size();
        // This uses the window's current size, so call it after the size is set: in a 1920x1040
        // area the centre is (959, 519), and a 400x300 window moves to (759, 369).
        w->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
}

void bringUp(QWidget* w)
{
    w->show();
    // Raising and activating the window bring it to the front when show() has no effect because it
    // is already visible.
    w->raise();
    w->activateWindow();
}

} // namespace forms
