// Tests of the sdl driver in a real X server: Xvfb, with xdotool clicking and typing into the
// window; checks the events, the window's picture, the screenshot and the recorded session.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "grx_test_support.h"
#include "xserver.h"

namespace {

// Reaps the child without blocking: waitpid with WNOHANG returns 0 while the child still runs, so
// this is true only once it has exited, and only then is `status` filled.
bool finished(pid_t pid, int &status) {
    return waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

TEST_F(GrxTest, SdlDriverInXvfb) {
    if (!onPath("Xvfb") || !onPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    XServer server;
    ASSERT_TRUE(server.start()) << "Xvfb did not start";
    // With DISPLAY pointing at the Xvfb server, the layer can take the sdl driver and xdotool acts
    // on that same server.
    setenv("DISPLAY", server.display().c_str(), 1);
    std::string record = tempPath("record.txt"), shot = tempPath("shot.png");
    setenv("MIVO_RECORD", record.c_str(), 1);
    setenv("MIVO_SCREENSHOT", shot.c_str(), 1);
    // No driver named: with a display the sdl driver is taken.
    setenv("GRX20DRV", "gw 320 gh 240 nc 256", 1);
    // The layer is shut down first, so the mode set next starts fresh under the GRX20DRV just set.
    GrShutdown();
    ASSERT_EQ(GrSetMode(GR_default_graphics), 1);
    std::vector<uint32_t> window;
    int width = 0, height = 0, scale = 0;
    // This returns false when the memory driver is in use, as the replay below checks.
    ASSERT_TRUE(grx::sdlReadWindow(window, width, height, scale))
        << "the sdl driver was not chosen";
    EXPECT_EQ(scale, 2);  // 320 x 240 in a 640 x 480 desktop
    EXPECT_EQ(width, 320 * scale);
    EXPECT_EQ(height, 240 * scale);

    GrFilledBox(0, 0, 319, 239, GrWhite());
    GrFilledBox(40, 30, 59, 49, GrAllocColor(255, 0, 0));
    GrMouseInitN(128);
    GrMouseSetColors(GrBlack(), GrWhite());
    GrMouseDisplayCursor();

    const int clickX = 100, clickY = 50;
    // xdotool works in window pixels, which are screen pixels times the scale: (100, 50) becomes
    // "200 100".
    std::string at = std::to_string(clickX * scale) + " " + std::to_string(clickY * scale);
    // Waits for the visible window titled Mivo, focuses it and waits a second, then sends six
    // inputs: button down and up, 'a', 'B', Home and Alt+F4.
    pid_t xdotool =
        spawnQuiet({"sh", "-c",
                    "xdotool search --sync --onlyvisible --name '^Mivo$' windowfocus --sync %1 "
                    "sleep 1 mousemove --sync --window %1 " +
                        at + " click 1 key a key shift+b key Home key alt+F4"});
    ASSERT_GT(xdotool, 0);

    std::vector<GrMouseEvent> events;
    int status = 0;
    bool done = false;
    // Each round waits at most 100 ms. Events can still be queued after xdotool exits, so polling
    // goes on until it has exited and all six events are in, or 200 rounds pass.
    for (int round = 0; round < 200 && !(done && events.size() >= 6); ++round) {
        GrMouseEvent ev;
        // Motion is not asked for, so the cursor moves that xdotool makes add nothing to the list.
        GrMouseGetEventT(GR_M_BUTTON_CHANGE | GR_M_KEYPRESS, &ev, 100);
        if (ev.flags) events.push_back(ev);
        if (!done) done = finished(xdotool, status);
    }
    // A blocking wait after the kill reaps the child and fills `status`, so the check below
    // reports a failure.
    if (!done) {
        kill(xdotool, SIGKILL);
        waitpid(xdotool, &status, 0);
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "xdotool failed";
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].flags, GR_M_LEFT_DOWN);
    EXPECT_EQ(events[0].x, clickX);
    EXPECT_EQ(events[0].y, clickY);
    EXPECT_EQ(events[0].buttons, GR_M_LEFT);
    EXPECT_EQ(events[1].flags, GR_M_LEFT_UP);
    EXPECT_EQ(events[1].x, clickX);
    EXPECT_EQ(events[1].buttons, 0);
    EXPECT_EQ(events[2].key, 'a');
    EXPECT_EQ(events[2].kbstat & (GR_KB_SHIFT | GR_KB_CTRL | GR_KB_ALT), 0);
    EXPECT_EQ(events[3].key, 'B');
    EXPECT_NE(events[3].kbstat & GR_KB_SHIFT, 0);
    EXPECT_EQ(events[4].key, 0x147);
    EXPECT_EQ(events[5].key, GrKey_Alt_F4);
    EXPECT_NE(events[5].kbstat & GR_KB_ALT, 0);

    // The window shows the screen scaled with crisp pixels and the cursor over it; the screen's
    // own pixels and the screenshot do not have the cursor.
    ASSERT_TRUE(grx::sdlReadWindow(window, width, height, scale));
    // Window pixels are row-major, `width` (already scaled) to a row.
    auto windowAt = [&](int x, int y) { return window[static_cast<size_t>(y) * width + x]; };
    EXPECT_EQ(windowAt(40 * scale, 30 * scale), 0xFF0000u);
    EXPECT_EQ(windowAt(60 * scale - 1, 50 * scale - 1), 0xFF0000u);
    EXPECT_EQ(windowAt(60 * scale, 50 * scale - 1), 0xFFFFFFu);
    // 39 * scale + scale - 1 is the last window column of screen column 39, just left of the red
    // box.
    EXPECT_EQ(windowAt(39 * scale + scale - 1, 30 * scale), 0xFFFFFFu);
    EXPECT_EQ(windowAt(clickX * scale, clickY * scale), 0x000000u);  // the cursor's interior
    // The cursor is drawn only in the window, so the screen pixel under it is still white.
    EXPECT_EQ(GrPixel(clickX, clickY), GrWhite());
    // Leaving graphics mode writes the MIVO_SCREENSHOT picture read below.
    GrSetMode(GR_default_text);
    PngPicture png;
    ASSERT_TRUE(png.read(shot));
    EXPECT_EQ(png.width, 320);
    EXPECT_EQ(png.at(clickX, clickY), 0xFFFFFFu);
    EXPECT_EQ(png.at(40, 30), 0xFF0000u);
    GrShutdown();

    // The recorded session replays the same events headless.
    std::string recorded = readFile(record);
    EXPECT_NE(recorded.find("down 100 50\n"), std::string::npos) << recorded;
    // The Alt+F4 press is recorded as key 0x16b, the code a script reads back as Alt+F4.
    EXPECT_NE(recorded.find("key 0x16b"), std::string::npos) << recorded;
    // Without DISPLAY the memory driver is taken, and the recording is played as the event script.
    unsetenv("DISPLAY");
    unsetenv("MIVO_RECORD");
    unsetenv("MIVO_SCREENSHOT");
    setenv("MIVO_EVENTS", record.c_str(), 1);
    setenv("GRX20DRV", "gw 320 gh 240 nc 256", 1);
    ASSERT_EQ(GrSetMode(GR_default_graphics), 1);
    EXPECT_FALSE(grx::sdlReadWindow(window, width, height, scale));  // no display: memory
    for (const GrMouseEvent &expected : events) {
        GrMouseEvent ev;
        // A time-out of -1 waits without limit; the script supplies each event in turn.
        GrMouseGetEventT(GR_M_BUTTON_CHANGE | GR_M_KEYPRESS, &ev, -1);
        EXPECT_EQ(ev.flags, expected.flags);
        EXPECT_EQ(ev.x, expected.x);
        EXPECT_EQ(ev.y, expected.y);
        EXPECT_EQ(ev.key, expected.key);
        EXPECT_EQ(ev.kbstat, expected.kbstat);
    }
}
