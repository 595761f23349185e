#pragma once
// Subscribers, the agency's regular customers: the list window with its grid, the window
// for entering new subscribers one after another, and deletion after a confirmation.
#include "controls/FormBase.h"

#include <QLineEdit>
#include <QPushButton>

class TMasterGrid;

class TFormAcount : public TFormBase {
    Q_OBJECT
public:
    explicit TFormAcount(QWidget* parent = nullptr);

    // Opens the new-subscriber window with the next free code proposed. Also the "new"
    // button of the subscriber picker.
    void BitBtn1Click();
    // Deletes the subscriber selected in the grid after a confirmation.
    void BitBtn2Click();

    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    TMasterGrid* DBGrid1;

protected:
    void hideEvent(QHideEvent* e) override;
};

class TFormNewAcount : public TFormBase {
    Q_OBJECT
public:
    explicit TFormNewAcount(QWidget* parent = nullptr);

    // Stores the typed subscriber and makes the window ready for the next one.
    void BitBtn1Click();

    QLineEdit* LabeledEdit1; // code
    QLineEdit* LabeledEdit2; // name
    QLineEdit* LabeledEdit3; // address
    QLineEdit* LabeledEdit4; // phone
    QPushButton* BitBtn1;

protected:
    void FormShow() override;
};

extern TFormAcount* FormAcount;
extern TFormNewAcount* FormNewAcount;
