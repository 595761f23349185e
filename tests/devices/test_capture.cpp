// Recording and listening from a sound input, without a sound card: ALSA's "file" plugin
// over a "null" device plays the part of a capture device. Its infile is a WAV file written
// here (the plugin reads it raw, so the 44 bytes of its header are heard as a click of 22
// samples at the start); past the file's end it gives silence. Such a device always has
// sound ready, so the library reads it at the pace of the clock, as it would a card.
//
// The PCMs are defined in an ALSA configuration of the tests' own, named by ALSA's
// environment variable ALSA_CONFIG_PATH (read by ALSA at its first use in the process):
//   wavin     capture, the WAV file;
//   brokenin  capture, the same file, but the plugin's copy of what it hears goes to
//             /dev/full, so that the device fails (I/O error) after its first piece, as a
//             card pulled out in the middle of a call;
//   deskout   playback into a raw file, to check what the operator hears;
//   brokenout playback that fails (its copy goes to /dev/full).
#include "Capture.h"
#include "Config.h"
#include "SimSocket.h"
#include "Simulator.h"
#include "Text.h"

#include <gtest/gtest.h>
#include <lame/lame.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cidrsim {
namespace {

using namespace std::chrono_literals;

constexpr int rate = 8000;
constexpr int headerFrames = 22; // the WAV header, heard as sound
constexpr int wavSeconds = 3;
constexpr int64_t wavFrames = int64_t(wavSeconds) * rate + headerFrames;

std::string& benchFolder()
{
    static std::string folder;
    return folder;
}

// The folder goes when the tests of the process are over (not at exit: a child process
// of a test ends by exit while its parent still reads the folder).
struct BenchCleanup : ::testing::Environment {
    void TearDown() override
    {
        if (!benchFolder().empty())
            std::filesystem::remove_all(benchFolder());
    }
};
[[maybe_unused]] ::testing::Environment* const cleanup = ::testing::AddGlobalTestEnvironment(new BenchCleanup);

// The folder of this process's ALSA configuration, WAV file and outputs; made once, before
// ALSA is first used.
const std::string& bench()
{
    static const std::string folder = [] {
        char name[] = "/tmp/cidr-sound-XXXXXX";
        if (!::mkdtemp(name))
            std::abort();
        const std::string dir = name;
        std::ofstream conf(dir + "/asound.conf");
        conf << "pcm.wavin {\n  type file\n  slave.pcm { type null }\n  file \"/dev/null\"\n  infile \"" << dir
             << "/in.wav\"\n  format raw\n}\n"
             << "pcm.brokenin {\n  type file\n  slave.pcm { type null }\n  file \"/dev/full\"\n  infile \"" << dir
             << "/in.wav\"\n  format raw\n}\n"
             << "pcm.deskout {\n  type file\n  slave.pcm { type null }\n  file \"" << dir
             << "/out.raw\"\n  format raw\n}\n"
             << "pcm.brokenout {\n  type file\n  slave.pcm { type null }\n  file \"/dev/full\"\n  format raw\n}\n";
        conf.close();
        ::setenv("ALSA_CONFIG_PATH", (dir + "/asound.conf").c_str(), 1);
        // A 440 Hz tone, 16-bit mono.
        std::vector<int16_t> samples(std::size_t(wavSeconds) * rate);
        const double pi = std::acos(-1.0);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = int16_t(std::lround(8000.0 * std::sin(2.0 * pi * 440.0 * double(i) / rate)));
        auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
        auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
        const uint32_t bytes = uint32_t(samples.size() * 2);
        std::ofstream wav(dir + "/in.wav", std::ios::binary);
        wav << "RIFF" << le32(36 + bytes) << "WAVEfmt " << le32(16) << le16(1) << le16(1) << le32(rate)
            << le32(rate * 2) << le16(2) << le16(16) << "data" << le32(bytes);
        wav.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(bytes));
        benchFolder() = dir;
        return dir;
    }();
    return folder;
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// What an MP3 file holds, found by walking its frame headers from the first byte to the
// last (no gap, no garbage, no cut frame) and by decoding it with LAME's decoder.
struct Mp3 {
    bool wellFormed = false;
    std::string problem;
    int frames = 0;
    int sampleRate = 0;
    int64_t decoded = 0; // samples the decoder gave
    // The decoded sound from its first to its last loud sample (the tone), in samples.
    int64_t loudFrom = -1, loudTo = -1;

