// The caller-ID simulator, end to end: the real library bound by the program's binding,
// commands sent over its socket as cidr-sim sends them, events received by the handler on
// the user-interface thread; recordings written as MP3 files.
#include "SimDevice.h"

#include "callerid/UnitPOS_CIDR.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using simdevice::Event;
using simdevice::send;
using simdevice::sendOne;

class CidrSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(simdevice::bind());
        cidr::registerEvent();
        ASSERT_EQ(sendOne("announce 3 lines"), "ok: 3 lines announced");
        events.take(1);
    }
    void TearDown() override
    {
        for (int line = 1; line <= 3; ++line)
            cidr::saveLine(line, QString());
        events.take(3);
        cidr::unbind();
    }
    simdevice::Events events;
};

TEST_F(CidrSim, CommandsBecomeDeviceEvents)
{
    ASSERT_EQ(sendOne("announce 3"), "ok: 3 lines announced");
    EXPECT_EQ(events.take(1), (std::vector<Event>{{0, QString()}}));
    EXPECT_EQ(cidr::parseInfo(cidr::info()).lines, 3);

    struct Case {
        const char* command;
        std::vector<Event> events;
    };
    // One call's road and the device's other news, in order: each row follows the one before.
    const Case cases[] = {
        {"ring 2", {{2, "R1"}}},
        {"ring 2", {{2, "R2"}}},
        {"RING 2 5", {{2, "R5"}}},
        {"call 2 09121234567 03141230", {{2, "C09121234567,03141230"}}},
        {"call 1 +98-21-555 12312359", {{1, "C+98-21-555,12312359"}}},
        {"pickup 2", {{2, "F"}}},
        {"digit 2 12#", {{2, "D1"}, {2, "D2"}, {2, "D#"}}},
        {"hangup 2 after 12", {{2, "N12D12#"}}}, // the keys pressed since the pick-up
        {"pickup 2", {{2, "F"}}},
        {"hangup 2 after 7 4455", {{2, "N7D4455"}}},
        {"ring 1", {{1, "R1"}}},
        {"hangup 1 after 0", {{1, "N0D"}}}, // no pick-up, no keys
        {"digit 3 a", {{3, "DA"}}},
        {"noline 3", {{3, "X"}}},
        {"nodevice 1", {{1, "Q"}}},
        {"raw 7 Cxyz", {{7, "Cxyz"}}}, // any line, any text
        {"raw -1 R1", {{-1, "R1"}}},
        {"raw 2", {{2, ""}}},
        {"raw 2 ISAVES", {{2, "ISAVES"}}},
        {"raw 0 something", {{0, "something"}}},
        {"raw 2 C,0314 1230", {{2, "C,0314 1230"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(sendOne(c.command), "ok");
        EXPECT_EQ(events.take(c.events.size()), c.events);
    }

    // Without the exchange's time, the call carries the time now: 8 digits.
    EXPECT_EQ(sendOne("call 1 0912"), "ok");
    const auto call = events.take(1);
    ASSERT_EQ(call.size(), 1u);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^C0912,\\d{8}$")).match(call[0].second).hasMatch())
        << call[0].second.toStdString();
}

TEST_F(CidrSim, BadCommandsAreAnsweredAndSendNothing)
{
    const char* bad[] = {
        "frobnicate 1",
        "ring",
        "ring x",
        "ring 4", // only 3 announced
        "ring 0",
        "ring -1",
        "ring 1 0",
        "ring 1 2 3",
        "call 1",
        "call 1 12,34 03141230",
        "call 1 0912 0314",
        "call 1 0912 0314123x",
        "call 1 0912 03141230 extra",
        "digit 1",
        "digit 1 5x",
        "hangup 1 later 5",
        "hangup 1 after",
        "hangup 1 after -3",
        "hangup 1 after 5 12a",
        "pickup 1 now",
        "announce",
        "announce many",
        "announce -1",
        "announce 5000",
        "announce 2 ducks",
        "raw x hi",
        "raw 99999999999 hi",
        "wait",
        "wait 100000",
        "audio 1",
        "audio 1 /nonexistent/sound.wav",
    };
    for (const char* command : bad) {
        SCOPED_TRACE(command);
        const std::string answer = sendOne(command);
        EXPECT_EQ(answer.rfind("error: ", 0), 0u) << answer;
    }
    EXPECT_TRUE(events.take(0, 100).empty());
    // A line far too long, and bytes that are no text, are refused too; the simulator lives on.
    EXPECT_EQ(sendOne(std::string(100000, 'x')).rfind("error: ", 0), 0u);
    EXPECT_EQ(sendOne(std::string("ring \xff\xfe\x01")).rfind("error: ", 0), 0u);
    EXPECT_EQ(sendOne("status").rfind("ok: 3 lines", 0), 0u);
}

TEST_F(CidrSim, AScriptIsAnsweredCommandByCommand)
{
    const auto answers = send("# a call on line 1\n"
                              "ring 1\n"
                              "\n"
                              "   \n"
                              "wait 10\n"
                              "call 1 021555 03141230\r\n"
                              "ring 9\n"
                              "pickup 1");
    ASSERT_EQ(answers.size(), 5u);
    EXPECT_EQ(answers[0], "ok");
    EXPECT_EQ(answers[1], "ok");
    EXPECT_EQ(answers[2], "ok");
    EXPECT_EQ(answers[3].rfind("error: line 9 is not announced", 0), 0u) << answers[3];
    EXPECT_EQ(answers[4], "ok");
    EXPECT_EQ(events.take(3), (std::vector<Event>{{1, "R1"}, {1, "C021555,03141230"}, {1, "F"}}));
}

TEST_F(CidrSim, AFloodFromTheDevicesThreadArrivesWholeAndInOrder)
{
    std::string script;
    for (int i = 1; i <= 1000; ++i)
        script += "ring 1 " + std::to_string(i % 999 + 1) + "\n";
    EXPECT_EQ(send(script).size(), 1000u);
    const auto got = events.take(1000);
    ASSERT_EQ(got.size(), 1000u);
    for (int i = 1; i <= 1000; ++i)
        EXPECT_EQ(got[std::size_t(i - 1)], Event(1, QStringLiteral("R%1").arg(i % 999 + 1)));
}

TEST_F(CidrSim, ListeningAnswersForAnnouncedLinesOnly)
{
    const std::pair<int, bool> cases[] = {{0, true}, {1, true}, {3, true}, {4, false}, {-1, false}};
    for (const auto& [line, ok] : cases)
        EXPECT_EQ(cidr::playLine(line) > 0, ok) << line;
}

// Checks that the file is an MPEG audio stream from its first byte to its last: every frame
// begins with the frame sync and the next begins where its header says this one ends.
// Returns the number of frames (0 when it is not such a stream).
int mp3Frames(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray b = f.readAll();
    static const int rates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    static const int kbpsV1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int kbpsV2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    qsizetype at = 0;
    int frames = 0;
    while (at + 4 <= b.size()) {
        const auto h1 = uchar(b[at]), h2 = uchar(b[at + 1]), h3 = uchar(b[at + 2]);
        if (h1 != 0xFF || (h2 & 0xE0) != 0xE0 || ((h2 >> 1) & 3) != 1) // sync, layer III
            return 0;
        const int version = (h2 >> 3) & 3; // 3: MPEG 1, 2: MPEG 2, 0: MPEG 2.5
        if (version == 1)
            return 0;
        const int v = version == 3 ? 0 : version == 2 ? 1 : 2;
        const int bitrate = (v == 0 ? kbpsV1 : kbpsV2)[h3 >> 4] * 1000;
        const int rateIndex = (h3 >> 2) & 3;
        if (bitrate == 0 || rateIndex == 3)
            return 0;
        const int rate = rates[v][rateIndex];
        const int length = (v == 0 ? 144 : 72) * bitrate / rate + ((h3 >> 1) & 1);
        at += length;
        ++frames;
    }
    return at == b.size() ? frames : 0;
}

TEST_F(CidrSim, ARecordingIsARealMp3FileThatGrowsUntilStopped)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("03-05-14-10-20-30 [1].mp3"));
    cidr::saveLine(1, file);
    EXPECT_EQ(events.take(1), (std::vector<Event>{{1, QStringLiteral("ISAVE ") + file}}));
    EXPECT_NE(sendOne("status").find("line 1 recording to " + file.toStdString()), std::string::npos);
    ASSERT_EQ(sendOne("wait 600"), "ok");
    const qint64 early = QFileInfo(file).size();
    ASSERT_EQ(sendOne("wait 600"), "ok");
    const qint64 later = QFileInfo(file).size();
    EXPECT_GT(early, 0);
    EXPECT_GT(later, early) << "the file grows while the line is recorded";

    cidr::saveLine(1, QString());
    EXPECT_EQ(events.take(1), (std::vector<Event>{{1, QStringLiteral("ISAVES")}}));
    // About 1.2 seconds at 8 kHz: 1152-sample frames hold 0.144 s each (and the encoder's delay).
    const int frames = mp3Frames(file);
    EXPECT_GE(frames, 8);
    EXPECT_LE(frames, 40);
    EXPECT_EQ(sendOne("status").find("recording"), std::string::npos);
}

TEST_F(CidrSim, RecordingRequestsAreAlwaysAnsweredTruthfully)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Calls")));
    const QString first = dir.filePath(QStringLiteral("first.mp3"));
    const QString second = dir.filePath(QStringLiteral("second.mp3"));
    // A name with the other system's separator, into a folder that exists.
    const QString windowsStyle = dir.path() + QStringLiteral("\\Calls\\03-05-14 [2].mp3");
    const QString missingFolder = dir.filePath(QStringLiteral("NoSuchFolder/x.mp3"));

    struct Case {
        const char* what;
        int line;
        QString file;
        std::vector<QString> answers; // what each answer starts with
        int recordMs = 0;             // how long the line is then recorded
    };
    const Case cases[] = {
        {"stop while not recording", 2, QString(), {"ISAVES"}},
        {"unwritable: no such folder", 2, missingFolder, {"IFAIL cannot create " + missingFolder}},
        {"a line not announced", 4, first, {"IFAIL line 4 is not announced"}},
        {"start", 2, first, {"ISAVE " + first}, 300},
        {"start again: the first file is closed", 2, second, {"ISAVES", "ISAVE " + second}, 300},
        {"stop", 2, QString(), {"ISAVES"}},
        {"backslashes name folders", 2, windowsStyle, {"ISAVE " + windowsStyle}, 300},
        {"stop", 2, QString(), {"ISAVES"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cidr::saveLine(c.line, c.file);
        const auto got = events.take(c.answers.size());
        ASSERT_EQ(got.size(), c.answers.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].first, c.line);
            EXPECT_TRUE(got[i].second.startsWith(c.answers[i])) << got[i].second.toStdString();
        }
        if (c.recordMs)
            EXPECT_EQ(sendOne("wait " + std::to_string(c.recordMs)), "ok");
    }
    EXPECT_FALSE(QFileInfo::exists(missingFolder));
    EXPECT_GT(mp3Frames(first), 0);
    EXPECT_GT(mp3Frames(second), 0);
    EXPECT_GT(mp3Frames(dir.filePath(QStringLiteral("Calls/03-05-14 [2].mp3"))), 0);
}

