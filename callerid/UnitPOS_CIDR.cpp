#include "callerid/UnitPOS_CIDR.h"

#include "data/UnitDM.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#  include <dlfcn.h>
#endif

namespace cidr {

namespace {

Q_LOGGING_CATEGORY(lcCidr, "desk.cidr")

struct Binding {
    bool attempted = false;
    EntryPoints device;
    QString from;
};

Binding& binding()
{
    static Binding b;
    return b;
}

// A bound library stays loaded until the program ends (it may run threads of its own that
// call the event procedure), even when the binding forgets it.
std::vector<QLibrary*>& keptLibraries()
{
    static std::vector<QLibrary*> kept;
    return kept;
}

QString fromUtf16(const cidr_char* text)
{
    if (!text)
        return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text));
}

// Where a resolved function's code lives, as the loader knows it: the library's real file,
// whichever way the search found it.
QString fileOf(void* symbol, const QString& fallback)
{
#ifndef _WIN32
    Dl_info where{};
    if (symbol && dladdr(symbol, &where) && where.dli_fname && *where.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(where.dli_fname)).absoluteFilePath();
#else
    Q_UNUSED(symbol);
#endif
    return fallback;
}

// Tries one name or path: true when it loaded with all four entry points, which are then bound.
bool tryLibrary(const QString& name)
{
    auto lib = std::make_unique<QLibrary>(name);
    if (!lib->load()) {
        // A file that is there but does not load (another architecture, a missing library of
        // its own) is worth a line; a name that the search does not find is not.
        if (QFileInfo(name).isAbsolute() && QFileInfo::exists(name))
            qCWarning(lcCidr).noquote()
                << QStringLiteral("device library %1 does not load: %2").arg(name, lib->errorString());
        return false;
    }
    EntryPoints found;
    found.info = reinterpret_cast<CIDR_InfoFn>(lib->resolve(CIDR_INFO_NAME));
    found.registerEvent = reinterpret_cast<CIDR_RegisterEventFn>(lib->resolve(CIDR_REGISTER_EVENT_NAME));
    found.saveLine = reinterpret_cast<CIDR_SaveLineFn>(lib->resolve(CIDR_SAVE_LINE_NAME));
    found.playLine = reinterpret_cast<CIDR_PlayLineFn>(lib->resolve(CIDR_PLAY_LINE_NAME));
    const QString file = fileOf(reinterpret_cast<void*>(found.info ? reinterpret_cast<void*>(found.info)
                                                                   : reinterpret_cast<void*>(found.playLine)),
                                lib->fileName());
    if (!found.complete()) {
        QStringList missing;
        if (!found.info)
            missing << QStringLiteral(CIDR_INFO_NAME);
        if (!found.registerEvent)
            missing << QStringLiteral(CIDR_REGISTER_EVENT_NAME);
        if (!found.saveLine)
            missing << QStringLiteral(CIDR_SAVE_LINE_NAME);
        if (!found.playLine)
            missing << QStringLiteral(CIDR_PLAY_LINE_NAME);
        qCWarning(lcCidr).noquote() << QStringLiteral("device library %1 lacks %2; not used")
                                           .arg(lib->fileName(), missing.join(QStringLiteral(", ")));
        // Nothing of it was called, so it can go again.
        lib->unload();
        return false;
    }
    Binding& b = binding();
    b.device = found;
    b.from = file;
    keptLibraries().push_back(lib.release());
    qCInfo(lcCidr).noquote() << QStringLiteral("device library loaded from %1").arg(b.from);
    return true;
}

} // namespace

QString libraryFileName()
{
#ifdef _WIN32
    return QStringLiteral("POS_CIDR.dll");
#else
    return QStringLiteral("libPOS_CIDR.so");
#endif
}

bool load(const QStringList& extraFolders)
{
    Binding& b = binding();
    if (b.attempted)
        return available();
    b.attempted = true;

    // The platform's own search order first (the bare name), then the program's folder,
    // then the folders asked for. A library lacking an entry point does not stop the search.
    QStringList candidates{libraryFileName()};
    QStringList folders;
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath();
    folders << extraFolders;
    for (const QString& folder : std::as_const(folders)) {
        const QString path = QDir(folder).absoluteFilePath(libraryFileName());
        if (!candidates.contains(path))
            candidates << path;
    }
    for (const QString& name : std::as_const(candidates)) {
        if (tryLibrary(name))
            return true;
    }
    qCInfo(lcCidr).noquote() << QStringLiteral("no usable device library (%1 searched by name and in %2)")
                                    .arg(libraryFileName(), folders.join(QStringLiteral(", ")));
    return false;
}

bool available() { return binding().device.complete(); }

QString loadedFrom() { return available() ? binding().from : QString(); }

void bindForTests(const EntryPoints& device)
{
    Binding& b = binding();
    b.attempted = true;
    b.device = device;
    b.from = QStringLiteral("(bound for tests)");
}

void unbind()
{
    Binding& b = binding();
    b = Binding{};
}

bool unload()
{
    unbind();
    // Each load kept its own handle on the file; the file leaves memory with the last one.
    for (QLibrary* lib : keptLibraries())
        lib->unload();
    bool all = true;
    for (QLibrary* lib : keptLibraries()) {
        if (lib->isLoaded()) {
            all = false;
            qCWarning(lcCidr).noquote()
                << QStringLiteral("device library %1 did not unload: %2").arg(lib->fileName(), lib->errorString());
        }
    }
    if (!keptLibraries().empty() && all)
        qCInfo(lcCidr).noquote() << QStringLiteral("device library unloaded");
    qDeleteAll(keptLibraries());
    keptLibraries().clear();
    return all;
}

