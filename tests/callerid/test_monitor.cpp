// The line monitor driven by an in-process device: the kinds of event and what each does
// to the line's indicator, the description list, the device log and the recordings; the
// call log row and the subscriber look-up of a caller; events for lines never announced;
// listening and recording by mouse; the caller display without a device library.
#include "MonitorFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTextBlock>

#include "users/Unit10.h"

#include <limits>
#include <thread>

using namespace monitor_test;

namespace {

// A marker in a case's expected saves, never sent itself: where it appears, the expected request
// is built at check time from RecordingFileName and the form's now(), since the file name depends
// on the moment.
const QString kStartRecording = QStringLiteral("start");

} // namespace

// Each case gets its own line (case i on line i + 1), so the state left by one case's events never
// reaches the next one.
TEST_F(MonitorTest, EachKindOfEventSetsTheLineDescribesItAndStartsOrStopsRecording)
{
    // Only the fields a case names differ from the defaults: recording starts false and digits
    // empty, so most rows stop after saves.
    struct Case {
        const char* what;
        QStringList before; // events sent first on the same line
        QString event;
        quint8 state;
        QString description; // empty: nothing described
        QStringList saves;   // the recording requests of the event ("start", or "" to stop)
        bool recording = false;
        QString digits;
    };
    // The before events build the prior state the event is judged against; e.g. "N12D4455" after
    // "F" reports the 12 seconds and the dialled 4455, while after only "R1" it gives the plain
    // put-down text.
    const Case cases[] = {
        {"ring", {}, "R1", lsRinging, "در حال زنگ خوردن 1 بار", {}},
        {"ring count as sent", {"R1"}, "R12", lsRinging, "در حال زنگ خوردن 12 بار", {}},
        {"pick-up records", {}, "F", lsOffHook, "گوشي برداشته شده است", {kStartRecording}},
        {"put down after pick-up", {"F"}, "N12D", lsOnHook, "گوشي پس از 12 ثانيه گذاشته شده است", {""}},
        {"put down with dialling",
         {"F"},
         "N12D4455",
         lsOnHook,
         "گوشي پس از 12 ثانيه و شماره گيري 4455 گذاشته شده است",
         {""}},
        {"put down after a ring alone", {"R1"}, "N12D4455", lsOnHook, "گوشي گذاشته شده است", {""}},
        {"no device", {}, "Q", lsNoDevice, "دستگاه مربوطه متصل نيست", {""}},
        {"no line", {}, "X", lsNoLine, "خط تلفن قطع است", {""}},
        {"a key", {"F"}, "D5", lsOffHook, "دکمه فشرده شده 5", {}, false, "5"},
        {"keys add up", {"F", "D1"}, "D#", lsOffHook, "دکمه فشرده شده #", {}, false, "1#"},
        {"recording started",
         {},
         "ISAVE /calls/a b.mp3",
         lsUnknown,
         "ذخيره سازي شروع شده است /calls/a b.mp3",
         {},
         true},
        {"recording stopped, lower case", {"ISAVE x.mp3"}, "Isaves", lsUnknown, "ذخيره سازي متوقف شده است", {}},
        {"recording stopped", {"ISAVE x.mp3"}, "ISAVES", lsUnknown, "ذخيره سازي متوقف شده است", {}},
        {"recording failed", {"ISAVE x.mp3"}, "IFAIL disk full", lsUnknown, "ذخيره سازي انجام نشد disk full", {}},
        {"another I word", {"ISAVE x.mp3"}, "IHELLO", lsUnknown, "", {}, true},
        {"unknown kind", {"R1"}, "Z1", lsRinging, "", {}},
        {"kind in lower case", {}, "r1", lsUnknown, "", {}},
        {"ring count not a number", {}, "Rxy", lsUnknown, "", {}},
        {"empty text", {"F"}, "", lsOffHook, "", {}},
        {"caller without date and time", {}, "C0912", lsUnknown, "", {}},
        {"caller with a short date and time", {}, "C0912,1234", lsUnknown, "", {}},
    };
    const int n = int(std::size(cases));
    // One indicator per case, announced before any case runs, so every line number used below has
    // its button.
    announce(n);
    ASSERT_EQ(FormSample->phones().size(), n);
    for (int i = 0; i < n; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const int line = i + 1;
        // Setup events run first, and the counters and the saves list are taken afterwards, so the
        // checks below measure only the event under test.
        for (const QString& e : c.before)
            fire(line, e);
        device().saves.clear();
        const int described = descriptions();
        const int memo = panel()->Memo1->blockCount();
        const int logged = FormSample->ListBoxLog->count();
        const int rows = cidRows().size();

        fire(line, c.event);

        TPhoneButton* b = FormSample->phone(line);
        EXPECT_EQ(b->State(), c.state);
        EXPECT_EQ(b->Recording(), c.recording);
        EXPECT_EQ(b->Digits(), c.digits);
        // The event itself is always in the monitor log.
        EXPECT_GE(FormSample->ListBoxLog->count(), logged + 1);
        EXPECT_TRUE(FormSample->ListBoxLog->item(logged)->text().endsWith(": [" + QString::number(line) + "] " +
                                                                          c.event));
        // An empty description means the event must add neither a description row nor a memo line.
        if (c.description.isEmpty()) {
            EXPECT_EQ(descriptions(), described);
            EXPECT_EQ(panel()->Memo1->blockCount(), memo);
        } else {
            ASSERT_EQ(descriptions(), described + 1);
            EXPECT_EQ(lastDescription(), c.description);
            const QTreeWidgetItem* row = FormSample->ListViewDescription->topLevelItem(described);
            // Column 0 holds the moment as text and column 1 the line; the memo line joins the
            // same moment, "خط" with the line number, and the description, each part two spaces
            // apart.
            EXPECT_EQ(row->text(0), "12-03-05 14:30:07.250");
            EXPECT_EQ(row->text(1), QString::number(line));
            EXPECT_EQ(panel()->Memo1->document()->lastBlock().text(),
                      "12-03-05 14:30:07.250  خط " + QString::number(line) + "  " + c.description);
        }
        QStringList expectedSaves;
        for (const QString& s : c.saves)
            expectedSaves << QString::number(line) + ":" +
                                 (s == kStartRecording ? FormSample->RecordingFileName(line, FormSample->now())
                                                       : QString());
        EXPECT_EQ(device().saves, expectedSaves);
        // Malformed caller texts such as "C0912" or "C0912,1234" fall here too: no case may add a
        // call log row.
        EXPECT_EQ(cidRows().size(), rows); // only a well-formed caller event logs a call
    }
}

