#pragma once
// The password window: the logged-in user changes his own password, and his name in the
// same step. It changes the row the login found, whatever its name has become, and no
// other: names may repeat and differ only in letter case.
#include "users/UnitNewUser.h"

class TFormChangePass : public TFormUserFields {
    Q_OBJECT
public:
    explicit TFormChangePass(QWidget* parent = nullptr);

    // The menu's command: finds the logged-in user's row and shows the window modally,
    // or says that the row is gone.
    void Open();

    // Puts the users table on the logged-in user's row: the row the login found, or,
    // when no login remembered one, the first whose name is the logged-in name without
    // regard to letter case. `fresh` reads the table anew first, so that a row another
    // desk deleted is not found. False when there is no such row.
    bool FindUser(bool fresh = false);

    // Stores the new password and the name of the logged-in user's row, and the name
    // as the logged-in name; then closes the window.
    void LabeledEdit3Enter() override;

    // The message shown when the logged-in user's row is not in the users table.
    static QString userGoneMessage();

protected:
    void FormShow() override;
};

extern TFormChangePass* FormChangePass;