QString info()
{
    if (!available())
        return {};
    return fromUtf16(binding().device.info());
}

void registerEvent()
{
    if (!available())
        return;
    binding().device.registerEvent(&eventProc, CIDR_REGISTER_MODE);
}

void saveLine(int line, const QString& file)
{
    if (!available())
        return;
    // Zero-terminated copies that live through the call.
    const std::u16string name = file.toStdU16String();
    const std::u16string extra;
    binding().device.saveLine(line, reinterpret_cast<const cidr_char*>(name.c_str()),
                              reinterpret_cast<const cidr_char*>(extra.c_str()));
}

int playLine(int line)
{
    if (!available())
        return 0;
    return binding().device.playLine(line);
}

DeviceInfo parseInfo(const QString& info)
{
    DeviceInfo result;
    QString text = info;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() < 3)
        return result;
    result.description = lines.at(0);
    const QString& third = lines.at(2);
    const qsizetype colon = third.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return result;
    bool ok = false;
    const qlonglong count = third.mid(colon + 1).trimmed().toLongLong(&ok);
    if (!ok || count <= 0)
        return result;
    result.lines = count > maxLines ? maxLines : int(count);
    return result;
}

// ---------------------------------------------------------------------------------------------
// The event queue

namespace {
// Events handled per turn of the event loop; the rest wait for the next turn, so that input
// and painting go on between them.
constexpr int eventsPerTurn = 8;
// How often a held queue looks again whether the desk's step has ended.
constexpr int heldRetryMs = 20;
} // namespace

struct EventQueue::Impl {
    EventQueue* q = nullptr;
    mutable QMutex mutex;
    std::deque<std::pair<int, QString>> events; // under mutex
    bool wakePosted = false;                    // under mutex
    // The rest only on the user-interface thread.
    Handler handler;
    std::function<bool()> busy;
    bool handling = false;
    QTimer* step = nullptr;

    bool isBusy() const
    {
        if (busy)
            return busy();
        // By default the queue waits while the desk's own step holds the file's write lock,
        // so that a call log row is never stored inside (and rolled back with) that step.
        return DM && DM->db().inTransaction();
    }

    // Handles up to most events, in order. Never runs inside itself: a handler that opens a
    // message box runs a nested event loop, and the events arriving then wait for it.
    int handle(qsizetype most)
    {
        if (handling || !handler || isBusy())
            return 0;
        handling = true;
        int done = 0;
        while (done < most) {
            if (done > 0 && (!handler || isBusy()))
                break;
            std::pair<int, QString> event;
            {
                QMutexLocker lock(&mutex);
                if (events.empty())
                    break;
                event = std::move(events.front());
                events.pop_front();
            }
            ++done;
            try {
                // A copy: the handler may set another handler while it runs.
                const Handler current = handler;
                current(event.first, event.second);
            } catch (const std::exception& e) {
                qCWarning(lcCidr).noquote() << QStringLiteral("device event on line %1 (\"%2\") failed: %3")
                                                   .arg(event.first)
                                                   .arg(event.second, QString::fromLocal8Bit(e.what()));
            } catch (...) {
                qCWarning(lcCidr).noquote()
                    << QStringLiteral("device event on line %1 (\"%2\") failed").arg(event.first).arg(event.second);
            }
        }
        handling = false;
        return done;
    }

    // One turn of the event loop's share of the queue.
    void turn()
    {
        {
            QMutexLocker lock(&mutex);
            wakePosted = false;
        }
        handle(eventsPerTurn);
        schedule();
    }

    // Asks for the next turn when events wait: at once, or a little later while held.
    void schedule()
    {
        // Without a handler events wait until one is set.
        if (!handler || pending() == 0)
            return;
        const int delay = (handling || isBusy()) ? heldRetryMs : 0;
        if (step->isActive() && step->interval() <= delay)
            return;
        step->start(delay);
    }

    qsizetype pending() const
    {
        QMutexLocker lock(&mutex);
        return qsizetype(events.size());
    }
};

EventQueue::EventQueue() : d(new Impl)
{
    d->q = this;
    d->step = new QTimer(this);
    d->step->setSingleShot(true);
    connect(d->step, &QTimer::timeout, this, [this] { d->turn(); });
    // The queue serves the user-interface thread, whichever thread first reached it.
    if (QCoreApplication* app = QCoreApplication::instance(); app && thread() != app->thread())
        moveToThread(app->thread());
}

EventQueue& EventQueue::instance()
{
    // Never destroyed: a device's thread may still call in while the program ends.
    static EventQueue* queue = new EventQueue;
    return *queue;
}

void EventQueue::setHandler(Handler handler)
{
    d->handler = std::move(handler);
    d->schedule();
}

void EventQueue::setBusy(std::function<bool()> busy) { d->busy = std::move(busy); }

void EventQueue::push(int line, const QString& text)
{
    bool wake = false;
    {
        QMutexLocker lock(&d->mutex);
        d->events.emplace_back(line, text);
        if (!d->wakePosted) {
            d->wakePosted = true;
            wake = true;
        }
    }
    if (wake)
        QMetaObject::invokeMethod(
            this,
            [this] {
                {
                    QMutexLocker lock(&d->mutex);
                    d->wakePosted = false;
                }
                d->schedule();
            },
            Qt::QueuedConnection);
}

int EventQueue::drain()
{
    const int done = d->handle(d->pending());
    d->schedule();
    return done;
}

int EventQueue::pending() const { return int(d->pending()); }

void CIDR_CALL eventProc(int32_t line, const cidr_char* text) { EventQueue::instance().push(line, fromUtf16(text)); }

} // namespace cidr
