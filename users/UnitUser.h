#pragma once
// The users window: the list of users, whose names can be corrected in place, with
// buttons to add a user (through the new-user window), store or drop a correction, and
// delete the selected user.
#include "controls/FormBase.h"
#include "masterdata/MasterGrid.h"

#include <QLabel>
#include <QPushButton>

// The users grid: the master-data windows' editable grid, which can also drop a cell
// still being typed, for the cancel button.
class TUserGrid : public TMasterGrid {
    Q_OBJECT
public:
    using TMasterGrid::TMasterGrid;

    // Closes an open cell editor without writing what it holds.
    void dropEditor();
    // True while a cell is open for typing.
    bool editing() const { return state() == QAbstractItemView::EditingState; }
};

class TFormUser : public TFormBase {
    Q_OBJECT
public:
    explicit TFormUser(QWidget* parent = nullptr);

    void BitBtn2Click(); // new: the new-user window, modal
    void BitBtn1Click(); // save the pending correction
    void BitBtn3Click(); // cancel the pending correction
    void BitBtn4Click(); // delete the selected user after a question

    // The questions and messages of deleting a user.
    static QString deleteQuestion();
    static QString deletedMessage();
    static QString lastUserQuestion();

    QPushButton* BitBtn2;
    QPushButton* BitBtn1;
    QPushButton* BitBtn3;
    QPushButton* BitBtn4;
    QLabel* Image1;
    TUserGrid* DBGrid1;

protected:
    void FormShow() override;
    void hideEvent(QHideEvent* e) override;
};

extern TFormUser* FormUser;
