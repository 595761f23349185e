#pragma once
// Payment entry: the window where the operator records the money a driver hands to the
// agency, as a payment row of the service table (the credit side of the driver's
// account), and offers the payment receipt. Opened by the payment browser, the same
// window changes a stored payment.
//
// The window is in one of two modes: new payments (the register button shown) or the
// change of the payment the browser opened (the edit button shown). A payment opened
// for changing is held by its row key, so that storing the change edits that payment
// even when another window has moved the service table's current row in between.
#include "controls/FormBase.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class Database;
class DataSet;
class Table;
class TDateEdit;

class TFormDriverBes : public TFormBase {
    Q_OBJECT
public:
    explicit TFormDriverBes(QWidget* parent = nullptr);

    // --- opening ---
    // New payments (the main window's command, F3): one above the highest payment
    // number, the register button, edit mode cleared; then the window is shown.
    void NewPayment();
    // Changing the service table's current row, a payment (the payment browser): shows
    // the window, holds the row's key, fills the fields from the row, shows the edit
    // button only and puts the focus on the amount.
    void LoadPayment();

    // --- handlers ---
    void EditDriverIdExit();    // driver look-up on leaving the code field
    void EditDriverIdKeyDown(); // driver look-up on Enter in the code field
    void EditMoneyEnter();      // Enter in the amount: to the button of the mode
    void BitBtn1Click();        // register
    void BitBtn2Click();        // store changes

    // State besides the controls.
    bool EditMode = false; // a stored payment is being changed

    // The key (`id`) of the payment opened for changing; -1 when none.
    qint64 heldKey() const { return heldKey_; }

    // Controls, in tab order.
    QLineEdit* EditServiceId; // the payment number; read-only
    QLabel* Label1;
    TDateEdit* MaskEdit1;
    QLineEdit* EditDriverId;
    QLineEdit* EditDriverName;
    QLineEdit* EditMoney;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

protected:
    void FormShow() override;

private:
    void lookUpDriver(bool leaving);
    void clearEntry();
    void fillReceipt();
    void focusChanged(QWidget* old, QWidget* now);

    qint64 heldKey_ = -1;
    bool lookingUp_ = false; // a look-up is moving the focus itself
    bool filling_ = false;   // an opening or a reset is moving the focus
};

extern TFormDriverBes* FormDriverBes;

namespace payments {

// The description a payment row carries: "بابت پرداخت وجه به شماره  " (two spaces)
// and the payment number.
QString paymentAction(qint64 number);

// The number a new payment of `date` is stored under. The window proposes the number
// following the one it used last, which another desk on the same file may have used
// since on the same day; a payment is known by its date and number, so the proposed
// number is kept unless a payment of that day already has it, and otherwise the payment
// takes the day's next free number, one above the day's highest. Must run inside a
// write transaction, so that no desk can store a payment between this read and the row.
qint64 freePaymentNumber(Database& db, const QString& date, qint64 proposed);

} // namespace payments
