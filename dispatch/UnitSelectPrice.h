#pragma once
// The destination picker: finds a place of the price list by part of its name and puts
// the place and its price into the service window as destination and amount. Places
// and prices can be corrected in its grid on the way.
#include "controls/FormBase.h"

#include <QLabel>
#include <QLineEdit>

class TPickGrid;

class TFormSelectPrice : public TFormBase {
    Q_OBJECT
public:
    // Made before the data module exists; bindData() binds the grid once it does.
    explicit TFormSelectPrice(QWidget* parent = nullptr);
    void bindData();

    // Shows the picker (only brought to the front when already shown).
    void bringUp();

    // --- handlers ---
    void LabeledEdit1KeyUp();         // search as the place is typed
    void DBGrid1Pick();

    QLabel* Label1;
    QLineEdit* LabeledEdit1;
    TPickGrid* DBGrid1;

protected:
    bool FormShortCut(QKeyEvent* event) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void hideEvent(QHideEvent* e) override;
};

extern TFormSelectPrice* FormSelectPrice;
