#pragma once
// The new-user window: a name and a password typed twice; Enter in the repeat field
// stores the user. The password window (UnitChangePass) is the same window with its own
// caption, label and step, so both are made by one base.
#include "controls/FormBase.h"

#include <QLabel>
#include <QLineEdit>

// Three fields one under the other, each with its label on its right: the user's name,
// a password and its repeat, the two passwords showing an at-sign for every character.
// Enter moves from the name to the password and on to the repeat; Enter in the repeat
// runs the window's own step, LabeledEdit3Enter.
class TFormUserFields : public TFormBase {
    Q_OBJECT
public:
    QLineEdit* LabeledEdit1; // user name
    QLineEdit* LabeledEdit2; // password
    QLineEdit* LabeledEdit3; // repeat password

    // Enter in the repeat field.
    virtual void LabeledEdit3Enter() = 0;

    // The message shown when a typed password is longer than a password may be.
    static QString tooLongMessage();

protected:
    TFormUserFields(QWidget* parent, const char* objectName, const QString& caption, const QString& passwordLabel);

    // True when the password and its repeat are the same text (letter case counts) and
    // not longer than a password may be; otherwise shows `mismatch` or the length
    // message and returns false, with nothing changed.
    bool passwordAccepted(const QString& mismatch) const;
};

class TFormNewUser : public TFormUserFields {
    Q_OBJECT
public:
    explicit TFormNewUser(QWidget* parent = nullptr);

    // Stores a new user with the typed name and password, then closes the window and
    // opens the users table afresh.
    void LabeledEdit3Enter() override;

protected:
    void FormShow() override;
};

extern TFormNewUser* FormNewUser;
