#pragma once
// Every message box, Yes/No question and modal window of the program goes through this
// interface (the report preview has one of its own in the report engine). The default implementation shows real
// dialogs; tests install a scripted one that records what the operator would have seen and answers questions.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <type_traits>

class QWidget;

class Prompts {
public:
    virtual ~Prompts() = default;
    // A plain message box with an OK button.
    virtual void message(const QString& text) = 0;
    // A confirmation box with Yes and No, Yes the default; true on Yes.
    virtual bool question(const QString& text) = 0;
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
    // Shows the window, records its name, lets `onModal` act on it as the operator would
    // (click its buttons), and makes sure it is hidden afterwards.
    void modal(QWidget& window) override;

    QStringList messages;
    QStringList modals;
    std::function<void(QWidget&)> onModal;
    QStringList questions;
    QList<bool> answers; // answers given in order; when empty, defaultAnswer
    bool defaultAnswer = false;
};

// The program's default error handler: runs a handler step, and shows the message of
// any failure through the prompts instead of letting it cross the event loop.
// Returns false when the step failed.
bool guarded(const std::function<void()>& step);

// Connects a signal to a handler that runs through guarded(): a member function of the
// receiver (`&TFormX::BitBtn1Click`) or any callable. The signal's arguments are handed
// on when the handler takes them.
template <class Sender, class Signal, class Receiver, class Handler>
QMetaObject::Connection connectGuarded(Sender* sender, Signal signal, Receiver* receiver, Handler handler)
{
    return QObject::connect(sender, signal, receiver, [receiver, handler](auto&&... args) {
        guarded([&] {
            if constexpr (std::is_invocable_v<const Handler&, Receiver*, decltype(args)...>)
                std::invoke(handler, receiver, std::forward<decltype(args)>(args)...);
            else if constexpr (std::is_invocable_v<const Handler&, Receiver*>)
                std::invoke(handler, receiver);
            else if constexpr (std::is_invocable_v<const Handler&, decltype(args)...>)
                std::invoke(handler, std::forward<decltype(args)>(args)...);
            else
                std::invoke(handler);
        });
    });
}

// Shows a window and runs a local event loop until it is hidden (the real modal run).
void runModal(QWidget& window);
