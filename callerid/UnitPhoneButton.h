#pragma once
// The line indicator: one custom-drawn control per telephone line of the caller-ID
// device, inside the line monitor's panel. It shows a picture for the line's state, the
// caller's number for ten seconds, the keys pressed since the last change of state, and
// two marks: a green triangle while the operator listens to the line and a red disc
// while it is recorded. The monitor reads its state when it interprets device events.
#include <QBasicTimer>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>

// Line states; each is also the index of its picture.
enum TLineState : quint8 {
    lsUnknown = 0,  // IMG_WHAT: before any event
    lsNoLine = 1,   // IMG_RJ11: the telephone line is disconnected
    lsNoDevice = 2, // IMG_USB: the device is not connected
    lsOffHook = 3,  // IMG_HOFF: the handset is picked up
    lsOnHook = 4,   // IMG_HON: the handset is put down, and after a ring time-out
    lsRinging = 5,  // IMG_RING: the line rings
};

class TPhoneButton : public QWidget {
    Q_OBJECT
public:
    // Creates the indicator of a line as a child of the panel (which owns it), named
    // "PhoneLine<line>", state lsUnknown, visible.
    TPhoneButton(QWidget* panel, int line);

    int line() const { return line_; }
    quint8 State() const { return state_; }
    bool Playing() const { return playing_; }
    bool Recording() const { return recording_; }
    const QString& CallerText() const { return callerText_; }
    const QString& Digits() const { return digits_; }

    // A real change of state clears the digits and arms the ring time-out (ringing) or
    // disarms it (any other state); the same state changes nothing.
    void SetState(quint8 state);
    // A different number is shown and arms the caller time-out (disarms it when empty).
    void SetCallerText(const QString& text);
    void AppendDigits(const QString& text);
    void SetPlaying(bool on);
    void SetRecording(bool on);

    // Mouse-button releases over the indicator go here (the monitor's handling).
    std::function<void(TPhoneButton*, Qt::MouseButton)> OnMouseUp;

    // Time-outs in milliseconds: ringing falls back to on-hook, the caller's number is
    // cleared. Tests shorten them.
    static int ringTimeoutMs;   // 2000
    static int callerTimeoutMs; // 10000
    bool ringTimerActive() const { return timer1_.isActive(); }
    bool callerTimerActive() const { return timer2_.isActive(); }

    // The six pictures, decoded once at start from the program's resources (IMG_WHAT …
    // IMG_RING) in state order. loadPictures() may be called again; it does nothing then.
    static void loadPictures();
    static const QImage& picture(int state);

    // Places the indicators side by side in their panel: column c = panel width / n,
    // indicator i at (5 + i*c, 5), size (c-10) x (panel height - 10). Nothing with none.
    static void layOut(QWidget* panel, const QList<TPhoneButton*>& indicators);

protected:
    void paintEvent(QPaintEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int line_;
    quint8 state_ = lsUnknown;
    bool playing_ = false;
    bool recording_ = false;
    QString callerText_;
    QString digits_;
    QBasicTimer timer1_; // ring time-out
    QBasicTimer timer2_; // caller time-out
};
