#pragma once
// Every message box, Yes/No question and report preview of the program goes through
// this interface. The default implementation shows real dialogs; tests install a
// scripted one that records what the operator would have seen and answers questions.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;
namespace reports { class Document; }

class Prompts {
public:
    virtual ~Prompts() = default;
    // A plain message box with an OK button.
    virtual void message(const QString& text) = 0;
    // A confirmation box with Yes and No, Yes the default; true on Yes.
    virtual bool question(const QString& text) = 0;
    // The report preview; returns when the operator has closed it.
    virtual void preview(const reports::Document& document) = 0;
    // Shows one of the program's own windows modally (the confirmation window, the users
    // window); returns when the window is hidden again.
    virtual void modal(QWidget& window);

    static Prompts& current();
    // Installs p (not owned) as the current implementation; nullptr restores the default.
    static void install(Prompts* p);
};

// The program's title, shown in the caption of every message box.
QString applicationTitle();

// Test implementation: records everything, answers questions from a queue.
class ScriptedPrompts : public Prompts {
public:
    ScriptedPrompts() { install(this); }
    ~ScriptedPrompts() override { install(nullptr); }

    void message(const QString& text) override { messages << text; }
    bool question(const QString& text) override
    {
        questions << text;
        if (answers.isEmpty())
            return defaultAnswer;
        return answers.takeFirst();
    }
    void preview(const reports::Document& document) override;
    // Shows the window, records its name, lets `onModal` act on it as the operator would
    // (click its buttons), and makes sure it is hidden afterwards.
    void modal(QWidget& window) override;

    QStringList messages;
    QStringList modals;
    std::function<void(QWidget&)> onModal;
    QStringList questions;
    QList<bool> answers;           // answers given in order; when empty, defaultAnswer
    bool defaultAnswer = false;
    // Each document handed to the preview, kept for inspection.
    QList<std::shared_ptr<reports::Document>> previews;
};

// The program's default error handler: runs a handler step, and shows the message of
// any failure through the prompts instead of letting it cross the event loop.
// Returns false when the step failed.
bool guarded(const std::function<void()>& step);

// Shows a window and runs a local event loop until it is hidden (the real modal run).
void runModal(QWidget& window);