    // The length a player shows, less LAME's fixed delay (576 + 529 samples at the start).
    double seconds() const { return sampleRate ? double(decoded - 1105) / sampleRate : 0; }
    double loudSeconds() const { return loudFrom < 0 ? 0 : double(loudTo - loudFrom + 1) / sampleRate; }
};

Mp3 inspect(const std::string& path)
{
    Mp3 m;
    std::string bytes = readAll(path);
    static const int bitrates1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int bitrates2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const int rates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto* h = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        if (bytes.size() - at < 4 || h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) {
            m.problem = "no frame header at byte " + std::to_string(at);
            return m;
        }
        const int version = (h[1] >> 3) & 3, layer = (h[1] >> 1) & 3;
        const int bitrateIndex = h[2] >> 4, rateIndex = (h[2] >> 2) & 3, padding = (h[2] >> 1) & 1;
        if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) {
            m.problem = "not an MPEG layer III frame at byte " + std::to_string(at);
            return m;
        }
        const int frameRate = rates[version][rateIndex];
        const int kbps = version == 3 ? bitrates1[bitrateIndex] : bitrates2[bitrateIndex];
        const std::size_t size = std::size_t((version == 3 ? 144 : 72) * kbps * 1000 / frameRate + padding);
        if (m.sampleRate && frameRate != m.sampleRate) {
            m.problem = "the sample rate changes at byte " + std::to_string(at);
            return m;
        }
        m.sampleRate = frameRate;
        if (at + size > bytes.size()) {
            m.problem = "the last frame is cut";
            return m;
        }
        at += size;
        ++m.frames;
    }
    m.wellFormed = m.frames > 0;
    if (!m.wellFormed)
        m.problem = "no frames";

    hip_t hip = hip_decode_init();
    std::vector<short> left(4096), right(4096);
    auto collect = [&](int n) {
        for (int i = 0; i < n; ++i, ++m.decoded) {
            if (std::abs(int(left[std::size_t(i)])) > 2000) {
                if (m.loudFrom < 0)
                    m.loudFrom = m.decoded;
                m.loudTo = m.decoded;
            }
        }
    };
    for (std::size_t from = 0; from < bytes.size(); from += 512) {
        const std::size_t len = std::min<std::size_t>(512, bytes.size() - from);
        int n = hip_decode1(hip, reinterpret_cast<unsigned char*>(bytes.data() + from), len, left.data(), right.data());
        while (n > 0) {
            collect(n);
            unsigned char none = 0;
            n = hip_decode1(hip, &none, 0, left.data(), right.data());
        }
        if (n < 0) {
            m.wellFormed = false;
            m.problem = "the decoder refused the data";
            break;
        }
    }
    hip_decode_exit(hip);
    return m;
}

// The sound inputs on their own, with a log and a count of wake-ups.
struct Inputs {
    explicit Inputs(const std::string& settings)
    {
        bench();
        capture = std::make_unique<Capture>(
            Config::fromText(settings),
            [this](const std::string& line) {
                std::lock_guard lock(mutex);
                log += line + "\n";
            },
            [this] { ++wakes; });
    }
    std::string logText()
    {
        std::lock_guard lock(mutex);
        return log;
    }
    std::mutex mutex;
    std::string log;
    std::atomic<int> wakes{0};
    std::unique_ptr<Capture> capture;
};

std::string file(const std::string& name) { return bench() + "/" + name; }

