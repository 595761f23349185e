#pragma once
// Texts of the device library: UTF-8 inside, UTF-16 towards the program, and the line
// events built so that whatever a source hears, the program only ever receives
// well-formed event texts.
#include <string>

namespace cidrsim {

std::u16string toUtf16(const std::string& s);
std::string toUtf8(const std::u16string& s);

// A caller's number as the program may receive it: digits, and '+', '*', '#' as an exchange
// may send them; anything else (letters, quotes, commas, control characters) is dropped and
// *dropped (when given) tells how many characters went. At most maxNumberLength characters
// are kept. "Private" and "out of area" markers are not numbers: they give an empty number.
constexpr std::size_t maxNumberLength = 64;
std::string cleanNumber(const std::string& number, std::size_t* dropped = nullptr);

// The exchange's date and time now, 8 characters: month, day, hour, minute.
std::string exchangeTimeNow();

// "C" number "," MMDDhhmm. The number is cleaned as above; a when that is not 8 digits is
// replaced by the time now.
std::string callerEvent(const std::string& number, const std::string& when);
// "R" count (a count below 0 is sent as 0).
std::string ringEvent(int count);

// Text made printable for a log line: control and non-ASCII bytes are written as \xNN, and
// the text is cut at maxLength bytes with "..." added.
std::string printable(const std::string& text, std::size_t maxLength = 200);

} // namespace cidrsim
