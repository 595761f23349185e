#pragma once
// The base of the picker windows: a fixed-size dialog over one data source, with a search
// field and its label (Label1) above a grid of the rows (DBGrid1), and perhaps a "new"
// button beside the field. The picker itself gives the grid its columns and says what a
// key released in the search field does (read the list anew) and what a pick does.
//
// The grid's own typing is looked after here: a change typed into a row is stored before
// the list is read anew, before a pick (a refused change stops the pick) and when the
// picker closes; Escape in a cell being typed gives the cell its old text back and leaves
// the picker open.
#include "controls/DBControls.h"
#include "controls/FormBase.h"
#include "controls/Prompts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSize>

#include <functional>
#include <type_traits>

class QBoxLayout;

class TPickerBase : public TFormBase {
    Q_OBJECT
public:
    // Shows the picker, or only brings it to the front when it is already shown.
    void bringUp();
    // The search field, under the name the picker gives it.
    QLineEdit* searchField() const { return search_; }

    QLabel* Label1;
    TPickGrid* DBGrid1;

protected:
    // How a picker looks: its names, caption and size, and its search field's.
    struct Face {
        const char* name; // the window's object name
        QString title;
        QSize size;
        QString searchLabel;
        const char* searchName;  // the search field's object name
        bool labelAbove = false; // the label over the field instead of beside it
    };
    TPickerBase(const Face& face, QWidget* parent);

    // Runs the picker's handlers: `keyUp` on every key released in the search field,
    // `pick` when a row is picked (given whether by a double-click when it takes a bool).
    template <class Picker, class KeyUp, class Pick>
    void onSearchAndPick(Picker* self, KeyUp keyUp, Pick pick)
    {
        keyUp_ = [self, keyUp] { std::invoke(keyUp, self); };
        pick_ = [self, pick](bool doubleClick) {
            if constexpr (std::is_invocable_v<Pick, Picker*, bool>)
                std::invoke(pick, self, doubleClick);
            else
                std::invoke(pick, self);
        };
    }

    // A "new" button (BitBtn1) at the end of the search row that runs `click`.
    template <class Picker, class Click>
    QPushButton* newButton(const QString& caption, Picker* self, Click click)
    {
        QPushButton* b = addNewButton(caption);
        connectGuarded(b, &QPushButton::clicked, self, click);
        return b;
    }

    bool FormShortCut(QKeyEvent* event) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    QPushButton* addNewButton(const QString& caption);
    void picked(bool doubleClick);

    QLineEdit* search_;
    QBoxLayout* searchRow_;
    std::function<void()> keyUp_;
    std::function<void(bool)> pick_;
};
