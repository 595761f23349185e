// The service browser: what it lists and in which order, its three searches and the
// texts they refuse, opening a service for correcting and the row the correction
// lands on, deleting after the confirmation window, the printed list; and the whole
// road by keys from F7.
#include "AppFixture.h"
#include "Typing.h"

#include "accounts/UnitDriverBes.h"
#include "controls/DBControls.h"
#include "controls/DateEdit.h"
#include "data/UnitDM.h"
#include "dispatch/UnitService.h"
#include "dispatch/UnitViewService.h"
#include "masterdata/UnitDriver.h"
#include "reports/Document.h"
#include "reports/Progress.h"
#include "shell/UnitMain.h"

#include <QApplication>
#include <QTest>

using namespace typing;

namespace {

// The working date every test starts on; it holds one payment and two services, numbers 1 and 3,
// so a date search on it alone lists 1390/05/15#3 then 1390/05/15#1.
const QString kDay = QStringLiteral("1390/05/15");

// Every service row of the file, with what an edit or a delete could touch.
const char* kWholeTable = "select rowid || '|' || service_id || '|' || service_date || '|' || driver_id || '|' || "
                          "acount_id || '|' || service_moeny || '|' || service_percent || '|' || driver_bes || '|' || "
                          "driver_bes_no || '|' || ifnull(service_action, '') from service order by rowid";

// Each test gets a file filled by prepare and the main window on kDay; the helpers read
// FormViewService's grid and the service table, so each step can be checked both as "date#number"
// lines and as whole stored rows.
class ServiceBrowserTest : public AppTest {
protected:
    // Services over five days around one month, two subscribers and a service without
    // one, and two payments (service number 0) among them.
    void prepare(TestDb& d) override
    {
        // The agency share is 10 percent, which is why every service below stores a share one
        // tenth of its stored amount.
        d.exec("insert into payeh (Title, percent) values ('آژانس نمونه', 10)");
        // The driver statuses differ so that the delete test can check, through group_concat, that
        // deleting a service leaves every one of them as it was.
        d.exec("insert into driver (driver_id, driver_name, driver_status, driver_credit) values "
               "(1, 'علي رضايي', 1, 0), (2, 'حسن كريمي', 2, 0), (3, 'رضا احمدي', 0, 0)");
        // Subscribers 7 and 8; a service with acount 0 gets an empty name and stands for a service
        // without a subscriber.
        d.exec("insert into acount (acount_id, acount_name, acount_add) values (7, 'شركت البرز', 'خيابان يك'), "
               "(8, 'مريم احمدي', 'خيابان دو')");
        struct Row {
            int number;
            const char* date;
            int driver;
            int acount;
            int amount;
        };
        // Stored in this order, so rowids run 1 to 13 as listed, payments included: the fourth
        // row, number 3 of 1390/05/01, gets rowid 4, the id the print test expects for it.
        const Row rows[] = {
            {1, "1390/04/31", 1, 7, 10000}, {2, "1390/04/31", 2, 8, 20000}, {1, "1390/05/01", 1, 7, 30000},
            {3, "1390/05/01", 2, 0, 40000}, {2, "1390/05/01", 3, 8, 50000}, {0, "1390/05/15", 1, 0, 0},
            {1, "1390/05/15", 1, 7, 60000}, {3, "1390/05/15", 3, 7, 70000}, {1, "1390/05/31", 2, 8, 80000},
            {2, "1390/05/31", 1, 7, 90000}, {1, "1390/06/01", 1, 8, 11000}, {3, "1390/06/01", 2, 7, 12000},
            {0, "1390/06/01", 2, 0, 0},
        };
        // Indexed by driver id; entry 0 is empty so that drivers[1] is driver 1's name.
        const QStringList drivers{
            {}, QStringLiteral("علي رضايي"), QStringLiteral("حسن كريمي"), QStringLiteral("رضا احمدي")};
        // Counts payments so each gets its own driver_bes_no, 1 then 2.
        int payment = 0;
        for (const Row& r : rows) {
            // A payment sets no service_id and no subscriber, only its driver and payment number,
            // so it must drop out of every service search and of the fresh list.
            if (r.number == 0) {
                d.exec(QStringLiteral("insert into service (driver_bes_no, driver_id, driver_name, driver_bes, "
                                      "service_date, service_action) values (%1, %2, '%3', 50000000, '%4', 'p')")
                           .arg(++payment)
                           .arg(r.driver)
                           .arg(drivers[r.driver], QString::fromLatin1(r.date)));
                continue;
            }
            // Amounts are stored times 10000 and the share times 1000, one tenth of the stored
            // amount: 70000 becomes 700000000 and 70000000, which the grid shows as 70000 and
            // 7000.
            d.exec(QStringLiteral("insert into service (service_id, driver_id, driver_name, acount_id, acount_name, "
                                  "service_date, Service_time, service_start_add, service_target_add, "
                                  "service_moeny, service_percent, service_action) values (%1, %2, '%3', %4, "
                                  "'%5', '%6', '10:00:00', 'مبدا %1', 'مقصد %1', %7, %8, 's')")
                       .arg(r.number)
                       .arg(r.driver)
                       .arg(drivers[r.driver])
                       .arg(r.acount)
                       .arg(r.acount == 7   ? QStringLiteral("شركت البرز")
                            : r.acount == 8 ? QStringLiteral("مريم احمدي")
                                            : QString())
                       .arg(QString::fromLatin1(r.date))
                       .arg(qint64(r.amount) * 10000)
                       .arg(qint64(r.amount) * 1000));
        }
    }
    void SetUp() override
    {
        AppTest::SetUp();
        // A fatal failure in the base setup only returns from that function, so the test stops
        // here instead of using a main window the setup never finished.
        if (HasFatalFailure())
            return;
        // Both browser dates take this working date when the window shows, as the first test
        // checks.
        FormMain->setWorkingDate(kDay);
    }

