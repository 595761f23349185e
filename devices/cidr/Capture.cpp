#include "Capture.h"

#include "Config.h"
#include "Mp3Writer.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace cidrsim {

namespace {

constexpr int maxLines = 1000;
// A piece of sound read at a time, and how much the device may hold before it overruns.
constexpr unsigned periodMicroseconds = 20000;
constexpr unsigned captureBufferMicroseconds = 500000;
constexpr unsigned playbackBufferMicroseconds = 200000;
// A device is never read faster than its rate allows, with room for a clock a little
// faster than ours and for the sound already waiting when it starts. A real device never
// comes near this; a plugin that always has sound ready (a file, "null") would otherwise
// be read as fast as the processor goes, filling the disk with a recording of nothing.
constexpr double paceMargin = 1.02;
constexpr double paceHeadStartSeconds = 0.25;

std::string alsaReason(int err) { return snd_strerror(err); }

// Sets the common hardware parameters: interleaved signed 16-bit samples, channels and rate
// as near to the wish as the device allows. The reason on failure.
std::string configure(snd_pcm_t* pcm, unsigned wantRate, unsigned bufferMicroseconds, unsigned* rate,
                      unsigned* channels, snd_pcm_uframes_t* period)
{
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    int err = snd_pcm_hw_params_any(pcm, hw);
    if (err < 0)
        return "no usable settings: " + alsaReason(err);
    snd_pcm_hw_params_set_rate_resample(pcm, hw, 1);
    if ((err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0)
        return "interleaved access refused: " + alsaReason(err);
    if ((err = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16)) < 0)
        return "16-bit samples refused (try the plug: prefix): " + alsaReason(err);
    unsigned ch = 1;
    if ((err = snd_pcm_hw_params_set_channels_near(pcm, hw, &ch)) < 0)
        return "no channel count accepted: " + alsaReason(err);
    unsigned r = wantRate;
    if ((err = snd_pcm_hw_params_set_rate_near(pcm, hw, &r, nullptr)) < 0)
        return "no sample rate accepted: " + alsaReason(err);
    unsigned periodTime = periodMicroseconds;
    snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodTime, nullptr);
    unsigned bufferTime = bufferMicroseconds;
    snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferTime, nullptr);
    if ((err = snd_pcm_hw_params(pcm, hw)) < 0)
        return "settings refused: " + alsaReason(err);
    snd_pcm_hw_params_get_rate(hw, &r, nullptr);
    snd_pcm_hw_params_get_channels(hw, &ch);
    snd_pcm_uframes_t frames = 0;
    snd_pcm_hw_params_get_period_size(hw, &frames, nullptr);
    if (r < 1000 || r > 192000 || ch < 1 || ch > 32)
        return "the device offers " + std::to_string(ch) + " channels at " + std::to_string(r) + " Hz";
    *rate = r;
    *channels = ch;
    *period = std::max<snd_pcm_uframes_t>(frames, 16);
    return {};
}

} // namespace

// The operator's ear on a line: a playback device that gets a copy of the line's sound.
// It never holds up the recording: when the device cannot take more, the rest is dropped.
class Capture::Playback {
public:
    ~Playback()
    {
        if (pcm_)
            snd_pcm_close(pcm_);
    }

