#pragma once
// The service browser: lists the recorded services, newest first, finds them by service
// number, by subscriber or by a range of dates, prints what it lists, deletes a service
// after the confirmation window, and opens a listed service in the service window for
// correcting it.
//
// Each search replaces the whole text of the shared services query and reopens it; the
// text stays as the last search left it, also while the window is hidden, and it is what
// the printed list walks. The number and subscriber fields reach the query only as whole
// numbers: any other text empties the list and a notice in the window says why, until
// the field holds a number again. Dates go into the query as quoted texts.
//
// A listed service is found in the service table by its row key, so that Enter and the
// delete button act on the line the operator chose, also when two services of one day
// share a number.
#include "controls/FormBase.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class TDateEdit;
class TDBGrid;
class TDBText;

class TFormViewService : public TFormBase {
    Q_OBJECT
public:
    explicit TFormViewService(QWidget* parent = nullptr);

    // --- handlers ---
    void EditServiceIdKeyPress(); // Enter: search by service number
    void EditAcountIdKeyPress();  // Enter: search by subscriber
    void MaskEdit1KeyUp();        // any key released in either date field: the range
    void DBGrid1KeyPress();       // Enter: open the service for correcting
    void BitBtn1Click();          // print the list
    void BitBtn2Click();          // delete

    // The notices shown when a field's text is not a whole number.
    static QString serviceNumberNotice();
    static QString acountNumberNotice();

    // Controls.
    QLineEdit* EditServiceId;
    QLineEdit* EditAcountId;
    QLabel* Label5;
    TDateEdit* MaskEdit1;
    QLabel* Label6;
    TDateEdit* MaskEdit2;
    QPushButton* BitBtn1; // print list
    QPushButton* BitBtn2; // delete
    QLabel* LabelNotice;
    TDBGrid* DBGrid1;
    QLabel* Label1;
    TDBText* DBText1; // driver_name
    QLabel* Label2;
    TDBText* DBText2; // acount_name
    QLabel* Label3;
    TDBText* DBText3; // service_start_add
    QLabel* Label4;
    TDBText* DBText4; // service_target_add
    QLabel* Label7;   // how to open a service for correcting

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs a search: the query's whole text replaced and reopened, the notice gone.
    void search(const QStringList& sql);
    // A field's text that is no whole number: an empty list and the field's notice.
    void refuse(QLineEdit* field, const QString& notice);
    // Makes the service table's current row the service on the grid's current line;
    // false when there is none (the line is gone from the file, or the list is empty).
    bool findListedService();

    QLineEdit* noticeFor_ = nullptr; // the field whose text the notice is about
};

extern TFormViewService* FormViewService;