TEST(SoundInput, AWavHeardThroughTheFilePluginBecomesAPlayableMp3OfTheSameLength)
{
    Inputs in("sound.capture = wavin\n");
    const std::string mp3 = file("whole.mp3");
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_EQ(in.capture->record(1, mp3), "");
    EXPECT_TRUE(in.capture->recording(1));
    ASSERT_TRUE(waitFor([&] { return in.capture->heard("wavin") >= wavFrames; }));
    // A device that always has sound ready is read at the clock's pace, not the processor's.
    EXPECT_GT(std::chrono::steady_clock::now() - begun, 2500ms);
    EXPECT_EQ(in.capture->stop(1), "");
    EXPECT_FALSE(in.capture->recording(1));
    EXPECT_EQ(in.capture->heard("wavin"), 0) << "the device stays open with nobody recording";

    const Mp3 m = inspect(mp3);
    ASSERT_TRUE(m.wellFormed) << m.problem;
    EXPECT_EQ(m.sampleRate, rate);
    EXPECT_NEAR(m.seconds(), wavSeconds, wavSeconds * 0.05) << m.frames << " frames";
    // The tone itself, from its first to its last loud sample: all of the WAV, heard once,
    // from its very first sample (the header's click) on, right after the encoder's delay
    // (give or take the encoder's smearing of the click).
    EXPECT_NEAR(m.loudSeconds(), wavSeconds, wavSeconds * 0.05);
    EXPECT_NEAR(double(m.loudFrom), 1105.0, 160.0) << "the start of the sound was lost";
}