    void openBrowser()
    {
        // Triggering N18 must show FormViewService; making it the active window lets the key
        // clicks that follow reach its widgets.
        FormMain->N18->trigger();
        ASSERT_TRUE(FormViewService->isVisible());
        QApplication::setActiveWindow(FormViewService);
    }
    // The listed services as "date#number", in the grid's order.
    static QStringList listed()
    {
        QStringList out;
        // Read from the grid's model rather than the query, so the checks cover what the grid
        // shows: column 1 is the date, column 0 the number.
        const QAbstractItemModel* m = FormViewService->DBGrid1->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 1).data().toString() + "#" + m->index(r, 0).data().toString();
        return out;
    }
    // The first line showing that service, or -1 when none does; with two services of one day
    // under one number it finds the upper one.
    static int lineOf(const QString& service) { return listed().indexOf(service); }
    // Selects a line of the grid by a click on it.
    static void select(const QString& service)
    {
        // A service not on view fails here, with its text in the failure message.
        const int line = lineOf(service);
        ASSERT_GE(line, 0) << service.toStdString();
        clickCell(FormViewService->DBGrid1, line);
        // The query's record number must follow the click, since opening, deleting and printing in
        // these tests go by the query's current row.
        ASSERT_EQ(DM->QueryViewService->recNo(), line);
    }
    // Types date digits over a date field key by key, after its fixed century.
    static void typeDate(TDateEdit* field, const QString& digits)
    {
        field->setFocus(Qt::MouseFocusReason);
        // Position 2 is past the fixed "13": typing "900501" fills the rest and the field reads
        // 1390/05/01, the slashes passed over.
        field->setCursorPosition(2);
        QTest::keyClicks(field, digits);
    }
    // Every stored row joined by pipes in rowid order, so two calls compare whole tables row by
    // row.
    QStringList table() const { return stored(db, kWholeTable); }
    // Prints any message boxes as the failure text, then clears them so the next check starts from
    // none.
    void noMessages()
    {
        EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("\n").toStdString();
        prompts.messages.clear();
    }
};

// The fresh list: newest date first, and within a day the higher number first; the two payments,
// number 0, are absent, which leaves 11 of the 13 rows.
const QStringList kEveryService = {"1390/06/01#3", "1390/06/01#1", "1390/05/31#2", "1390/05/31#1",
                                   "1390/05/15#3", "1390/05/15#1", "1390/05/01#3", "1390/05/01#2",
                                   "1390/05/01#1", "1390/04/31#2", "1390/04/31#1"};

} // namespace

TEST_F(ServiceBrowserTest, AFreshBrowserListsEveryServiceNewestFirstWithItsColumnsAndNames)
{
    openBrowser();
    EXPECT_EQ(FormViewService->windowTitle(), QStringLiteral("نمايش سرويسهاي صورت گرفته"));
    EXPECT_EQ(listed(), kEveryService);
    EXPECT_EQ(headings(FormViewService->DBGrid1->model()),
              QStringList({QStringLiteral("سرويس"), QStringLiteral("تاريخ"), QStringLiteral("ساعت"),
                           QStringLiteral("كدراننده"), QStringLiteral("اشتراك"), QStringLiteral("مبلغ سرويس"),
                           QStringLiteral("سهم آژانس")}));
    // The row of rowid 8: amount 700000000 and share 70000000 show divided by 10000, as 70000 and
    // 7000.
    EXPECT_EQ(rowTexts(FormViewService->DBGrid1->model(), lineOf("1390/05/15#3")),
              QStringList({"3", "1390/05/15", "10:00:00", "3", "7", "70000", "7000"}));

    // The four texts follow the grid's current line.
    select("1390/05/01#2");
    // Driver 3 and subscriber 8 of that service, and the two addresses prepare built from its
    // number 2.
    EXPECT_EQ(FormViewService->DBText1->text(), QStringLiteral("رضا احمدي"));
    EXPECT_EQ(FormViewService->DBText2->text(), QStringLiteral("مريم احمدي"));
    EXPECT_EQ(FormViewService->DBText3->text(), QStringLiteral("مبدا 2"));
    EXPECT_EQ(FormViewService->DBText4->text(), QStringLiteral("مقصد 2"));
    // Each label with its caption; the object name in the failure message tells which label
    // differs.
    const QList<std::pair<QLabel*, QString>> captions = {
        {FormViewService->Label1, QStringLiteral("نام راننده :")},
        {FormViewService->Label2, QStringLiteral("نام مشترك : ")},
        {FormViewService->Label3, QStringLiteral("مبدا :")},
        {FormViewService->Label4, QStringLiteral("مقصد :")},
        {FormViewService->Label5, QStringLiteral("تاريخ")},
        {FormViewService->Label6, QStringLiteral("تا تاريخ")},
        {FormViewService->Label7, QStringLiteral("جهت ويرايش سرويس بعد از انتخاب رديف مورد نظر کليد اينتر را بفشاريد")},
    };
    for (const auto& [label, caption] : captions)
        EXPECT_EQ(label->text(), caption) << label->objectName().toStdString();
    EXPECT_EQ(FormViewService->BitBtn1->text(), QStringLiteral("چاپ ليست"));
    EXPECT_EQ(FormViewService->BitBtn2->text(), QStringLiteral("حذف"));

    // On show: both dates are the working date, the grid has the focus.
    EXPECT_EQ(FormViewService->MaskEdit1->text(), kDay);
    EXPECT_EQ(FormViewService->MaskEdit2->text(), kDay);
    // The grid, not a date field, starts with the focus, so Enter right away opens the current
    // service.
    EXPECT_EQ(FormViewService->focusWidget(), FormViewService->DBGrid1);
}

