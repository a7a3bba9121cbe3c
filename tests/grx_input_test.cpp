// Tests of the graphics layer's input and the memory driver: the MIVO_EVENTS script, time-outs
// on the virtual clock, Alt+F4 at the end, the event queue, recording, and PNG screenshots.
#include <string_view>

#include "grx_test_support.h"

namespace {

struct Seen {
    int flags, x, y, key, kbstat;
    bool operator==(const Seen &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Seen &s) {
    return out << "{flags " << s.flags << ", " << s.x << "," << s.y << ", key " << s.key
               << ", kbstat " << s.kbstat << "}";
}

Seen next(int flags = GR_M_EVENT, long timeout = -1) {
    GrMouseEvent ev;
    GrMouseGetEventT(flags, &ev, timeout);
    return {ev.flags, ev.x, ev.y, ev.key, ev.kbstat};
}

// Alt+F4 wherever the mouse is.
bool isAltF4(const Seen &s) {
    return s.flags == GR_M_KEYPRESS && s.key == GrKey_Alt_F4 && s.kbstat == GR_KB_ALT;
}

}  // namespace

class GrxScriptTest : public GrxTest {
  protected:
    // Starts graphics mode with `script` as MIVO_EVENTS.
    void play(const std::string &script, const std::string &mode = "") {
        std::string path = tempPath("events.txt");
        writeFile(path, script);
        setenv("MIVO_EVENTS", path.c_str(), 1);
        graphics(mode);
    }
};

TEST_F(GrxScriptTest, ScriptEventsArriveInOrderWithPositionsButtonsAndKeys) {
    play(
        "# a session\n"
        "move 10 20\n"
        "down 11 21\n"
        "up 12 22   # comment after a blank\n"
        "down 5 6 right\n"
        "up 5 6 right\n"
        "down 7 8 middle\n"
        "key 0x148\n"
        "key 65 2\n"
        "key 'a' 4\n"
        "key '#'\n"
        "text hé#\n"
        "event 0x83 30 40 0x61 1\n"
        "\n"
        "  move 3000 -5\n");
    std::vector<Seen> expected = {
        {GR_M_MOTION, 10, 20, 0, 0},
        {GR_M_LEFT_DOWN, 11, 21, 0, 0},
        {GR_M_LEFT_UP, 12, 22, 0, 0},
        {GR_M_RIGHT_DOWN, 5, 6, 0, 0},
        {GR_M_RIGHT_UP, 5, 6, 0, 0},
        {GR_M_MIDDLE_DOWN, 7, 8, 0, 0},
        {GR_M_KEYPRESS, 7, 8, 0x148, 0},  // keys happen where the mouse is
        {GR_M_KEYPRESS, 7, 8, 'A', 2},
        {GR_M_KEYPRESS, 7, 8, 'a', 4},
        {GR_M_KEYPRESS, 7, 8, '#', 0},
        {GR_M_KEYPRESS, 7, 8, 'h', 0},
        {GR_M_KEYPRESS, 7, 8, 0xE9, 0},
        {GR_M_KEYPRESS, 7, 8, '#', 0},
        {GR_M_MOTION | GR_M_LEFT_DOWN | GR_M_KEYPRESS, 30, 40, 'a', 1},
        {GR_M_MOTION, 639, 0, 0, 0},  // the mouse stays on the screen
    };
    for (const Seen &e : expected) EXPECT_EQ(next(), e);
    EXPECT_TRUE(isAltF4(next()));
}

TEST_F(GrxScriptTest, ButtonStateFollowsTheEvents) {
    play("down 1 1\ndown 1 1 right\nup 1 1\nmove 2 2\nup 2 2 right\n");
    int expected[] = {GR_M_LEFT, GR_M_LEFT | GR_M_RIGHT, GR_M_RIGHT, GR_M_RIGHT, 0};
    for (int buttons : expected) {
        GrMouseEvent ev;
        GrMouseGetEventT(GR_M_EVENT, &ev, -1);
        EXPECT_EQ(ev.buttons, buttons);
    }
}

TEST_F(GrxScriptTest, WaitsMoveTheVirtualClockAndTimeOutsCutThem) {
    play("wait 100\ndown 1 2\nwait 50\nwait 25\nup 1 2\nkey 13\n");
    EXPECT_EQ(grxNowMillis(), 0u);
    GrMouseEvent ev;
    // A time-out shorter than the wait ends first, after moving the clock by the time-out.
    GrMouseGetEventT(GR_M_EVENT, &ev, 30);
    EXPECT_EQ(ev.flags, 0);
    EXPECT_EQ(grxNowMillis(), 30u);
    GrMouseGetEventT(GR_M_EVENT, &ev, 30);
    EXPECT_EQ(ev.flags, 0);
    EXPECT_EQ(grxNowMillis(), 60u);
    // 0 returns at once without moving the clock.
    GrMouseGetEventT(GR_M_EVENT, &ev, 0);
    EXPECT_EQ(ev.flags, 0);
    EXPECT_EQ(grxNowMillis(), 60u);
    // The rest of the wait is shorter than this time-out: the event comes when the wait ends.
    GrMouseGetEventT(GR_M_EVENT, &ev, 50);
    EXPECT_EQ(ev.flags, GR_M_LEFT_DOWN);
    EXPECT_EQ(grxNowMillis(), 100u);
    EXPECT_EQ(ev.dtime, 100);
    // A time-out equal to the waits left delivers the event; a negative one waits it out.
    GrMouseGetEventT(GR_M_EVENT, &ev, 75);
    EXPECT_EQ(ev.flags, GR_M_LEFT_UP);
    EXPECT_EQ(ev.dtime, 75);
    EXPECT_EQ(grxNowMillis(), 175u);
    GrMouseGetEventT(GR_M_EVENT, &ev, -1);
    EXPECT_EQ(ev.key, 13);
    EXPECT_EQ(ev.dtime, 0);
    // Sleeping moves the virtual clock too.
    grxSleepMillis(1000);
    EXPECT_EQ(grxNowMillis(), 1175u);
}

TEST_F(GrxScriptTest, EventsNotAskedForAreDropped) {
    play("move 1 1\nkey 32\ndown 2 2\nmove 3 3\nup 3 3\nkey 33\n");
    EXPECT_EQ(next(GR_M_BUTTON_DOWN), (Seen{GR_M_LEFT_DOWN, 2, 2, 0, 0}));
    EXPECT_EQ(next(GR_M_KEYPRESS), (Seen{GR_M_KEYPRESS, 3, 3, 33, 0}));
}

TEST_F(GrxScriptTest, EndOfScriptAndNoScriptAreAltF4) {
    play("key 49\nend\nkey 50\n");
    EXPECT_EQ(next().key, 49);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(isAltF4(next())) << i;
    EXPECT_TRUE(isAltF4(next(GR_M_KEYPRESS, 0)));

    GrShutdown();
    unsetenv("MIVO_EVENTS");
    graphics();
    EXPECT_TRUE(isAltF4(next(GR_M_EVENT, 500)));
    EXPECT_EQ(grxNowMillis(), 0u);
    // A program that does not ask for keys sees its time-outs pass, and a wait without limit
    // returns at once instead of waiting for ever.
    GrMouseEvent ev;
    GrMouseGetEventT(GR_M_MOTION, &ev, 20);
    EXPECT_EQ(ev.flags, 0);
    EXPECT_EQ(grxNowMillis(), 20u);
    GrMouseGetEventT(GR_M_BUTTON_CHANGE, &ev, -1);
    EXPECT_EQ(ev.flags, 0);
    EXPECT_EQ(grxNowMillis(), 20u);
}

// A suspend line is Alt+F4 as a request to close, taken where the script reaches it, after
// which the script goes on; the Alt+F4 of the script's end is none. A scripted key 0x16B is
// a request too, as the key is in a window.
TEST_F(GrxScriptTest, SuspendIsACloseRequestAndTheEndIsNone) {
    play("key 49\nsuspend\nkey 0x16B\nkey 50\n");
    EXPECT_EQ(next().key, 49);
    EXPECT_TRUE(isAltF4(next()));
    EXPECT_TRUE(GrCloseRequested());
    EXPECT_EQ(next().key, GrKey_Alt_F4);
    EXPECT_TRUE(GrCloseRequested());
    EXPECT_EQ(next().key, 50);
    EXPECT_TRUE(isAltF4(next()));
    EXPECT_FALSE(GrCloseRequested());
    EXPECT_TRUE(isAltF4(next()));
    EXPECT_FALSE(GrCloseRequested());
}

TEST_F(GrxScriptTest, BadScriptLinesAreReportedWithTheirNumber) {
    struct Case {
        std::string_view script;
        const char *message;
    } cases[] = {
        {"jump 1 2\n", "line 1: unknown command 'jump'"},
        {"move 1\n", "line 1: 'move' takes X and Y"},
        {"\n# fine\nmove 1 x\n", "line 3: 'x' is not a number"},
        {"wait -5\n", "line 1: '-5' is not a number from 0"},
        {"wait\n", "line 1: 'wait' takes one number"},
        {"down 1 2 thumb\n", "line 1: unknown button 'thumb'"},
        {"key\n", "line 1: 'key' takes a CODE"},
        {"key 0\n", "line 1: '0' is not a number from 1"},
        {"key 'ab'\n", "line 1: ''ab'' is not one Latin-1 character"},
        {"key 65 256\n", "line 1: '256' is not a number from 0 to 255"},
        {"event 0 1 2\n", "line 1: '0' is not a number from 1 to 255"},
        {"event 1 2\n", "line 1: 'event' takes FLAGS X Y"},
        {"text\n", "line 1: 'text' needs the characters"},
        {"text \xE2\x82\xAC\n", "line 1: 'text' takes Latin-1 characters only"},
        // No key has the code 0, and "key 0x0" could not be read back from a recording.
        {std::string_view("text a\0b\n", 9), "line 1: 'text' takes Latin-1 characters only"},
        {std::string_view("key '\0'\n", 8), "line 1: ''"},
        {"screenshot\n", "line 1: 'screenshot' needs a file name"},
        {"end now\n", "line 1: 'end' takes nothing"},
        {"suspend 5\n", "line 1: 'suspend' takes nothing"},
        {"move 0x 1\n", "line 1: '0x' is not a number"},
        {"move 99999999999 1\n", "line 1: '99999999999' is not a number"},
    };
    for (const Case &c : cases) {
        std::vector<grx::ScriptItem> items;
        std::string error;
        EXPECT_FALSE(grx::parseScript(std::string(c.script), items, error)) << c.script;
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
    // The driver reports a bad script on stderr, naming file and line, and does not use it.
    ::testing::internal::CaptureStderr();
    play("key 49\nkey 50\nmove\n");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("events.txt' line 3: 'move' takes X and Y"), std::string::npos) << err;
    EXPECT_TRUE(isAltF4(next()));
}

TEST_F(GrxScriptTest, EventQueueDropsTheOldestAndMergesMotion) {
    grx::EventQueue queue;
    queue.setCapacity(2);
    EXPECT_EQ(queue.capacity(), 4);
    queue.setCapacity(1000);
    EXPECT_EQ(queue.capacity(), 256);
    queue.setCapacity(4);
    GrMouseEvent ev{};
    for (int key = 1; key <= 6; ++key) {
        ev.flags = GR_M_KEYPRESS, ev.key = key;
        queue.push(ev);
    }
    ev.flags = GR_M_MOTION, ev.x = 1;
    queue.push(ev);
    ev.x = 2;
    queue.push(ev);  // updates the motion before it
    std::vector<int> got;
    while (queue.pop(ev)) got.push_back(ev.flags == GR_M_MOTION ? 100 + ev.x : ev.key);
    EXPECT_EQ(got, (std::vector<int>{4, 5, 6, 102}));
}

TEST_F(GrxScriptTest, MouseCalls) {
    play("move 5 5\n");
    EXPECT_EQ(GrMouseDetect(), 1);
    GrMouseInitN(128);
    GrMouseSetColors(GrBlack(), GrWhite());
    GrMouseDisplayCursor();
    EXPECT_EQ(GrMouseInfo->displayed, 1);
    EXPECT_EQ(next(), (Seen{GR_M_MOTION, 5, 5, 0, 0}));
    // The cursor never reaches the screen's pixels.
    EXPECT_EQ(countScreen(0), 640 * 480);
    ASSERT_NE(GrMouseInfo->uninit, nullptr);
    GrMouseInfo->uninit();
    EXPECT_EQ(GrMouseInfo->displayed, 0);
}

TEST_F(GrxScriptTest, RecordedEventsReplayTheSame) {
    struct Case {
        GrMouseEvent event;
        const char *line;
    } cases[] = {
        {{GR_M_MOTION, 1, 2, 0, 0, 0, 0}, "move 1 2"},
        {{GR_M_LEFT_DOWN, 3, 4, 1, 0, 0, 0}, "down 3 4"},
        {{GR_M_LEFT_UP, 3, 4, 0, 0, 0, 0}, "up 3 4"},
        {{GR_M_RIGHT_DOWN, 5, 6, 2, 0, 0, 0}, "down 5 6 right"},
        {{GR_M_MIDDLE_UP, 5, 6, 0, 0, 0, 0}, "up 5 6 middle"},
        {{GR_M_KEYPRESS, 5, 6, 0, 0x16B, 8, 0}, "key 0x16b 8"},
        {{GR_M_KEYPRESS | GR_M_MOTION, 7, 8, 0, 'q', 3, 0}, "event 0x81 7 8 0x71 3"},
        // A key press without a code ("event 0x80 X Y") has no 'key' line that reads back.
        {{GR_M_KEYPRESS, 5, 6, 0, 0, 4, 0}, "event 0x80 5 6 0x0 4"},
    };
    std::string script;
    for (const Case &c : cases) {
        EXPECT_EQ(grx::formatEvent(c.event), c.line);
        script += std::string(c.line) + "\nwait 7\n";
    }
    // Played with MIVO_RECORD set, the script records itself; the record plays the same events.
    std::string record = tempPath("record.txt");
    setenv("MIVO_RECORD", record.c_str(), 1);
    play(script);
    std::vector<Seen> first;
    for (size_t i = 0; i < std::size(cases); ++i) first.push_back(next());
    GrShutdown();
    unsetenv("MIVO_RECORD");
    std::string recorded = readFile(record);
    EXPECT_NE(recorded.find("wait 7\ndown 3 4\n"), std::string::npos) << recorded;
    setenv("MIVO_EVENTS", record.c_str(), 1);
    graphics();
    for (const Seen &s : first) EXPECT_EQ(next(), s);
    EXPECT_EQ(grxNowMillis(), 7u * (std::size(cases) - 1));
}

// ---- Screenshots ---------------------------------------------------------------------------

TEST_F(GrxScriptTest, ScreenshotCommandWritesTheScreenAsPng) {
    std::string shot = tempPath("shot.png");
    play("key 1\nscreenshot " + shot + "\nkey 2\n");
    GrFilledBox(0, 0, 639, 479, GrWhite());
    GrFilledBox(10, 20, 19, 29, GrAllocColor(255, 0, 0));
    GrPlot(639, 479, 1);  // EGA blue
    EXPECT_EQ(next().key, 1);
    EXPECT_EQ(next().key, 2);  // the screenshot is taken when the program asks for this event
    PngPicture png;
    ASSERT_TRUE(png.read(shot));
    EXPECT_EQ(png.width, 640);
    EXPECT_EQ(png.height, 480);
    EXPECT_EQ(png.at(0, 0), 0xFFFFFFu);
    EXPECT_EQ(png.at(10, 20), 0xFF0000u);
    EXPECT_EQ(png.at(19, 29), 0xFF0000u);
    EXPECT_EQ(png.at(20, 29), 0xFFFFFFu);
    EXPECT_EQ(png.at(639, 479), 0xFF0000u);  // entry 1 now holds the red allocated first
}

TEST_F(GrxScriptTest, MivoScreenshotReceivesTheLastGraphicsScreen) {
    for (const char *mode : {"", "nc 256", "nc 32K", "nc 64K", "nc 16M"}) {
        SCOPED_TRACE(mode);
        std::string shot = tempPath("screen.png");
        setenv("MIVO_SCREENSHOT", shot.c_str(), 1);
        graphics(std::string(mode) + " gw 64 gh 48");
        GrFilledBox(0, 0, 63, 47, GrWhite());
        GrFilledBox(1, 2, 3, 4, GrAllocColor(0, 0x80, 0xFF));
        // Leaving graphics mode writes the picture; drawing in text mode does not change it.
        GrSetMode(GR_default_text);
        GrFilledBox(0, 0, 10, 10, 0);
        GrShutdown();
        PngPicture png;
        ASSERT_TRUE(png.read(shot));
        EXPECT_EQ(png.width, 64);
        EXPECT_EQ(png.height, 48);
        EXPECT_EQ(png.at(0, 0), 0xFFFFFFu);
        EXPECT_EQ(png.at(4, 5), 0xFFFFFFu);
        uint32_t blue = png.at(2, 3);
        EXPECT_EQ(blue >> 16, 0u);
        EXPECT_NEAR(static_cast<int>(blue >> 8 & 0xFF), 0x80, 8);
        EXPECT_EQ(blue & 0xFF, 0xFFu);
    }
    // Ending in graphics mode writes the picture at shutdown.
    std::string shot = tempPath("end.png");
    setenv("MIVO_SCREENSHOT", shot.c_str(), 1);
    graphics("gw 8 gh 8");
    GrPlot(7, 7, GrWhite());
    GrShutdown();
    PngPicture png;
    ASSERT_TRUE(png.read(shot));
    EXPECT_EQ(png.at(7, 7), 0xFFFFFFu);
    EXPECT_EQ(png.at(0, 0), 0u);
}

TEST_F(GrxScriptTest, ScreenshotInTextModeShowsTheLastGraphicsScreen) {
    std::string shot = tempPath("text.png");
    play("key 1\nscreenshot " + shot + "\nkey 2\n", "gw 16 gh 16");
    GrPlot(3, 3, GrWhite());
    EXPECT_EQ(next().key, 1);
    GrSetMode(GR_default_text);
    EXPECT_EQ(next().key, 2);
    PngPicture png;
    ASSERT_TRUE(png.read(shot));
    EXPECT_EQ(png.width, 16);
    EXPECT_EQ(png.at(3, 3), 0xFFFFFFu);
}

TEST_F(GrxScriptTest, ScreenshotLineEndingInWindowAsksForTheWindowAlone) {
    const struct {
        const char *line;
        const char *path;
        bool windowOnly;
    } cases[] = {
        {"screenshot a.png", "a.png", false},
        {"screenshot a.png window", "a.png", true},
        {"screenshot  my shot.png \t window  ", "my shot.png", true},
        {"screenshot a.png\twindow # the window", "a.png", true},
        {"screenshot window", "window", false},
        {"screenshot a.pngwindow", "a.pngwindow", false},
        {"screenshot a.png windows", "a.png windows", false},
        {"screenshot window window", "window", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<grx::ScriptItem> items;
        std::string error;
        ASSERT_TRUE(grx::parseScript(c.line, items, error)) << error;
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].kind, grx::ScriptItem::Screenshot);
        EXPECT_EQ(items[0].path, c.path);
        EXPECT_EQ(items[0].windowOnly, c.windowOnly);
    }
}

