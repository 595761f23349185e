#pragma once
// Events from a caller-ID server on the network that speaks the NCID protocol: a TCP
// connection (port 3333 by default) on which the server sends one text line per piece of
// news. The lines this source understands:
//   200 ... / 210 ... / 300 ...        the server's greeting and the end of its start-up
//   CID: *DATE*mmddyyyy*TIME*hhmm*LINE*POTS*NMBR*4075551212*MESG*NONE*NAME*JOHN*
//                                      a caller; becomes "C" number "," MMDDhhmm
//   CIDINFO: *LINE*POTS*RING*3*TIME*hh:mm:ss*
//                                      ring information; becomes "R3", or the handset
//                                      picked up / put down for the special counts
// Every other line type (the call log replayed at connection, messages, options, outgoing
// calls) is not for the desk and is ignored. The parser is separate from the connection so
// that the protocol can be tried line by line without a socket.
#include "Source.h"

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace cidrsim {

class Config;

struct NcidSettings {
    std::string host = "127.0.0.1";
    int port = 3333;
    // The server's line names ("POTS", "CELL") and our line numbers; empty: numbers are given
    // in order of first appearance.
    std::map<std::string, int> lineNumbers;
    // Lines announced at start.
    int lines = 1;
    // The longest wait between two attempts to connect, in seconds.
    int retrySeconds = 30;
    // How long one attempt to connect may take, in milliseconds.
    int connectTimeoutMs = 5000;
    // The server writes *DATE* day first (ddmmyyyy) rather than month first (mmddyyyy).
    bool dayFirst = false;

    // Reads the ncid.* keys and lines; what is wrong in them is added to problems (and a
    // sound value used instead).
    static NcidSettings from(const Config& config, std::vector<std::string>& problems);
};

// The most lines a server's names are mapped to (as many as the desk shows).
constexpr int maxNcidLines = 64;

// The longest line the server may send; a longer one is thrown away up to its end.
constexpr std::size_t maxNcidLine = 4096;

// Turns the server's text into line events for a hub. Not thread-safe: one connection
// thread feeds it.
class NcidParser {
public:
    NcidParser(const NcidSettings& settings, Hub& hub);

    // Bytes as they came from the connection: complete lines are handled at once, the rest
    // of a line waits for the next bytes.
    void feed(std::string_view bytes);
    // One complete line, without its line break.
    void handleLine(const std::string& line);
    // The connection ended: a line begun and not finished is dropped (and logged).
    void connectionEnded();

    // The line count announced so far (at least the settings' lines).
    int lines() const { return lines_; }
    // Our number for a server line name; a name not seen before gets the next free number
    // and is announced; 0 (logged) when all maxNcidLines numbers are taken.
    int lineNumber(const std::string& name);
    // Forgets when each line's handset was picked up (after a lost connection the server's
    // news of it is gone).
    void forgetCalls() { offHookSince_.clear(); }

private:
    void caller(const std::string& type, const std::map<std::string, std::string>& fields, const std::string& raw);
    void ringInfo(const std::map<std::string, std::string>& fields, const std::string& raw);
    void unreadable(const std::string& why, const std::string& raw);
    void ignoredType(const std::string& type);
    std::string exchangeTime(const std::map<std::string, std::string>& fields, const std::string& raw);

    NcidSettings settings_;
    Hub& hub_;
    std::map<std::string, int> numbers_;
    int lines_ = 1;
    int highest_ = 0; // the highest line number given to a name so far
    std::string partial_;
    bool discarding_ = false; // inside an over-long line, up to its end
    std::set<std::string> typesLogged_;
    int unreadableLogged_ = 0;
    std::map<int, std::chrono::steady_clock::time_point> offHookSince_;
};

// Splits the field pairs of a line: "*DATE*01022024*LINE*POTS*" gives DATE and LINE. The
// first value of a label wins; a label without its value is absent.
std::map<std::string, std::string> ncidFields(std::string_view pairs);

std::unique_ptr<Source> makeNcidSource(const NcidSettings& settings);

} // namespace cidrsim
