#pragma once
// The subscriber picker: finds a subscriber by part of the name and puts the chosen
// subscriber, with the address as the origin, into the service window.
#include "controls/FormBase.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class TPickGrid;

class TFormSelectAcount : public TFormBase {
    Q_OBJECT
public:
    explicit TFormSelectAcount(QWidget* parent = nullptr);

    // Shows the picker with the list as it was last left (only brought to the front
    // when already shown).
    void bringUp();

    // --- handlers ---
    void EditAcountNameKeyUp();       // search as the name is typed
    void DBGrid1Pick();
    void BitBtn1Click();              // new subscriber

    QPushButton* BitBtn1;
    QLabel* Label1;
    QLineEdit* EditAcountName;
    TPickGrid* DBGrid1;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
};

extern TFormSelectAcount* FormSelectAcount;
