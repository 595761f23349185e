#pragma once
// The program's application object. Every key pressed in a working window goes to the
// window's own key handler first (its shortcuts, Escape), exactly once, before the
// control with the focus and the controls around it see the key.
#include <QApplication>

class DeskApplication : public QApplication {
    Q_OBJECT
public:
    DeskApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