TEST_F(ServiceBrowserTest, SearchesByNumberBySubscriberAndByARangeWithBothEnds)
{
    struct Step {
        const char* what;
        QLineEdit* field; // typed into with Enter; nullptr: the two dates
        QString text;     // the field's text, or the first date
        QString to;       // the second date
        QStringList expected;
    };
    openBrowser();
    QLineEdit* number = FormViewService->EditServiceId;
    QLineEdit* acount = FormViewService->EditAcountId;
    // Number and subscriber searches list in storage order, while the date searches list newest
    // first and the higher number first, as the fresh list does.
    const Step steps[] = {
        // No order is asked for: the rows come in the order they were stored.
        {"number 3 of every day", number, "3", {}, {"1390/05/01#3", "1390/05/15#3", "1390/06/01#3"}},
        {"number 2", number, "2", {}, {"1390/04/31#2", "1390/05/01#2", "1390/05/31#2"}},
        {"blanks around a number",
         number,
         " 1 ",
         {},
         {"1390/04/31#1", "1390/05/01#1", "1390/05/15#1", "1390/05/31#1", "1390/06/01#1"}},
        {"a number no service has", number, "9", {}, {}},
        {"a negative number", number, "-1", {}, {}},
        // Payments carry the number 0: they are never listed as services.
        {"number 0 lists no payment", number, "0", {}, {}},
        {"subscriber 8", acount, "8", {}, {"1390/04/31#2", "1390/05/01#2", "1390/05/31#1", "1390/06/01#1"}},
        {"subscriber 0: services without one, no payment", acount, "0", {}, {"1390/05/01#3"}},
        {"a subscriber without services", acount, "99", {}, {}},
        {"a month, both ends included",
         nullptr,
         "1390/05/01",
         "1390/05/31",
         {"1390/05/31#2", "1390/05/31#1", "1390/05/15#3", "1390/05/15#1", "1390/05/01#3", "1390/05/01#2",
          "1390/05/01#1"}},
        {"across a month's end",
         nullptr,
         "1390/04/31",
         "1390/05/01",
         {"1390/05/01#3", "1390/05/01#2", "1390/05/01#1", "1390/04/31#2", "1390/04/31#1"}},
        {"one day", nullptr, "1390/06/01", "1390/06/01", {"1390/06/01#3", "1390/06/01#1"}},
        {"from after to lists nothing", nullptr, "1390/05/31", "1390/05/01", {}},
        {"a day without services", nullptr, "1390/05/02", "1390/05/14", {}},
        // Dates compare as they read, blanks included: a blank sorts before any digit.
        {"a first date not filled in",
         nullptr,
         "1390/05/  ",
         "1390/05/01",
         {"1390/05/01#3", "1390/05/01#2", "1390/05/01#1"}},
        {"a last date not filled in", nullptr, "1390/04/01", "1390/05/  ", {"1390/04/31#2", "1390/04/31#1"}},
    };
    // A step with a field types its text and Enter; a step without one sets both dates and
    // releases a key in the second date.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.field) {
            typeEnter(s.field, s.text);
        } else {
            // Any key released in a date field searches with both dates as they read.
            FormViewService->MaskEdit1->setText(s.text);
            FormViewService->MaskEdit2->setText(s.to);
            // End moves nothing in a full field, but its key release is what starts the date
            // search.
            QTest::keyClick(FormViewService->MaskEdit2, Qt::Key_End);
        }
        EXPECT_EQ(listed(), s.expected);
        // No step in this table is refused, so the notice must stay hidden after each of them.
        EXPECT_FALSE(FormViewService->LabelNotice->isVisible());
    }
    noMessages();

    // Enter in an empty field leaves the last search on view.
    typeEnter(number, "2");
    typeEnter(number, "");
    typeEnter(acount, "");
    EXPECT_EQ(listed(), QStringList({"1390/04/31#2", "1390/05/01#2", "1390/05/31#2"}));
}

TEST_F(ServiceBrowserTest, ARangeTypedDigitByDigitSearchesAtEveryKey)
{
    openBrowser();
    FormViewService->MaskEdit1->setText("1390/  /  ");
    FormViewService->MaskEdit2->setText("1390/  /  ");
    int searches = 0;
    // Counts each opening of the view query, one per search.
    QObject::connect(DM->QueryViewService, &DataSet::opened, FormViewService, [&] { ++searches; });
    auto inForce = [] { return DM->QueryViewService->SQL.text(); };

    typeDate(FormViewService->MaskEdit1, "900501");
    // One search per digit: six keys give six searches, even while the first date is only half
    // typed.
    EXPECT_EQ(searches, 6);
    // Enter in the first date hands the focus to the second, where the next digits go.
    QTest::keyClick(FormViewService->MaskEdit1, Qt::Key_Return);
    ASSERT_EQ(FormViewService->focusWidget(), FormViewService->MaskEdit2);
    FormViewService->MaskEdit2->setCursorPosition(2);
    const QString digits = "900531";
    // After the third digit the second date reads "1390/0 /  " with blanks, and the query's upper
    // end must be exactly that text, blanks and all.
    for (int i = 0; i < digits.size(); ++i) {
        QTest::keyClick(FormViewService->MaskEdit2, digits[i].toLatin1());
        // The search in force is the range as the two fields read at this key.
        EXPECT_TRUE(inForce().contains("(service_date>='1390/05/01') and (service_date<='" +
                                       FormViewService->MaskEdit2->text() + "')"))
            << inForce().toStdString();
    }
    EXPECT_EQ(FormViewService->MaskEdit2->text(), "1390/05/31");
    EXPECT_EQ(listed(), QStringList({"1390/05/31#2", "1390/05/31#1", "1390/05/15#3", "1390/05/15#1", "1390/05/01#3",
                                     "1390/05/01#2", "1390/05/01#1"}));
    noMessages();
}

