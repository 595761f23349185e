#pragma once
// The operator's hands in the tests: typing into fields key by key, Enter, clicks on a
// grid's cells, and reading back what a grid shows.
#include <QAbstractItemView>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace typing {

// Types a text key by key (one key event per character, Persian letters included, as a
// keyboard with the Persian layout sends them).
inline void typeText(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 128 && c.isLetterOrNumber())
            QTest::keyClick(w, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Empties a field and types a text into it key by key.
inline void retype(QLineEdit* e, const QString& text)
{
    e->clear();
    typeText(e, text);
}

// Empties a field and types into it, then presses Enter there.
inline void typeEnter(QLineEdit* e, const QString& text)
{
    retype(e, text);
    QTest::keyClick(e, Qt::Key_Return);
}

// Replaces a field's text by keys alone, as the operator would: the focus into the
// field, all of it selected and erased with Backspace, the new text typed.
inline void overtype(QLineEdit* e, const QString& text)
{
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    typeText(e, text);
}

// Types into the entry field that has the focus in the window, then presses Enter there.
inline void typeEnterInFocus(QWidget* window, const QString& text)
{
    auto* field = qobject_cast<QLineEdit*>(window->focusWidget());
    ASSERT_TRUE(field) << "no entry field has the focus in " << window->objectName().toStdString();
    typeText(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// A click, or a double-click, in the middle of a grid's cell.
inline void clickCell(QAbstractItemView* grid, int row, int column = 0)
{
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}
inline void doubleClickCell(QAbstractItemView* grid, int row, int column = 0)
{
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

// The column headings of a grid's model, and the texts of one of its rows.
inline QStringList headings(const QAbstractItemModel* m)
{
    QStringList titles;
    for (int c = 0; c < m->columnCount(); ++c)
        titles << m->headerData(c, Qt::Horizontal).toString();
    return titles;
}
inline QStringList rowTexts(const QAbstractItemModel* m, int row)
{
    QStringList cells;
    for (int c = 0; c < m->columnCount(); ++c)
        cells << m->index(row, c).data().toString();
    return cells;
}

} // namespace typing
