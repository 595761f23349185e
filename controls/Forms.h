#pragma once
// Small pieces shared by the master-data windows: colours, buttons, an entry field with
// its label on its right, placing a window in the middle of the screen.
#include <QColor>
#include <QString>

class QGridLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace forms {

QColor moneyGreen();
// Fills the window's background with one colour.
void paintBackground(QWidget* w, const QColor& colour);
// A push button with its designer name; Enter on it presses it, as on every button
// of the program.
QPushButton* button(QWidget* parent, const char* name, const QString& caption);
// An entry field at (row, column + 1) of the grid with its label at (row, column), that
// is on its right in a right-to-left window. The field spans `span` grid columns.
QLineEdit* labeledEdit(QWidget* parent, QGridLayout* grid, const char* name, const QString& label, int row, int column,
                       int span = 1);
// Places the window in the middle of the primary screen.
void centre(QWidget* w);
// Shows a modeless window, or brings it to the front when it is already shown.
void bringUp(QWidget* w);

} // namespace forms
