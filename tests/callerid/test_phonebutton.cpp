// The line indicator: its state and digits, the ring and caller time-outs, the layout in
// its panel, its six pictures, what it paints where, and mouse releases handed to the
// monitor.
#include "callerid/UnitPhoneButton.h"
#include "controls/Prompts.h"
#include "shell/Startup.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// Fixture for the indicator tests: each test gets a fresh panel, and the two static time-outs are
// saved here and put back in TearDown, so a test that shortens them cannot slow down or speed up
// any later test.
class PhoneButtonTest : public ::testing::Test {
protected:
    // The application setup must run before any TPhoneButton is built, because the picture tests
    // read the decoded pictures through TPhoneButton::picture.
    void SetUp() override
    {
        startup::initApplication(); // the program's resources and the decoded pictures
        // 900 by 121 gives each of three indicators a 290 by 111 box under layOut, as the layout
        // table shows.
        panel = std::make_unique<QWidget>();
        panel->resize(900, 121);
    }
    void TearDown() override
    {
        // Destroying the panel deletes every indicator created on it with new, so tests that
        // allocate indicators never delete them themselves.
        panel.reset();
        TPhoneButton::ringTimeoutMs = savedRing;
        TPhoneButton::callerTimeoutMs = savedCaller;
    }

    // Waits (running the event loop) until the test holds or the time is up.
    static bool waitFor(const std::function<bool()>& test, int ms = 5000) { return QTest::qWaitFor(test, ms); }

    std::unique_ptr<QWidget> panel;
    // These are read when the fixture object is built, before SetUp and the test body run, so they
    // hold the values in force before this test changed anything.
    const int savedRing = TPhoneButton::ringTimeoutMs;
    const int savedCaller = TPhoneButton::callerTimeoutMs;
};

// A new indicator takes the panel as its parent and its line number both as its object name suffix
// and as line(); with no event yet it shows the unknown state, no marks, no texts and no armed
// timers.
TEST_F(PhoneButtonTest, StartsUnknownAndIsNamedAfterItsLine)
{
    auto* b = new TPhoneButton(panel.get(), 3);
    EXPECT_EQ(b->parent(), panel.get());
    EXPECT_EQ(b->objectName(), QStringLiteral("PhoneLine3"));
    EXPECT_EQ(b->line(), 3);
    EXPECT_EQ(b->State(), lsUnknown);
    EXPECT_FALSE(b->Playing());
    EXPECT_FALSE(b->Recording());
    EXPECT_TRUE(b->CallerText().isEmpty());
    EXPECT_TRUE(b->Digits().isEmpty());
    EXPECT_TRUE(b->isVisibleTo(panel.get()));
    EXPECT_FALSE(b->ringTimerActive());
    EXPECT_FALSE(b->callerTimerActive());
}

// A step on an indicator: a state to set, or digits to append.
struct Step {
    // When state holds a value the step sets it and digits is ignored; when it is empty the step
    // appends digits.
    std::optional<quint8> state;
    QString digits;
};
Step st(quint8 s) { return {s, {}}; }
Step keys(const char* d) { return {std::nullopt, QString::fromLatin1(d)}; }

