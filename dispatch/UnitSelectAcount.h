#pragma once
// The subscriber picker: finds a subscriber by part of the name and puts the chosen
// subscriber, with the address as the origin, into the service window. It has no
// on-show step: brought up again, it shows the list and the search text as last left.
#include "controls/PickerBase.h"

class TFormSelectAcount : public TPickerBase {
    Q_OBJECT
public:
    explicit TFormSelectAcount(QWidget* parent = nullptr);

    // --- handlers ---
    void EditAcountNameKeyUp(); // search as the name is typed
    void DBGrid1Pick();
    void BitBtn1Click(); // new subscriber

    QPushButton* BitBtn1;
    QLineEdit* EditAcountName;
};

extern TFormSelectAcount* FormSelectAcount;
