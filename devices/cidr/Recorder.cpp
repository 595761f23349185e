/*
 * Makes the sounds a simulated line plays and writes them to a file as time passes. tone() and
 * loadWav() each give a Sound of mono 16-bit samples and their rate. Recorder::start opens the
 * Mp3Writer with that rate and an 8 kHz output. Each advance works out from the elapsed time how
 * many samples are due and takes them from the sound, looping it. finish catches up to the given
 * moment and then closes the writer. position_ and written_ carry the state from one call to the
 * next, so advance and finish only work after a successful start.
 */
#include "Recorder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

namespace cidrsim {

namespace {

// WAV fields are little-endian, so the bytes are assembled in that order whatever the host's byte
// order is.
uint32_t le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Unsigned result; callers cast it to int16_t to read a signed sample.
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

std::string reason(const char* what, const std::string& path, int err)
{
    return std::string(what) + " " + path + ": " + std::strerror(err);
}

} // namespace

// 425 cycles fit exactly in 8000 samples, so the last sample leads smoothly back to the first and
// the loop has no click; 1200 out of 32767 keeps it quiet.
Sound tone()
{
    Sound s;
    s.rate = 8000;
    s.samples.resize(8000);
    const double pi = std::acos(-1.0);
    for (std::size_t i = 0; i < s.samples.size(); ++i)
        s.samples[i] = int16_t(std::lround(1200.0 * std::sin(2.0 * pi * 425.0 * double(i) / 8000.0)));
    return s;
}

Sound loadWav(const std::string& path, std::string* error)
{
    Sound s;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = reason("cannot read", path, errno);
        return s;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A RIFF file opens with "RIFF", a 4-byte size and "WAVE"; its chunks start at offset 12.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        *error = path + " is not a WAV file";
        return s;
    }
    int channels = 0, bits = 0, format = 0;
    uint32_t rate = 0;
    const unsigned char* data = nullptr;
    std::size_t dataSize = 0;
    std::size_t at = 12;
    // Each chunk is a 4-byte id, a 4-byte size and a body padded to even length; e.g. a 16-byte
    // "fmt " chunk at 12 puts the next chunk at 12 + 8 + 16 = 36.
    while (at + 8 <= bytes.size()) {
        const unsigned char* chunk = bytes.data() + at;
        const std::size_t size = le32(chunk + 4);
        const std::size_t body = at + 8;
        const std::size_t available = bytes.size() - body;
        // Body offsets: format tag at 0, channels at 2, rate at 4, bits per sample at 14 (chunk +
        // 8 + 14 = 22); a later fmt or data chunk overrides an earlier one.
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && available >= 16) {
            format = le16(chunk + 8);
            channels = le16(chunk + 10);
            rate = le32(chunk + 12);
            bits = le16(chunk + 22);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = chunk + 8;
            // A data chunk cut short by the end of the file keeps the bytes that are present.
            dataSize = std::min(size, available);
        }
        // A chunk that claims more than remains ends the walk, since the next header would lie
        // beyond the buffer.
        if (size > available)
            break;
        at = body + size + (size & 1);
    }
    if ((format != 1 && format != 0xFFFE) || bits != 16 || (channels != 1 && channels != 2) || rate < 8000 ||
        rate > 48000 || !data) {
        *error = path + ": only 16-bit PCM WAV, mono or stereo, 8000 to 48000 Hz";
        return s;
    }
    // A frame is 2 bytes per channel; e.g. 10 data bytes in stereo give 2 frames, and the 2 bytes
    // left over are dropped.
    const std::size_t frames = dataSize / (2 * std::size_t(channels));
    if (frames == 0) {
        *error = path + " holds no sound";
        return s;
    }
    s.rate = int(rate);
    s.samples.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const unsigned char* f = data + i * 2 * std::size_t(channels);
        int v = int16_t(le16(f));
        // The sum is taken in int so two loud samples cannot overflow; 30000 and 30000 average to
        // 30000.
        if (channels == 2)
            v = (v + int16_t(le16(f + 2))) / 2;
        s.samples[i] = int16_t(v);
    }
    return s;
}

Recorder::~Recorder()
{
    // Flushes the encoder at the current time so the file is left complete.
    if (active())
        finish();
}

std::string Recorder::start(const std::string& path, const Sound& sound, Clock::time_point now)
{
    // A new start ends the running recording at the same moment; errors from that finish are not
    // returned.
    if (active())
        finish(now);
    if (sound.samples.empty())
        return "the line has no sound";
    // A simulated line is written as a telephone line sounds: 8 kHz.
    if (std::string err = writer_.open(path, sound.rate, 8000); !err.empty())
        return err;
    sound_ = sound;
    position_ = 0;
    written_ = 0;
    started_ = now;
    return {};
}

std::string Recorder::advance(Clock::time_point now)
{
    if (!active())
        return {};
    // 1500 ms at 8000 Hz make 12000 samples due; a now earlier than started_ counts as zero.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - started_).count();
    const int64_t due = std::max<int64_t>(0, elapsed) * sound_.rate / 1000;
    std::vector<int16_t> pcm;
    while (written_ < due) {
        // Batches of at most 4096 samples keep the buffer small even after a long gap between
        // calls.
        const int n = int(std::min<int64_t>(due - written_, 4096));
        pcm.resize(std::size_t(n));
        for (int i = 0; i < n; ++i) {
            pcm[std::size_t(i)] = sound_.samples[position_];
            // The index wraps so the sound loops: with 8000 samples, index 7999 is followed by 0.
            position_ = (position_ + 1) % sound_.samples.size();
        }
        written_ += n;
        if (std::string err = writer_.write(pcm.data(), pcm.size()); !err.empty())
            return err;
    }
    return {};
}

std::string Recorder::finish(Clock::time_point now)
{
    if (!active())
        return {};
    // Catching up first makes the file's length match the time the recording ran.
    std::string err = advance(now);
    if (!err.empty())
        return err;
    return writer_.finish();
}

} // namespace cidrsim
