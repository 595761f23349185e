#pragma once
// The library's sound inputs: what a telephone line sounds like, heard through an ALSA
// capture device (a USB sound card on the line's recording output, say), recorded to MP3
// and played to the operator.
//
// Each line may have a capture device of its own (sound.capture.N) or share one with other
// lines (sound.capture). A device is opened once, when its first user starts (a recording
// or listening), and closed when its last one stops; a thread of its own reads it and hands
// each piece of sound to every line recorded from it and to the playback device when one of
// its lines is listened to. The thread never blocks the caller: every wait is on the device
// and a wake pipe, and stopping returns as soon as the thread has seen the pipe.
//
// A device that fails while it is read (unplugged) ends every recording made from it; a
// file that cannot be written (disk full) ends that line's recording. Such endings are kept
// for the library's core (takeEnded), which tells the program, and the core is woken.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace cidrsim {

class Config;

class Capture {
public:
    // What the sound inputs need from the library: its settings (sound.capture,
    // sound.capture.N, sound.playback, sound.rate), a log, and a wake-up for the core when a
    // recording ended by itself. wake is called from a capture thread and must return at once.
    Capture(const Config& config, std::function<void(const std::string&)> log, std::function<void()> wake);
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    // Ends every recording, stops listening and every thread.
    ~Capture();

    // The capture device of a line, "" when the line has no sound input.
    std::string deviceFor(int line) const;
    bool any() const { return !common_.empty() || !devices_.empty(); }
    // The MP3 files' sample rate (sound.rate).
    int rate() const { return rate_; }

    // Starts recording the line into the file (which must be writable; no folder is
    // created). An empty text on success, otherwise the reason, and nothing stays open.
    // A line already recording is stopped first.
    std::string record(int line, const std::string& path);
    bool recording(int line) const;
    // Stops the line's recording and closes its file; the reason when the file's end could
    // not be written, "" otherwise (and when the line was not recording).
    std::string stop(int line);

    // Copies the line's sound to the playback device (sound.playback), instead of any line
    // listened to before. The reason on failure (no sound input, the playback device cannot
    // be opened), and then no line is listened to.
    std::string listen(int line);
    void stopListening();
    int listening() const;

    // A recording that ended by itself, with the reason; each is taken once, in order.
    struct Ended {
        int line;
        std::string reason;
    };
    std::vector<Ended> takeEnded();

    // Closes the devices nobody uses any more (after a failure ended their users).
    void reap();
    // Ends every recording (files closed), stops listening and every device's thread.
    void stopAll();

    // Frames a device has delivered since it was opened (0 when it is not open).
    int64_t heard(const std::string& device) const;
    // One line for the device's description: the sound inputs and what they do.
    std::string describe() const;

private:
    class Stream;
    class Playback;

    // Opens the device's stream when nobody uses it yet (control_ held); its thread starts
    // once the caller has put its user in place (Stream::start).
    std::string openStream(const std::string& device, Stream** stream);
    // Closes the stream when nobody uses it any more (control_ held).
    void closeIfUnused(const std::string& device);
    // From a capture thread: a piece of the device's sound, and the device's failure.
    void deliver(Stream& stream, const int16_t* mono, std::size_t count);
    void failed(Stream& stream, const std::string& why);

    std::function<void(const std::string&)> log_;
    std::function<void()> wake_;
    std::map<int, std::string> devices_; // line → capture device, for the lines set one by one
    std::string common_;                 // every other line's device
    std::string playback_;
    int rate_ = 8000;

    // Held by every operation that opens or closes a device, recording or listening,
    // never by a capture thread.
    mutable std::recursive_mutex control_;
    std::map<std::string, std::unique_ptr<Stream>> streams_;
    // Held briefly by the capture threads too: the recordings, the listened line and what
    // ended by itself.
    mutable std::mutex data_;
    std::map<int, std::string> recordingFrom_; // line → device
    int listening_ = 0;
    std::vector<Ended> ended_;
};

} // namespace cidrsim
