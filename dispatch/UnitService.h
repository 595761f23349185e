#pragma once
// Service entry: the window where the operator records each dispatched trip and
// corrects a recorded one. It looks the driver and the subscriber up by code, warns when
// the driver owes more than his credit, stores the service row with the number of the
// day and the agency's share, moves the driver rotation on and offers the receipt.
//
// The window is in one of two modes: new services (the register button shown) or the
// correction of the service row that the service browser made current (the edit button
// shown). The number hold keeps a loaded row's number while its date is retyped.
#include "controls/FormBase.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class TDateEdit;

class TFormService : public TFormBase {
    Q_OBJECT
public:
    explicit TFormService(QWidget* parent = nullptr);

    // --- opening ---
    // A new service (the main window's register command): the next number, the register
    // button, edit mode cleared; then the window is shown.
    void NewService();
    // A new service from an incoming call (the caller panel): shows the window, fills the
    // driver, the subscriber, the origin and the credit box, looks the driver up and
    // puts the focus on the destination. The number and the mode are left as they are.
    void FillFromCall(const QString& driverId, const QString& driverName, const QString& acountId,
                      const QString& acountName, const QString& origin, const QString& credit);
    // Correction of the service table's current row (the service browser): shows the
    // window, holds the number, fills every field from the row, shows the edit button
    // and puts the focus on the amount. The row's key is kept: the edit step writes that
    // row, wherever the table's current row has moved meanwhile.
    void LoadService();
    // The key of the service row being corrected; -1 when none is loaded.
    qint64 heldKey() const { return heldKey_; }

    // --- handlers ---
    void EditDriverIdExit(); // driver look-up (Enter in the code field, or leaving it)
    void EditAcountIdExit(); // subscriber look-up
    void MaskEdit1Change();  // the date changed: the next number, unless held
    void EditMoneyEnter();   // Enter in the amount: to the visible one of the two buttons
    void BitBtn1Click();     // register
    void BitBtn2Click();     // edit
    void BitBtn2Exit();      // focus left the edit button
    void BitBtn3Click();     // choose destination
    void showPricePicker();  // F1

    // State besides the controls.
    bool EditMode = false; // a loaded row is being corrected
    int NumberHold = 0;    // 1: date changes do not renumber

    // Controls, top to bottom.
    QLineEdit* EditServiceId;
    QLineEdit* EditDriverId;
    QLabel* mande;      // the driver's balance
    QLabel* drvrname;   // the driver's name
    QLabel* creditshow; // the driver's credit
    QLineEdit* EditAcountId;
    QLabel* accshow; // the subscriber's name
    QLabel* Label1;
    TDateEdit* MaskEdit1;
    QLineEdit* EditSource;
    QLineEdit* EditTarget;
    QLineEdit* EditMoney;
    QPushButton* BitBtn3;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QLineEdit* EditDriverName; // hidden; shown in drvrname
    QLineEdit* EditAcountName; // hidden; shown in accshow

    // The colours of the credit and balance boxes after the credit test.
    static QColor passColour();
    static QColor failColour();

protected:
    void FormShow() override;
    bool FormShortCut(QKeyEvent* event) override;

private:
    void showNextNumber();
    void clearEntry();
    void paintCreditBoxes(const QColor& colour);
    void fillReceipt();
    void focusChanged(QWidget* old, QWidget* now);
    void leaveEditButton(); // an opening moves the focus off the edit button

    qint64 heldKey_ = -1;    // the row LoadService filled the window from
    bool lookingUp_ = false; // a look-up is moving the focus itself
    bool filling_ = false;   // an opening operation is moving the focus
};

extern TFormService* FormService;
