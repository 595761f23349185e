#pragma once
// The driver picker: finds a driver by part of the name and hands the chosen driver to
// the window that asked. What it lists and where the choice goes depend on its mode:
// the service window (queued drivers only, in turn order), the payment window and the
// statement window (every driver).
#include "controls/PickerBase.h"

#include <functional>

// The fields a pick fills in the payment and the statement window. Those windows hand
// them to the picker when they are made.
struct DriverPickTarget {
    QLineEdit* EditDriverId = nullptr;
    QLineEdit* EditDriverName = nullptr; // payment window only
    QWidget* focus = nullptr;            // takes the focus after the pick
    std::function<void()> refresh;       // statement window: its refresh for the picked code
};

class TFormSelectDriver : public TPickerBase {
    Q_OBJECT
public:
    static constexpr int ServiceMode = 1;
    static constexpr int PaymentMode = 2;
    static constexpr int StatementMode = 3;

    explicit TFormSelectDriver(QWidget* parent = nullptr);

    // The picker mode; set by the caller before the picker is shown, kept until the next
    // caller sets it.
    int Mode = ServiceMode;

    // Sets the mode and shows the picker (only brought to the front when already shown).
    void showInMode(int mode);

    void setPaymentTarget(const DriverPickTarget& t) { payment_ = t; }
    void setStatementTarget(const DriverPickTarget& t) { statement_ = t; }

    // --- handlers ---
    void EditDriverNameKeyUp(); // search as the name is typed
    void DBGrid1Pick(bool doubleClick);
    void BitBtn1Click(); // new driver

    QPushButton* BitBtn1;
    QLineEdit* EditDriverName;

protected:
    void FormShow() override;

private:
    QString balanceAt(int row) const;
    DriverPickTarget payment_;
    DriverPickTarget statement_;
    mutable QHash<qint32, QString> balances_; // per driver code, for the rows on view
};

extern TFormSelectDriver* FormSelectDriver;