TEST_F(ServiceBrowserTest, TextThatIsNoWholeNumberEmptiesTheListWithANoticeAndInjectsNothing)
{
    openBrowser();
    // Taken once: no refused text may change any stored row.
    const QStringList before = table();
    // Quotes, SQL fragments, a wildcard, 2147483648 (one past the 32-bit int range), a decimal, an
    // exponent, a non-ASCII digit, hex and a lone blank: none is a whole number.
    const QStringList texts = {"abc",
                               "3'",
                               "3' or '1'='1",
                               "1 or 1=1",
                               "3; delete from service",
                               "3)--",
                               "%",
                               "2147483648",
                               "1.5",
                               "1e3",
                               "۳",
                               "0x10",
                               "'",
                               " "};
    // Each field with the notice its refusal shows; the notice texts come from TFormViewService
    // and are not spelled out here.
    struct Field {
        QLineEdit* edit;
        QString notice;
    } fields[] = {{FormViewService->EditServiceId, TFormViewService::serviceNumberNotice()},
                  {FormViewService->EditAcountId, TFormViewService::acountNumberNotice()}};
    for (const Field& f : fields) {
        for (const QString& t : texts) {
            SCOPED_TRACE(f.edit->objectName().toStdString() + ": " + t.toStdString());
            // Searching number 3 first lists three lines, so an emptied list proves the refused
            // text acted.
            typeEnter(FormViewService->EditServiceId, "3");
            ASSERT_EQ(listed().size(), 3);
            typeEnter(f.edit, t);
            EXPECT_TRUE(listed().isEmpty());
            EXPECT_TRUE(FormViewService->LabelNotice->isVisible());
            EXPECT_EQ(FormViewService->LabelNotice->text(), f.notice);
            // The trimmed text must not reach the query's SQL; a blank trims to empty, which any
            // text contains, so for it a control character is looked for instead.
            EXPECT_FALSE(DM->QueryViewService->SQL.text().contains(t.trimmed().isEmpty() ? "\x01" : t.trimmed()));
            // No message box: the keyboard stays in the field.
            noMessages();
            EXPECT_EQ(table(), before);
        }
        // The notice goes once the field holds a whole number again, or nothing.
        QTest::keyClick(f.edit, Qt::Key_Backspace);
        EXPECT_FALSE(FormViewService->LabelNotice->isVisible());
        // 7x is refused; deleting the x leaves 7, a whole number, and the notice goes at that key
        // alone, without Enter.
        typeEnter(f.edit, "7x");
        ASSERT_TRUE(FormViewService->LabelNotice->isVisible());
        QTest::keyClick(f.edit, Qt::Key_Backspace);
        EXPECT_FALSE(FormViewService->LabelNotice->isVisible());
        // Emptied so the other field's round and the later steps start from a blank field.
        f.edit->clear();
    }

    // Another field's search takes it away too, and so does a date.
    typeEnter(FormViewService->EditAcountId, "x");
    ASSERT_TRUE(FormViewService->LabelNotice->isVisible());
    typeEnter(FormViewService->EditServiceId, "9");
    EXPECT_FALSE(FormViewService->LabelNotice->isVisible());
    typeEnter(FormViewService->EditServiceId, "y");
    ASSERT_TRUE(FormViewService->LabelNotice->isVisible());
    // Home only moves the cursor, yet its key release searches both dates, still kDay, and hides
    // the notice.
    QTest::keyClick(FormViewService->MaskEdit1, Qt::Key_Home);
    EXPECT_FALSE(FormViewService->LabelNotice->isVisible());
    EXPECT_EQ(listed(), QStringList({"1390/05/15#3", "1390/05/15#1"}));
}

TEST_F(ServiceBrowserTest, TheLastSearchOutlivesTheWindowAndTheDatesSearchOnlyAtAKey)
{
    openBrowser();
    typeEnter(FormViewService->EditServiceId, "3");
    // Kept to show that reopening runs the same query text.
    const QString sql = DM->QueryViewService->SQL.text();
    QTest::keyClick(FormViewService, Qt::Key_Escape);
    EXPECT_FALSE(FormViewService->isVisible());

    // A service stored meanwhile shows at the reopening, under the same search.
    DM->db().exec("insert into service (service_id, service_date, driver_id) values (3, '1390/05/20', 1)");
    FormMain->setWorkingDate("1390/05/31");
    openBrowser();
    // The search survives hiding and reopening; the dates take the new working date but search
    // nothing until a key is released in one of them.
    EXPECT_EQ(DM->QueryViewService->SQL.text(), sql);
    EXPECT_EQ(listed(), QStringList({"1390/05/01#3", "1390/05/15#3", "1390/06/01#3", "1390/05/20#3"}));
    EXPECT_EQ(FormViewService->EditServiceId->text(), "3");
    EXPECT_EQ(FormViewService->MaskEdit1->text(), "1390/05/31");
    EXPECT_EQ(FormViewService->MaskEdit2->text(), "1390/05/31");

    // A key released in a date field: the working date's services.
    QTest::keyClick(FormViewService->MaskEdit1, Qt::Key_Right);
    EXPECT_EQ(listed(), QStringList({"1390/05/31#2", "1390/05/31#1"}));
}

// ---------------------------------------------------------------- open for correcting