    std::string open(const std::string& device, unsigned inRate)
    {
        int err = snd_pcm_open(&pcm_, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (err < 0) {
            pcm_ = nullptr;
            return alsaReason(err);
        }
        snd_pcm_uframes_t period = 0;
        if (std::string why = configure(pcm_, inRate, playbackBufferMicroseconds, &rate_, &channels_, &period);
            !why.empty())
            return why;
        // Start once a little sound is waiting, so that a late piece does not break it up.
        snd_pcm_sw_params_t* sw = nullptr;
        snd_pcm_sw_params_alloca(&sw);
        if (snd_pcm_sw_params_current(pcm_, sw) == 0) {
            snd_pcm_sw_params_set_start_threshold(pcm_, sw, 2 * period);
            snd_pcm_sw_params(pcm_, sw);
        }
        inRate_ = inRate;
        return {};
    }

    // Plays the mono samples (at the capture's rate). The reason when the device failed.
    std::string write(const int16_t* mono, std::size_t count)
    {
        // Each output frame takes the input sample nearest its time: good enough for a voice
        // when the device insists on a rate of its own.
        buffer_.clear();
        const double step = double(inRate_) / double(rate_);
        for (; position_ < double(count); position_ += step)
            for (unsigned c = 0; c < channels_; ++c)
                buffer_.push_back(mono[std::size_t(position_)]);
        position_ -= double(count);
        const snd_pcm_uframes_t frames = buffer_.size() / channels_;
        if (frames == 0)
            return {};
        snd_pcm_sframes_t n = snd_pcm_writei(pcm_, buffer_.data(), frames);
        if (n == -EPIPE || n == -ESTRPIPE || n == -EINTR) {
            // Underrun (the line's sound came late): start again with this piece.
            if (snd_pcm_recover(pcm_, int(n), 1) == 0)
                n = snd_pcm_writei(pcm_, buffer_.data(), frames);
        }
        if (n == -EAGAIN || n >= 0)
            return {}; // a device that is full drops the rest
        return alsaReason(int(n));
    }

private:
    snd_pcm_t* pcm_ = nullptr;
    unsigned rate_ = 8000, channels_ = 1, inRate_ = 8000;
    double position_ = 0;
    std::vector<int16_t> buffer_;
};

// One capture device, read by a thread of its own, shared by the lines configured on it.
class Capture::Stream {
public:
    Stream(Capture& owner, std::string device) : owner_(owner), device_(std::move(device)) {}
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream() { stop(); }