namespace {

// Paints the screen white with the window area's corners marked (red top left, blue bottom
// right) and black just outside them.
void markWindow(int x, int y, int w, int h) {
    GrFilledBox(0, 0, GrScreenX() - 1, GrScreenY() - 1, GrWhite());
    GrPlot(x - 1, y - 1, GrBlack());
    GrPlot(x + w, y + h, GrBlack());
    GrPlot(x, y, GrAllocColor(255, 0, 0));
    GrPlot(x + w - 1, y + h - 1, GrAllocColor(0, 0, 255));
}

}  // namespace

// A window screenshot holds the window area cut to the screen; without an area on the screen it
// is of the whole screen and says so.
TEST_F(GrxScriptTest, WindowScreenshotsHoldTheWindowAreaCutToTheScreen) {
    const struct {
        const char *what;
        const char *mode;
        bool set;
        int x, y, w, h;
        int expectX, expectY, expectW, expectH;  // the part of the screen written
        bool reported;
    } cases[] = {
        {"the window in the middle", "", true, 240, 160, 160, 160, 240, 160, 160, 160, false},
        {"a window in a corner", "gw 64 gh 48", true, 0, 0, 16, 8, 0, 0, 16, 8, false},
        {"a window wider than the screen", "gw 64 gh 48", true, -10, 40, 100, 20, 0, 40, 64, 8,
         false},
        {"no window", "gw 64 gh 48", false, 0, 0, 0, 0, 0, 0, 64, 48, true},
        {"a window off the screen", "gw 64 gh 48", true, 64, 0, 10, 10, 0, 0, 64, 48, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string whole = tempPath("whole.png");
        const std::string window = tempPath("window.png");
        play("key 1\nscreenshot " + whole + "\nscreenshot " + window + " window\nkey 2\n", c.mode);
        if (c.set) GrSetWindowArea(c.x, c.y, c.w, c.h);
        markWindow(c.expectX, c.expectY, c.expectW, c.expectH);
        EXPECT_EQ(next().key, 1);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(next().key, 2);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("grx: no window on the screen: '" + window + "' is of the whole screen"),
                  c.reported ? 0u : std::string::npos)
            << err;
        PngPicture all, part;
        ASSERT_TRUE(all.read(whole));
        ASSERT_TRUE(part.read(window));
        EXPECT_EQ(all.width, GrScreenX());
        ASSERT_EQ(part.width, c.expectW);
        ASSERT_EQ(part.height, c.expectH);
        EXPECT_EQ(part.at(0, 0), 0xFF0000u);
        EXPECT_EQ(part.at(c.expectW - 1, c.expectH - 1), 0x0000FFu);
        for (int y = 0; y < c.expectH; y++) {
            for (int x = 0; x < c.expectW; x++) {
                ASSERT_EQ(part.at(x, y), all.at(c.expectX + x, c.expectY + y)) << x << "," << y;
            }
        }
    }
}