TEST_F(ServiceBrowserTest, EnterOpensTheSelectedServiceAndTheCorrectionLandsOnIt)
{
    // Two services of one day under one number, as two desks could store them before
    // numbers were settled under the write lock: each line opens and corrects its own.
    DM->db().exec("insert into service (service_id, driver_id, driver_name, acount_id, service_date, "
                  "service_start_add, service_target_add, service_moeny) values (1, 2, 'حسن كريمي', 8, "
                  "'1390/05/15', 'مبدا دوم', 'مقصد دوم', 650000000)");
    // The added row stores 650000000 for its amount, so its field in the service window should
    // read 65000.
    openBrowser();
    typeEnter(FormViewService->EditServiceId, "1");
    QList<int> lines;
    // The two lines of 1390/05/15#1 are gathered bottom first, so the lower line is opened and
    // corrected before the upper.
    for (int i = 0; i < listed().size(); ++i)
        if (listed()[i] == "1390/05/15#1")
            lines.prepend(i);
    ASSERT_EQ(lines.size(), 2);
    for (int line : lines) {
        SCOPED_TRACE(line);
        const QStringList before = table();
        clickCell(FormViewService->DBGrid1, line);
        const QString driver = DM->QueryViewService->asString("driver_id");
        // The grid's amount, already divided by 10000, is what the service window's amount field
        // must show.
        const QString amount = DM->QueryViewService->asString("service_moeny");
        // The rowid of the clicked line; the service window must hold this key so the correction
        // lands on this row and not on the other service numbered 1.
        const qint64 key = DM->QueryViewService->currentKey();
        // Enter on the grid opens FormService in edit mode for the current line, with the focus on
        // the amount.
        QTest::keyClick(FormViewService->DBGrid1, Qt::Key_Return);
        ASSERT_TRUE(FormService->isVisible());
        QApplication::setActiveWindow(FormService);
        EXPECT_EQ(FormService->EditServiceId->text(), "1");
        EXPECT_EQ(FormService->EditDriverId->text(), driver);
        EXPECT_EQ(FormService->EditMoney->text(), amount);
        EXPECT_EQ(FormService->MaskEdit1->text(), "1390/05/15");
        EXPECT_TRUE(FormService->EditMode);
        EXPECT_EQ(FormService->NumberHold, 1);
        EXPECT_TRUE(FormService->BitBtn2->isVisible());
        EXPECT_FALSE(FormService->BitBtn1->isVisible());
        EXPECT_EQ(FormService->focusWidget(), FormService->EditMoney);
        EXPECT_EQ(FormService->heldKey(), key);

        // Retyping the date does not renumber the service.
        FormService->MaskEdit1->setFocus();
        FormService->MaskEdit1->setCursorPosition(2);
        QTest::keyClicks(FormService->MaskEdit1, "900516");
        EXPECT_EQ(FormService->EditServiceId->text(), "1");

        overtype(FormService->EditMoney, QString::number(1000 + line));
        QTest::keyClick(FormService->EditMoney, Qt::Key_Return);
        // Enter in the amount moves the focus to BitBtn2, and Enter there stores the correction
        // and hides the window.
        ASSERT_EQ(FormService->focusWidget(), FormService->BitBtn2);
        QTest::keyClick(FormService->BitBtn2, Qt::Key_Return);
        noMessages();
        EXPECT_FALSE(FormService->isVisible());

        // That row changed, and no other.
        const QStringList after = table();
        ASSERT_EQ(after.size(), before.size());
        for (int i = 0; i < after.size(); ++i) {
            if (after[i].startsWith(QString::number(key) + "|"))
                EXPECT_TRUE(after[i].contains("|1390/05/16|" + driver + "|")) << after[i].toStdString();
            else
                EXPECT_EQ(after[i], before[i]);
        }
        EXPECT_EQ(stored(db, "select service_moeny from service where rowid=" + QString::number(key)),
                  QStringList{QString::number(qint64(1000 + line) * 10000)});
        // The browser shows the change under the same search.
        EXPECT_EQ(DM->QueryViewService->SQL.text(), "select *\nfrom service\nwhere (service_id<>0) and (service_id=1)");
        bool shown = false;
        for (int r = 0; r < listed().size(); ++r)
            shown = shown || rowTexts(FormViewService->DBGrid1->model(), r).value(5) == QString::number(1000 + line);
        EXPECT_TRUE(shown);
    }
}

TEST_F(ServiceBrowserTest, TheCorrectionWritesTheLoadedServiceWhereverTheTableMovedMeanwhile)
{
    openBrowser();
    select("1390/05/01#2");
    const qint64 key = DM->QueryViewService->currentKey();
    QTest::keyClick(FormViewService->DBGrid1, Qt::Key_Return);
    ASSERT_TRUE(FormService->isVisible());

    // A payment registered in between: the service table's current row is the payment.
    FormMain->N17->trigger();
    ASSERT_TRUE(FormDriverBes->isVisible());
    typeEnter(FormDriverBes->EditDriverId, "1");
    retype(FormDriverBes->EditMoney, "5000");
    QTest::mouseClick(FormDriverBes->BitBtn1, Qt::LeftButton);
    noMessages();
    ASSERT_NE(DM->ADOTableService->currentKey(), key);
    const QStringList before = table();
    // The payment is the newest row, so it sorts last in rowid order.
    const QString payment = before.last();

    QApplication::setActiveWindow(FormService);
    // Amount 55000 is stored as 550000000 with a 10 percent share of 55000000.
    retype(FormService->EditMoney, "55000");
    QTest::mouseClick(FormService->BitBtn2, Qt::LeftButton);
    noMessages();
    const QStringList after = table();
    ASSERT_EQ(after.size(), before.size());
    // The payment row, current in the service table during the store, must come out untouched.
    EXPECT_EQ(after.last(), payment);
    for (int i = 0; i < after.size(); ++i) {
        // Only the loaded service changes: number 2 of 1390/05/01 with driver 3 and subscriber 8
        // kept, the new amount and share, and its action text rewritten.
        if (after[i].startsWith(QString::number(key) + "|"))
            EXPECT_EQ(after[i], QString::number(key) + QStringLiteral("|2|1390/05/01|3|8|550000000|55000000|0|0|انجام "
                                                                      "سرويس شماره 2"));
        else
            EXPECT_EQ(after[i], before[i]);
    }
}

