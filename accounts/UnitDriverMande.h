#pragma once
// Every driver's balance: one line per driver code and stored name, with the sum of the
// agency's shares, the sum of the payments and their difference. The figures are read
// anew each time the window is shown.
#include "controls/FormBase.h"

class TDBGrid;

class TFormDriverMande : public TFormBase {
    Q_OBJECT
public:
    explicit TFormDriverMande(QWidget* parent = nullptr);

    TDBGrid* DBGrid1;

protected:
    void FormShow() override;
};

extern TFormDriverMande* FormDriverMande;