// The cases below expect a start only on a pick-up with auto-record on and no confirmed recording,
// a stop on each of N, Q and X whenever auto-record is on (recording or not), and no request at
// all with it off.
TEST_F(MonitorTest, AutoRecordStartsOnPickUpOnlyWhenNotRecordingAndStopsOnEveryHangUpKind)
{
    struct Case {
        const char* what;
        bool autoRecord;
        bool recording; // the device confirmed a recording before the event
        QString event;
        bool start;
        bool stop;
    };
    const Case cases[] = {
        {"pick-up", true, false, "F", true, false},
        {"pick-up while recording", true, true, "F", false, false},
        {"hang-up not recording", true, false, "N3D", false, true},
        {"hang-up recording", true, true, "N3D", false, true},
        {"no device", true, false, "Q", false, true},
        {"no line", true, false, "X", false, true},
        {"ring", true, false, "R1", false, false},
        {"pick-up, auto-record off", false, false, "F", false, false},
        {"hang-up, auto-record off", false, true, "N3D", false, false},
        {"no device, auto-record off", false, true, "Q", false, false},
        {"no line, auto-record off", false, true, "X", false, false},
    };
    announce(int(std::size(cases)));
    int line = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh line per case, so the "ISAVE" confirmation fired for one case does not mark the
        // next.
        ++line;
        // The check box lives on the shared form, so each case sets it before its event.
        FormSample->CheckBoxAutoRecord->setChecked(c.autoRecord);
        // "ISAVE" is the device's confirmation, the only way the tests mark a line as recording.
        if (c.recording)
            fire(line, "ISAVE some.mp3");
        device().saves.clear();
        fire(line, c.event);
        QStringList expected;
        if (c.start)
            expected << QString::number(line) + ":" + FormSample->RecordingFileName(line, FormSample->now());
        if (c.stop)
            expected << QString::number(line) + ":";
        EXPECT_EQ(device().saves, expected);
    }
}

