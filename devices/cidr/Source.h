#pragma once
// Where the device library's events come from when it is not the simulator: a caller-ID
// server on the network, or a modem on a serial port. A source runs a thread of its own,
// turns what it hears into line events (built with Text.h, so always well formed) and hands
// them to the hub, the library's core, which delivers them to the program in order.
#include <memory>
#include <string>

namespace cidrsim {

class Config;

// What a source may tell the library's core. Every call is thread-safe and returns at once.
class Hub {
public:
    virtual ~Hub() = default;
    // The source serves this many lines (from 1 up). When the count changes the program is
    // told with a system event and reads the device's information again.
    virtual void announce(int lines) = 0;
    // A line event (line from 1 up; text starts with the kind letter). A line above the
    // announced count is announced first. A recording of the line stops when the text says
    // the handset was put down, the line is gone or the device is not connected.
    virtual void event(int line, const std::string& text) = 0;
    // A line for the library's log (English, for people maintaining the desk).
    virtual void log(const std::string& message) = 0;
};

class Source {
public:
    virtual ~Source() = default;
    // Starts the source's thread; returns at once, whether or not the device answers.
    virtual void start(Hub& hub) = 0;
    // Stops the thread and waits for it; nothing reaches the hub afterwards. Calling it
    // twice does no harm. A source's destructor calls it too.
    virtual void stop() = 0;
    // One line for the device's description ("Caller-ID server 10.0.0.5:3333, connected").
    virtual std::string describe() const = 0;
};

// The sources, each made from the library's settings (docs/caller-id.md).
std::unique_ptr<Source> makeNcidSource(const Config& config);
std::unique_ptr<Source> makeModemSource(const Config& config);

} // namespace cidrsim
