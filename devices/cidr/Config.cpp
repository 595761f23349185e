/*
 * Finds, reads and checks the library's "key = value" settings. load tries the POS_CIDR_CONFIG
 * file, then pos_cidr.conf beside the library, then the user's config folder, and the first
 * readable file wins. fromFile reads that file whole and hands it to fromText, which splits it
 * into lines, lower-cases the keys, unquotes or cuts the values and keeps only known keys in
 * values_. Every rejected line, unknown key or bad source goes into problems_. Later lookups go
 * through text, number and captureFor; number can add problems to a const Config, which is why
 * that list is mutable.
 */
#include "Config.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <dlfcn.h>

namespace cidrsim {

namespace {

// Every key the library reads; another key is reported as unknown (most likely a typing
// mistake that would otherwise be silently ignored).
const char* const knownKeys[] = {
    "source",     "log",         "ncid.host",  "ncid.port", "ncid.lines", "ncid.retry",    "ncid.date",
    "modem.port", "modem.speed", "modem.init", "modem.cid", "modem.line", "sound.capture", "sound.playback",
    "sound.rate", "lines",
};

std::string trimmed(const std::string& s)
{
    // Carriage returns count as blank, so a file with CRLF line ends parses like one with LF; a
    // line of nothing but blanks gives "".
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

bool known(const std::string& key)
{
    if (std::find(std::begin(knownKeys), std::end(knownKeys), key) != std::end(knownKeys))
        return true;
    // sound.capture.N for a line N.
    const std::string prefix = "sound.capture.";
    // rfind at position 0 is a prefix test. "sound.capture.3" is known, while "sound.capture."
    // (nothing after the dot) and "sound.capture.3a" are not.
    if (key.rfind(prefix, 0) == 0 && key.size() > prefix.size())
        return std::all_of(key.begin() + long(prefix.size()), key.end(), [](char c) { return c >= '0' && c <= '9'; });
    return false;
}

// The folder of this library's own file, found from the address of one of its functions.
std::string libraryFolder()
{
    Dl_info info{};
    // dladdr reports the shared object that holds this function's address; when it fails or gives
    // no file name the result is "", and load skips the second place.
    if (::dladdr(reinterpret_cast<void*>(&libraryFolder), &info) == 0 || !info.dli_fname)
        return {};
    const std::string file = info.dli_fname;
    const auto slash = file.rfind('/');
    // A bare file name without a slash means the current folder.
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

bool readable(const std::string& path)
{
    std::ifstream in(path);
    return in.good();
}

} // namespace

Config Config::load()
{
    if (const char* set = std::getenv("POS_CIDR_CONFIG")) {
        // Set but empty gives an empty Config (no origin, no problems, the simulator), and the
        // later places are not tried.
        if (!*set)
            return {};
        return fromFile(set);
    }
    if (const std::string folder = libraryFolder(); !folder.empty()) {
        const std::string beside = folder + "/pos_cidr.conf";
        if (readable(beside))
            return fromFile(beside);
    }
    std::string home;
    // XDG_CONFIG_HOME wins over HOME; with only HOME=/home/a the file looked for is
    // /home/a/.config/agency-desk/pos_cidr.conf.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        home = xdg;
    else if (const char* h = std::getenv("HOME"); h && *h)
        home = std::string(h) + "/.config";
    if (!home.empty()) {
        const std::string user = home + "/agency-desk/pos_cidr.conf";
        if (readable(user))
            return fromFile(user);
    }
    return {};
}

Config Config::fromFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Config c;
        // The origin is kept even on failure so the log can name the file that could not be read.
        c.origin_ = path;
        c.problems_.push_back("cannot read the settings file " + path + "; the simulator is used");
        return c;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return fromText(text.str(), path);
}

Config Config::fromText(const std::string& text, const std::string& origin)
{
    Config c;
    c.origin_ = origin;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        const std::string line = trimmed(raw);
        // Checked after trimming, so indented comments are skipped too.
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        const auto eq = line.find('=');
        // number counts every line, blank and comment lines included, so reports match the file's
        // own line numbers.
        const std::string where = origin + " line " + std::to_string(number);
        if (eq == std::string::npos) {
            c.problems_.push_back(where + ": not \"key = value\"; ignored");
            continue;
        }
        std::string key = trimmed(line.substr(0, eq));
        // Keys are case-insensitive ("Sound.Rate" is stored as "sound.rate"); values keep their
        // case.
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
        std::string value = trimmed(line.substr(eq + 1));
        // A value may be quoted to keep spaces at its ends or a '#'.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        else if (const auto hash = value.find(" #"); hash != std::string::npos)
            value = trimmed(value.substr(0, hash));
        if (!known(key)) {
            c.problems_.push_back(where + ": unknown key \"" + key + "\"; ignored");
            continue;
        }
        // A known key given twice keeps its later value.
        c.values_[key] = value;
    }
    // source() lower-cases, so "source = Modem" passes; "source = tapi" is noted and erased, and
    // an empty "source =" also reads as "simulator".
    const std::string s = c.source();
    if (s != "simulator" && s != "ncid" && s != "modem") {
        c.problems_.push_back(origin + ": unknown source \"" + s +
                              "\" (simulator, ncid or modem); the simulator is used");
        c.values_.erase("source");
    }
    return c;
}

std::string Config::source() const
{
    std::string s = text("source", "simulator");
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    return s.empty() ? "simulator" : s;
}

std::string Config::text(const std::string& key, const std::string& fallback) const
{
    const auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
}

long Config::number(const std::string& key, long fallback, long lo, long hi) const
{
    const auto it = values_.find(key);
    if (it == values_.end())
        return fallback;
    long v = 0;
    const std::string& s = it->second;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be the number: "12x" fails on ptr, and so does an out-of-range value.
    // For example, number("sound.rate", 8000, 1000, 48000) on "abc" notes a problem and returns
    // 8000, and each such call notes it again.
    if (ec != std::errc() || ptr != s.data() + s.size() || v < lo || v > hi) {
        problems_.push_back(key + " = \"" + s + "\" is not a whole number from " + std::to_string(lo) + " to " +
                            std::to_string(hi) + "; " + std::to_string(fallback) + " is used");
        return fallback;
    }
    return v;
}

std::string Config::captureFor(int line) const
{
    // An empty sound.capture.N counts as unset, so the line falls back to sound.capture.
    if (const std::string own = text("sound.capture." + std::to_string(line)); !own.empty())
        return own;
    return text("sound.capture");
}

} // namespace cidrsim
