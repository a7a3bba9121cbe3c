// End to end with a real window: build/mivo runs EventApp with the sdl driver in an Xvfb
// server while xdotool clicks into the emulated screen and types; the application's log, its
// exit status and the screenshot show what arrived.
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "archive_support.h"
#include "vm_fixture.h"
#include "xserver.h"

namespace {

// How build/mivo runs in the window tests: the sdl driver, no script, the last screen to
// screen.png in `dir`. In sanitizer builds SDL and the X and D-Bus libraries keep some memory
// until the end, which the leak checker is told.
ProcessOptions windowRun(const TempDir &dir) {
    ProcessOptions options;
    options.workingDir = dir.path();
    options.env["GRX20DRV"] = "sdl";
    options.env["MIVO_SCREENSHOT"] = dir.file("screen.png");
    options.env["MIVO_EVENTS"] = std::nullopt;
    options.env["MIVO_RECORD"] = std::nullopt;
    writeFile(dir.file("lsan.supp"), "leak:libSDL2\nleak:libX11\nleak:libxcb\nleak:libdbus\n");
    options.env["LSAN_OPTIONS"] = "suppressions=" + dir.file("lsan.supp");
    return options;
}

// The PNG at `path` as RGB bytes, row by row.
bool readRgb(const std::string &path, std::vector<uint8_t> &rgb, unsigned &width) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    width = image.width;
    return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

TEST(DisplaySdl, ClickAndKeysReachTheApplication) {
    for (const char *tool : {"Xvfb", "xdotool"}) {
        if (!onPath(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    ASSERT_EQ(access("/usr/bin/timeout", X_OK), 0);
    XServer server;
    ASSERT_TRUE(server.start()) << "Xvfb did not start";
    ScopedEnv display("DISPLAY", server.display().c_str());
    TempDir dir;

    // xdotool waits for the window and for the program to start its mouse (which empties the
    // event queue), clicks the emulated screen's pixel (10, 10) (screen
    // (250, 170): the 640 x 480 mode fills the desktop at scale 1), types Shift+A and q.
    pid_t xdotool =
        spawnQuiet({"sh", "-c",
                    "xdotool search --sync --onlyvisible --name '^Mivo$' windowfocus --sync %1 "
                    "sleep 1 mousemove --sync --window %1 250 170 click 1 key shift+a key q"});
    ASSERT_GT(xdotool, 0);

    ProcessOptions options = windowRun(dir);
    ProcessResult run = runProcess(
        "/usr/bin/timeout",
        {"60", buildExecutable("mivo"), "EventApp", fixturePath("display_app.tsk")}, options);
    // xdotool is still waiting when the program never showed its window.
    kill(xdotool, SIGTERM);
    waitpid(xdotool, nullptr, 0);

    EXPECT_EQ(run.status, 7) << run.err;  // 'q' exits with 7
    const std::string log = readWholeFile(dir.file("events.log"));
    EXPECT_NE(log.find("paint 0 0 160 160\n"), std::string::npos) << log;
    EXPECT_NE(log.find("event 200 0 10 10 0 0"), std::string::npos) << log;
    EXPECT_NE(log.find("event 202 0 10 10 0 0"), std::string::npos) << log;
    EXPECT_NE(log.find("event 100 65 0 0 4 0"), std::string::npos) << log;
    EXPECT_NE(log.find("event 100 113 0 0 0 0"), std::string::npos) << log;
    EXPECT_NE(log.find("exit\n"), std::string::npos) << log;

    // The screenshot: the window white (erased over what the constructor drew), black around.
    std::vector<uint8_t> rgb;
    unsigned width = 0;
    ASSERT_TRUE(readRgb(dir.file("screen.png"), rgb, width));
    ASSERT_EQ(width, 640u);
    auto at = [&](int x, int y) { return rgb[3 * (static_cast<size_t>(y) * 640 + x)]; };
    EXPECT_EQ(at(240 + 5, 160 + 5), 255);
    EXPECT_EQ(at(240 + 160, 160 + 160), 255);
    EXPECT_EQ(at(239, 160), 0);
}

// The welcome application in a real window: its Exit button, clicked by xdotool, ends the
// program with status 0, and the screen shows the window in the middle of the mode.
TEST(DisplaySdl, WelcomeExitsFromItsButton) {
    for (const char *tool : {"Xvfb", "xdotool"}) {
        if (!onPath(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    XServer server;
    ASSERT_TRUE(server.start()) << "Xvfb did not start";
    ScopedEnv display("DISPLAY", server.display().c_str());
    TempDir dir;
    // The Exit button is centred at the bottom of the 160 x 160 window: window pixel (80, 143),
    // screen (320, 303).
    pid_t xdotool =
        spawnQuiet({"sh", "-c",
                    "xdotool search --sync --onlyvisible --name '^Mivo$' windowfocus --sync %1 "
                    "sleep 1 mousemove --sync --window %1 320 303 click 1"});
    ASSERT_GT(xdotool, 0);
    ProcessOptions options = windowRun(dir);
    options.env["MIVO_RECORD"] = dir.file("session.events");
    ProcessResult run =
        runProcess("/usr/bin/timeout", {"60", buildExecutable("mivo"), "mivo/ui/Welcome"}, options);
    kill(xdotool, SIGTERM);
    waitpid(xdotool, nullptr, 0);
    EXPECT_EQ(run.status, 0) << run.err;
    // The recorded session holds the click that ended it.
    const std::string session = readWholeFile(dir.file("session.events"));
    EXPECT_NE(session.find("down 320 303"), std::string::npos) << session;

    std::vector<uint8_t> rgb;
    unsigned width = 0;
    ASSERT_TRUE(readRgb(dir.file("screen.png"), rgb, width));
    auto at = [&](int x, int y) { return rgb[3 * (static_cast<size_t>(y) * 640 + x)]; };
    EXPECT_EQ(at(240 + 2, 160 + 60), 255);  // the window's white
    EXPECT_EQ(at(100, 100), 0);             // the mode's black around it
    int dark = 0;                           // the title and labels draw dark text in the window
    for (int y = 160; y < 320; y++)
        for (int x = 240; x < 400; x++) dark += at(x, y) < 128;
    EXPECT_GT(dark, 200);
}

// LoopApp (see stop_control_test) in a real window: Alt+F4 while onKey computes stops the
// application where it runs, without onExit, with status 130.
TEST(DisplaySdl, ACloseRequestStopsAComputingApplication) {
    for (const char *tool : {"Xvfb", "xdotool"}) {
        if (!onPath(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    XServer server;
    ASSERT_TRUE(server.start()) << "Xvfb did not start";
    ScopedEnv display("DISPLAY", server.display().c_str());
    TempDir dir;
    writeFile(dir.file("loop.txt"), "onKey");
    writeFile(dir.file("events.log"), "saved before\n");
    pid_t xdotool = spawnQuiet(
        {"sh", "-c",
         "xdotool search --sync --onlyvisible --name '^Mivo$' windowfocus --sync %1 sleep 1 key l "
         "sleep 1 key alt+F4"});
    ASSERT_GT(xdotool, 0);
    ProcessOptions options = windowRun(dir);
    options.env["MIVO_WATCHDOG"] = std::nullopt;  // off with a window
    ProcessResult run = runProcess(
        "/usr/bin/timeout",
        {"60", buildExecutable("mivo"), "LoopApp", fixturePath("display_app.tsk")}, options);
    kill(xdotool, SIGTERM);
    waitpid(xdotool, nullptr, 0);
    EXPECT_EQ(run.status, 130) << run.err;
    EXPECT_EQ(run.err.rfind("mivo: stopped at the user's request while the application was "
                            "running onKey\n",
                            0),
              0u)
        << run.err;
    EXPECT_NE(run.err.find("  at LoopApp.onKey(LoopApp.java:"), std::string::npos) << run.err;
    EXPECT_EQ(readWholeFile(dir.file("events.log")), "saved before\n");
}

// SIGTERM while the application waits for events ends it as a close does: onExit saves its log
// and the status is the application's own.
TEST(DisplaySdl, SigtermEndsAWaitingApplicationInOrder) {
    for (const char *tool : {"Xvfb", "xdotool"}) {
        if (!onPath(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    XServer server;
    ASSERT_TRUE(server.start()) << "Xvfb did not start";
    ScopedEnv display("DISPLAY", server.display().c_str());
    TempDir dir;
    writeFile(dir.file("loop.txt"), "none");
    StartedProcess child = startProcess(
        buildExecutable("mivo"), {"LoopApp", fixturePath("display_app.tsk")}, windowRun(dir));
    ProcessResult shown = runProcess("/usr/bin/timeout", {"30", "xdotool", "search", "--sync",
                                                          "--onlyvisible", "--name", "^Mivo$"});
    EXPECT_EQ(shown.status, 0) << "the window never showed";
    kill(child.pid, SIGTERM);
    ProcessResult run = finishProcess(child);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string log = readWholeFile(dir.file("events.log"));
    // (The pointer may have moved into the new window meanwhile.)
    EXPECT_EQ(log.rfind("created\nstart\npaint 0 0 160 160\n", 0), 0u) << log;
    EXPECT_TRUE(log.size() >= 5 && log.compare(log.size() - 5, 5, "exit\n") == 0) << log;
}

}  // namespace
