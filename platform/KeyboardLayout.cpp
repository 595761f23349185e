/*
 * Switches the X11 keyboard group to the Persian layout whenever the focus enters a right-to-left
 * widget. setRightToLeftLayout makes its checks on the first call only. It asks setxkbmap which
 * layouts are configured, finds where "ir" stands among them, and connects the application's focus
 * changes to lockGroup. The group it found is kept in persianGroup, which the focus handler and
 * activeGroupForRightToLeft both read.
 */
#include "platform/KeyboardLayout.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLibrary>
#include <QProcess>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

namespace keyboard {
namespace {

// Stays -1 until a group is found, so the focus handler is never connected without a valid group.
int persianGroup = -1;
// Set on the first call whatever that call decides, so any later call returns at once, even after
// an early return.
bool installed = false;

// The position of the "ir" layout in the X server's layout list ("us,ir" gives 1).
int findPersianGroup()
{
    QProcess p;
    p.start(QStringLiteral("setxkbmap"), {QStringLiteral("-query")});
    // setxkbmap gets two seconds; a timeout, a failed start or a nonzero exit all give -1.
    if (!p.waitForFinished(2000) || p.exitCode() != 0)
        return -1;
    // Only the first "layout:" line counts. For example, "layout:     us,ir" trims to "us,ir" and
    // splits to [us, ir], which gives 1; when "ir" is absent indexOf gives -1.
    for (const QString& line : QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n'))
        if (line.startsWith(QLatin1String("layout:")))
            return line.mid(7).trimmed().split(',').indexOf(QStringLiteral("ir"));
    return -1;
}

void lockGroup(int group)
{
#if defined(Q_OS_LINUX)
    // Does nothing when the application has no X11 connection.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display())
        return;
    using LockGroup = int (*)(void*, unsigned int, unsigned int);
    // Resolved from libX11 at run time, and only once; if the library or the symbol is missing, fn
    // is null and no group is locked.
    static auto fn = reinterpret_cast<LockGroup>(QLibrary::resolve(QStringLiteral("X11"), 6, "XkbLockGroup"));
    if (fn) {
        // XFlush then sends the buffered lock request to the server at once.
        fn(x11->display(), 0x0100 /* XkbUseCoreKbd */, unsigned(group));
        using Flush = int (*)(void*);
        static auto flush = reinterpret_cast<Flush>(QLibrary::resolve(QStringLiteral("X11"), 6, "XFlush"));
        if (flush)
            flush(x11->display());
    }
#else
    Q_UNUSED(group);
#endif
}

} // namespace

void setRightToLeftLayout(const QString& klid)
{
    if (installed)
        return;
    installed = true;
    if (klid != QLatin1String("00000429")) {
        qInfo("keyboard layout %s is not known here; no layout is switched", qPrintable(klid));
        return;
    }
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        qInfo("keyboard layout switching works on X11 only; platform %s keeps its layout",
              qPrintable(QGuiApplication::platformName()));
        return;
    }
    persianGroup = findPersianGroup();
    if (persianGroup < 0) {
        qInfo("no Persian (ir) keyboard layout is configured; right-to-left fields keep the current layout");
        return;
    }
    // Only a move into a right-to-left widget switches the group; moving into a left-to-right
    // widget leaves the current group as it is.
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
        if (now && now->layoutDirection() == Qt::RightToLeft)
            lockGroup(persianGroup);
    });
}

int activeGroupForRightToLeft() { return persianGroup; }

} // namespace keyboard