TEST(SoundInput, LinesSharingADeviceEachRecordFromTheirOwnStart)
{
    Inputs in("sound.capture = wavin\nsound.capture.3 = wavin\n");
    ASSERT_EQ(in.capture->record(1, file("one.mp3")), "");
    ASSERT_TRUE(waitFor([&] { return in.capture->heard("wavin") >= rate; }));
    // The second line joins the device already open: it hears the rest, from now on.
    ASSERT_EQ(in.capture->record(3, file("three.mp3")), "");
    ASSERT_TRUE(waitFor([&] { return in.capture->heard("wavin") >= wavFrames; }));
    EXPECT_EQ(in.capture->stop(1), "");
    EXPECT_GT(in.capture->heard("wavin"), 0) << "line 3 still records; the device must stay open";
    EXPECT_EQ(in.capture->stop(3), "");
    EXPECT_EQ(in.capture->heard("wavin"), 0);

    const Mp3 one = inspect(file("one.mp3")), three = inspect(file("three.mp3"));
    ASSERT_TRUE(one.wellFormed) << one.problem;
    ASSERT_TRUE(three.wellFormed) << three.problem;
    EXPECT_NEAR(one.loudSeconds(), 3.0, 0.15);
    // About two seconds: joined at one second or a little later.
    EXPECT_GT(three.loudSeconds(), 1.5);
    EXPECT_LT(three.loudSeconds(), 2.05);
    const std::string log = in.logText();
    auto times = [&](const std::string& what) {
        int n = 0;
        for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(times("wavin opened"), 1) << log;
    EXPECT_EQ(times("wavin closed"), 1) << log;
}

TEST(SoundInput, TheRateSettingChoosesTheFilesRate)
{
    struct Case {
        const char* setting;
        int rate;
        const char* logged; // a part of the log, when the setting is refused
    } const cases[] = {
        {"", 8000, nullptr},
        {"sound.rate = 16000\n", 16000, nullptr},
        {"sound.rate = 44100\n", 44100, nullptr},
        {"sound.rate = 9000\n", 8000, "not a rate an MP3 file holds"},
        {"sound.rate = fast\n", 8000, "not a whole number"},
    };
    for (const Case& c : cases) {
        Inputs in(std::string("sound.capture = wavin\n") + c.setting);
        EXPECT_EQ(in.capture->rate(), c.rate) << c.setting;
        if (c.logged)
            EXPECT_NE(in.logText().find(c.logged), std::string::npos) << c.setting << in.logText();
        const std::string path = file("rate.mp3");
        ASSERT_EQ(in.capture->record(1, path), "") << c.setting;
        ASSERT_TRUE(waitFor([&] { return in.capture->heard("wavin") >= c.rate / 2; })) << c.setting;
        EXPECT_EQ(in.capture->stop(1), "");
        const Mp3 m = inspect(path);
        EXPECT_TRUE(m.wellFormed) << c.setting << m.problem;
        EXPECT_EQ(m.sampleRate, c.rate) << c.setting;
    }
}

TEST(SoundInput, ARecordingThatCannotStartLeavesNothingOpen)
{
    struct Case {
        const char* what;
        const char* settings;
        int line;
        std::string path;
        const char* reason; // a part of it
    } const cases[] = {
        {"a device ALSA does not know", "sound.capture = cidr_no_such_input\n", 1, file("never.mp3"),
         "cannot open the sound input cidr_no_such_input"},
        {"a line set to no device", "sound.capture = wavin\nsound.capture.2 =\n", 2, file("never.mp3"),
         "no sound input is set for line 2"},
        {"no device at all", "", 1, file("never.mp3"), "no sound input is set for line 1"},
        {"a folder that does not exist", "sound.capture = wavin\n", 1, file("missing/x.mp3"), "cannot create"},
    };
    for (const Case& c : cases) {
        Inputs in(c.settings);
        const std::string why = in.capture->record(c.line, c.path);
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        EXPECT_FALSE(in.capture->recording(c.line)) << c.what;
        EXPECT_EQ(in.capture->heard("wavin"), 0) << c.what << ": the device was left open";
        struct stat st {};
        EXPECT_NE(::stat(c.path.c_str(), &st), 0) << c.what << ": a file was left";
    }
}

TEST(SoundInput, AFailureInTheMiddleEndsTheRecordingsItHitsAndKeepsWhatWasHeard)
{
    // The device itself fails: every line recorded from it ends.
    {
        Inputs in("sound.capture = brokenin\n");
        ASSERT_EQ(in.capture->record(1, file("broken1.mp3")), "");
        ASSERT_EQ(in.capture->record(2, file("broken2.mp3")), "");
        std::vector<Capture::Ended> ended;
        ASSERT_TRUE(waitFor([&] {
            for (auto& e : in.capture->takeEnded())
                ended.push_back(e);
            return ended.size() >= 2;
        }));
        EXPECT_TRUE(waitFor([&] { return in.wakes >= 1; })) << "the core was not woken";
        for (const auto& e : ended) {
            EXPECT_NE(e.reason.find("the sound input brokenin failed"), std::string::npos) << e.reason;
            EXPECT_FALSE(in.capture->recording(e.line));
        }
        EXPECT_EQ(ended[0].line + ended[1].line, 3);
        // The files are closed and what was heard before the failure is playable.
        const Mp3 m = inspect(file("broken1.mp3"));
        EXPECT_TRUE(m.wellFormed) << m.problem;
        EXPECT_EQ(in.capture->stop(1), "") << "stopping an ended recording is harmless";
        in.capture->reap();
        EXPECT_EQ(in.capture->describe().find(" open,"), std::string::npos) << in.capture->describe();
    }
    // One file cannot be written (a full disk): that line ends, the other goes on.
    {
        Inputs in("sound.capture = wavin\n");
        ASSERT_EQ(in.capture->record(1, "/dev/full"), "");
        ASSERT_EQ(in.capture->record(2, file("beside-full.mp3")), "");
        std::vector<Capture::Ended> ended;
        ASSERT_TRUE(waitFor([&] {
            ended = in.capture->takeEnded();
            return !ended.empty();
        }));
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_EQ(ended[0].line, 1);
        EXPECT_NE(ended[0].reason.find("No space left"), std::string::npos) << ended[0].reason;
        EXPECT_FALSE(in.capture->recording(1));
        EXPECT_TRUE(in.capture->recording(2));
        const int64_t before = in.capture->heard("wavin");
        ASSERT_TRUE(waitFor([&] { return in.capture->heard("wavin") > before + rate / 2; }));
        EXPECT_EQ(in.capture->stop(2), "");
        const Mp3 m = inspect(file("beside-full.mp3"));
        EXPECT_TRUE(m.wellFormed) << m.problem;
        EXPECT_GT(m.loudSeconds(), 0.4);
    }
}

TEST(SoundInput, ListeningCopiesTheLineToThePlaybackDevice)
{
    {
        Inputs in("sound.capture = wavin\nsound.playback = deskout\n");
        ASSERT_EQ(in.capture->listen(1), "");
        EXPECT_EQ(in.capture->listening(), 1);
        ASSERT_TRUE(waitFor([&] { return in.capture->heard("wavin") >= wavFrames; }));
        in.capture->stopListening();
        EXPECT_EQ(in.capture->listening(), 0);
        EXPECT_EQ(in.capture->heard("wavin"), 0);
    }
    // What the operator heard is the line's sound: most of it arrived, and it is made of
    // pieces of the WAV. (The plugin's copy of a playback device is not exact to
    // the sample: it writes its ring buffer as the null device lets it go, and a listening
    // that finds the device full drops what does not fit rather than hold up the recording.)
    const std::string heard = readAll(file("out.raw"));
    const std::string wav = readAll(file("in.wav"));
    ASSERT_GE(heard.size(), wav.size() / 2);
    // Pieces from all along it are found in the WAV (a piece across a drop may not be).
    const std::size_t span = std::min(heard.size(), wav.size());
    int found = 0;
    for (int k = 1; k <= 8; ++k) {
        const std::string piece = heard.substr((span * std::size_t(k) / 10) & ~std::size_t(1), 128);
        if (piece != std::string(piece.size(), '\0') && wav.find(piece) != std::string::npos)
            ++found;
    }
    EXPECT_GE(found, 5) << "the sound played is not the line's";

    // A playback device that fails ends the listening; the line's recording goes on.
    {
        Inputs in("sound.capture = wavin\nsound.playback = brokenout\n");
        ASSERT_EQ(in.capture->record(1, file("while-listening.mp3")), "");
        ASSERT_EQ(in.capture->listen(1), "");
        ASSERT_TRUE(waitFor([&] { return in.capture->listening() == 0; }));
        EXPECT_NE(in.logText().find("playback device brokenout failed"), std::string::npos) << in.logText();
        EXPECT_TRUE(in.capture->recording(1));
        const int64_t before = in.capture->heard("wavin");
        ASSERT_TRUE(waitFor([&] { return in.capture->heard("wavin") > before + rate / 4; }));
        EXPECT_EQ(in.capture->stop(1), "");
        EXPECT_TRUE(in.capture->takeEnded().empty());
        const Mp3 m = inspect(file("while-listening.mp3"));
        EXPECT_TRUE(m.wellFormed) << m.problem;
    }

    struct Case {
        const char* what;
        const char* settings;
        int line;
        const char* reason;
    } const cases[] = {
        {"a playback device that cannot be opened", "sound.capture = wavin\nsound.playback = cidr_no_such_output\n", 1,
         "cannot open the playback device cidr_no_such_output"},
        {"no playback device", "sound.capture = wavin\nsound.playback = \"\"\n", 1, "no playback device"},
        {"a line without a sound input", "sound.capture.1 = wavin\nsound.playback = deskout\n", 2,
         "no sound input is set for line 2"},
        {"a sound input that cannot be opened", "sound.capture = cidr_no_such_input\nsound.playback = deskout\n", 1,
         "cannot open the sound input"},
    };
    for (const Case& c : cases) {
        Inputs in(c.settings);
        const std::string why = in.capture->listen(c.line);
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        EXPECT_EQ(in.capture->listening(), 0) << c.what;
        EXPECT_EQ(in.capture->heard("wavin"), 0) << c.what << ": the device was left open";
    }
}

TEST(SoundInput, TheEndOfTheLibraryClosesEveryRecording)
{
    auto in = std::make_unique<Inputs>("sound.capture = wavin\nsound.playback = deskout\n");
    ASSERT_EQ(in->capture->record(1, file("at-end.mp3")), "");
    ASSERT_EQ(in->capture->listen(1), "");
    ASSERT_TRUE(waitFor([&] { return in->capture->heard("wavin") >= rate; }));
    in->capture.reset(); // what the core's destructor does at unload or exit
    const Mp3 m = inspect(file("at-end.mp3"));
    EXPECT_TRUE(m.wellFormed) << m.problem;
    EXPECT_GT(m.loudSeconds(), 0.9);
}

// The library's core with a source of the tests' own: the events the program receives.
struct Events {
    // 0: the core linked into the tests; 1: the library loaded from its file.
    static Events& get(int which = 0)
    {
        static Events e[2];
        return e[which];
    }
    template <int Which>
    static void CIDR_CALL proc(int32_t line, const cidr_char* text)
    {
        std::u16string t;
        if (text)
            t = reinterpret_cast<const char16_t*>(text);
        std::lock_guard lock(get(Which).mutex);
        get(Which).list.emplace_back(line, toUtf8Text(t));
    }
    static std::string toUtf8Text(const std::u16string& t) { return toUtf8(t); }
    // The events of one line so far.
    std::vector<std::string> of(int line)
    {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const auto& [l, t] : list)
            if (l == line)
                out.push_back(t);
        return out;
    }
    std::mutex mutex;
    std::vector<std::pair<int, std::string>> list;
};

