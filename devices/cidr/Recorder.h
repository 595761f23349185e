#pragma once
// One line's recording: the line's sound encoded to MP3 with LAME, written as time passes,
// so that the file grows while the line is recorded.
#include "Mp3Writer.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace cidrsim {

// What a simulated line sounds like: mono 16-bit samples, played in a loop.
struct Sound {
    std::vector<int16_t> samples;
    int rate = 8000;
};

// A quiet 425 Hz tone (the exchange's dial tone) at 8 kHz, one second long.
Sound tone();
// A 16-bit PCM WAV file (mono or stereo, any rate; stereo is mixed down). On failure the
// sound is empty and *error says why.
Sound loadWav(const std::string& path, std::string* error);

class Recorder {
public:
    using Clock = std::chrono::steady_clock;
    Recorder() = default;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    ~Recorder();

    // Opens the file (which must be writable; no folder is created) and starts encoding.
    // Returns an empty text on success, otherwise the reason.
    std::string start(const std::string& path, const Sound& sound, Clock::time_point now = Clock::now());
    // Encodes the sound up to now and appends it to the file. On failure the recording
    // ends (the file stays, incomplete) and the reason is returned.
    std::string advance(Clock::time_point now = Clock::now());
    // Encodes the rest, flushes the encoder and closes the file. The reason on failure.
    std::string finish(Clock::time_point now = Clock::now());

    bool active() const { return writer_.active(); }
    const std::string& path() const { return writer_.path(); }

private:
    Mp3Writer writer_;
    Sound sound_;
    std::size_t position_ = 0; // next sample of the loop
    int64_t written_ = 0;      // samples encoded so far
    Clock::time_point started_;
};

} // namespace cidrsim
