#pragma once
// Drivers and the driver rotation: the drivers window with its grid, the window for
// entering new drivers one after another, the confirmation window shared by every
// deletion, and the two operations on turns (give turn, rotation advance).
//
// A driver's turn is driver.driver_status: above 0 the driver is queued, 1 being the
// next to be sent; 0 or empty means not queued.
#include "controls/FormBase.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class TMasterGrid;

class TFormDriver : public TFormBase {
    Q_OBJECT
public:
    explicit TFormDriver(QWidget* parent = nullptr);

    // Opens the new-driver window with the next free code proposed. Also the "new"
    // button of the driver picker.
    void NewDriverClick();
    // Deletes the driver selected in the grid after a confirmation.
    void DeleteDriverClick();
    // Gives the selected driver the next turn at the end of the queue.
    void Button1Click();

    QPushButton* NewDriver;
    QPushButton* DeleteDriver;
    QPushButton* Button1;
    TMasterGrid* DBGrid1;

protected:
    void FormShow() override;
    void hideEvent(QHideEvent* e) override;
};

class TFormNewDriver : public TFormBase {
    Q_OBJECT
public:
    explicit TFormNewDriver(QWidget* parent = nullptr);

    // Stores the typed driver and makes the window ready for the next one.
    void BitBtn1Click();

    QLineEdit* LabeledEdit1; // code
    QLineEdit* LabeledEdit2; // name
    QLineEdit* LabeledEdit3; // car
    QLineEdit* LabeledEdit4; // address
    QLineEdit* LabeledEdit5; // phone
    QLineEdit* credit;
    QPushButton* BitBtn1;

protected:
    void FormShow() override;
};

// The question "are you sure?" asked before anything is deleted. The caller shows it
// with showModal() and acts only when Confirmed is true afterwards.
class TFormConfirm : public TFormBase {
    Q_OBJECT
public:
    explicit TFormConfirm(QWidget* parent = nullptr);

    void BitBtn1Click(); // yes
    void BitBtn2Click(); // no

    // Shows the window modally and returns the answer.
    bool ask();

    bool Confirmed = false;
    QLabel* Label1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

protected:
    void FormShow() override;
    bool FormShortCut(QKeyEvent* event) override;
};

extern TFormDriver* FormDriver;
extern TFormNewDriver* FormNewDriver;
extern TFormConfirm* FormConfirm;

// Give turn: the driver table's current row joins the end of the queue (the highest
// turn plus 1) unless already queued; then the turn queries, the driver query and the
// driver table are reopened (the table's current row returns to the first row).
void giveTurn();

// Rotation advance after a new service of the driver with this code: the served driver
// leaves the queue and every driver with turn 2 or more moves up by one. Every driver
// row is stored in one transaction, all or nothing; then the turn list is reopened.
void rotationAdvance(qint32 servedDriverId);
