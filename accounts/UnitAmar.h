#pragma once
// Statistics for a range of dates: the fares the drivers took, the agency's share, what
// the drivers paid in, and the subscribers by how many services they used. The figures
// renew themselves once a second.
//
// Showing the window puts the working date into both date fields and works the figures
// out for it. A tick reruns the two queries only when there is something new to show: a
// date was changed, or the file's rows changed since the last rerun
// (a store of this program, or of another program on the same file). A hidden window
// does nothing on its ticks. So a range of ten years costs its queries once, not every
// second.
#include "controls/FormBase.h"

#include <QLabel>
#include <QString>

class QTimer;
class TDBGrid;
class TDBText;
class TDateEdit;

class TFormAmar : public TFormBase {
    Q_OBJECT
public:
    explicit TFormAmar(QWidget* parent = nullptr);

    // --- handlers ---
    void Timer1Timer();       // every second: both queries for the two dates
    void MaskEdit2KeyPress(); // Enter in the second date: the totals at once

    QLabel* Label5;
    TDateEdit* MaskEdit1;
    QLabel* Label6;
    TDateEdit* MaskEdit2;
    QLabel* Label1;
    TDBText* DBText1; // SumOfservice_moeny
    QLabel* Label2;
    TDBText* DBText2; // SumOfservice_percent
    TDBText* DBText3; // AvgOfservice_moeny, hidden
    QLabel* Label4;
    TDBText* DBText4; // AvgOfdriver_bes (a sum of the payments)
    QLabel* Label3;
    TDBGrid* DBGrid1; // usage by subscriber
    QTimer* Timer1;

protected:
    void FormShow() override;

private:
    // The condition of both queries for the dates as the fields hold them.
    QString rangeLine() const;
    void rebuildTotals(const QString& range);

    // What the last rerun was made for: the two dates and the file's state.
    struct Mark {
        QString from, to;
        qint64 changes = -1; // moves when this or another connection changed the data
        bool operator==(const Mark&) const = default;
    };
    Mark fileMark() const;
    Mark last_;
    bool stale_ = true;    // the next tick reruns whatever the mark says
    bool ticking_ = false; // a tick is running (a message shown by it runs the event loop)
    QString lastFailure_;  // a failing tick's message, shown once until a tick succeeds
};

extern TFormAmar* FormAmar;