// MIVO_SCREENSHOT_AREA=window makes the last screen's picture the window's, also when the program
// has left graphics mode; other values are the whole screen.
TEST_F(GrxScriptTest, MivoScreenshotAreaChoosesTheWindowForTheLastScreen) {
    const struct {
        const char *area;  // null: unset
        int width, height;
        const char *message;
    } cases[] = {
        {nullptr, 64, 48, ""},
        {"screen", 64, 48, ""},
        {"window", 20, 10, ""},
        {"windows", 64, 48, "grx: MIVO_SCREENSHOT_AREA=windows is neither screen nor window"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.area ? c.area : "unset");
        const std::string shot = tempPath("last.png");
        setenv("MIVO_SCREENSHOT", shot.c_str(), 1);
        if (c.area) {
            setenv("MIVO_SCREENSHOT_AREA", c.area, 1);
        } else {
            unsetenv("MIVO_SCREENSHOT_AREA");
        }
        graphics("gw 64 gh 48");
        GrSetWindowArea(22, 19, 20, 10);
        markWindow(22, 19, 20, 10);
        ::testing::internal::CaptureStderr();
        GrSetMode(GR_default_text);
        GrShutdown();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
        if (!*c.message) {
            EXPECT_EQ(err, "");
        }
        PngPicture png;
        ASSERT_TRUE(png.read(shot));
        EXPECT_EQ(png.width, c.width);
        EXPECT_EQ(png.height, c.height);
        const int x0 = c.width == 20 ? 0 : 22, y0 = c.width == 20 ? 0 : 19;
        EXPECT_EQ(png.at(x0, y0), 0xFF0000u);
        EXPECT_EQ(png.at(x0 + 19, y0 + 9), 0x0000FFu);
    }
}
