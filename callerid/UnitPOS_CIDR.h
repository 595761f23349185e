#pragma once
// The binding to the caller-ID device library: loaded once at start, before any window
// exists, and kept until the end. The line monitor is its only user. Device events may
// arrive on any thread; they are copied and queued, and reach the handler on the
// user-interface thread in arrival order, a few at a time so that the windows stay
// responsive under a flood, and never while the desk is inside one of its own steps.
#include "callerid/pos_cidr.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace cidr {

// The four entry points of a device.
struct EntryPoints {
    CIDR_InfoFn info = nullptr;
    CIDR_RegisterEventFn registerEvent = nullptr;
    CIDR_SaveLineFn saveLine = nullptr;
    CIDR_PlayLineFn playLine = nullptr;
    bool complete() const { return info && registerEvent && saveLine && playLine; }
};

// The library's file name on this platform: POS_CIDR.dll or libPOS_CIDR.so.
QString libraryFileName();

// Loads the library by name (the platform's normal search order, then each folder of
// extraFolders, the program's own folder first when none are given) and resolves the
// four entry points. The device is available only when all four were found. A second
// call does nothing. Logs (in English) what was loaded or why not.
bool load(const QStringList& extraFolders = {});
// At the program's end: forgets the binding and unloads every library loaded, so that a
// library's own threads are stopped by the library itself (its unloading runs its clean-up)
// while the program is still whole. No entry point is called afterwards. Events already
// queued stay queued (they are copies). Returns false when a library would not unload.
bool unload();
// True once a library with all four entry points is bound.
bool available();
// Where the bound library came from (empty when none).
QString loadedFrom();

// Tests: bind an in-process device instead of a library, or forget any binding.
void bindForTests(const EntryPoints& device);
void unbind();

// --- calls into the device (only when available; otherwise they do nothing) ---
// CIDR_Info's whole text.
QString info();
// Registers this program's event procedure (mode 5).
void registerEvent();
// Starts (file not empty) or stops (empty) recording a line.
void saveLine(int line, const QString& file);
// Listens to a line (0 stops); the device's answer, above 0 for success; 0 when no device.
int playLine(int line);

// CIDR_Info split as the monitor reads it: the description (line 1) and the number of
// lines (line 3, after the first colon; 0 when unreadable or fewer than 3 lines). The
// count is capped at maxLines so that a garbled answer creates nothing absurd.
struct DeviceInfo {
    QString description;
    int lines = 0;
};
constexpr int maxLines = 64;
DeviceInfo parseInfo(const QString& info);

// The queue between the device's threads and the user-interface thread.
class EventQueue : public QObject {
    Q_OBJECT
public:
    static EventQueue& instance();

    using Handler = std::function<void(int line, const QString& text)>;
    // Where events go, on the user-interface thread (the line monitor). Until a handler is
    // set, events wait in the queue.
    void setHandler(Handler handler);
    // While busy() answers true (say, a step of the desk holds the file's write lock and
    // a message box runs a nested event loop), events wait in the queue, in order.
    void setBusy(std::function<bool()> busy);

    // Thread-safe: copies the event into the queue and wakes the user-interface thread.
    void push(int line, const QString& text);
    // Handles what is queued now, on the user-interface thread (tests; normally the queue
    // drains itself from the event loop). Returns how many events were handled.
    int drain();
    // Events waiting.
    int pending() const;

private:
    EventQueue();
    struct Impl;
    Impl* d;
};

// The event procedure this program registers with the device.
void CIDR_CALL eventProc(int32_t line, const cidr_char* text);

} // namespace cidr