TEST_F(ServiceBrowserTest, ACorrectionOfAServiceDeletedMeanwhileWritesNothingAndSaysSo)
{
    struct Case {
        const char* what;
        const char* service;
        bool byAnotherDesk; // else deleted from this browser after Yes
    } cases[] = {
        {"deleted from this browser", "1390/05/31#1", false},
        {"deleted by another desk", "1390/05/31#2", true},
    };
    // Each case opens a different service, since the first case's row is gone after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openBrowser();
        select(c.service);
        const qint64 key = DM->QueryViewService->currentKey();
        QTest::keyClick(FormViewService->DBGrid1, Qt::Key_Return);
        ASSERT_TRUE(FormService->isVisible());
        if (c.byAnotherDesk) {
            // Deleted straight in the file, as from another desk, while FormService still holds
            // the row.
            db.exec("delete from service where rowid=" + QString::number(key));
        } else {
            QApplication::setActiveWindow(FormViewService);
            // Yes on FormConfirm while the browser's delete is asking.
            prompts.onModal = [](QWidget&) { QTest::mouseClick(FormConfirm->BitBtn1, Qt::LeftButton); };
            QTest::mouseClick(FormViewService->BitBtn2, Qt::LeftButton);
            prompts.onModal = nullptr;
        }
        // In both cases the row is gone before the correction is pressed.
        ASSERT_TRUE(stored(db, "select rowid from service where rowid=" + QString::number(key)).isEmpty());
        const QStringList before = table();

        QApplication::setActiveWindow(FormService);
        retype(FormService->EditMoney, "1");
        QTest::mouseClick(FormService->BitBtn2, Qt::LeftButton);
        // Exactly this one message, with no row written or added.
        EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("اين سرويس ديگر در فايل نيست و ويرايش آن ثبت نشد")});
        prompts.messages.clear();
        EXPECT_EQ(table(), before);
        // The window keeps its fields.
        EXPECT_TRUE(FormService->isVisible());
        EXPECT_EQ(FormService->EditMoney->text(), "1");
        // Hidden by hand so the next case opens FormService afresh.
        FormService->hide();
        // The other desk's deletion: the next case opens a service the file still holds.
        DM->ADOTableService->refresh();
    }
}

TEST_F(ServiceBrowserTest, ACorrectionTheFileRefusesKeepsTheFieldsAndIsStoredOnceWhenPressedAgain)
{
    openBrowser();
    select("1390/05/15#3");
    const qint64 key = DM->QueryViewService->currentKey();
    QTest::keyClick(FormViewService->DBGrid1, Qt::Key_Return);
    ASSERT_TRUE(FormService->isVisible());
    QApplication::setActiveWindow(FormService);
    const QStringList before = table();
    retype(FormService->EditMoney, "71000");

    // The commit refused, as on a full disk: nothing stored, the window as it was.
    DM->db().failNextCommit();
    QTest::mouseClick(FormService->BitBtn2, Qt::LeftButton);
    EXPECT_EQ(prompts.messages.size(), 1);
    prompts.messages.clear();
    EXPECT_EQ(table(), before);
    EXPECT_FALSE(DM->db().inTransaction());
    EXPECT_TRUE(FormService->isVisible());
    EXPECT_EQ(FormService->EditMoney->text(), "71000");
    EXPECT_EQ(FormService->NumberHold, 1);

    // Pressed again: that row, once.
    QTest::mouseClick(FormService->BitBtn2, Qt::LeftButton);
    noMessages();
    EXPECT_FALSE(FormService->isVisible());
    const QStringList after = table();
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i) {
        if (after[i].startsWith(QString::number(key) + "|"))
            EXPECT_TRUE(after[i].contains("|710000000|71000000|")) << after[i].toStdString();
        else
            EXPECT_EQ(after[i], before[i]);
    }
}

// ---------------------------------------------------------------- delete

TEST_F(ServiceBrowserTest, DeleteActsOnlyAfterYesAndOnTheSelectedService)
{
    using Answer = std::function<void()>;
    // Each case answers FormConfirm its own way; only Yes deletes.
    struct Case {
        const char* what;
        Answer answer;
        bool deleted;
    } cases[] = {
        {"No", [] { QTest::mouseClick(FormConfirm->BitBtn2, Qt::LeftButton); }, false},
        {"Escape", [] { QTest::keyClick(FormConfirm, Qt::Key_Escape); }, false},
        {"Yes", [] { QTest::mouseClick(FormConfirm->BitBtn1, Qt::LeftButton); }, true},
    };
    // Two services of one day under one number: the line chosen is the one deleted.
    DM->db().exec("insert into service (service_id, driver_id, service_date, service_moeny) values "
                  "(1, 3, '1390/05/15', 990000)");
    openBrowser();
    // Driver statuses joined in one text and compared after each case: deleting a service changes
    // none of them.
    const QString turns = stored(db, "select group_concat(driver_status) from driver").value(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QApplication::setActiveWindow(FormViewService);
        const QStringList before = table();
        // The line of the added service (driver 3) of the two.
        int line = lineOf("1390/05/15#1");
        clickCell(FormViewService->DBGrid1, line);
        if (DM->QueryViewService->asString("driver_id") != "3")
            clickCell(FormViewService->DBGrid1, ++line);
        const qint64 key = DM->QueryViewService->currentKey();
        ASSERT_EQ(DM->QueryViewService->asString("driver_id"), "3");
        int reopened = 0;
        // Counts reopenings of the list during the delete.
        const auto counter = QObject::connect(DM->QueryViewService, &DataSet::opened, FormViewService,
                                              [&] { ++reopened; });
        // The one modal must be FormConfirm with its question; the case then answers it.
        prompts.onModal = [&](QWidget& w) {
            EXPECT_EQ(&w, FormConfirm);
            EXPECT_EQ(FormConfirm->Label1->text(), QStringLiteral("آيا مطمئن هستيد ؟"));
            c.answer();
        };
        QTest::mouseClick(FormViewService->BitBtn2, Qt::LeftButton);
        QObject::disconnect(counter);
        EXPECT_EQ(prompts.modals.size(), 1);
        prompts.modals.clear();
        noMessages();
        EXPECT_EQ(reopened, 1); // the list is read again, also after No

        QStringList expected = before;
        // Only the chosen row leaves the table; the others keep their order.
        if (c.deleted)
            expected.removeIf([key](const QString& r) { return r.startsWith(QString::number(key) + "|"); });
        EXPECT_EQ(table(), expected);
        EXPECT_EQ(listed().count("1390/05/15#1"), c.deleted ? 1 : 2);
        EXPECT_EQ(stored(db, "select group_concat(driver_status) from driver").value(0), turns);
    }
    // The other service of that number is the one left.
    EXPECT_EQ(stored(db, "select driver_id from service where service_id=1 and service_date='1390/05/15'"),
              QStringList{"1"});

    // Nothing listed: the button does nothing, without a question.
    typeEnter(FormViewService->EditServiceId, "9");
    QTest::mouseClick(FormViewService->BitBtn2, Qt::LeftButton);
    QTest::keyClick(FormViewService->DBGrid1, Qt::Key_Return);
    EXPECT_TRUE(prompts.modals.isEmpty());
    EXPECT_FALSE(FormService->isVisible());
    noMessages();
}

