#pragma once
// How far the making of a long document has come, and the operator's way to stop it.
// A report tells it of each row it lays out, the preview of each page it paints. The
// program's own implementation shows a small window with a bar and a stop button once a
// piece of work has run for a moment (a short receipt never shows it), and keeps the
// desk drawn while it is up; tests install a scripted one.
#include <QList>
#include <QString>
#include <QStringList>

namespace reports {

class Progress {
public:
    virtual ~Progress() = default;
    // A piece of work of `total` steps begins (0 when the total is not known); `what`
    // says in the operator's words what is being done.
    virtual void begin(const QString& what, int total) = 0;
    // `done` steps are done. False when the operator asked to stop: the work is then
    // abandoned and nothing of it is shown.
    virtual bool advance(int done) = 0;
    // The piece of work is over, finished or stopped.
    virtual void end() = 0;

    static Progress& current();
    // Installs p (not owned) as the current implementation; nullptr restores the window.
    static void install(Progress* p);

    // What the operator reads while a report's rows are laid out and while its pages are
    // painted.
    static QString layingOut();
    static QString painting();
};

// begin() now, end() when the scope is left, however it is left.
class ProgressScope {
public:
    ProgressScope(Progress& p, const QString& what, int total) : p_(p) { p_.begin(what, total); }
    ~ProgressScope() { p_.end(); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;
    bool advance(int done) { return p_.advance(done); }

private:
    Progress& p_;
};

// Test implementation: records each piece of work and, when told to, stops the work
// (the stopAt-th piece, counted from 0) once `stopAfter` steps of it are done.
class ScriptedProgress : public Progress {
public:
    ScriptedProgress() { install(this); }
    ~ScriptedProgress() override { install(nullptr); }

    void begin(const QString& what, int total) override
    {
        works << what;
        totals << total;
        lastDone << 0;
    }
    bool advance(int done) override
    {
        lastDone.last() = done;
        return !(works.size() - 1 == stopAt && done >= stopAfter);
    }
    void end() override { ++ended; }

    QStringList works;   // what each piece of work said it does
    QList<int> totals;   // each piece's total
    QList<int> lastDone; // the last step each piece reported
    int ended = 0;
    int stopAt = -1;
    int stopAfter = 0;
};

} // namespace reports
