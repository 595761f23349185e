#pragma once
// The login window: the operator types an entry code and presses Enter; the first user
// whose password equals the code is logged in and the main window opens.
#include "controls/FormBase.h"

#include <QLabel>
#include <QLineEdit>

class TFormEnter : public TFormBase {
    Q_OBJECT
public:
    explicit TFormEnter(QWidget* parent = nullptr);

    // The logged-in user's name (kept by the session); empty until a login succeeds.
    const QString& userName() const;
    void setUserName(const QString& name);

    // A login attempt with the entry field's text.
    void Edit1Enter();

    QLabel* Label1;
    QLabel* Image1;
    QLineEdit* Edit1;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
};

extern TFormEnter* FormEnter;

namespace callerid {
// Shows the caller panel of the main window. Run by the caller-ID command and by every
// Enter in the login window (callerid/UnitSample.cpp).
void showCallerPanel();
} // namespace callerid
