#pragma once
// The driver statement: every service and payment of one driver, the two sums under
// their columns and the balance in words. The statement follows the code field on every
// key released in it; Enter in an empty field opens the driver picker, whose pick runs
// the same refresh. The statement on view can be printed (TQR_DH).
#include "controls/FormBase.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class TDBGrid;
class TDBText;

class TFormDriverHesab : public TFormBase {
    Q_OBJECT
public:
    explicit TFormDriverHesab(QWidget* parent = nullptr);

    // The statement of the driver with code `code` (the code field's text): his rows,
    // the two sums and the balance phrase. A code that is not a whole number shows an
    // empty statement and a notice in the window; nothing of it reaches the query text.
    void Refresh(const QString& code);

    // --- handlers ---
    void EditDriverIdKeyUp();    // every key released in the code field
    void EditDriverIdKeyPress(); // Enter in the code field
    void Button1Click();         // print

    QLineEdit* EditDriverId;
    TDBText* DBText1; // driver_name of the statement's current row
    TDBGrid* DBGrid1; // the statement's rows
    TDBText* DBText2; // debit sum (Expr1000)
    TDBText* DBText3; // credit sum (Expr1001)
    QLabel* Label1;   // the balance phrase
    QPushButton* Button1;
    // Says that the code is not a whole number; hidden otherwise.
    QLabel* LabelNotice;

    // The notice's text.
    static QString notANumberNotice();

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Keeps each sum under its column of the grid.
    void placeSums();
};

extern TFormDriverHesab* FormDriverHesab;
