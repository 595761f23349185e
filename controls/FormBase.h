#pragma once
// The base of the program's working windows: created once and hidden, shown and hidden
// again by commands. Escape closes (hides) the window unless told otherwise; Enter in an
// entry field moves the focus along a declared chain; FormShow runs each time the hidden
// window becomes visible.
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class TFormBase : public QWidget {
    Q_OBJECT
public:
    explicit TFormBase(QWidget* parent = nullptr);
    // Takes the window off the application's signals first: a window is hidden as the
    // widget goes, and the focus change that makes must not reach a handler of the
    // window class that is already gone.
    ~TFormBase() override;

    // Escape (key code 27) closes the window. On by default.
    void setEscapeCloses(bool on) { escapeCloses_ = on; }

    // Enter (character 13) typed in `from` moves the focus to `next`; the key still
    // reaches `from` first, so the field's own Enter handling runs before the move.
    void chainEnter(QWidget* from, QWidget* next);
    // Enter typed in `from` runs `action` (after the field's own handling).
    void onEnter(QWidget* from, std::function<void()> action);

    // Shows the window modally: returns when it is hidden again.
    void showModal();

    // The window's first look at a key pressed in it; true when the window used it.
    bool previewKey(QKeyEvent* event);

protected:
    // Runs each time the window is shown after being hidden.
    virtual void FormShow() {}
    // Key handling before any control sees the key; return true when handled.
    virtual bool FormShortCut(QKeyEvent* event);

    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool escapeCloses_ = true;
    QHash<QObject*, std::function<void()>> enter_;
};