TEST_F(MonitorTest, ARecordingIsNamedAfterTheMomentAndTheLineInAFolderMadeWhenMissing)
{
    const QString name = FormSample->RecordingFileName(2, QDateTime(QDate(2012, 3, 5), QTime(14, 30, 7)));
    EXPECT_EQ(QFileInfo(name).fileName(), "12-03-05-14-30-07 [2].mp3");
    EXPECT_EQ(QDir::cleanPath(QFileInfo(name).absolutePath()), QDir::cleanPath(FormSample->CallsFolder));

    ASSERT_FALSE(QFileInfo::exists(FormSample->CallsFolder));
    announce(2);
    fire(2, "F");
    EXPECT_TRUE(QFileInfo(FormSample->CallsFolder).isDir());
    EXPECT_EQ(device().saves, QStringList{"2:" + FormSample->RecordingFileName(2, FormSample->now())});
    // The mark waits for the device's confirmation.
    EXPECT_FALSE(FormSample->phone(2)->Recording());
    fire(2, "ISAVE " + FormSample->RecordingFileName(2, FormSample->now()));
    EXPECT_TRUE(FormSample->phone(2)->Recording());

    // A folder that cannot be made: the operator is told, and the device is not asked.
    QFile blocker(calls.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FormSample->CallsFolder = calls.filePath("file/Calls");
    device().saves.clear();
    fire(1, "F");
    EXPECT_TRUE(device().saves.isEmpty());
    // The failure reaches the operator as a description that starts with the recording-failed
    // text.
    EXPECT_TRUE(lastDescription().startsWith("ذخيره سازي انجام نشد ")) << lastDescription().toStdString();
}

TEST_F(MonitorTest, ACallerIsLoggedLookedUpAndColouredByTheNumberOfMatches)
{
    struct Case {
        const char* what;
        QString number;
        QString row; // num|accid|accname|accadd
        QColor colour;
        int matches;
    };
    // Every call log row ends with the working day and the moment 14:30:07.
    const QString tail = QStringLiteral("|") + kDay + " 14:30:07";
    // Quotes, per cent signs, underscores and backslashes are expected to be matched literally:
    // only subscriber numbers that really contain "%" or "_" match, and nothing is widened or
    // broken.
    const Case cases[] = {
        {"11 digits, searched by the last 8", "02188776655", "02188776655|11|پارس|خيابان ولي عصر ۱۲",
         TCallerPanel::oneMatchColour(), 1},
        {"6 digits, searched whole", "776655", "776655|11|پارس|خيابان ولي عصر ۱۲", TCallerPanel::oneMatchColour(), 1},
        {"two subscribers share the number: the first in file order", "09122334455",
         "09122334455|12|دو الف|ميدان آزادي", TCallerPanel::severalMatchesColour(), 2},
        {"nobody", "99999999", "99999999|0||", TCallerPanel::noMatchColour(), 0},
        {"no number", "", "|0||", TCallerPanel::noMatchColour(), 0},
        {"a quote neither breaks nor injects", "1' or '1'='1", "1' or '1'='1|0||", TCallerPanel::noMatchColour(), 0},
        {"a per cent sign widens nothing", "1%5", "1%5|0||", TCallerPanel::noMatchColour(), 0},
        {"a literal per cent sign matches", "12%45", "12%45|14|درصد|كوچه يك", TCallerPanel::oneMatchColour(), 1},
        {"an underscore matches only itself", "776_55", "776_55|0||", TCallerPanel::noMatchColour(), 0},
        {"a literal underscore matches", "55_66", "55_66|15|خط زير|كوچه دو", TCallerPanel::oneMatchColour(), 1},
        {"a backslash", "12\\45", "12\\45|0||", TCallerPanel::noMatchColour(), 0},
        {"a number far longer than the old column is kept whole", QString(40, '7') + "88776655",
         QString(40, '7') + "88776655|11|پارس|خيابان ولي عصر ۱۲", TCallerPanel::oneMatchColour(), 1},
    };
    announce(1);
    EXPECT_EQ(panel()->matchColour(), TCallerPanel::noCallerColour()); // grey until the first caller
    QStringList expectedRows;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The "12051430" after the comma is shown as "12/05 14:30" in the description checked
        // below.
        fire(1, "C" + c.number + ",12051430");
        expectedRows << c.row + tail;
        EXPECT_EQ(strs(cidRows()), strs(expectedRows));
        EXPECT_EQ(panel()->matchColour(), c.colour);
        // The look-up query holds one record per matching subscriber, the same count that picks
        // the colour.
        EXPECT_EQ(DM->QueryFTel->recordCount(), c.matches);
        EXPECT_EQ(FormSample->phone(1)->CallerText(), c.number);
        EXPECT_EQ(lastDescription(), "شماره تماس گيرنده " + c.number + " ساعت و تاريخ مخابرات 12/05 14:30");
        // The new row is the call log's current row, so the panel shows it selected.
        EXPECT_EQ(DM->ADOTableCid->asString("num"), c.number);
        // The grid's current row is the last record, index recordCount - 1.
        EXPECT_EQ(panel()->DBGrid1->currentIndex().row(), DM->ADOTableCid->recordCount() - 1);
    }
}

