// A line recorded from a sound input, the desk's whole road: the program's binding, the real
// library from the build folder with a settings file naming the line's sound input, the
// events on the user-interface thread. The sound input is ALSA's "file" plugin over a "null"
// device reading a tone from a file, defined in an ALSA configuration of the test's own
// (ALSA_CONFIG_PATH), so that no sound card is needed.
#include "SimDevice.h"

#include "callerid/UnitPOS_CIDR.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

using simdevice::Event;
using simdevice::sendOne;

// Frames the sound input has heard, from the simulator's status; -1 when it is not open.
long long heard()
{
    const std::string status = sendOne("status");
    const std::size_t at = status.find("deskline open, ");
    return at == std::string::npos ? -1 : std::atoll(status.c_str() + at + 15);
}

TEST(CidrSoundInput, TheDeskRecordsALineFromItsSoundInput)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    {
        // Two seconds of a 440 Hz tone, raw 16-bit samples at 8 kHz.
        std::vector<int16_t> tone(16000);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = int16_t(std::lround(8000.0 * std::sin(2.0 * std::acos(-1.0) * 440.0 * double(i) / 8000.0)));
        std::ofstream(folder + "/line.raw", std::ios::binary)
            .write(reinterpret_cast<const char*>(tone.data()), std::streamsize(tone.size() * 2));
        std::ofstream(folder + "/asound.conf")
            << "pcm.deskline {\n  type file\n  slave.pcm { type null }\n"
            << "  file \"/dev/null\"\n  infile \"" << folder << "/line.raw\"\n  format raw\n}\n";
        std::ofstream(folder + "/pos_cidr.conf") << "sound.capture = deskline\n";
    }
    ::setenv("ALSA_CONFIG_PATH", (folder + "/asound.conf").c_str(), 1);
    simdevice::socket();
    ::setenv("POS_CIDR_CONFIG", (folder + "/pos_cidr.conf").c_str(), 1);
    ASSERT_TRUE(simdevice::bind());
    if (!cidr::info().contains(QStringLiteral("sound from deskline")))
        GTEST_SKIP() << "the library was started before in this process: " << cidr::info().toStdString();

    simdevice::Events events;
    cidr::registerEvent();
    ASSERT_EQ(sendOne("announce 1 lines"), "ok: 1 lines announced");
    events.take(1);

    // The desk names its recordings so, in the folder Calls, which it makes itself.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Calls")));
    const QString file = dir.filePath(QStringLiteral("Calls/26-12-13-06-20-00 [1].mp3"));
    cidr::saveLine(1, file);
    EXPECT_EQ(events.take(1), (std::vector<Event>{{1, QStringLiteral("ISAVE ") + file}}));
    QElapsedTimer waited;
    waited.start();
    while (heard() < 8000 && waited.elapsed() < 10000)
        QThread::msleep(10);
    ASSERT_GE(heard(), 8000);
    cidr::saveLine(1, QString());
    EXPECT_EQ(events.take(1), (std::vector<Event>{{1, QStringLiteral("ISAVES")}}));
    EXPECT_EQ(heard(), -1) << "the sound input stays open with nobody recording";

    // About a second at 16 kbit/s (2000 bytes a second), in MPEG frames from the first byte.
    QFile mp3(file);
    ASSERT_TRUE(mp3.open(QIODevice::ReadOnly));
    const QByteArray bytes = mp3.readAll();
    ASSERT_GE(bytes.size(), 2);
    EXPECT_EQ(uint8_t(bytes[0]), 0xFF);
    EXPECT_EQ(uint8_t(bytes[1]) & 0xE0, 0xE0);
    EXPECT_GT(bytes.size(), 1500);
    EXPECT_LT(bytes.size(), 6000);
    cidr::unbind();
}

} // namespace
