#pragma once
// The About box: product name and version, the maker's contact lines, a rights notice
// and a logo. No buttons: the window's close box closes it.
#include <QDialog>

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
};

extern TForm2* Form2;
