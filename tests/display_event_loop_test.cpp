// The event loop: build/mivo runs tests/java/display_app/EventApp on the headless driver with
// MIVO_EVENTS scripts, and the log the application writes when it ends shows what was delivered
// (classification, pen coordinates, key translation, modifier bits, timer ticks, exit). The
// loop's small rules are also checked directly.
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "archive_support.h"
#include "host/event_loop.h"
#include "natives/display/display.h"
#include "natives/system/clock.h"
#include "vm_fixture.h"

namespace {

struct AppRun {
    ProcessResult process;
    std::string log;                  // events.log as the application left it
    std::vector<uint8_t> screenshot;  // RGB rows of the last graphics screen
    int screenWidth = 0;
};

// Reads an 8-bit RGB or RGBA PNG into RGB triples.
bool readPng(const std::string &path, std::vector<uint8_t> &rgb, int &width) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    width = static_cast<int>(image.width);
    return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

// Runs `app` of the fixture with the script; `savedLog`, when given, is an events.log the
// application finds from an earlier run.
AppRun runApp(const std::string &script, const std::string &app = "EventApp",
              const std::string &savedLog = "") {
    TempDir dir;
    writeFile(dir.file("events.txt"), script);
    if (!savedLog.empty()) writeFile(dir.file("events.log"), savedLog);
    ProcessOptions options;
    options.workingDir = dir.path();
    options.env["GRX20DRV"] = "memory";
    options.env["MIVO_EVENTS"] = dir.file("events.txt");
    options.env["MIVO_SCREENSHOT"] = dir.file("screen.png");
    options.env["MIVO_RECORD"] = std::nullopt;
    options.env["MIVO_SOUND_WAV"] = dir.file("sound.wav");
    options.env["DISPLAY"] = std::nullopt;
    AppRun run;
    run.process =
        runProcess(buildExecutable("mivo"), {app, fixturePath("display_app.tsk")}, options);
    run.log = readWholeFile(dir.file("events.log"));
    readPng(dir.file("screen.png"), run.screenshot, run.screenWidth);
    return run;
}

// The window that the display places in the middle of the screen is what a window screenshot
// holds: the script's `screenshot FILE window` and, with MIVO_SCREENSHOT_AREA=window, the last
// screen, each the same pixels as that part of the whole screen.
TEST(DisplayWindowScreenshots, HoldTheWindowWhereTheDisplayPlacedIt) {
    const struct {
        std::vector<std::string> options;
        int x, y, width, height;  // the window's part of the 640 x 480 screen
    } cases[] = {
        {{}, 240, 160, 160, 160},
        {{"/w", "100", "/h", "60"}, 270, 210, 100, 60},
        {{"/w", "700", "/h", "100"}, 0, 190, 640, 100},  // wider than the screen: cut to it
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        TempDir dir;
        writeFile(dir.file("events.txt"),
                  "wait 100\nscreenshot whole.png\nscreenshot window.png window\n");
        ProcessOptions options = headlessOptions(dir);
        options.env["MIVO_SCREENSHOT"] = dir.file("last.png");
        options.env["MIVO_SCREENSHOT_AREA"] = "window";
        std::vector<std::string> args = c.options;
        args.push_back("mivo/ui/Welcome");
        const ProcessResult run = runProcess(buildExecutable("mivo"), args, options);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        std::vector<uint8_t> whole, window, last;
        int wholeWidth = 0, windowWidth = 0, lastWidth = 0;
        ASSERT_TRUE(readPng(dir.file("whole.png"), whole, wholeWidth));
        ASSERT_TRUE(readPng(dir.file("window.png"), window, windowWidth));
        ASSERT_TRUE(readPng(dir.file("last.png"), last, lastWidth));
        ASSERT_EQ(wholeWidth, 640);
        ASSERT_EQ(windowWidth, c.width);
        ASSERT_EQ(window.size(), static_cast<size_t>(c.width) * c.height * 3);
        std::vector<uint8_t> part;
        for (int y = c.y; y < c.y + c.height; y++) {
            const auto row = whole.begin() + (static_cast<ptrdiff_t>(y) * 640 + c.x) * 3;
            part.insert(part.end(), row, row + c.width * 3);
        }
        EXPECT_TRUE(window == part) << "the window screenshot is that part of the screen";
        // Welcome ends as it was when the script ended, so the last screen shows the same.
        EXPECT_EQ(lastWidth, c.width);
        EXPECT_TRUE(last == window);
    }
}

// The log lines after the start-up lines, which every run shares.
std::string startLines() {
    return "created\nstart\npaint 0 0 160 160\n";
}

TEST(DisplayEventLoop, PenEventsAreClassifiedAndMadeRelativeToTheWindow) {
    AppRun run = runApp(
        "down 250 170\n"
        "move 260 175\n"
        "up 260 175\n"
        "event 0x6 250 170\n"        // press and release in one event: pen up only
        "event 0x81 251 171 0x41\n"  // a key with a move: the move only
        "event 0x3 252 172\n"        // a move with a press: pen down
        "down 10 10\n"               // outside the window: not clipped
        "down 20 20 right\n"         // other buttons deliver nothing
        "up 20 20 right\n"
        "down 20 20 middle\n");
    EXPECT_EQ(run.process.status, 0) << run.process.err;
    EXPECT_EQ(run.log, startLines() +
                           "event 200 0 10 10 0 0 @0\n"
                           "event 201 0 20 15 0 0 @0\n"
                           "event 202 0 20 15 0 0 @0\n"
                           "event 202 0 10 10 0 0 @0\n"
                           "event 201 0 11 11 0 0 @0\n"
                           "event 200 0 12 12 0 0 @0\n"
                           "event 200 0 -230 -150 0 0 @0\n"
                           "exit\n");
}

TEST(DisplayEventLoop, KeysAreTranslatedWithTheirModifiers) {
    const struct {
        const char *grxKey;
        int kbstat;
        int appKey, modifiers;
    } cases[] = {
        {"0x149", 0, 75000, 0}, {"0x151", 0, 75001, 0}, {"0x147", 0, 75002, 0},
        {"0x14F", 0, 75003, 0}, {"0x148", 0, 75004, 0}, {"0x150", 0, 75005, 0},
        {"0x14B", 0, 75006, 0}, {"0x14D", 0, 75007, 0}, {"0x152", 0, 75008, 0},
        {"0x0D", 0, 75009, 0},  {"0x09", 0, 75010, 0},  {"0x08", 0, 75011, 0},
        {"0x1B", 0, 75012, 0},  {"0x153", 0, 75013, 0}, {"'A'", 2, 65, 4},  // left Shift
        {"'A'", 1, 65, 4},                                                  // right Shift
        {"'A'", 3, 65, 4},                                                  // both
        {"'a'", 4, 97, 2},                                                  // Ctrl
        {"'a'", 5, 97, 6},                                                  // Ctrl and Shift
        {"'a'", 8, 97, 0},                                                  // Alt is not reported
        {"0x13B", 4, 0x13B, 2},  // F1: outside the table, passed on
    };
    std::string script;
    std::string expected = startLines();
    for (const auto &c : cases) {
        script += std::string("key ") + c.grxKey + " " + std::to_string(c.kbstat) + "\n";
        expected += "event 100 " + std::to_string(c.appKey) + " 0 0 " +
                    std::to_string(c.modifiers) + " 0 @0\n";
    }
    // Alt+F4 ends the loop: nothing after it is delivered, onExit still runs, status 0.
    script += "key 0x16B 8\nkey 'b'\n";
    AppRun run = runApp(script);
    EXPECT_EQ(run.process.status, 0) << run.process.err;
    EXPECT_EQ(run.log, expected + "exit\n");
}

TEST(DisplayEventLoop, ExitEndsTheLoopWithTheApplicationsCode) {
    AppRun run = runApp("key 'x'\nkey 'q'\nkey 'b'\n");
    EXPECT_EQ(run.process.status, 7) << run.process.err;
    EXPECT_EQ(run.log, startLines() +
                           "event 100 120 0 0 0 0 @0\n"
                           "event 100 113 0 0 0 0 @0\n"
                           "exit\n");
}

TEST(DisplayEventLoop, TimerTicksFollowTheInterval) {
    AppRun run = runApp(
        "key 't'\n"    // interval 500 from time 0
        "wait 1200\n"  // two ticks while waiting, then the key
        "key 'a'\n"
        "wait 300\n"  // the tick due at 1500 comes before the key that ended the wait
        "key 'c'\n"
        "key 's'\n"  // interval 0: no more ticks, however long the wait
        "wait 2000\n"
        "key 'b'\n");
    EXPECT_EQ(run.process.status, 0) << run.process.err;
    EXPECT_EQ(run.log, startLines() +
                           "event 100 116 0 0 0 0 @0\n"
                           "tick @500\n"
                           "tick @1000\n"
                           "event 100 97 0 0 0 0 @1200\n"
                           "tick @1500\n"
                           "event 100 99 0 0 0 0 @1500\n"
                           "event 100 115 0 0 0 0 @1500\n"
                           "event 100 98 0 0 0 0 @3500\n"
                           "exit\n");
}

TEST(DisplayEventLoop, AVmErrorEndsTheApplicationWithoutOnExit) {
    const struct {
        const char *where, *app, *script;
    } cases[] = {
        // The keys after the error ('q' exits with 7) are never delivered.
        {"an event", "EventApp", "key 'n'\nkey 'a'\nkey 'q'\n"},
        {"a tick", "EventApp", "key 'f'\nkey 't'\nwait 600\nkey 'q'\n"},
        {"the first paint", "PaintFailApp", "key 'q'\n"},
        {"onStart", "StartFailApp", "key 'q'\n"},
        {"onExit", "ExitFailApp", "key 'a'\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        AppRun run = runApp(c.script, c.app, "saved before\n");
        EXPECT_EQ(run.process.status, 1);
        // onExit did not run (or failed first): the saved file is neither emptied nor rewritten.
        EXPECT_EQ(run.log, "saved before\n");
        const std::string &err = run.process.err;
        EXPECT_EQ(err.rfind("mivo: error: null object access\n", 0), 0u) << err;
        const std::string ended = "mivo: the application was ended by this error (exit status 1)\n";
        ASSERT_GE(err.size(), ended.size()) << err;
        EXPECT_EQ(err.substr(err.size() - ended.size()), ended) << err;
    }
}

TEST(DisplayEventLoop, SleepsAndTonesLetVirtualTimePass) {
    // Headless, Vm.sleep and Sound.tone advance the virtual clock instead of waiting: the key
    // after them arrives 350 ms later although the script waits for nothing.
    AppRun run = runApp("key 'z'\nkey 'a'\n");
    EXPECT_EQ(run.process.status, 0) << run.process.err;
    EXPECT_EQ(run.log, startLines() +
                           "event 100 122 0 0 0 0 @0\n"
                           "event 100 97 0 0 0 0 @350\n"
                           "exit\n");
}

TEST(DisplayEventLoop, OneClockFromBeforeTheWindowOpens) {
    // A stamp and a sleep while the class loads, before the window exists, then onStart after
    // it: the same clock throughout, virtual headless, so the run gives the same stamps always.
    AppRun run = runApp("", "ClockApp");
    EXPECT_EQ(run.process.status, 0) << run.process.err;
    EXPECT_EQ(run.log, "created\nstart\nclock 300\npaint 0 0 160 160\nexit\n");
}

TEST(DisplayEventLoop, WindowIsErasedBeforeTheFirstPaint) {
    AppRun run = runApp("");
    ASSERT_EQ(run.process.status, 0) << run.process.err;
    ASSERT_EQ(run.screenWidth, 640);
    // The constructor filled (0, 0)-(9, 9) black; the loop erased it before the first paint.
    const size_t at = 3 * (static_cast<size_t>(160 + 5) * 640 + 240 + 5);
    EXPECT_EQ(run.screenshot[at], 255);
    EXPECT_EQ(run.screenshot[at + 1], 255);
    EXPECT_EQ(run.screenshot[at + 2], 255);
    // Without a script the first wait gets Alt+F4.
    EXPECT_EQ(run.log, startLines() + "exit\n");
}

TEST(DisplayEventLoopRules, KeyTranslationAndModifiers) {
    EXPECT_EQ(translateKey(0x149), 75000);
    EXPECT_EQ(translateKey(0x153), 75013);
    EXPECT_EQ(translateKey('A'), 'A');
    EXPECT_EQ(translateKey(0x16B), 0x16B);
    EXPECT_EQ(modifierBits(GR_KB_LEFTSHIFT | GR_KB_CTRL | GR_KB_ALT), 6);
    EXPECT_EQ(modifierBits(GR_KB_ALT | GR_KB_NUMLOCK), 0);
    EXPECT_EQ(classifyPenEvent(GR_M_MOTION | GR_M_LEFT_DOWN | GR_M_LEFT_UP), kPenUp);
    EXPECT_EQ(classifyPenEvent(GR_M_MOTION | GR_M_KEYPRESS), kPenMove);
    EXPECT_EQ(classifyPenEvent(GR_M_RIGHT_DOWN | GR_M_KEYPRESS), 0);
    EXPECT_EQ(classifyPenEvent(0), 0);
}

uint32_t fakeNow = 0;
uint32_t fakeClock() {
    return fakeNow;
}

TEST(DisplayEventLoopRules, TimeOutIsWhatIsLeftOfTheInterval) {
    setTimeSource(fakeClock);
    const struct {
        int interval;
        uint32_t start, now;
        long timeout;
    } cases[] = {
        {500, 1000, 1200, 300},
        {500, 0x3FFFFF00u, 0x40000000u + 100, 144},  // the stamp wrapped past 0x3FFFFFFF
        {500, 1000, 1500, 1},                        // due now: at least 1 ms
        {500, 1000, 9000, 1},                        // overdue
        {0, 1000, 1200, -1},                         // no timer
        {-5, 1000, 1200, -1},
    };
    for (const auto &c : cases) {
        globalTimerInterval = c.interval;
        globalTimerStart = static_cast<int>(c.start);
        fakeNow = c.now;
        EXPECT_EQ(eventTimeout(), c.timeout) << c.interval << " " << c.now;
    }
    EXPECT_EQ(elapsedMillis(0x3FFFFFF0, 0x10), 0x20);
    EXPECT_EQ(elapsedMillis(100, 100), 0);
    globalTimerInterval = 0;
    globalTimerStart = 0;
    setTimeSource(nullptr);
}

}  // namespace