struct FakeSource : Source {
    static Hub*& hub()
    {
        static Hub* h = nullptr;
        return h;
    }
    void start(Hub& h) override
    {
        hub() = &h;
        h.announce(4);
    }
    void stop() override {}
    std::string describe() const override { return "the tests' source"; }
};

// Starts the core with these settings and the fake source; false when the core of this
// process was started before (the settings are read once per process).
bool startCore(const std::string& settings)
{
    static bool started = false;
    if (started)
        return false;
    started = true;
    const std::string path = file("core.conf");
    std::ofstream(path) << settings;
    ::setenv("POS_CIDR_CONFIG", path.c_str(), 1);
    Simulator::replaceSource([](const Config&) { return std::make_unique<FakeSource>(); });
    Simulator::instance().registerEvent(&Events::proc<0>);
    return true;
}

bool eventsAre(int line, const std::vector<std::string>& expected)
{
    return waitFor([&] { return Events::get().of(line).size() >= expected.size(); }, 10s) &&
           Events::get().of(line) == expected;
}

std::string joined(const std::vector<std::string>& v)
{
    std::string s;
    for (const auto& t : v)
        s += "[" + t + "] ";
    return s;
}

TEST(SoundInputCore, RecordingsStartStopAndEndWithTheLine)
{
    bench();
    if (!startCore("sound.capture.1 = wavin\nsound.capture.2 = wavin\nsound.capture.3 = cidr_no_such_input\n"
                   "sound.playback = cidr_no_such_output\n"))
        GTEST_SKIP() << "the core of this process was started before";
    Simulator& core = Simulator::instance();
    ASSERT_TRUE(waitFor([&] { return FakeSource::hub() != nullptr; }));
    Hub& hub = *FakeSource::hub();

    const std::string one = file("core1.mp3"), two = file("core2.mp3");
    core.saveLine(1, toUtf16(one));
    core.saveLine(2, toUtf16(two));
    ASSERT_TRUE(eventsAre(1, {"ISAVE " + one})) << joined(Events::get().of(1));
    ASSERT_TRUE(waitFor([&] { return core.capture()->heard("wavin") >= rate; }));

    // The handset put down on line 1 ends its recording, and only line 1's.
    hub.event(1, "N1D");
    EXPECT_TRUE(eventsAre(1, {"ISAVE " + one, "N1D", "ISAVES"})) << joined(Events::get().of(1));
    EXPECT_FALSE(core.capture()->recording(1));
    EXPECT_TRUE(core.capture()->recording(2));
    const Mp3 m = inspect(one);
    EXPECT_TRUE(m.wellFormed) << m.problem;
    EXPECT_GT(m.loudSeconds(), 0.9) << m.seconds() << " s, loud from " << m.loudFrom << " to " << m.loudTo;

    // The program's stop request.
    core.saveLine(2, u"");
    EXPECT_TRUE(eventsAre(2, {"ISAVE " + two, "ISAVES"})) << joined(Events::get().of(2));

    // What cannot be recorded is refused, never confirmed.
    core.saveLine(3, toUtf16(file("core3.mp3")));
    core.saveLine(4, toUtf16(file("core4.mp3")));
    ASSERT_TRUE(waitFor([&] { return Events::get().of(3).size() == 1 && Events::get().of(4).size() == 1; }));
    EXPECT_EQ(Events::get().of(3).front().rfind("IFAIL cannot open the sound input cidr_no_such_input", 0), 0u)
        << Events::get().of(3).front();
    EXPECT_EQ(Events::get().of(4).front().rfind("IFAIL no sound input is set for line 4", 0), 0u)
        << Events::get().of(4).front();

    // Listening: no playback device, no sound input, a line the device does not have.
    for (int line : {1, 4, 9})
        EXPECT_EQ(core.playLine(line), 0) << line;
    EXPECT_EQ(core.playLine(0), 1);
    EXPECT_EQ(core.capture()->heard("wavin"), 0) << "a refused listening left the device open";
}

