/*
 * Converts text between the UTF-8 used inside the library and the UTF-16 handed to the program. It
 * also builds caller and ring event texts from whatever a source heard. Numbers are filtered to
 * dialable characters before they enter a caller event, and a malformed time is replaced by the
 * local time now, so every event keeps one shape. printable renders raw bytes for log lines.
 */
#include "Text.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

namespace cidrsim {

std::u16string toUtf16(const std::string& s)
{
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // A lead byte that starts no sequence, or a sequence cut short by the end of the string,
        // leaves U+FFFD with a length of 1, so decoding resumes at the next byte.
        uint32_t cp = 0xFFFD;
        int len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 6 && i + 1 < s.size()) {
            cp = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
            len = 2;
        } else if ((c >> 4) == 14 && i + 2 < s.size()) {
            cp = (c & 0x0Fu) << 12 | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6 |
                 (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
            len = 3;
        } else if ((c >> 3) == 30 && i + 3 < s.size()) {
            cp = (c & 0x07u) << 18 | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12 |
                 (static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6 | (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
            len = 4;
        }
        i += std::size_t(len);
        // Code points above U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // giving 0xD83D (0xD800 + 0x3D) and 0xDE00 (0xDC00 + 0x200). Values past U+10FFFF, which
        // lead bytes F5 to F7 can produce, fall to U+FFFD.
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp > 0x10FFFF ? 0xFFFD : cp);
        }
    }
    return out;
}

std::string toUtf8(const std::u16string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        uint32_t cp = s[i];
        // Only a high surrogate followed by a low one is joined, so 0xD83D 0xDE00 gives back
        // U+1F600; any unpaired surrogate is written as U+FFFD.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | cp >> 6);
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | cp >> 12);
            out += char(0x80 | (cp >> 6 & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | cp >> 18);
            out += char(0x80 | (cp >> 12 & 0x3F));
            out += char(0x80 | (cp >> 6 & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::string cleanNumber(const std::string& number, std::size_t* dropped)
{
    std::string out;
    std::size_t gone = 0;
    for (const char c : number) {
        const bool kept = (c >= '0' && c <= '9') || c == '+' || c == '*' || c == '#';
        // Allowed characters past maxNumberLength are counted as dropped too, so *dropped covers
        // every character missing from the result.
        if (kept && out.size() < maxNumberLength)
            out += c;
        else
            ++gone;
    }
    // A marker such as "PRIVATE", "O" or "OUT-OF-AREA" holds no digit at all: no number.
    bool digit = false;
    for (const char c : out)
        digit = digit || (c >= '0' && c <= '9');
    // Kept characters are counted as dropped when no digit remains: "*#" gives an empty number
    // with 2 dropped.
    if (!digit) {
        gone += out.size();
        out.clear();
    }
    if (dropped)
        *dropped = gone;
    return out;
}

std::string exchangeTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof(buf), "%m%d%H%M", &local);
    return buf;
}

std::string callerEvent(const std::string& number, const std::string& when)
{
    // when must be exactly 8 ASCII digits; "0315" or "0315123x" is replaced by exchangeTimeNow.
    bool good = when.size() == 8;
    for (const char c : when)
        good = good && c >= '0' && c <= '9';
    return "C" + cleanNumber(number) + "," + (good ? when : exchangeTimeNow());
}

std::string ringEvent(int count) { return "R" + std::to_string(count < 0 ? 0 : count); }

std::string printable(const std::string& text, std::size_t maxLength)
{
    std::string out;
    // The cut counts source bytes, so escapes can make the result longer than maxLength; "..." is
    // added only when bytes were left out.
    for (std::size_t i = 0; i < text.size() && i < maxLength; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof(buf), "\\x%02X", c);
            out += buf;
        }
    }
    if (text.size() > maxLength)
        out += "...";
    return out;
}

} // namespace cidrsim
