#pragma once
// The line monitor: registers with the caller-ID device, receives every device event on
// the user-interface thread, keeps one line indicator per telephone line, writes the
// monitor log, the description list and the caller panel's device log, logs each caller
// in the call log with the matching subscriber, and starts and stops the recordings of
// the lines. It works in the background: it is shown only for a moment to run its
// start-up (show caller panel) and hidden again.
#include "callerid/UnitPhoneButton.h"
#include "controls/FormBase.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFrame>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include <functional>

class TCallerPanel;

class TFormSample : public TFormBase {
    Q_OBJECT
public:
    explicit TFormSample(QWidget* parent = nullptr);
    ~TFormSample() override;

    // The main window's caller panel, where the device log, the call log and the match
    // grid are shown. Without one the monitor keeps only its own lists.
    void setCallerPanel(TCallerPanel* panel);
    TCallerPanel* callerPanel() const { return panel_; }

    // --- handlers ---
    // One device event: line 0 is a system event, lines from 1 up are line events.
    void EventHandler(int line, const QString& text);
    void Button1Click(); // Get Info
    // Listen (left button) or record (right button) by mouse on an indicator.
    void PhoneMouseUp(TPhoneButton* indicator, Qt::MouseButton button);

    // Asks the device to record a line into a new file under the recordings folder.
    void StartRecording(int line);
    // The recording file of a line started at a moment: "yy-MM-dd-HH-mm-ss [line].mp3"
    // in the recordings folder.
    QString RecordingFileName(int line, const QDateTime& at) const;

    // The indicators in line order (line n at n-1).
    const QList<TPhoneButton*>& phones() const { return phones_; }
    TPhoneButton* phone(int line) const;

    // Where recordings go: the folder Calls in the program's own folder (tests set
    // another), made when missing.
    QString CallsFolder;
    // The clock of the logs and the recording names (tests fix it).
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

    QFrame* PanelPhones;
    QCheckBox* CheckBoxAutoRecord;
    QPushButton* Button1;
    QTreeWidget* ListViewDescription;
    QListWidget* ListBoxLog;

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startUp();
    void log(const QString& text);
    void describe(int line, const QString& description);
    void systemEvent();
    void callerEvent(int line, const QString& text);
    void storeCall(const QString& number);
    QString stamp() const;

    QList<TPhoneButton*> phones_;
    QPointer<TCallerPanel> panel_;
};

extern TFormSample* FormSample;

namespace callerid {

// The two-line message shown when the device library is not there.
QString driverMissingMessage();

// Switches the caller display on: runs the monitor's start-up, shows the caller panel
// and moves the call log to its last row. Run by the main window's caller-ID command
// (F1) and by every Enter in the login window.
void showCallerPanel();

// Turns the current call into a new service: the service window, filled with the
// driver of the turn list's current row and the subscriber of the call log's current
// row, with the driver looked up and the focus on the destination (the caller panel's
// button and Ctrl+S). A service being corrected is left first: the call always starts
// a new service, never overwrites the one being corrected.
void registerServiceFromCall();

} // namespace callerid