TEST_F(PhoneButtonTest, StateChangesClearDigitsAndDriveTheRingTimeout)
{
    const struct Case {
        const char* name;
        std::vector<Step> steps;
        quint8 state;
        const char* digits;
        bool ringArmed;
    } cases[] = {
        {"keys gather in order", {keys("1"), keys("#"), keys("*0")}, lsUnknown, "1#*0", false},
        {"the same state keeps the keys", {st(lsOffHook), keys("12"), st(lsOffHook)}, lsOffHook, "12", false},
        {"a real change clears the keys", {st(lsOffHook), keys("12"), st(lsOnHook)}, lsOnHook, "", false},
        {"unknown again keeps the keys", {keys("3"), st(lsUnknown)}, lsUnknown, "3", false},
        {"ringing arms the time-out", {st(lsRinging)}, lsRinging, "", true},
        {"a second ring keeps keys and time-out", {st(lsRinging), keys("5"), st(lsRinging)}, lsRinging, "5", true},
        {"picking up disarms it", {st(lsRinging), st(lsOffHook)}, lsOffHook, "", false},
        {"no line disarms it", {st(lsRinging), st(lsNoLine)}, lsNoLine, "", false},
        {"no device disarms it", {st(lsRinging), st(lsNoDevice)}, lsNoDevice, "", false},
        {"ringing after another state re-arms", {st(lsRinging), st(lsOnHook), st(lsRinging)}, lsRinging, "", true},
        {"a value beyond the states is no state", {st(lsRinging), keys("9"), st(6), st(255)}, lsRinging, "9", true},
    };
    // Each case builds its own indicator on the stack, so no state, digits or timer carries over
    // to the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPhoneButton b(panel.get(), 1);
        for (const Step& s : c.steps) {
            // Steps run in the order the table lists them, which matters because a state change
            // clears the digits gathered before it.
            if (s.state)
                b.SetState(*s.state);
            else
                b.AppendDigits(s.digits);
        }
        EXPECT_EQ(b.State(), c.state);
        EXPECT_EQ(b.Digits(), QString::fromLatin1(c.digits));
        EXPECT_EQ(b.ringTimerActive(), c.ringArmed);
    }
}

