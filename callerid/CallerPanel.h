#pragma once
// The caller panel of the main window: the device log, the turn list, the call log, the
// subscribers that match the last caller and the button that turns the current call into
// a new service. The main window embeds it; it stays hidden until the caller display is
// switched on (show caller panel), and the line monitor writes into it.
#include <QColor>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

class TDBGrid;

class TCallerPanel : public QWidget {
    Q_OBJECT
public:
    explicit TCallerPanel(QWidget* parent = nullptr);

    // Binds the grids once the data module exists.
    void bindData();

    // The match grid's ground: grey until the first caller, then lime green for exactly
    // one match, red for several and silver for none.
    void setMatchColour(const QColor& colour);
    QColor matchColour() const;
    static QColor noCallerColour() { return QColor(0x80, 0x80, 0x80); }
    static QColor oneMatchColour() { return QColor(0x00, 0xFF, 0x00); }
    static QColor severalMatchesColour() { return QColor(0xFF, 0x00, 0x00); }
    static QColor noMatchColour() { return QColor(0xC0, 0xC0, 0xC0); }

    QLabel* Label3;
    QPlainTextEdit* Memo1; // the device log
    TDBGrid* DBGrid3;      // the turn list
    QLabel* Label4;
    TDBGrid* DBGrid1; // the call log
    TDBGrid* DBGrid2; // the subscribers matching the last caller
    QLabel* Label5;
    QPushButton* BitBtn1; // register service from call
};

namespace callerid {

// Stores what was typed into a row of the turn list in that driver's row of the driver
// table, found by driver_id, in one short step under the file's write lock. Gives back
// the fields' texts as stored.
QHash<QString, QString> storeTurnListRow(int row, const QHash<QString, QString>& changes);

} // namespace callerid
