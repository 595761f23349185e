#pragma once
// The device library's own settings: one small text file of "key = value" lines naming
// the source of events (the simulator, a caller-ID server, a modem) and the sound inputs.
// The program keeps no settings for the device; docs/caller-id.md lists every key.
//
// Where the file is read from, first found wins:
//   1. the file named by the environment variable POS_CIDR_CONFIG (set but empty: no file);
//   2. pos_cidr.conf beside the library itself;
//   3. $XDG_CONFIG_HOME/agency-desk/pos_cidr.conf (~/.config/agency-desk/pos_cidr.conf).
// Without a file the library is the simulator, as it always was.
#include <map>
#include <string>
#include <vector>

namespace cidrsim {

class Config {
public:
    // Reads the file from the places above.
    static Config load();
    // Reads one file; a missing or unreadable file is a problem, and the settings stay empty.
    static Config fromFile(const std::string& path);
    // Reads settings from text (tests, and fromFile).
    static Config fromText(const std::string& text, const std::string& origin = "text");

    // "simulator", "ncid" or "modem" (lower case); "simulator" when not set.
    std::string source() const;
    // A setting's text, or fallback when it is not set.
    std::string text(const std::string& key, const std::string& fallback = {}) const;
    // A whole number within [lo, hi]; fallback (and a problem noted) when set but unreadable.
    long number(const std::string& key, long fallback, long lo, long hi) const;
    bool has(const std::string& key) const { return values_.count(key) != 0; }

    // The capture device of a line: "sound.capture.N", else "sound.capture", else empty
    // (no sound input for that line).
    std::string captureFor(int line) const;

    // Where the settings came from ("" when no file was found), and what was wrong in them
    // (bad lines, unknown keys, unreadable numbers), for the library's log.
    const std::string& origin() const { return origin_; }
    const std::vector<std::string>& problems() const { return problems_; }

private:
    std::map<std::string, std::string> values_;
    std::string origin_;
    mutable std::vector<std::string> problems_;
};

} // namespace cidrsim
