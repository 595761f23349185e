/*
 * Writes mono 16-bit sound to an MP3 file as the sound comes. open() checks the rates, sets up a
 * LAME encoder and creates the file. write() encodes in chunks of up to 4096 samples and appends
 * and flushes each encoded piece at once. finish() writes the encoder's last frames and closes the
 * file. file_ and lame_ are set together only when open() succeeds, and close() frees both, so
 * active() also tells that an encoder is held; a failed write closes both and leaves the file as
 * far as it got.
 */
#include "Mp3Writer.h"

#include <lame/lame.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace cidrsim {

namespace {

// The header keeps the encoder as void*; this gives it back its LAME type.
lame_global_flags* gf(void* p) { return static_cast<lame_global_flags*>(p); }

std::string reason(const char* what, const std::string& path, int err)
{
    return std::string(what) + " " + path + ": " + std::strerror(err);
}

// Speech needs little: 16 kbit/s at 8 kHz, more for the higher rates.
int bitrateFor(int rate)
{
    if (rate <= 8000)
        return 16;
    if (rate <= 12000)
        return 24;
    if (rate <= 16000)
        return 32;
    if (rate <= 24000)
        return 48;
    return 64;
}

// LAME's own advice for the output buffer: 1.25 times the samples plus 7200 bytes.
std::size_t outputSize(std::size_t samples) { return samples * 5 / 4 + 7200; }

// Samples per encoder call, which bounds the output buffer: outputSize(4096) = 5120 + 7200 = 12320
// bytes.
constexpr std::size_t chunk = 4096;

} // namespace

Mp3Writer::~Mp3Writer()
{
    // Finishes an open file so that the encoder's last frames reach it; the reason for any failure
    // is lost here.
    if (active())
        finish();
}

bool Mp3Writer::validRate(int rate)
{
    static const int rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    return std::find(std::begin(rates), std::end(rates), rate) != std::end(rates);
}

std::string Mp3Writer::open(const std::string& path, int inRate, int outRate)
{
    // Opening again first finishes the file before it, and that file's failure is not reported.
    if (active())
        finish();
    if (path.empty())
        return "no file name";
    if (!validRate(outRate))
        return "an MP3 file cannot hold " + std::to_string(outRate) + " samples a second";
    if (inRate < 1000 || inRate > 192000)
        return "the sound comes at " + std::to_string(inRate) + " samples a second, which the encoder cannot take";
    lame_global_flags* l = lame_init();
    if (!l)
        return "the MP3 encoder could not start";
    lame_set_in_samplerate(l, inRate);
    lame_set_num_channels(l, 1);
    lame_set_out_samplerate(l, outRate);
    lame_set_mode(l, MONO);
    lame_set_brate(l, bitrateFor(outRate));
    lame_set_quality(l, 7);
    lame_set_bWriteVbrTag(l, 0);
    lame_set_write_id3tag_automatic(l, 0);
    // From here on, any failure frees the encoder before returning, so nothing stays open.
    if (lame_init_params(l) < 0) {
        lame_close(l);
        return "the MP3 encoder refused its settings";
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        // errno is kept before lame_close() can change it.
        const int err = errno;
        lame_close(l);
        return reason("cannot create", path, err);
    }
    file_ = f;
    lame_ = l;
    path_ = path;
    samples_ = 0;
    return {};
}

std::string Mp3Writer::append(const unsigned char* bytes, int count)
{
    if (count < 0)
        return "the MP3 encoder failed (" + std::to_string(count) + ")";
    if (count == 0)
        return {};
    // errno is cleared so that a short write that sets no errno is reported as EIO.
    errno = 0;
    if (std::fwrite(bytes, 1, std::size_t(count), file_) != std::size_t(count) || std::fflush(file_) != 0)
        return reason("cannot write", path_, errno ? errno : EIO);
    return {};
}

std::string Mp3Writer::write(const int16_t* samples, std::size_t count)
{
    if (!active())
        return "the file is not open";
    while (count > 0) {
        const std::size_t n = std::min(count, chunk);
        out_.resize(outputSize(n));
        // Mono: LAME reads the left channel only; the right one is given for form's sake.
        const int got = lame_encode_buffer(gf(lame_), samples, samples, int(n), out_.data(), int(out_.size()));
        // Counted before the write's result is known, so a chunk whose write fails still counts.
        samples_ += int64_t(n);
        if (std::string err = append(out_.data(), got); !err.empty()) {
            close();
            return err;
        }
        samples += n;
        count -= n;
    }
    return {};
}

std::string Mp3Writer::finish()
{
    if (!active())
        return {};
    out_.resize(7200);
    std::string err = append(out_.data(), lame_encode_flush(gf(lame_), out_.data(), int(out_.size())));
    if (std::fclose(file_) != 0 && err.empty())
        err = reason("cannot close", path_, errno);
    file_ = nullptr;
    close();
    return err;
}

void Mp3Writer::close()
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    if (lame_)
        lame_close(gf(lame_));
    lame_ = nullptr;
}

} // namespace cidrsim