// A WAV file of our own: 16-bit stereo at 22050 Hz, a second of a rising tone.
void writeWav(const QString& path)
{
    QByteArray data;
    for (int i = 0; i < 22050; ++i) {
        const qint16 s = qint16((i * 37) % 4000 - 2000);
        for (int ch = 0; ch < 2; ++ch) {
            data.append(char(s & 0xFF));
            data.append(char((s >> 8) & 0xFF));
        }
    }
    auto le32 = [](quint32 v) {
        return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF) + char((v >> 16) & 0xFF) + char(v >> 24);
    };
    auto le16 = [](quint16 v) { return QByteArray(1, char(v & 0xFF)) + char(v >> 8); };
    QByteArray wav = "RIFF" + le32(quint32(36 + data.size())) + "WAVE" + "fmt " + le32(16) + le16(1) + le16(2) +
                     le32(22050) + le32(22050 * 4) + le16(4) + le16(16) + "data" + le32(quint32(data.size())) + data;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(wav);
}

TEST_F(CidrSim, ALinesSoundMayComeFromAWavFile)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("caller.wav"));
    writeWav(wav);
    QFile notWav(dir.filePath(QStringLiteral("not.wav")));
    ASSERT_TRUE(notWav.open(QIODevice::WriteOnly));
    notWav.write("RIFF....WAVEjunk");
    notWav.close();

    EXPECT_EQ(sendOne("audio 1 " + notWav.fileName().toStdString()).rfind("error: ", 0), 0u);
    EXPECT_EQ(sendOne("audio 1 " + wav.toStdString()).rfind("ok", 0), 0u);
    const QString file = dir.filePath(QStringLiteral("call.mp3"));
    cidr::saveLine(1, file);
    EXPECT_EQ(events.take(1).size(), 1u);
    ASSERT_EQ(sendOne("wait 500"), "ok");
    cidr::saveLine(1, QString());
    EXPECT_EQ(events.take(1), (std::vector<Event>{{1, QStringLiteral("ISAVES")}}));
    EXPECT_GT(mp3Frames(file), 2);
    EXPECT_EQ(sendOne("audio 1 tone").rfind("ok", 0), 0u);
}