TEST(SoundInputCore, ADeviceFailingMidCallIsToldAndTheRecordingEnds)
{
    bench();
    if (!startCore("sound.capture = brokenin\n"))
        GTEST_SKIP() << "the core of this process was started before";
    Simulator& core = Simulator::instance();
    ASSERT_TRUE(waitFor([&] { return FakeSource::hub() != nullptr; }));
    const std::string path = file("core-broken.mp3");
    core.saveLine(1, toUtf16(path));
    ASSERT_TRUE(waitFor([&] { return Events::get().of(1).size() >= 3; }));
    const std::vector<std::string> got = Events::get().of(1);
    ASSERT_EQ(got.size(), 3u) << joined(got);
    EXPECT_EQ(got[0], "ISAVE " + path);
    EXPECT_EQ(got[1].rfind("IFAIL the sound input brokenin failed", 0), 0u) << got[1];
    EXPECT_EQ(got[2], "ISAVES");
    // A new request tries the device afresh (it may be back) and fails the same way.
    core.saveLine(1, toUtf16(path));
    EXPECT_TRUE(waitFor([&] { return Events::get().of(1).size() >= 6; })) << joined(Events::get().of(1));
}

// The library loaded from its file as the desk loads it, the simulator's socket to announce
// its lines.
struct Library {
    bool load(const std::string& socket, std::string* problem)
    {
        socket_ = socket;
        ::setenv("POS_CIDR_SIM_SOCKET", socket.c_str(), 1);
        handle = ::dlopen(CIDR_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            *problem = ::dlerror();
            return false;
        }
        info = reinterpret_cast<CIDR_InfoFn>(::dlsym(handle, CIDR_INFO_NAME));
        registerEvent = reinterpret_cast<CIDR_RegisterEventFn>(::dlsym(handle, CIDR_REGISTER_EVENT_NAME));
        saveLineFn = reinterpret_cast<CIDR_SaveLineFn>(::dlsym(handle, CIDR_SAVE_LINE_NAME));
        playLine = reinterpret_cast<CIDR_PlayLineFn>(::dlsym(handle, CIDR_PLAY_LINE_NAME));
        if (!info || !registerEvent || !saveLineFn || !playLine) {
            *problem = "an entry point is missing";
            return false;
        }
        about = Events::toUtf8Text(reinterpret_cast<const char16_t*>(info()));
        if (about.find(socket) == std::string::npos) {
            *problem = "the library was started before in this process: " + about;
            return false;
        }
        registerEvent(&Events::proc<1>, CIDR_REGISTER_MODE);
        std::string answer;
        if (!exchange(socket, "announce 2 lines", &answer, problem))
            return false;
        if (answer.rfind("ok", 0) != 0) {
            *problem = answer;
            return false;
        }
        return true;
    }
    void saveLine(int line, const std::string& path)
    {
        const std::u16string name = toUtf16(path), none;
        saveLineFn(line, reinterpret_cast<const cidr_char*>(name.c_str()),
                   reinterpret_cast<const cidr_char*>(none.c_str()));
    }
    // Frames the sound input has heard, from the simulator's status.
    int64_t heard()
    {
        std::string status, why;
        if (!exchange(socket_, "status", &status, &why))
            return -1;
        const std::size_t open = status.find("wavin open, ");
        return open == std::string::npos ? 0 : int64_t(std::stoll(status.substr(open + 12)));
    }

