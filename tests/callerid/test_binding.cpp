// The binding to the caller-ID device library: reading the device's information, finding
// and binding the library, and the queue that hands device events to the user-interface
// thread.
#include "AppFixture.h"
#include "SimDevice.h"

#include "callerid/UnitPOS_CIDR.h"
#include "data/UnitDM.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

#include <atomic>
#include <map>
#include <stdexcept>
#include <thread>

namespace {

using simdevice::Event;

TEST(CidrInfo, ReadsDescriptionAndLineCount)
{
    struct Case {
        const char* info;
        const char* description;
        int lines;
    };
    const Case cases[] = {
        {"", "", 0},
        {"Device", "", 0},
        {"Device\nSerial 12", "", 0},                               // two lines: nothing read
        {"Device\nSerial 12\nLines: 3", "Device", 3},               // the usual form
        {"Device\r\nx\r\nLines: 2\r\n", "Device", 2},               // Windows line breaks
        {"Device\nx\nLines:4", "Device", 4},                        // no space after the colon
        {"Device\nx\nLines : 5 ", "Device", 5},                     // spaces around the number
        {"Device\nx\nPorts: 2: 3", "Device", 0},                    // after the first colon: "2: 3" is no number
        {"Device\nx\nLines 3", "Device", 0},                        // no colon
        {"Device\nx\nLines: three", "Device", 0},                   // unreadable
        {"Device\nx\nLines: 2.5", "Device", 0},                     // not a whole number
        {"Device\nx\nLines: -2", "Device", 0},                      // negative
        {"Device\nx\nLines: 0", "Device", 0},                       //
        {"Device\nx\nLines: 64", "Device", 64},                     // the most
        {"Device\nx\nLines: 65", "Device", 64},                     // capped
        {"Device\nx\nLines: 2147483647", "Device", 64},             // absurd: capped
        {"Device\nx\nLines: 99999999999999999999999", "Device", 0}, // beyond any number
        {"\n\nLines: 1", "", 1},                                    // empty description
        {"دستگاه کالر آيدي\nx\nخطوط: 2", "دستگاه کالر آيدي", 2},    // Persian
        {"Device\nx\nLines: 3\nmore\nlines", "Device", 3},          // later lines ignored
    };
    for (const Case& c : cases) {
        const cidr::DeviceInfo got = cidr::parseInfo(QString::fromUtf8(c.info));
        EXPECT_EQ(got.description, QString::fromUtf8(c.description)) << c.info;
        EXPECT_EQ(got.lines, c.lines) << c.info;
    }
}

class CidrLoad : public ::testing::Test {
protected:
    void TearDown() override { cidr::unbind(); }
};

TEST_F(CidrLoad, FindsTheBuiltLibraryInAnExtraFolderAndBindsAllFour)
{
    ASSERT_TRUE(simdevice::bind());
    EXPECT_TRUE(cidr::available());
    EXPECT_EQ(QFileInfo(cidr::loadedFrom()).canonicalFilePath(),
              QFileInfo(QDir(QStringLiteral(CIDR_SIM_DIR)).filePath(cidr::libraryFileName())).canonicalFilePath());
    // The four are really the library's: its information names the simulator, and listening
    // answers for a line only once it is announced.
    EXPECT_TRUE(cidr::info().contains(QStringLiteral("simulator"))) << cidr::info().toStdString();
    EXPECT_GT(cidr::playLine(0), 0);
    EXPECT_EQ(cidr::playLine(-1), 0);

    // A second load keeps what is bound.
    EXPECT_TRUE(cidr::load({QStringLiteral("/nonexistent")}));
    EXPECT_EQ(QFileInfo(cidr::loadedFrom()).canonicalPath(),
              QFileInfo(QStringLiteral(CIDR_SIM_DIR)).canonicalFilePath());
}

TEST_F(CidrLoad, UnloadingAtTheEndStopsTheLibrarysOwnWork)
{
    ASSERT_TRUE(simdevice::bind());
    cidr::registerEvent();
    // Started: the simulator listens on its socket, with a thread of its own.
    ASSERT_EQ(simdevice::sendOne("status").rfind("ok", 0), 0u);
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(simdevice::socket())));

    EXPECT_TRUE(cidr::unload());
    EXPECT_FALSE(cidr::available());
    // The library tidied up as it went: its thread is gone with its socket.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(simdevice::socket())));
    cidr::playLine(1); // no device bound: nothing is called
}