// ---------------------------------------------------------------- print

namespace {

// One printed line per service over all pages: "id|date|amount|driver|subscriber".
QStringList printedLines(const reports::Document& doc)
{
    // Boxes are matched by index on each page: the ith QRDBText5 goes with the ith box of each
    // other name, in the order id, date, amount, driver, subscriber.
    QStringList out;
    for (const reports::Page& page : doc.pages) {
        const auto ids = page.boxesNamed("QRDBText5");
        for (int i = 0; i < ids.size(); ++i)
            out << QStringList{ids[i]->text, page.box("QRDBText6", i)->text, page.box("QRDBText7", i)->text,
                               page.box("QRDBText2", i)->text, page.box("QRDBText1", i)->text}
                       .join('|');
    }
    return out;
}

// The same for what the grid lists, with the row keys of its lines.
QStringList listedLines()
{
    // Column 1 is the date, 5 the amount, 3 the driver and 4 the subscriber, as in printedLines;
    // the id is the query's "id" field at that row.
    QStringList out;
    Query& q = *DM->QueryViewService;
    const QAbstractItemModel* m = FormViewService->DBGrid1->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        const QStringList cells = rowTexts(m, r);
        out << QStringList{QString::number(q.valueAt(r, q.fieldIndex("id")).toLongLong()), cells[1], cells[5], cells[3],
                           cells[4]}
                   .join('|');
    }
    return out;
}

} // namespace

TEST_F(ServiceBrowserTest, ThePrintedListHoldsExactlyTheListedServices)
{
    struct Case {
        const char* what;
        std::function<void()> search;
        int rows;
    } cases[] = {
        {"fresh", [] {}, 11},
        {"a month",
         [] {
             FormViewService->MaskEdit1->setText("1390/05/01");
             FormViewService->MaskEdit2->setText("1390/05/31");
             QTest::keyClick(FormViewService->MaskEdit2, Qt::Key_End);
         },
         7},
        {"number 3", [] { typeEnter(FormViewService->EditServiceId, "3"); }, 3},
        {"nothing found", [] { typeEnter(FormViewService->EditAcountId, "55"); }, 0},
        {"a refused text", [] { typeEnter(FormViewService->EditAcountId, "5'"); }, 0},
    };
    openBrowser();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        previews.clear();
        c.search();
        ASSERT_EQ(listed().size(), c.rows);
        const int line = c.rows > 1 ? 1 : c.rows - 1;
        if (line >= 0)
            clickCell(FormViewService->DBGrid1, line);
        QTest::mouseClick(FormViewService->BitBtn1, Qt::LeftButton);
        noMessages();
        ASSERT_EQ(previews.size(), 1);
        const reports::Document& doc = *previews[0];
        // One title band and one detail band per listed service, whatever the page count.
        EXPECT_EQ(doc.bandCount("TitleBand1"), 1);
        EXPECT_EQ(doc.bandCount("DetailBand1"), c.rows);
        // The printed lines match the grid's lines, row key first, in the same order.
        EXPECT_EQ(printedLines(doc), listedLines());
        // The grid stays on the line it was on.
        EXPECT_EQ(DM->QueryViewService->recNo(), line);
    }
    // The id printed is the row key, not the day's number.
    typeEnter(FormViewService->EditServiceId, "3");
    previews.clear();
    QTest::mouseClick(FormViewService->BitBtn1, Qt::LeftButton);
    ASSERT_EQ(previews.size(), 1);
    EXPECT_EQ(printedLines(*previews[0]),
              QStringList({"4|1390/05/01|40000|2|0", "8|1390/05/15|70000|3|7", "12|1390/06/01|12000|2|7"}));
}