    void* handle = nullptr;
    CIDR_InfoFn info = nullptr;
    CIDR_RegisterEventFn registerEvent = nullptr;
    CIDR_SaveLineFn saveLineFn = nullptr;
    CIDR_PlayLineFn playLine = nullptr;
    std::string about;
    std::string socket_;
};

TEST(SoundInputLibrary, TheEntryPointsRecordALineWithASoundInput)
{
    const std::string dir = bench();
    std::ofstream(dir + "/library.conf") << "sound.capture = wavin\nsound.playback = cidr_no_such_output\n";
    ::setenv("POS_CIDR_CONFIG", (dir + "/library.conf").c_str(), 1);
    Library library;
    std::string problem;
    if (!library.load(dir + "/sim.sock", &problem)) {
        if (problem.find("started before") != std::string::npos)
            GTEST_SKIP() << problem;
        FAIL() << problem;
    }
    EXPECT_NE(library.about.find("sound from wavin"), std::string::npos) << library.about;

    Events& events = Events::get(1);
    // A name in the desk's own letters, as the operator's folders may have.
    const std::string one = dir + "/\u0636\u0628\u0637 \u06F1.mp3";
    library.saveLine(1, one);
    ASSERT_TRUE(waitFor([&] { return library.heard() >= wavFrames; }, 15s));
    library.saveLine(1, "");
    ASSERT_TRUE(waitFor([&] { return events.of(1).size() >= 2; }));
    EXPECT_EQ(events.of(1), (std::vector<std::string>{"ISAVE " + one, "ISAVES"}));
    const Mp3 m = inspect(one);
    ASSERT_TRUE(m.wellFormed) << m.problem;
    EXPECT_NEAR(m.seconds(), wavSeconds, wavSeconds * 0.05);
    EXPECT_NEAR(m.loudSeconds(), wavSeconds, wavSeconds * 0.05);

    // Listening with no playback device to play to fails; stopping always works.
    EXPECT_EQ(library.playLine(1), 0);
    EXPECT_GT(library.playLine(0), 0);
}

