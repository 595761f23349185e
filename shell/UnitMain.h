#pragma once
// The main window: heading with the agency's title, the two rows of command buttons,
// the main menu with its function keys, the caller panel, the working date field and the
// status bar with its clock. It sets the working date of the run (see controls/Session.h).
#include "callerid/CallerPanel.h"

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <functional>

class QAction;
class QMenu;
class TDateEdit;

class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormMain(QWidget* parent = nullptr);

    // The working date and the companion text shown before it in the status bar.
    QString workingDate() const;
    void setWorkingDate(const QString& date);
    QString dateCompanion() const { return companion_; }

    // Binds the caller panel's grids once the data module exists.
    void bindData();
    // Wires a command (menu item and the buttons that share it) to what it does and
    // enables it. Commands whose windows the program does not have stay disabled.
    void setCommand(QAction* item, std::function<void()> run);

    // --- handlers ---
    void Timer1Timer();
    void N16Click(); // backup
    void N14Click(); // exit
    void N15Click(); // About box
    void MaskEdit1KeyUp();

    // Where the backup copy goes on this system.
    static QString backupPath();

    QLabel* Label2; // heading: the agency's title
    QPushButton *BitBtn2, *BitBtn3, *BitBtn4, *BitBtn5, *BitBtn6;
    QPushButton *BitBtn7, *BitBtn8, *BitBtn9, *BitBtn10, *BitBtn11;
    // the caller panel (callerid/CallerPanel.h), hidden until the caller display is on
    TCallerPanel* CallerPanel;
    // bottom
    QLabel* Label1;
    TDateEdit* MaskEdit1;
    QLabel* Image1;
    QStatusBar* StatusBar1;
    QLabel* StatusPanels[4];
    QTimer* Timer1;

    // menu
    QMenu *N1, *N3, *N7, *N9, *N12, *N13;
    QAction *N2, *N17, *N6, *N4, *N5, *N23, *N18, *N20, *N8, *N19, *N22, *N10, *N11, *CID, *N16, *N15, *N14, *e1;

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void FormFirstShow();
    void FormActivate();
    QPushButton* commandButton(const QString& name, const QString& caption, QAction* command);

    QString companion_;
    bool shownOnce_ = false;
};

extern TFormMain* FormMain;
