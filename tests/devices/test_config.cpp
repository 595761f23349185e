// The device library's settings file and the event texts it builds from what a source hears.
#include "Config.h"
#include "Text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

namespace cidrsim {
namespace {

// The text mixes padded keys, a trailing comment after a value, a blank line, a quoted value
// holding '#', a CRLF ending and mixed-case keys and values; the checks show that "NCID" comes
// back as "ncid", that "Modem.Speed" is found as "modem.speed", and that the '#' inside the quotes
// stays part of the value.
TEST(DeviceConfig, ReadsKeysValuesCommentsAndQuotes)
{
    const Config c = Config::fromText("# the agency's lines\n"
                                      "  source = NCID  \n"
                                      "ncid.host = 10.0.0.5   # the server in the back room\n"
                                      "ncid.port=3334\n"
                                      "\n"
                                      "sound.capture = \"plug:dsnoop #1\"\n"
                                      "sound.capture.2 = hw:1,0\n"
                                      "Modem.Speed = 9600\r\n");
    // Google Test evaluates a streamed message only when the check fails, so front() is reached
    // only when the list is not empty.
    EXPECT_TRUE(c.problems().empty()) << c.problems().front();
    EXPECT_EQ(c.source(), "ncid");
    EXPECT_EQ(c.text("ncid.host"), "10.0.0.5");
    // number(key, fallback, low, high) returns the file's value only when it parses and lies in
    // [low, high]; 3334 is inside [1, 65535], so it wins over 3333.
    EXPECT_EQ(c.number("ncid.port", 3333, 1, 65535), 3334);
    EXPECT_EQ(c.number("modem.speed", 115200, 300, 4000000), 9600);
    EXPECT_EQ(c.captureFor(1), "plug:dsnoop #1");
    EXPECT_EQ(c.captureFor(2), "hw:1,0");
    // A key that is absent from the text gives back the fallback the caller passes.
    EXPECT_EQ(c.text("modem.port", "none"), "none");
}

TEST(DeviceConfig, MistakesAreReportedAndNeverTakeEffect)
{
    struct Case {
        const char* text;
        const char* problem; // a part of the one problem reported
    } const cases[] = {
        {"source = carrier-pigeon\n", "unknown source"},
        {"ncid.hots = 10.0.0.5\n", "unknown key \"ncid.hots\""},
        {"just some words\n", "not \"key = value\""},
        {"sound.capture.x = hw:0\n", "unknown key"},
    };
    // Each bad text must give exactly one problem, and source() must stay "simulator" even when
    // "source" itself is the bad key, so a rejected line never overrides a default.
    for (const Case& c : cases) {
        const Config config = Config::fromText(c.text);
        ASSERT_EQ(config.problems().size(), 1u) << c.text;
        EXPECT_NE(config.problems().front().find(c.problem), std::string::npos) << config.problems().front();
        EXPECT_EQ(config.source(), "simulator") << c.text;
    }
    // 70000 is above the upper bound of 65535 and "fast" is not a number, so both lookups return
    // their fallbacks, and one problem is recorded for each bad value.
    const Config ports = Config::fromText("ncid.port = 70000\nmodem.speed = fast\n");
    EXPECT_EQ(ports.number("ncid.port", 3333, 1, 65535), 3333);
    EXPECT_EQ(ports.number("modem.speed", 115200, 300, 4000000), 115200);
    EXPECT_EQ(ports.problems().size(), 2u);
}

TEST(DeviceConfig, TheEnvironmentNamesTheFileOrNoFileAtAll)
{
    char folder[] = "/tmp/cidr-config-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so folder holds the directory's real name afterwards.
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/desk.conf";
    std::ofstream(path) << "source = modem\nmodem.port = /dev/ttyUSB0\n";

    ::setenv("POS_CIDR_CONFIG", path.c_str(), 1);
    // load() reads the file named by POS_CIDR_CONFIG, and origin() reports that same path.
    Config c = Config::load();
    EXPECT_EQ(c.origin(), path);
    EXPECT_EQ(c.source(), "modem");

    ::setenv("POS_CIDR_CONFIG", "", 1);
    // An empty variable means no file at all: origin() is empty and the defaults apply.
    c = Config::load();
    EXPECT_EQ(c.origin(), "");
    EXPECT_EQ(c.source(), "simulator");

    ::setenv("POS_CIDR_CONFIG", (std::string(folder) + "/missing.conf").c_str(), 1);
    // A named file that cannot be read gives the defaults plus exactly one "cannot read" problem.
    c = Config::load();
    EXPECT_EQ(c.source(), "simulator");
    ASSERT_EQ(c.problems().size(), 1u);
    EXPECT_NE(c.problems().front().find("cannot read"), std::string::npos);

    // The file is removed first, because rmdir only removes an empty directory.
    std::remove(path.c_str());
    ::rmdir(folder);
}

TEST(DeviceEvents, CallerNumbersAreCleanedSoTheEventIsAlwaysWellFormed)
{
    // Only digits and a leading '+' survive; letters, spaces, punctuation, '*', '#', control bytes
    // and 0xff are dropped and counted. For example, "+98 21 8888-7777" loses two spaces and one
    // '-', which makes 3 dropped.
    struct Case {
        const char* number;
        const char* cleaned;
        std::size_t dropped;
    } const cases[] = {
        {"09121234567", "09121234567", 0},
        {"+98 21 8888-7777", "+982188887777", 3},
        {"021'; drop table cid; --", "021", 21},
        {"0912,1234", "09121234", 1},
        {"PRIVATE", "", 7},
        {"OUT-OF-AREA", "", 11},
        {"O", "", 1},
        {"", "", 0},
        {"*#", "", 2},
        {"\x01\x02"
         "123\xff",
         "123", 3},
    };
    for (const Case& c : cases) {
        // The count starts at 99, so the empty case proves that cleanNumber writes 0 rather than
        // leaving the count untouched.
        std::size_t dropped = 99;
        EXPECT_EQ(cleanNumber(c.number, &dropped), c.cleaned) << c.number;
        EXPECT_EQ(dropped, c.dropped) << c.number;
    }
    // 500 digits are cut down to maxNumberLength.
    EXPECT_EQ(cleanNumber(std::string(500, '7')).size(), maxNumberLength);

    // The event is "C", then the cleaned number, a comma and the 8-digit date; the apostrophe is
    // dropped, and "PRIVATE" leaves an empty number but keeps the comma.
    EXPECT_EQ(callerEvent("021'88887777", "12131015"), "C02188887777,12131015");
    EXPECT_EQ(callerEvent("PRIVATE", "12131015"), "C,12131015");
    // A date that is not 8 digits is replaced by the time now, never sent half.
    for (const char* when : {"1213", "12x31015", "121310150", ""}) {
        const std::string event = callerEvent("123", when);
        // "C123," is 5 characters and the date adds 8 digits, which makes 13 in total.
        ASSERT_EQ(event.size(), 4u + 1u + 8u) << when;
        EXPECT_EQ(event.substr(0, 5), "C123,");
        EXPECT_EQ(event.substr(5).find_first_not_of("0123456789"), std::string::npos) << event;
    }
    EXPECT_EQ(ringEvent(3), "R3");
    // A negative ring count comes out as 0.
    EXPECT_EQ(ringEvent(-1), "R0");
}

TEST(DeviceEvents, LogTextsArePrintableAndBounded)
{
    // Control bytes are written as \x plus two upper-case hex digits, so the newline becomes \x0A.
    EXPECT_EQ(printable("CID: *NMBR*\x01\n"), "CID: *NMBR*\\x01\\x0A");
    // With a limit of 10, the first ten characters are kept and "..." marks the cut.
    EXPECT_EQ(printable(std::string(300, 'a'), 10), "aaaaaaaaaa...");
}

} // namespace
} // namespace cidrsim
