/*
 * Gives Progress::current() either the installed implementation or a window-backed one.
 * WindowProgress stays silent for the first kShowAfterMs of a piece of work. After that, on at
 * most one advance per kRedrawEveryMs, it builds a ProgressWindow, updates its bar and runs
 * pending events so the window and the desk stay drawn. The window only raises its own stopped
 * flag; advance copies it into the piece's flag, and end() destroys the window.
 */
#include "reports/Progress.h"

#include "controls/Prompts.h"
#include "controls/ScreenFonts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace reports {

namespace {

// Work shorter than this is never shown; once shown, the desk is drawn again this often.
constexpr qint64 kShowAfterMs = 400;
constexpr qint64 kRedrawEveryMs = 50;

// The window: what is being done, a bar, and a button that stops it. Escape and the
// close box stop it too.
class ProgressWindow : public QWidget {
public:
    ProgressWindow() : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    {
        setObjectName(QStringLiteral("ReportProgress"));
        setWindowTitle(applicationTitle());
        setLayoutDirection(Qt::RightToLeft);
        setWindowModality(Qt::ApplicationModal);
        setFont(fonts::screen(13));
        auto* v = new QVBoxLayout(this);
        label = new QLabel(this);
        label->setObjectName(QStringLiteral("Label1"));
        bar = new QProgressBar(this);
        bar->setObjectName(QStringLiteral("ProgressBar1"));
        bar->setTextVisible(true);
        stop = new QPushButton(QStringLiteral("انصراف"), this);
        stop->setObjectName(QStringLiteral("Stop"));
        v->addWidget(label);
        v->addWidget(bar);
        v->addWidget(stop, 0, Qt::AlignHCenter);
        // The click only sets a flag; advance reads it after processEvents, so the work stops at
        // its next step, not at once.
        QObject::connect(stop, &QPushButton::clicked, this, [this] { stopped = true; });
        setFixedWidth(420);
    }

    QLabel* label;
    QProgressBar* bar;
    QPushButton* stop;
    bool stopped = false;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Escape)
            stopped = true;
        else
            QWidget::keyPressEvent(e);
    }
    void closeEvent(QCloseEvent* e) override
    {
        stopped = true;
        // Ignoring the event keeps the window open; it goes away only when end() destroys it.
        e->ignore();
    }
};

class WindowProgress : public Progress {
public:
    void begin(const QString& what, int total) override
    {
        what_ = what;
        total_ = total;
        stopped_ = false;
        clock_.start();
        lastRedraw_ = 0;
    }

    bool advance(int done) override
    {
        const qint64 now = clock_.elapsed();
        // Example: a call at 120 ms returns at once; at 430 ms the window appears; at 460 ms (30
        // ms since the last) it is skipped; at 490 ms it is redrawn.
        if (now < kShowAfterMs || now - lastRedraw_ < kRedrawEveryMs)
            return !stopped_;
        lastRedraw_ = now;
        // Only a widget application gets a window; under a plain core application, or none,
        // advance never shows one and never sees a stop.
        if (!window_ && qobject_cast<QApplication*>(QCoreApplication::instance())) {
            window_ = std::make_unique<ProgressWindow>();
            window_->label->setText(what_);
            // A total of 0 gives a range of 0..0, which QProgressBar shows as a busy indicator
            // with no value.
            window_->bar->setRange(0, total_ > 0 ? total_ : 0);
            window_->adjustSize();
            const QRect screen = window_->screen()->availableGeometry();
            window_->move(screen.center() - window_->rect().center());
            window_->show();
        }
        if (window_) {
            if (total_ > 0)
                window_->bar->setValue(qMin(done, total_));
            QCoreApplication::processEvents();
            // Once seen, a stop holds until the next begin(), however often advance is called
            // again.
            stopped_ = stopped_ || window_->stopped;
        }
        return !stopped_;
    }

    void end() override { window_.reset(); }

private:
    QString what_;
    int total_ = 0;
    bool stopped_ = false;
    QElapsedTimer clock_;
    qint64 lastRedraw_ = 0;
    std::unique_ptr<ProgressWindow> window_;
};

Progress* installed = nullptr;

} // namespace

Progress& Progress::current()
{
    // Built on first use and kept for the program's life; install(nullptr) falls back to it.
    static WindowProgress window;
    return installed ? *installed : window;
}

void Progress::install(Progress* p) { installed = p; }

QString Progress::layingOut() { return QStringLiteral("در حال آماده كردن رديف هاي گزارش ..."); }
QString Progress::painting() { return QStringLiteral("در حال آماده كردن صفحه هاي گزارش ..."); }

} // namespace reports