    // Opens the device. The reason on failure; nothing stays open.
    std::string open(unsigned wantRate)
    {
        int err = snd_pcm_open(&pcm_, device_.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
        if (err < 0) {
            pcm_ = nullptr;
            return alsaReason(err);
        }
        std::string why = configure(pcm_, wantRate, captureBufferMicroseconds, &rate_, &channels_, &period_);
        int fds[2];
        if (why.empty() && ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
            why = std::string("no wake pipe: ") + std::strerror(errno);
        if (!why.empty()) {
            snd_pcm_close(pcm_);
            pcm_ = nullptr;
            return why;
        }
        wakeRead_ = fds[0];
        wakeWrite_ = fds[1];
        return {};
    }

    // Starts reading, once the first user is in place so that it hears from the start.
    void start()
    {
        if (!thread_.joinable() && pcm_)
            thread_ = std::thread([this] { run(); });
    }

    // Stops the thread and closes the device; at once, whatever the device does.
    void stop()
    {
        if (thread_.joinable()) {
            stopping_ = true;
            const char c = 1;
            [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &c, 1);
            thread_.join();
        }
        if (pcm_)
            snd_pcm_close(pcm_);
        pcm_ = nullptr;
        for (int* fd : {&wakeRead_, &wakeWrite_}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

    const std::string& device() const { return device_; }
    unsigned rate() const { return rate_; }
    int64_t heard() const { return heard_; }
    bool failed() const { return failed_; }

    // Under the owner's data_ lock.
    std::map<int, std::unique_ptr<Mp3Writer>> writers;
    std::unique_ptr<Playback> playback;
    bool used() const { return !writers.empty() || playback; }

private:
    void run()
    {
        const int count = std::max(0, snd_pcm_poll_descriptors_count(pcm_));
        std::vector<pollfd> fds(std::size_t(count) + 1);
        std::vector<int16_t> frames(period_ * channels_);
        std::vector<int16_t> mono(period_);
        const auto begun = std::chrono::steady_clock::now();
        int64_t read = 0;
        std::string failure;
        snd_pcm_start(pcm_);
        while (!stopping_) {
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
            const int64_t allowed = int64_t(double(rate_) * (elapsed * paceMargin + paceHeadStartSeconds));
            const bool ahead = read >= allowed;
            int n = 0;
            if (!ahead && count > 0)
                n = snd_pcm_poll_descriptors(pcm_, fds.data(), unsigned(count));
            fds[std::size_t(n)] = {wakeRead_, POLLIN, 0};
            // Ahead of the clock, only the wake pipe is watched until the time has come; a
            // device without descriptors to watch is read once a period.
            const int timeout = ahead ? 10 : count == 0 ? int(periodMicroseconds / 1000) : 1000;
            const int ready = ::poll(fds.data(), nfds_t(n + 1), timeout);
            if (ready < 0 && errno != EINTR) {
                failure = std::string("cannot wait for the device: ") + std::strerror(errno);
                break;
            }
            if (fds[std::size_t(n)].revents & POLLIN) {
                char buf[64];
                while (::read(wakeRead_, buf, sizeof(buf)) > 0) {
                }
                continue;
            }
            if (ahead || (ready <= 0 && count > 0))
                continue;
            const auto want = snd_pcm_uframes_t(std::min<int64_t>(int64_t(period_), allowed - read));
            std::fill(frames.begin(), frames.end(), int16_t(0));
            snd_pcm_sframes_t got = snd_pcm_readi(pcm_, frames.data(), want);
            if (got == -EAGAIN || got == 0) {
                // The device said it was ready but had nothing: a short rest rather than a spin.
                pollfd wake{wakeRead_, POLLIN, 0};
                ::poll(&wake, 1, 5);
                continue;
            }
            if (got < 0) {
                // An overrun (the thread was late) loses a piece and goes on; a device gone
                // (unplugged, failed) ends everything made from it.
                const int err = snd_pcm_recover(pcm_, int(got), 1);
                if (err < 0) {
                    failure = alsaReason(int(got));
                    break;
                }
                owner_.log_("sound input " + device_ + ": " + alsaReason(int(got)) + ", going on");
                snd_pcm_start(pcm_);
                continue;
            }
            const auto frameCount = std::size_t(got);
            for (std::size_t i = 0; i < frameCount; ++i) {
                int sum = 0;
                for (unsigned c = 0; c < channels_; ++c)
                    sum += frames[i * channels_ + c];
                mono[i] = int16_t(sum / int(channels_));
            }
            read += int64_t(frameCount);
            heard_ += int64_t(frameCount);
            owner_.deliver(*this, mono.data(), frameCount);
        }
        if (!failure.empty()) {
            failed_ = true;
            owner_.failed(*this, failure);
        }
    }

    Capture& owner_;
    std::string device_;
    snd_pcm_t* pcm_ = nullptr;
    unsigned rate_ = 8000, channels_ = 1;
    snd_pcm_uframes_t period_ = 160;
    int wakeRead_ = -1, wakeWrite_ = -1;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> failed_{false};
    std::atomic<int64_t> heard_{0};
};

Capture::Capture(const Config& config, std::function<void(const std::string&)> log, std::function<void()> wake)
    : log_(std::move(log)), wake_(std::move(wake))
{
    common_ = config.text("sound.capture");
    for (int line = 1; line <= maxLines; ++line) {
        const std::string key = "sound.capture." + std::to_string(line);
        if (config.has(key))
            devices_[line] = config.text(key);
    }
    playback_ = config.text("sound.playback", "default");
    const long rate = config.number("sound.rate", 8000, 8000, 48000);
    if (!Mp3Writer::validRate(int(rate)))
        log_("sound.rate = " + std::to_string(rate) +
             " is not a rate an MP3 file holds (8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100 or "
             "48000); 8000 is used");
    else
        rate_ = int(rate);
    for (const std::string& problem : config.problems())
        if (problem.rfind("sound.", 0) == 0)
            log_(problem);
}

Capture::~Capture() { stopAll(); }

std::string Capture::deviceFor(int line) const
{
    if (line < 1)
        return {};
    // A line's own setting wins, even when it is empty (that line has no sound input).
    if (const auto it = devices_.find(line); it != devices_.end())
        return it->second;
    return common_;
}

std::string Capture::openStream(const std::string& device, Stream** stream)
{
    auto it = streams_.find(device);
    if (it != streams_.end() && it->second->failed()) {
        // A device that failed is tried afresh: it may have been plugged in again.
        it->second->stop();
        streams_.erase(it);
        it = streams_.end();
    }
    if (it == streams_.end()) {
        auto made = std::make_unique<Stream>(*this, device);
        if (std::string why = made->open(unsigned(rate_)); !why.empty())
            return "cannot open the sound input " + device + ": " + why;
        it = streams_.emplace(device, std::move(made)).first;
        log_("sound input " + device + " opened at " + std::to_string(it->second->rate()) + " Hz");
    }
    *stream = it->second.get();
    return {};
}

void Capture::closeIfUnused(const std::string& device)
{
    const auto it = streams_.find(device);
    if (it == streams_.end())
        return;
    {
        std::lock_guard lock(data_);
        if (it->second->used())
            return;
    }
    it->second->stop();
    streams_.erase(it);
    log_("sound input " + device + " closed");
}

std::string Capture::record(int line, const std::string& path)
{
    std::lock_guard control(control_);
    const std::string device = deviceFor(line);
    if (device.empty())
        return "no sound input is set for line " + std::to_string(line) + " (sound.capture)";
    if (recording(line))
        stop(line);
    Stream* stream = nullptr;
    if (std::string why = openStream(device, &stream); !why.empty())
        return why;
    auto writer = std::make_unique<Mp3Writer>();
    if (std::string why = writer->open(path, int(stream->rate()), rate_); !why.empty()) {
        closeIfUnused(device);
        return why;
    }
    {
        std::lock_guard lock(data_);
        stream->writers[line] = std::move(writer);
        recordingFrom_[line] = device;
    }
    stream->start();
    return {};
}

bool Capture::recording(int line) const
{
    std::lock_guard lock(data_);
    return recordingFrom_.count(line) != 0;
}

std::string Capture::stop(int line)
{
    std::lock_guard control(control_);
    std::unique_ptr<Mp3Writer> writer;
    std::string device;
    {
        std::lock_guard lock(data_);
        const auto it = recordingFrom_.find(line);
        if (it == recordingFrom_.end())
            return {};
        device = it->second;
        recordingFrom_.erase(it);
        if (const auto s = streams_.find(device); s != streams_.end()) {
            auto& writers = s->second->writers;
            if (const auto w = writers.find(line); w != writers.end()) {
                writer = std::move(w->second);
                writers.erase(w);
            }
        }
    }
    // The capture thread no longer sees the file: it is finished outside the lock.
    std::string why = writer ? writer->finish() : std::string();
    closeIfUnused(device);
    return why;
}

std::string Capture::listen(int line)
{
    std::lock_guard control(control_);
    stopListening();
    const std::string device = deviceFor(line);
    if (device.empty())
        return "no sound input is set for line " + std::to_string(line) + " (sound.capture)";
    if (playback_.empty())
        return "no playback device is set (sound.playback)";
    Stream* stream = nullptr;
    if (std::string why = openStream(device, &stream); !why.empty())
        return why;
    auto playback = std::make_unique<Playback>();
    if (std::string why = playback->open(playback_, stream->rate()); !why.empty()) {
        playback.reset();
        closeIfUnused(device);
        return "cannot open the playback device " + playback_ + ": " + why;
    }
    {
        std::lock_guard lock(data_);
        stream->playback = std::move(playback);
        listening_ = line;
    }
    stream->start();
    return {};
}

void Capture::stopListening()
{
    std::lock_guard control(control_);
    std::unique_ptr<Playback> playback;
    std::string device;
    {
        std::lock_guard lock(data_);
        if (listening_ == 0)
            return;
        device = deviceFor(listening_);
        listening_ = 0;
        if (const auto s = streams_.find(device); s != streams_.end())
            playback = std::move(s->second->playback);
    }
    playback.reset();
    closeIfUnused(device);
}

int Capture::listening() const
{
    std::lock_guard lock(data_);
    return listening_;
}

void Capture::deliver(Stream& stream, const int16_t* mono, std::size_t count)
{
    bool ended = false;
    {
        std::lock_guard lock(data_);
        for (auto it = stream.writers.begin(); it != stream.writers.end();) {
            if (std::string why = it->second->write(mono, count); !why.empty()) {
                // This file alone ends (a full disk, say); the other lines go on.
                ended_.push_back({it->first, why});
                recordingFrom_.erase(it->first);
                it = stream.writers.erase(it);
                ended = true;
            } else {
                ++it;
            }
        }
        if (stream.playback) {
            if (std::string why = stream.playback->write(mono, count); !why.empty()) {
                log_("playback device " + playback_ + " failed (" + why + "); listening to line " +
                     std::to_string(listening_) + " stops");
                stream.playback.reset();
                listening_ = 0;
            }
        }
    }
    if (ended)
        wake_();
}

void Capture::failed(Stream& stream, const std::string& why)
{
    const std::string reason = "the sound input " + stream.device() + " failed: " + why;
    log_(reason);
    {
        std::lock_guard lock(data_);
        for (auto& [line, writer] : stream.writers) {
            writer->finish(); // what was heard so far stays in the file
            ended_.push_back({line, reason});
            recordingFrom_.erase(line);
        }
        stream.writers.clear();
        if (stream.playback) {
            stream.playback.reset();
            listening_ = 0;
        }
    }
    wake_();
}

std::vector<Capture::Ended> Capture::takeEnded()
{
    std::lock_guard lock(data_);
    std::vector<Ended> out;
    out.swap(ended_);
    return out;
}

void Capture::reap()
{
    std::lock_guard control(control_);
    std::vector<std::string> devices;
    for (const auto& [device, stream] : streams_)
        devices.push_back(device);
    for (const std::string& device : devices)
        closeIfUnused(device);
}

void Capture::stopAll()
{
    std::lock_guard control(control_);
    std::vector<std::unique_ptr<Mp3Writer>> writers;
    std::vector<std::unique_ptr<Playback>> playbacks;
    {
        std::lock_guard lock(data_);
        for (auto& [device, stream] : streams_) {
            for (auto& [line, writer] : stream->writers)
                writers.push_back(std::move(writer));
            stream->writers.clear();
            playbacks.push_back(std::move(stream->playback));
        }
        recordingFrom_.clear();
        listening_ = 0;
    }
    for (auto& writer : writers)
        if (std::string why = writer->finish(); !why.empty())
            log_(why);
    playbacks.clear();
    for (auto& [device, stream] : streams_)
        stream->stop();
    streams_.clear();
}

int64_t Capture::heard(const std::string& device) const
{
    std::lock_guard control(control_);
    const auto it = streams_.find(device);
    return it == streams_.end() ? 0 : it->second->heard();
}

std::string Capture::describe() const
{
    std::lock_guard control(control_);
    std::string text;
    if (!common_.empty())
        text = "sound from " + common_;
    for (const auto& [line, device] : devices_) {
        text += (text.empty() ? "sound of line " : ", line ") + std::to_string(line) + " from " +
                (device.empty() ? std::string("nowhere") : device);
    }
    if (text.empty())
        return text;
    text += "; listening on " + (playback_.empty() ? std::string("nothing") : playback_);
    for (const auto& [device, stream] : streams_)
        text += "; " + device + " open, " + std::to_string(stream->heard()) + " frames heard";
    return text;
}

} // namespace cidrsim