// Caller text is independent of the line state: setting or clearing it never changes State() and
// never arms the ring timer.
TEST_F(PhoneButtonTest, CallerTextArmsAndDisarmsItsTimeout)
{
    const struct Case {
        const char* name;
        std::vector<const char*> texts;
        const char* shown;
        bool armed;
    } cases[] = {
        {"a number arms it", {"09121234567"}, "09121234567", true},
        {"another number keeps it armed", {"0912", "0935"}, "0935", true},
        {"an empty text disarms it", {"0912", ""}, "", false},
        {"an empty text from the start arms nothing", {""}, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPhoneButton b(panel.get(), 1);
        for (const char* t : c.texts)
            b.SetCallerText(QString::fromLatin1(t));
        EXPECT_EQ(b.CallerText(), QString::fromLatin1(c.shown));
        EXPECT_EQ(b.callerTimerActive(), c.armed);
        EXPECT_FALSE(b.ringTimerActive());
        EXPECT_EQ(b.State(), lsUnknown);
    }
}

TEST_F(PhoneButtonTest, RingingFallsBackToOnHookAfterTheTimeout)
{
    // Shortened to 150 ms so the fallback comes well within waitFor's 5 seconds; it is set before
    // SetState, where the timer is armed.
    TPhoneButton::ringTimeoutMs = 150;
    TPhoneButton b(panel.get(), 1);
    QElapsedTimer clock;
    clock.start();
    b.SetState(lsRinging);
    b.AppendDigits("7");
    ASSERT_TRUE(waitFor([&] { return b.State() != lsRinging; }));
    // 145 rather than 150 leaves a few milliseconds for a timer that fires slightly early.
    EXPECT_GE(clock.elapsed(), 145);
    // The time-out sets lsOnHook, a real change of state, so the "7" keyed while ringing is
    // cleared as well.
    EXPECT_EQ(b.State(), lsOnHook);
    EXPECT_TRUE(b.Digits().isEmpty());
    EXPECT_FALSE(b.ringTimerActive());
}

TEST_F(PhoneButtonTest, AnotherStateBeforeTheTimeoutStays)
{
    TPhoneButton::ringTimeoutMs = 100;
    TPhoneButton b(panel.get(), 1);
    b.SetState(lsRinging);
    b.SetState(lsOffHook);
    // Three times the time-out: a ring timer left armed by the pick-up would have fired and forced
    // the line on-hook.
    QTest::qWait(300);
    EXPECT_EQ(b.State(), lsOffHook);
}

TEST_F(PhoneButtonTest, ASecondRingDoesNotExtendTheTimeout)
{
    // Worked times: the first ring at 0 ms, the second at about 250 ms; unrestarted, the fallback
    // comes near 600 ms, while a restart would put it at 850 ms or later.
    const int timeout = 600;
    TPhoneButton::ringTimeoutMs = timeout;
    TPhoneButton b(panel.get(), 1);
    QElapsedTimer clock;
    clock.start();
    b.SetState(lsRinging);
    QTest::qWait(250);
    // If the machine was slow enough that 250 ms overran the time-out, the second ring would start
    // a new ringing period and the timing below would mean nothing.
    ASSERT_EQ(b.State(), lsRinging) << "the machine is too slow for this test's times";
    const qint64 secondRing = clock.elapsed();
    b.SetState(lsRinging);
    ASSERT_TRUE(waitFor([&] { return b.State() == lsOnHook; }));
    const qint64 fell = clock.elapsed();
    EXPECT_GE(fell, timeout - 5);
    // Restarted by the second ring, it could not have fallen back before secondRing + timeout.
    EXPECT_LT(fell, secondRing + timeout);
}

// With 0912 set at 0 ms and again at about 250 ms, the same number leaves the text to clear near
// 600 ms, while 0935 restarts the time-out so it clears at 850 ms or later.
TEST_F(PhoneButtonTest, CallerTimeoutRestartsOnlyForADifferentNumber)
{
    const int timeout = 600;
    TPhoneButton::callerTimeoutMs = timeout;
    const struct Case {
        const char* second;
        bool restarts;
    } cases[] = {{"0912", false}, {"0935", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        TPhoneButton b(panel.get(), 1);
        QElapsedTimer clock;
        clock.start();
        b.SetCallerText("0912");
        QTest::qWait(250);
        ASSERT_FALSE(b.CallerText().isEmpty()) << "the machine is too slow for this test's times";
        const qint64 second = clock.elapsed();
        b.SetCallerText(QString::fromLatin1(c.second));
        ASSERT_TRUE(waitFor([&] { return b.CallerText().isEmpty(); }));
        const qint64 cleared = clock.elapsed();
        EXPECT_FALSE(b.callerTimerActive());
        if (c.restarts)
            EXPECT_GE(cleared, second + timeout - 5);
        else
            EXPECT_LT(cleared, second + timeout);
    }
}

TEST_F(PhoneButtonTest, LayOutPutsIndicatorsSideBySideInLineOrder)
{
    // Every case fits this rule: each indicator gets an equal slot of the panel width divided by
    // the count (integer division), sits 5 pixels into its slot and 5 from the top, and is 10
    // pixels narrower than the slot and the panel height less 10, never below zero; for example 3
    // in 100 by 60 gives slots of 33, so x is 5, 38 and 71 with width 23 and height 50.
    const struct Case {
        int count;
        QSize panelSize;
        std::vector<QRect> expected;
    } cases[] = {
        {1, {300, 121}, {{5, 5, 290, 111}}},
        {2, {301, 121}, {{5, 5, 140, 111}, {155, 5, 140, 111}}},
        {3, {900, 121}, {{5, 5, 290, 111}, {305, 5, 290, 111}, {605, 5, 290, 111}}},
        {3, {100, 60}, {{5, 5, 23, 50}, {38, 5, 23, 50}, {71, 5, 23, 50}}},
        // Narrower than the margins: nothing is given a negative size.
        {2, {12, 8}, {{5, 5, 0, 0}, {11, 5, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " in " << c.panelSize.width() << "x" << c.panelSize.height());
        // A panel of its own per case, so the indicators of one case are deleted with it and never
        // join the next case's layout.
        QWidget p;
        p.resize(c.panelSize);
        QList<TPhoneButton*> list;
        for (int line = 1; line <= c.count; ++line)
            list << new TPhoneButton(&p, line);
        // layOut places the indicators in the order of the list, left to right.
        TPhoneButton::layOut(&p, list);
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(list[i]->geometry(), c.expected[std::size_t(i)]) << "indicator " << i;
    }
    // With none there is nothing to do.
    TPhoneButton::layOut(panel.get(), {});
}

// The PNG header of a stored picture: width, height, bits per channel, colour type.
struct PngHeader {
    // The defaults, with a colour type of -1 that matches no PNG colour type, are what a file that
    // is not a readable PNG yields, so every check below fails for it.
    quint32 width = 0, height = 0;
    int depth = 0, colourType = -1;
};
// A PNG starts with an 8-byte signature, then the IHDR chunk: its length at offset 8, its type at
// 12, then width at 16 and height at 20 as big-endian 32-bit values, bit depth at 24 and colour
// type at 25; 33 bytes cover the signature and the whole IHDR chunk with its checksum.
PngHeader readHeader(const QByteArray& png)
{
    PngHeader h;
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (png.size() < 33 || !png.startsWith(signature) || png.mid(12, 4) != "IHDR")
        return h;
    // Each byte is cast to quint8 first so that a byte of 0x80 or more, held in a signed char,
    // does not spread its sign bit into the higher bytes.
    const auto be32 = [&](int at) {
        return quint32(quint8(png[at])) << 24 | quint32(quint8(png[at + 1])) << 16 | quint32(quint8(png[at + 2])) << 8 |
               quint32(quint8(png[at + 3]));
    };
    h.width = be32(16);
    h.height = be32(20);
    h.depth = quint8(png[24]);
    h.colourType = quint8(png[25]);
    return h;
}

// Both the stored file and the decoded image are checked: the file for its header, the decoded
// image for the size and alpha the painting relies on.
TEST_F(PhoneButtonTest, PicturesHaveTheirSizesAndPixelFormatsInStateOrder)
{
    const int greyAlpha = 4, colourAlpha = 6; // PNG colour types
    const struct Case {
        TLineState state;
        const char* name;
        int size;
        int colourType;
    } cases[] = {
        {lsUnknown, "IMG_WHAT", 657, colourAlpha}, {lsNoLine, "IMG_RJ11", 400, colourAlpha},
        {lsNoDevice, "IMG_USB", 400, colourAlpha}, {lsOffHook, "IMG_HOFF", 300, greyAlpha},
        {lsOnHook, "IMG_HON", 300, greyAlpha},     {lsRinging, "IMG_RING", 300, colourAlpha},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(QStringLiteral(":/lines/") + QLatin1String(c.name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const PngHeader h = readHeader(file.readAll());
        EXPECT_EQ(h.width, quint32(c.size));
        EXPECT_EQ(h.height, quint32(c.size));
        EXPECT_EQ(h.depth, 8);
        EXPECT_EQ(h.colourType, c.colourType);

        const QImage& decoded = TPhoneButton::picture(c.state);
        ASSERT_FALSE(decoded.isNull());
        EXPECT_EQ(decoded.size(), QSize(c.size, c.size));
        EXPECT_TRUE(decoded.hasAlphaChannel());
        // The alpha is used: the corners show the panel, the middle is drawn.
        EXPECT_EQ(qAlpha(decoded.pixel(0, 0)), 0);
        EXPECT_GT(qAlpha(decoded.pixel(c.size / 2, c.size * 2 / 3)), 0);
    }
    // Only the six states have pictures; any index outside them yields a null image.
    EXPECT_TRUE(TPhoneButton::picture(-1).isNull());
    EXPECT_TRUE(TPhoneButton::picture(6).isNull());
    // Loading again keeps the very same pictures.
    const uchar* bits = TPhoneButton::picture(lsRinging).constBits();
    TPhoneButton::loadPictures();
    EXPECT_EQ(TPhoneButton::picture(lsRinging).constBits(), bits);
}

// Painting, on an indicator sized so that the on-hook picture is drawn at its own size:
// the picture box runs from (1, 1) to (W-1, H-2h-2), both ends excluded, with h = 11.
class PhoneButtonPaintTest : public PhoneButtonTest {
protected:
    static constexpr int h = 11;
    // The one-pixel frame on each side of the 300-pixel on-hook picture.
    static constexpr int W = 300 + 2;
    // Below the picture there is room for two text lines of h pixels plus three pixels for the
    // frame and gaps, so H is 325 and the text rows start at H-2h-2, which is 301.
    static constexpr int H = 300 + 2 * h + 3;
    // A pale yellow that differs from the blue frame, the black fill and dark text, so a pixel of
    // this colour can be told apart as panel ground.
    const QColor ground{255, 255, 200};

    void SetUp() override
    {
        PhoneButtonTest::SetUp();
        QPalette pal = panel->palette();
        // The palette is set on the panel before the indicator exists; the indicator inherits the
        // panel's Window colour, which is what shows through transparent picture pixels.
        pal.setColor(QPalette::Window, ground);
        panel->setPalette(pal);
        button = new TPhoneButton(panel.get(), 1);
        button->setGeometry(0, 0, W, H);
        button->SetState(lsOnHook);
    }

    QImage render() const
    {
        // Filling with black first makes any pixel the indicator leaves unpainted differ from both
        // the ground and the frame.
        QImage image(W, H, QImage::Format_ARGB32);
        image.fill(Qt::black);
        button->render(&image);
        return image;
    }

    // The rows and leftmost column where dark (text) pixels lie below the picture.
    struct Ink {
        int top = -1, bottom = -1, left = -1;
    };
    // Scans only inside the frame (columns 1 to W-2) and only the text rows from 301 down to H-2;
    // a pixel with grey below 100 counts as ink, and every field stays -1 when none is found.
    static Ink ink(const QImage& image)
    {
        Ink k;
        for (int y = H - 2 * h - 2; y < H - 1; ++y)
            for (int x = 1; x < W - 1; ++x)
                if (qGray(image.pixel(x, y)) < 100) {
                    if (k.top < 0)
                        k.top = y;
                    k.bottom = y;
                    if (k.left < 0 || x < k.left)
                        k.left = x;
                }
        return k;
    }

    TPhoneButton* button = nullptr;
};

// Compares only the colour channels, each within the tolerance, so small differences from blending
// and format conversion still count as equal; alpha is ignored.
bool near(QRgb a, QRgb b, int tolerance = 3)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

TEST_F(PhoneButtonPaintTest, FrameGroundAndPictureStandWhereTheyBelong)
{
    const QImage image = render();
    const QRgb blue = qRgb(0, 0, 255);
    for (const QPoint& corner : {QPoint(0, 0), QPoint(W - 1, 0), QPoint(0, H - 1), QPoint(W - 1, H - 1)})
        EXPECT_EQ(image.pixel(corner), blue) << corner.x() << "," << corner.y();
    // Under the picture, where no text is, the panel's colour.
    EXPECT_EQ(image.pixel(W / 2, H - 3), ground.rgb());

    // The picture at its own size from (1, 1): a transparent pixel shows the ground, an
    // opaque one shows itself.
    const QImage picture = TPhoneButton::picture(lsOnHook).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(picture.size(), QSize(300, 300));
    int opaque = 0, clear = 0;
    // Samples every seventh pixel in both directions, 43 by 43 points; partly transparent pixels
    // are skipped because their shown colour depends on blending with the ground.
    for (int y = 0; y < 300; y += 7)
        for (int x = 0; x < 300; x += 7) {
            const QRgb p = picture.pixel(x, y);
            const QRgb shown = image.pixel(x + 1, y + 1);
            if (qAlpha(p) == 255) {
                ++opaque;
                EXPECT_TRUE(near(shown, p)) << "opaque picture pixel " << x << "," << y;
            } else if (qAlpha(p) == 0) {
                ++clear;
                EXPECT_EQ(shown, ground.rgb()) << "clear picture pixel " << x << "," << y;
            }
        }
    // Requiring many of each proves both comparisons actually ran, rather than the loop passing on
    // an empty sample.
    EXPECT_GT(opaque, 100);
    EXPECT_GT(clear, 100);
}

TEST_F(PhoneButtonPaintTest, EveryStateShowsItsOwnPicture)
{
    std::vector<QImage> shown;
    // Runs through all six states in order, lsUnknown up to lsRinging, rendering each; every pair
    // of renders must differ, fifteen pairs in all.
    for (quint8 s = lsUnknown; s <= lsRinging; ++s) {
        button->SetState(s);
        shown.push_back(render());
    }
    for (std::size_t a = 0; a < shown.size(); ++a)
        for (std::size_t b = a + 1; b < shown.size(); ++b)
            EXPECT_NE(shown[a], shown[b]) << "states " << a << " and " << b;
}

TEST_F(PhoneButtonPaintTest, MarksStandOneAboveTheOtherAtTheLeftEdge)
{
    const QRgb lime = qRgb(0, 255, 0), red = qRgb(255, 0, 0);
    const QPoint triangle(4, 10), disc(8, 27);
    const struct Case {
        bool playing, recording;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "playing " << c.playing << ", recording " << c.recording);
        button->SetPlaying(c.playing);
        button->SetRecording(c.recording);
        const QImage image = render();
        EXPECT_EQ(image.pixel(triangle) == lime, c.playing);
        EXPECT_EQ(image.pixel(disc) == red, c.recording);
        // The triangle ends above the disc; the triangle's tip at (15, 10) and the disc's
        // right edge stay within 16 pixels of the left.
        EXPECT_NE(image.pixel(20, 10), lime);
        EXPECT_NE(image.pixel(20, 27), red);
    }
}

TEST_F(PhoneButtonPaintTest, CallerTextAndKeysAreWrittenUnderThePictureFromTheLeft)
{
    // The indicator was only set on-hook in SetUp, with no caller text and no digits, so the text
    // rows show the ground alone.
    EXPECT_EQ(ink(render()).top, -1) << "nothing written without texts";

    button->SetCallerText("09121234567");
    const Ink caller = ink(render());
    ASSERT_GE(caller.top, 0);
    EXPECT_LT(caller.left, 12) << "written from the left edge";

    // Clearing the caller text while digits are shown moves nothing: the digits stay on their own
    // line, the second one.
    button->SetCallerText({});
    button->AppendDigits("4455");
    const Ink digits = ink(render());
    ASSERT_GE(digits.top, 0);
    EXPECT_LT(digits.left, 12);
    // One text line lower: h pixels further down.
    EXPECT_NEAR(digits.top - caller.top, h, 2);

    // In a right-to-left window the texts still run from the left edge.
    panel->setLayoutDirection(Qt::RightToLeft);
    EXPECT_LT(ink(render()).left, 12);

    // A text longer than the control stops at its frame.
    button->SetCallerText(QString(80, QLatin1Char('8')));
    const QImage image = render();
    for (int y = H - 2 * h - 2; y < H; ++y)
        EXPECT_EQ(image.pixel(W - 1, y), qRgb(0, 0, 255)) << "frame at row " << y;
}

TEST_F(PhoneButtonTest, MouseReleasesReachOnMouseUpWithTheButton)
{
    // The panel is shown so the indicator is visible and takes the simulated mouse events.
    panel->show();
    auto* b = new TPhoneButton(panel.get(), 2);
    b->setGeometry(5, 5, 100, 100);
    std::vector<std::pair<TPhoneButton*, Qt::MouseButton>> calls;
    b->OnMouseUp = [&](TPhoneButton* who, Qt::MouseButton button) { calls.emplace_back(who, button); };
    // The indicator is 100 pixels wide, so x = 300 lies beyond its right edge.
    const QPoint inside(50, 50), outside(300, 50);
    const struct Case {
        Qt::MouseButton button;
        QPoint releasedAt;
        bool handedOver;
    } cases[] = {
        {Qt::LeftButton, inside, true},
        {Qt::RightButton, inside, true},
        {Qt::MiddleButton, inside, true},
        {Qt::LeftButton, outside, false}, // pressed on it, dragged away and let go
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.button) << (c.handedOver ? " inside" : " outside"));
        calls.clear();
        // The press always lands inside; only the release point differs, so a handover depends on
        // where the button is let go.
        QTest::mousePress(b, c.button, {}, inside);
        QTest::mouseRelease(b, c.button, {}, c.releasedAt);
        if (c.handedOver) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].first, b);
            EXPECT_EQ(calls[0].second, c.button);
        } else {
            EXPECT_TRUE(calls.empty());
        }
    }

    // A failing handler is shown as a message, never carried into the event loop.
    ScriptedPrompts prompts;
    b->OnMouseUp = [](TPhoneButton*, Qt::MouseButton) { throw std::runtime_error("the device is busy"); };
    QTest::mouseClick(b, Qt::LeftButton, {}, inside);
    EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("the device is busy")});

    // Without a handler a click does nothing.
    b->OnMouseUp = nullptr;
    QTest::mouseClick(b, Qt::RightButton, {}, inside);
}

} // namespace