// The command-line tool: one command from its arguments or a script from its input; the
// answers on its output; exit status 1 on an error answer or when nobody listens.
TEST_F(CidrSim, TheToolSendsCommandsAndTellsErrorsByItsExitStatus)
{
    struct Case {
        const char* what;
        QStringList arguments;
        QByteArray input;
        int status;
        QByteArray output; // what its output starts with
        std::vector<Event> events;
    };
    const Case cases[] = {
        {"one command", {"ring", "2"}, {}, 0, "ok\n", {{2, "R1"}}},
        {"words joined", {"call", "1", "0912", "03141230"}, {}, 0, "ok\n", {{1, "C0912,03141230"}}},
        {"an error answer", {"ring", "9"}, {}, 1, "error: line 9 is not announced", {}},
        {"a script", {}, "ring 3\n# comment\npickup 3\n", 0, "ok\nok\n", {{3, "R1"}, {3, "F"}}},
        {"a script with an error", {}, "pickup 3\nfrobnicate\n", 1, "ok\nerror: ", {{3, "F"}}},
        {"nobody listens", {"--socket", "/nonexistent/socket", "ring", "1"}, {}, 1, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QProcess tool;
        tool.start(QStringLiteral(CIDR_SIM_TOOL), c.arguments);
        ASSERT_TRUE(tool.waitForStarted());
        tool.write(c.input);
        tool.closeWriteChannel();
        // The simulator answers from its own thread while this thread waits for the tool.
        ASSERT_TRUE(tool.waitForFinished(10000));
        EXPECT_EQ(tool.exitCode(), c.status);
        const QByteArray out = tool.readAllStandardOutput();
        EXPECT_TRUE(out.startsWith(c.output)) << out.toStdString();
        if (c.status != 0 && c.output.isEmpty())
            EXPECT_TRUE(tool.readAllStandardError().contains("cannot reach the simulator"));
        EXPECT_EQ(events.take(c.events.size(), c.events.empty() ? 100 : 5000), c.events);
    }
}

} // namespace
