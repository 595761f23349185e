#pragma once
// The About box: product name and version, the maker's contact lines, a rights notice
// and a logo. No buttons; Escape does nothing: only the window's close box closes it.
#include <QDialog>

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

protected:
    // Escape does not close the box (a dialog's usual answer to it).
    void keyPressEvent(QKeyEvent* e) override;
};

extern TForm2* Form2;