TEST_F(ServiceBrowserTest, PrintingShowsItsProgressAndStoppedShowsNothing)
{
    // Records each progress run: its work name, its total, its last count done and how many runs
    // ended.
    reports::ScriptedProgress progress;
    openBrowser();
    QTest::mouseClick(FormViewService->BitBtn1, Qt::LeftButton);
    ASSERT_EQ(previews.size(), 1);
    // One layout run over the 11 services, counted to the end.
    ASSERT_EQ(progress.works, QStringList{reports::Progress::layingOut()});
    EXPECT_EQ(progress.totals, QList<int>{11});
    EXPECT_EQ(progress.lastDone, QList<int>{11});
    EXPECT_EQ(progress.ended, 1);

    // Stopped after four rows: no preview, no message; the grid keeps its line.
    clickCell(FormViewService->DBGrid1, 2);
    // The run recorded at index 1 stops after four rows: its last count is 4, it still ends, and
    // no preview is added.
    progress.stopAt = 1;
    progress.stopAfter = 4;
    QTest::mouseClick(FormViewService->BitBtn1, Qt::LeftButton);
    EXPECT_EQ(previews.size(), 1);
    EXPECT_EQ(progress.lastDone.value(1), 4);
    EXPECT_EQ(progress.ended, 2);
    noMessages();
    // The line clicked before printing stays current after the stopped run.
    EXPECT_EQ(DM->QueryViewService->recNo(), 2);
}

// ---------------------------------------------------------------- the whole road by keys

TEST_F(ServiceBrowserTest, ByKeysFromF7ThroughACorrectionADeletionAndThePrintedList)
{
    // The main window shown and active, so the F7 key press reaches it.
    FormMain->show();
    FormMain->setWorkingDate(kDay);
    QApplication::setActiveWindow(FormMain);

    // F7: every service, the grid in focus.
    QTest::keyClick(FormMain, Qt::Key_F7);
    ASSERT_TRUE(FormViewService->isVisible());
    QApplication::setActiveWindow(FormViewService);
    EXPECT_EQ(listed(), kEveryService);
    ASSERT_EQ(FormViewService->focusWidget(), FormViewService->DBGrid1);

    // Tab to the first date; the month typed digit by digit into the two dates, Enter
    // between them.
    QTest::keyClick(FormViewService->DBGrid1, Qt::Key_Tab);
    ASSERT_EQ(FormViewService->focusWidget(), FormViewService->MaskEdit1);
    // Tab put the focus in the first date; the cursor goes past "13" before typing, as typeDate
    // does.
    FormViewService->MaskEdit1->setCursorPosition(2);
    QTest::keyClicks(FormViewService->MaskEdit1, "900501");
    QTest::keyClick(FormViewService->MaskEdit1, Qt::Key_Return);
    ASSERT_EQ(FormViewService->focusWidget(), FormViewService->MaskEdit2);
    FormViewService->MaskEdit2->setCursorPosition(2);
    QTest::keyClicks(FormViewService->MaskEdit2, "900531");
    const QStringList month = {"1390/05/31#2", "1390/05/31#1", "1390/05/15#3", "1390/05/15#1",
                               "1390/05/01#3", "1390/05/01#2", "1390/05/01#1"};
    EXPECT_EQ(listed(), month);

    // A service chosen in the grid, Enter: the service window, the amount corrected.
    select("1390/05/15#3");
    QTest::keyClick(FormViewService->DBGrid1, Qt::Key_Return);
    ASSERT_TRUE(FormService->isVisible());
    QApplication::setActiveWindow(FormService);
    ASSERT_EQ(FormService->focusWidget(), FormService->EditMoney);
    EXPECT_EQ(FormService->EditMoney->text(), "70000");
    // Selecting all first makes the typed 72500 replace 70000 instead of adding to it.
    FormService->EditMoney->selectAll();
    typeText(FormService->EditMoney, "72500");
    QTest::keyClick(FormService->EditMoney, Qt::Key_Return);
    ASSERT_EQ(FormService->focusWidget(), FormService->BitBtn2);
    // Stored: the browser keeps the month and shows 72500 with share 7250, one tenth.
    QTest::keyClick(FormService->BitBtn2, Qt::Key_Return);
    noMessages();
    EXPECT_FALSE(FormService->isVisible());
    EXPECT_EQ(listed(), month);
    EXPECT_EQ(rowTexts(FormViewService->DBGrid1->model(), lineOf("1390/05/15#3")),
              QStringList({"3", "1390/05/15", "10:00:00", "3", "7", "72500", "7250"}));

    // Another one deleted after Yes.
    QApplication::setActiveWindow(FormViewService);
    select("1390/05/01#2");
    // Enter on FormConfirm's focused button; the deletion checked below shows that button answers
    // Yes.
    prompts.onModal = [](QWidget&) { QTest::keyClick(FormConfirm->focusWidget(), Qt::Key_Return); };
    FormViewService->BitBtn2->setFocus();
    QTest::keyClick(FormViewService->BitBtn2, Qt::Key_Return);
    // Exactly one modal, FormConfirm, and 1390/05/01#2 gone from the grid and the file.
    EXPECT_EQ(prompts.modals, QStringList{"FormConfirm"});
    QStringList left = month;
    left.removeAll("1390/05/01#2");
    EXPECT_EQ(listed(), left);
    EXPECT_TRUE(stored(db, "select rowid from service where service_date='1390/05/01' and service_id=2").isEmpty());

    // The list printed: exactly the services on view.
    FormViewService->BitBtn1->setFocus();
    // Six lines, the month's seven less the deleted one, with rowid 8 carrying its corrected
    // amount.
    QTest::keyClick(FormViewService->BitBtn1, Qt::Key_Return);
    ASSERT_EQ(previews.size(), 1);
    EXPECT_EQ(printedLines(*previews[0]), listedLines());
    EXPECT_EQ(printedLines(*previews[0]).size(), 6);
    EXPECT_TRUE(printedLines(*previews[0]).contains("8|1390/05/15|72500|3|7"));
    noMessages();

    // Escape closes the browser from the keyboard, ending the road.
    QTest::keyClick(FormViewService, Qt::Key_Escape);
    EXPECT_FALSE(FormViewService->isVisible());
}
