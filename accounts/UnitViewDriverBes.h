#pragma once
// The payment browser: lists the drivers' payments (the payment rows of the service
// table), finds them by payment number, by one date or by a range of dates, and opens a
// listed payment in the payment window to change it. It neither deletes nor prints.
//
// Each search replaces the filter line (the third) of the shared payments query and
// reopens it; the filter stays as the last search left it, also while the window is
// hidden. A payment number that is not a whole number never reaches the query: the list
// is emptied and a notice in the window says why, until the field holds a number again.
#include "controls/FormBase.h"

#include <QLabel>
#include <QLineEdit>

class TDateEdit;
class TDBGrid;

class TFormViewDriverBes : public TFormBase {
    Q_OBJECT
public:
    explicit TFormViewDriverBes(QWidget* parent = nullptr);

    // --- handlers ---
    void EditServiceIdKeyPress(); // Enter: search by payment number
    void MaskEdit1KeyPress();     // Enter: search by one date
    void MaskEdit2KeyPress();     // Enter: search by the range of the two dates
    void DBGrid1KeyPress();       // Enter: open the payment for changing

    // The notice shown under the number field when its text is not a whole number.
    static QString notANumberNotice();

    // Controls.
    QLineEdit* EditServiceId;
    QLabel* Label5;
    TDateEdit* MaskEdit1;
    QLabel* Label6;
    TDateEdit* MaskEdit2;
    QLabel* LabelNotice;
    TDBGrid* DBGrid1;

protected:
    void FormShow() override;

private:
    void search(const QString& filterLine);
};

extern TFormViewDriverBes* FormViewDriverBes;