// The cases run in order on one panel, so each one's indicator count builds on the one before.
TEST_F(MonitorTest, IndicatorsComeWithSystemEventsOnlyGrowAndSaneCountsOnly)
{
    struct Case {
        std::u16string info;
        int indicators; // after the system event
    };
    const Case cases[] = {
        {u"garbage", 0},
        {u"Box\r\n\r\nLines: many", 0},
        {u"Box\r\n\r\nLines: -4", 0},
        {u"Box\r\n\r\nLines: 2", 2},
        {u"Box\r\n\r\nLines: 1", 2}, // fewer: nothing removed
        {u"Box\r\n\r\nLines: 2", 2},
        {u"Box\r\n\r\nLines: 3", 3},
        {u"Box\r\n\r\nLines: 100000", cidr::maxLines},
    };
    // A count that is no number or is negative adds nothing, a smaller one removes nothing, and
    // 100000 is capped at cidr::maxLines.
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.info).toStdString());
        device().info = c.info;
        fire(0, {});
        ASSERT_EQ(FormSample->phones().size(), c.indicators);
        for (int i = 0; i < c.indicators; ++i) {
            // Indicators are numbered 1 up to the count, each placed in PanelPhones.
            EXPECT_EQ(FormSample->phones()[i]->line(), i + 1);
            EXPECT_EQ(FormSample->phones()[i]->parentWidget(), FormSample->PanelPhones);
        }
    }
    // System events reach the log only, never the description list.
    EXPECT_EQ(descriptions(), 0); // system events are only logged
}

