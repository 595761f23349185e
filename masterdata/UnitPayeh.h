#pragma once
// The agency's own settings (the single row of table payeh: title, address, phones and
// the agency's share in percent) and the price list of destinations.
#include "controls/FormBase.h"

#include <QLabel>
#include <QPushButton>

class TDBEdit;
class TMasterGrid;

class TFormPayeh : public TFormBase {
    Q_OBJECT
public:
    explicit TFormPayeh(QWidget* parent = nullptr);

    // Stores the settings row if it was changed.
    void Button1Click();

    TDBEdit* DBEdit1; // title
    TDBEdit* DBEdit3; // address
    TDBEdit* DBEdit4; // phones
    TDBEdit* DBEdit2; // share in percent
    QPushButton* Button1;
    // Shown instead of an editable form when the file holds no settings row.
    QLabel* LabelNoRow;

    static QString noRowText();

protected:
    void FormShow() override;
    void hideEvent(QHideEvent* e) override;

private:
    void rebind();
};

class TFormPriceList : public TFormBase {
    Q_OBJECT
public:
    // Created before the data module; bindData() connects the grid once it exists.
    explicit TFormPriceList(QWidget* parent = nullptr);
    void bindData();

    TMasterGrid* DBGrid1;

protected:
    void hideEvent(QHideEvent* e) override;
};

extern TFormPayeh* FormPayeh;
extern TFormPriceList* FormPriceList;