// The program ends while a line is recorded: the library's end (at exit) finishes the file
// and stops its threads. Run in a process of its own, started before anything is loaded.
TEST(SoundInputLibrary, AProgramEndingMidRecordingLeavesAFinishedFile)
{
    const std::string dir = bench();
    std::ofstream(dir + "/exit.conf") << "sound.capture = wavin\n";
    const std::string socket = dir + "/exit.sock", path = dir + "/at-exit.mp3";
    if (void* loaded = ::dlopen(CIDR_LIBRARY, RTLD_NOW | RTLD_NOLOAD)) {
        ::dlclose(loaded);
        GTEST_SKIP() << "the library was loaded before in this process";
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("POS_CIDR_CONFIG", (dir + "/exit.conf").c_str(), 1);
        Library library;
        std::string problem;
        if (!library.load(socket, &problem))
            ::_exit(2);
        library.saveLine(1, path);
        if (!waitFor([&] { return library.heard() >= rate; }))
            ::_exit(3);
        std::exit(0); // as the program's end: no stop request, the library still loaded
    }
    int status = 0;
    ASSERT_TRUE(waitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 20s))
        << "the process did not end: a thread of the library held it";
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the child could not record (2: load, 3: no sound)";
    struct stat st {};
    EXPECT_NE(::stat(socket.c_str(), &st), 0) << "the library's end did not run";
    const Mp3 m = inspect(path);
    EXPECT_TRUE(m.wellFormed) << m.problem;
    EXPECT_GT(m.loudSeconds(), 0.5);
}

} // namespace
} // namespace cidrsim
