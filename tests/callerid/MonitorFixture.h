#pragma once
// The program started with an in-process caller-ID device: its four entry points are
// plain functions of the test that record every call into them, and events reach the
// program through the event procedure it registered, the queue and the line monitor,
// as a device's events do.
#include "AppFixture.h"
#include "Typing.h"

#include "callerid/CallerPanel.h"
#include "callerid/UnitPOS_CIDR.h"
#include "callerid/UnitSample.h"
#include "controls/DBControls.h"
#include "data/UnitDM.h"
#include "dispatch/UnitService.h"
#include "shell/UnitMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>
#include <string>
#include <vector>

namespace monitor_test {

using namespace typing;

inline const QString kDay = QStringLiteral("1405/09/20");

// Runs the event loop until the condition holds or the time is up (a real device's events
// arrive from its own thread).
inline bool waitFor(const std::function<bool()>& holds, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!holds()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// Texts as the test's messages print them.
inline std::vector<std::string> strs(const QStringList& l)
{
    std::vector<std::string> out;
    for (const QString& t : l)
        out.push_back(t.toStdString());
    return out;
}

// What the device was asked, and what it answers.
struct FakeDevice {
    std::u16string info = u"Test caller-ID box\r\nfirmware 1\r\nLines: 3";
    int playAnswer = 1;
    CIDR_EventProc proc = nullptr;
    int registered = 0;
    QStringList saves; // "line:file" ("line:" to stop)
    QList<int> plays;
    int calls() const { return int(registered + saves.size() + plays.size()); }

    static FakeDevice& the()
    {
        static FakeDevice d;
        return d;
    }
    static const cidr_char* CIDR_CALL Info() { return reinterpret_cast<const cidr_char*>(the().info.c_str()); }
    static void CIDR_CALL RegisterEvent(CIDR_EventProc p, int32_t)
    {
        the().proc = p;
        ++the().registered;
    }
    static void CIDR_CALL SaveLine(int32_t line, const cidr_char* file, const cidr_char*)
    {
        the().saves << QString::number(line) + QLatin1Char(':') +
                           (file ? QString::fromUtf16(reinterpret_cast<const char16_t*>(file)) : QString());
    }
    static int32_t CIDR_CALL PlayLine(int32_t line)
    {
        the().plays << line;
        return the().playAnswer;
    }
    static void attach()
    {
        the() = FakeDevice{};
        cidr::bindForTests({Info, RegisterEvent, SaveLine, PlayLine});
    }
};

class MonitorTest : public AppTest {
protected:
    void prepare(TestDb& d) override
    {
        d.exec("insert into payeh (Title, percent) values ('آژانس نمونه', 15)");
        d.exec("insert into driver (driver_id, driver_name, driver_status, driver_credit) values "
               "(1, 'راننده يك', 2, 5000000), (2, 'راننده دو', 1, 7000000), (3, 'راننده سه', 0, 0), "
               "(4, 'راننده چهار', 3, 10000000)");
        d.exec("insert into acount (acount_id, acount_name, acount_add, acount_tel) values "
               "(11, 'پارس', 'خيابان ولي عصر ۱۲', '021-88776655'), "
               "(12, 'دو الف', 'ميدان آزادي', '44556677 , 22334455'), "
               "(13, 'دو ب', 'خيابان انقلاب', '22334455'), "
               "(14, 'درصد', 'كوچه يك', '12%45'), "
               "(15, 'خط زير', 'كوچه دو', '55_66')");
    }
    void SetUp() override
    {
        AppTest::SetUp();
        if (HasFatalFailure())
            return;
        // Whatever an earlier test's device left queued reaches this monitor first.
        cidr::EventQueue::instance().drain();
        FakeDevice::attach();
        FormMain->setWorkingDate(kDay);
        ASSERT_TRUE(calls.isValid());
        FormSample->CallsFolder = calls.filePath("Calls");
        FormSample->now = [] { return QDateTime(QDate(2012, 3, 5), QTime(14, 30, 7, 250)); };
        callerid::showCallerPanel();
        ASSERT_TRUE(device().proc) << "the monitor did not register with the device";
    }

    static FakeDevice& device() { return FakeDevice::the(); }
    static TCallerPanel* panel() { return FormMain->CallerPanel; }

    // One event as the device sends it: through the registered procedure and the queue.
    void fire(int line, const QString& text)
    {
        device().proc(line, reinterpret_cast<const cidr_char*>(text.utf16()));
        cidr::EventQueue::instance().drain();
    }
    void announce(int lines)
    {
        device().info = u"Test caller-ID box\r\nfirmware 1\r\nLines: " + QString::number(lines).toStdU16String();
        fire(0, {});
    }

    QString lastDescription() const
    {
        const int n = FormSample->ListViewDescription->topLevelItemCount();
        return n ? FormSample->ListViewDescription->topLevelItem(n - 1)->text(2) : QString();
    }
    int descriptions() const { return FormSample->ListViewDescription->topLevelItemCount(); }
    QString lastLog() const
    {
        const int n = FormSample->ListBoxLog->count();
        return n ? FormSample->ListBoxLog->item(n - 1)->text() : QString();
    }
    QStringList cidRows() const
    {
        return stored(db, "select ifnull(num, '') || '|' || accid || '|' || ifnull(accname, '') || '|' || "
                          "ifnull(accadd, '') || '|' || time from cid order by ID");
    }

    QTemporaryDir calls;
};

} // namespace monitor_test