TEST_F(MonitorTest, EventsForLinesWithoutAnIndicatorAreLoggedAndIgnored)
{
    announce(3);
    const int rows = cidRows().size();
    for (int line : {4, 5, -1, 1000000, std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(line);
        for (const QString& e : {"R1", "F", "C02188776655,12051430", "N3D", "ISAVE x.mp3"}) {
            const int logged = FormSample->ListBoxLog->count();
            device().saves.clear();
            fire(line, e);
            // Two log lines per event: the event itself and the note that no indicator shows that
            // line.
            EXPECT_EQ(FormSample->ListBoxLog->count(), logged + 2);
            EXPECT_TRUE(lastLog().contains("no indicator")) << lastLog().toStdString();
            EXPECT_TRUE(device().saves.isEmpty());
        }
    }
    EXPECT_EQ(descriptions(), 0);
    EXPECT_EQ(cidRows().size(), rows);
    // The events for other lines must leave every announced line in its first state.
    for (TPhoneButton* b : FormSample->phones())
        EXPECT_EQ(b->State(), lsUnknown);
}

TEST_F(MonitorTest, ListeningAndRecordingByMouse)
{
    announce(3);
    TPhoneButton* one = FormSample->phone(1);
    TPhoneButton* two = FormSample->phone(2);
    auto marks = [&] {
        QString s;
        for (TPhoneButton* b : FormSample->phones())
            s += QString(b->Playing() ? "P" : "-") + (b->Recording() ? "R" : "-") + " ";
        return s.trimmed();
    };
    QTest::mouseClick(two, Qt::LeftButton);
    EXPECT_EQ(device().plays, QList<int>{2});
    EXPECT_EQ(marks().toStdString(), "-- P- --");
    QTest::mouseClick(one, Qt::LeftButton); // listening moves
    EXPECT_EQ(marks().toStdString(), "P- -- --");
    QTest::mouseClick(one, Qt::LeftButton); // the line listened to: stops
    // Clicking the line already listened to sends 0, which stops listening on every line.
    EXPECT_EQ(device().plays, (QList<int>{2, 1, 0}));
    EXPECT_EQ(marks().toStdString(), "-- -- --");
    // With a 0 answer from the device the request is still sent, but no mark follows.
    device().playAnswer = 0; // the device refuses: nothing marked
    QTest::mouseClick(two, Qt::LeftButton);
    EXPECT_EQ(marks().toStdString(), "-- -- --");

    QTest::mouseClick(two, Qt::RightButton); // record: asked, marked on confirmation
    EXPECT_EQ(device().saves, QStringList{"2:" + FormSample->RecordingFileName(2, FormSample->now())});
    // A right click only asks for recording; the mark waits for the "ISAVE" that follows.
    EXPECT_FALSE(two->Recording());
    fire(2, "ISAVE x.mp3");
    EXPECT_TRUE(two->Recording());
    device().saves.clear();
    QTest::mouseClick(two, Qt::RightButton); // stop: the mark goes at once
    EXPECT_EQ(device().saves, QStringList{"2:"});
    EXPECT_FALSE(two->Recording());
    device().saves.clear();
    QTest::mouseClick(two, Qt::MiddleButton);
    EXPECT_TRUE(device().saves.isEmpty());
    // Four requests: 2, 1, 0 and the refused 2; the middle click asked for nothing.
    EXPECT_EQ(device().plays.size(), 4);
}

TEST_F(MonitorTest, ShowCallerPanelRegistersAgainLogsStartUpAndSelectsTheLastCall)
{
    announce(1);
    fire(1, "C02188776655,12051430");
    fire(1, "C99999999,12051431");
    // The cursor is moved away first, so the row checked below is the one the showing selects.
    DM->ADOTableCid->first();
    const int registered = device().registered;
    // The log is cleared so that only the lines of this showing are counted.
    FormSample->ListBoxLog->clear();
    FormMain->CID->trigger(); // F1
    EXPECT_EQ(device().registered, registered + 1);
    ASSERT_EQ(FormSample->ListBoxLog->count(), 2);
    // The log keeps only the first line of the device's info; Get Info below shows it whole.
    EXPECT_TRUE(FormSample->ListBoxLog->item(0)->text().endsWith(": Test caller-ID box"));
    EXPECT_TRUE(FormSample->ListBoxLog->item(1)->text().endsWith(": Registering Callback"));
    EXPECT_EQ(DM->ADOTableCid->recNo(), 1);
    EXPECT_FALSE(FormSample->isVisible());
    EXPECT_FALSE(panel()->isHidden());
    EXPECT_TRUE(prompts.messages.isEmpty());

    FormSample->Button1->click(); // Get Info: the whole text
    EXPECT_EQ(prompts.messages, QStringList{"Test caller-ID box\r\nfirmware 1\r\nLines: 1"});
}

TEST_F(MonitorTest, WithoutTheLibraryEveryShowingSaysSoAndNothingIsCalled)
{
    // With the library unbound and the fake device reset, its call count starts from zero.
    cidr::unbind();
    device() = FakeDevice{};
    panel()->hide();
    FormMain->CID->trigger();
    FormMain->CID->trigger();
    FormSample->Button1->click();
    // One message for each of the two showings and one for Get Info.
    EXPECT_EQ(prompts.messages, QStringList(3, callerid::driverMissingMessage()));
    EXPECT_EQ(callerid::driverMissingMessage(),
              "Device driver is not installed!\n"
              "لطفا درايور دستگاه را نصب نموده و حداقل يکبار دستگاه را به کامپيوتر متصل نماييد");
    EXPECT_EQ(device().calls(), 0);
    EXPECT_FALSE(panel()->isHidden()); // the panel shows the call log all the same
}

TEST_F(MonitorTest, TheLoginSwitchesTheCallerDisplayOnAtEveryEnter)
{
    cidr::unbind();
    panel()->hide();
    // A wrong code still switches the display on: the driver message comes first, then the
    // code-not-found message.
    FormEnter->Edit1->setText("wrong");
    QTest::keyClick(FormEnter->Edit1, Qt::Key_Return);
    EXPECT_FALSE(panel()->isHidden());
    EXPECT_EQ(prompts.messages, (QStringList{callerid::driverMissingMessage(), QStringLiteral("كد موجود نيست")}));
}

TEST_F(MonitorTest, ACallWaitsWhileAStepHoldsTheWriteLockAndIsStoredOnItsOwn)
{
    announce(1);
    {
        // A step of the desk is open (say its message box runs a nested event loop) and
        // is then undone: the call that came meanwhile is neither lost nor undone with it.
        Database::Transaction step(DM->db());
        // The device callback is called directly, as the device does, while the step holds the
        // write lock.
        device().proc(1, reinterpret_cast<const cidr_char*>(u"C02188776655,12051430"));
        // Nothing can be stored while the step is open, so the call stays queued, even after the
        // event loop runs.
        EXPECT_EQ(cidr::EventQueue::instance().drain(), 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(cidr::EventQueue::instance().pending(), 1);
    }
    // With the step gone, one drain stores the waiting call as a row of its own.
    EXPECT_EQ(cidr::EventQueue::instance().drain(), 1);
    EXPECT_EQ(cidRows().size(), 1);
}

TEST_F(MonitorTest, AFloodOfEventsFromAnotherThreadLosesNoCall)
{
    announce(2);
    const int n = 1000;
    CIDR_EventProc proc = device().proc;
    std::thread sender([&] {
        for (int i = 0; i < n; ++i) {
            const std::u16string t = u"C" + QString::number(10000000 + i).toStdU16String() + u",12051430";
            proc(1 + i % 2, reinterpret_cast<const cidr_char*>(t.c_str()));
        }
    });
    // The sender finishes before any event is handled, so all thousand calls must wait in the
    // queue.
    sender.join();
    QElapsedTimer t;
    t.start();
    // The event loop runs until every row is stored, for at most 60 seconds.
    while (cidRows().size() < n && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Rows come back in ID order, which must follow the order the calls were sent.
    const QStringList rows = stored(db, "select num from cid order by ID");
    ASSERT_EQ(rows.size(), n);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(rows[i], QString::number(10000000 + i)); // in arrival order
}