TEST_F(CidrLoad, LibraryMissingOrLackingAnEntryPointIsNotUsed)
{
    struct Case {
        const char* what;
        QStringList folders;
    };
    const Case cases[] = {
        {"no library anywhere", {QStringLiteral("/nonexistent")}},
        {"a library without CIDR_PlayLine", {QStringLiteral(CIDR_INCOMPLETE_DIR)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cidr::unbind();
        EXPECT_FALSE(cidr::load(c.folders));
        EXPECT_FALSE(cidr::available());
        EXPECT_TRUE(cidr::loadedFrom().isEmpty());
        // Nothing reaches a library that is not used.
        EXPECT_TRUE(cidr::info().isEmpty());
        EXPECT_EQ(cidr::playLine(1), 0);
        cidr::registerEvent();
        cidr::saveLine(1, QStringLiteral("x.mp3"));
    }
}

TEST_F(CidrLoad, ALibraryLackingAnEntryPointDoesNotHideACompleteOneFurtherOn)
{
    EXPECT_TRUE(cidr::load({QStringLiteral(CIDR_INCOMPLETE_DIR), QStringLiteral(CIDR_SIM_DIR)}));
    EXPECT_EQ(QFileInfo(cidr::loadedFrom()).canonicalPath(),
              QFileInfo(QStringLiteral(CIDR_SIM_DIR)).canonicalFilePath());
}

// A device bound in-process: records what the binding passes it.
struct FakeDevice {
    static inline std::vector<std::pair<int, std::u16string>> saved;
    static inline CIDR_EventProc registered = nullptr;
    static inline int mode = 0;
    static const cidr_char* CIDR_CALL info()
    {
        static const char16_t text[] = u"Fake\n\nLines: 2";
        return reinterpret_cast<const cidr_char*>(text);
    }
    static void CIDR_CALL reg(CIDR_EventProc proc, int32_t m)
    {
        registered = proc;
        mode = m;
    }
    static void CIDR_CALL save(int32_t line, const cidr_char* file, const cidr_char* extra)
    {
        EXPECT_NE(extra, nullptr);
        EXPECT_EQ(extra ? extra[0] : 1, 0) << "the last argument is always empty";
        saved.emplace_back(line, reinterpret_cast<const char16_t*>(file));
    }
    static int32_t CIDR_CALL play(int32_t line) { return line == 2 ? 7 : 0; }
};

TEST_F(CidrLoad, CallsPassTextsAsZeroTerminatedUtf16)
{
    cidr::bindForTests({&FakeDevice::info, &FakeDevice::reg, &FakeDevice::save, &FakeDevice::play});
    EXPECT_EQ(cidr::info(), QStringLiteral("Fake\n\nLines: 2"));
    cidr::registerEvent();
    EXPECT_EQ(FakeDevice::registered, &cidr::eventProc);
    EXPECT_EQ(FakeDevice::mode, 5);
    FakeDevice::saved.clear();
    cidr::saveLine(2, QStringLiteral("Calls/03-05-14-10-20-30 [2].mp3"));
    cidr::saveLine(2, QString());
    ASSERT_EQ(FakeDevice::saved.size(), 2u);
    EXPECT_EQ(FakeDevice::saved[0], std::make_pair(2, std::u16string(u"Calls/03-05-14-10-20-30 [2].mp3")));
    EXPECT_EQ(FakeDevice::saved[1], std::make_pair(2, std::u16string()));
    EXPECT_EQ(cidr::playLine(2), 7);
    EXPECT_EQ(cidr::playLine(1), 0);
}

// --- the event queue ---

class CidrQueue : public ::testing::Test {
protected:
    void TearDown() override { cidr::EventQueue::instance().setBusy({}); }
    simdevice::Events events;
    cidr::EventQueue& queue = cidr::EventQueue::instance();
};

TEST_F(CidrQueue, EventProcedureCopiesTheTextNullBeingEmpty)
{
    std::u16string text = u"Cسلام09121234567,03141230";
    cidr::eventProc(2, reinterpret_cast<const cidr_char*>(text.c_str()));
    text.assign(text.size(), u'x'); // the caller's buffer is gone once the call returns
    cidr::eventProc(0, nullptr);
    EXPECT_EQ(queue.pending(), 2);
    EXPECT_EQ(queue.drain(), 2);
    EXPECT_EQ(events.got, (std::vector<Event>{{2, QStringLiteral("Cسلام09121234567,03141230")}, {0, QString()}}));
}

TEST_F(CidrQueue, EventsFromManyThreadsArriveWholeAndInEachThreadsOrder)
{
    constexpr int threads = 8, each = 400;
    std::vector<std::thread> pushers;
    std::atomic<bool> onUiThread{true};
    queue.setHandler([&](int line, const QString& text) {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            onUiThread = false;
        events.got.emplace_back(line, text);
    });
    for (int t = 0; t < threads; ++t)
        pushers.emplace_back([t] {
            for (int i = 0; i < each; ++i) {
                const std::u16string text = u"D" + QString::number(i).toStdU16String();
                cidr::eventProc(t + 1, reinterpret_cast<const cidr_char*>(text.c_str()));
            }
        });
    for (auto& p : pushers)
        p.join();
    const auto got = events.take(threads * each);
    ASSERT_EQ(got.size(), std::size_t(threads * each));
    EXPECT_TRUE(onUiThread);
    std::map<int, int> next;
    for (const Event& e : got) {
        EXPECT_EQ(e.second, QStringLiteral("D%1").arg(next[e.first])) << "line " << e.first;
        ++next[e.first];
    }
    for (int t = 1; t <= threads; ++t)
        EXPECT_EQ(next[t], each);
}

TEST_F(CidrQueue, AFloodLeavesTheEventLoopTurning)
{
    // Something else the desk has to do (a key press, a repaint) comes in while the flood
    // is being handled; it runs long before the flood's end.
    std::size_t handledBefore = 0;
    bool ran = false;
    queue.setHandler([&](int line, const QString& text) {
        if (events.got.empty())
            QTimer::singleShot(0, [&] {
                ran = true;
                handledBefore = events.got.size();
            });
        events.got.emplace_back(line, text);
    });
    for (int i = 0; i < 1000; ++i)
        queue.push(1, QStringLiteral("R%1").arg(i));
    const auto got = events.take(1000);
    ASSERT_EQ(got.size(), 1000u);
    EXPECT_TRUE(ran);
    EXPECT_LT(handledBefore, 100u) << "the flood kept the event loop from other work";
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(got[std::size_t(i)].second, QStringLiteral("R%1").arg(i));
}

TEST_F(CidrQueue, EventsWaitWhileTheDeskIsBusy)
{
    bool busy = true;
    queue.setBusy([&] { return busy; });
    queue.push(1, QStringLiteral("R1"));
    queue.push(1, QStringLiteral("C0912,03141230"));
    EXPECT_EQ(queue.drain(), 0);
    EXPECT_TRUE(events.take(0, 100).empty());
    EXPECT_EQ(queue.pending(), 2);
    busy = false;
    // Released without anyone asking: the queue looks again by itself.
    const auto got = events.take(2);
    EXPECT_EQ(got, (std::vector<Event>{{1, QStringLiteral("R1")}, {1, QStringLiteral("C0912,03141230")}}));
}

TEST_F(CidrQueue, EventsWaitForAHandler)
{
    queue.setHandler({});
    queue.push(0, QString());
    queue.push(1, QStringLiteral("R1"));
    EXPECT_EQ(queue.drain(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(queue.pending(), 2);
    queue.setHandler([&](int line, const QString& text) { events.got.emplace_back(line, text); });
    EXPECT_EQ(events.take(2), (std::vector<Event>{{0, QString()}, {1, QStringLiteral("R1")}}));
}

TEST_F(CidrQueue, TheDeskBecomingBusyInsideAHandlerHoldsTheRest)
{
    bool busy = false;
    queue.setBusy([&] { return busy; });
    queue.setHandler([&](int line, const QString& text) {
        events.got.emplace_back(line, text);
        busy = true; // say, the handler's step began a transaction and left it open
    });
    queue.push(1, QStringLiteral("F"));
    queue.push(1, QStringLiteral("D1"));
    EXPECT_EQ(queue.drain(), 1);
    EXPECT_EQ(queue.pending(), 1);
    busy = false;
    EXPECT_EQ(queue.drain(), 1);
}

TEST_F(CidrQueue, AHandlersNestedEventLoopDoesNotRunTheNextEvents)
{
    std::vector<QString> order;
    queue.setHandler([&](int, const QString& text) {
        order.push_back(text + QStringLiteral(" begins"));
        if (text == QStringLiteral("A")) {
            // A message box's own event loop, during which more events come in.
            queue.push(1, QStringLiteral("B"));
            queue.push(1, QStringLiteral("C"));
            QEventLoop loop;
            QTimer::singleShot(80, &loop, &QEventLoop::quit);
            loop.exec();
        }
        order.push_back(text + QStringLiteral(" ends"));
    });
    queue.push(1, QStringLiteral("A"));
    QElapsedTimer t;
    t.start();
    while (order.size() < 6 && t.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(order, (std::vector<QString>{"A begins", "A ends", "B begins", "B ends", "C begins", "C ends"}));
}

TEST_F(CidrQueue, AFailingHandlerDoesNotStopTheQueue)
{
    queue.setHandler([&](int line, const QString& text) {
        if (text == QStringLiteral("bad"))
            throw std::runtime_error("handler failed");
        events.got.emplace_back(line, text);
    });
    queue.push(1, QStringLiteral("bad"));
    queue.push(1, QStringLiteral("R1"));
    EXPECT_EQ(queue.drain(), 2);
    EXPECT_EQ(events.got, (std::vector<Event>{{1, QStringLiteral("R1")}}));
}

// Without a busy test of its own, the queue holds events while the desk's step has the
// file's write lock, so that a call log row is never written inside another step.
class CidrQueueDesk : public AppTest {
protected:
    // Taken after the windows exist: the line monitor sets the queue's handler when it is
    // created, and this test's handler stands in for it.
    void SetUp() override
    {
        AppTest::SetUp();
        cidr::EventQueue::instance().setBusy({});
        collector.emplace();
    }
    void TearDown() override
    {
        collector.reset();
        AppTest::TearDown();
    }
    std::optional<simdevice::Events> collector;
};

TEST_F(CidrQueueDesk, EventsWaitForTheDesksOpenTransaction)
{
    auto& queue = cidr::EventQueue::instance();
    {
        Database::Transaction step(DM->db());
        queue.push(2, QStringLiteral("C09121234567,03141230"));
        EXPECT_EQ(queue.drain(), 0);
        EXPECT_TRUE(collector->got.empty());
        step.commit();
    }
    EXPECT_EQ(queue.drain(), 1);
    EXPECT_EQ(collector->got, (std::vector<Event>{{2, QStringLiteral("C09121234567,03141230")}}));
}

} // namespace
