#pragma once
// The destination picker: finds a place of the price list by part of its name and puts
// the place and its price into the service window as destination and amount. Places
// and prices can be corrected in its grid on the way.
#include "controls/PickerBase.h"

class TFormSelectPrice : public TPickerBase {
    Q_OBJECT
public:
    // Made before the data module exists; bindData() binds the grid once it does.
    explicit TFormSelectPrice(QWidget* parent = nullptr);
    void bindData();

    // --- handlers ---
    void LabeledEdit1KeyUp(); // search as the place is typed
    void DBGrid1Pick();

    QLineEdit* LabeledEdit1;
};

extern TFormSelectPrice* FormSelectPrice;
