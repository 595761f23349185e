#pragma once
// An MP3 file written as the sound comes: mono 16-bit samples in, encoded with LAME and
// appended to the file at once, so that the file grows while a line is recorded and holds
// everything heard up to a failure.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace cidrsim {

class Mp3Writer {
public:
    Mp3Writer() = default;
    Mp3Writer(const Mp3Writer&) = delete;
    Mp3Writer& operator=(const Mp3Writer&) = delete;
    ~Mp3Writer();

    // The sample rates an MP3 file can hold.
    static bool validRate(int rate);

    // Creates the file (no folder is created) and sets up the encoder for samples at inRate,
    // written at outRate (one of validRate's). An empty text on success, otherwise the reason;
    // on failure nothing stays open.
    std::string open(const std::string& path, int inRate, int outRate);
    // Encodes the samples and appends them to the file. On failure the file is closed
    // (incomplete) and the reason returned.
    std::string write(const int16_t* samples, std::size_t count);
    // Flushes the encoder and closes the file. The reason on failure.
    std::string finish();

    bool active() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }
    // Samples given to the encoder since open.
    int64_t samples() const { return samples_; }

private:
    std::string append(const unsigned char* bytes, int count);
    void close();

    std::FILE* file_ = nullptr;
    void* lame_ = nullptr;
    std::string path_;
    int64_t samples_ = 0;
    std::vector<unsigned char> out_;
};

} // namespace cidrsim
