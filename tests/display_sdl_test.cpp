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

extern char **environ;

namespace {

bool onPath(const std::string &program) {
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        if (access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// Starts a program with its output thrown away; the process id, or -1.
pid_t spawnQuiet(std::vector<std::string> argv) {
    std::vector<char *> args;
    for (std::string &a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// An Xvfb server on a display number of its own choice; stopped by the destructor.
class XServer {
  public:
    bool start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid_ = spawnQuiet({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                           "640x480x24", "-nolisten", "tcp"});
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (pid_ > 0 && poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(fds[0]);
        display_ = ":" + number;
        return !number.empty();
    }
    ~XServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string &display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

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

    ProcessOptions options;
    options.workingDir = dir.path();
    options.env["GRX20DRV"] = "sdl";
    options.env["MIVO_SCREENSHOT"] = dir.file("screen.png");
    options.env["MIVO_EVENTS"] = std::nullopt;
    options.env["MIVO_RECORD"] = std::nullopt;
    // In sanitizer builds: SDL and the X and D-Bus libraries keep some memory until the end.
    writeFile(dir.file("lsan.supp"), "leak:libSDL2\nleak:libX11\nleak:libxcb\nleak:libdbus\n");
    options.env["LSAN_OPTIONS"] = "suppressions=" + dir.file("lsan.supp");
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
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, dir.file("screen.png").c_str()));
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    ASSERT_EQ(image.width, 640u);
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
    ProcessOptions options;
    options.workingDir = dir.path();
    options.env["GRX20DRV"] = "sdl";
    options.env["MIVO_SCREENSHOT"] = dir.file("screen.png");
    options.env["MIVO_EVENTS"] = std::nullopt;
    options.env["MIVO_RECORD"] = dir.file("session.events");
    writeFile(dir.file("lsan.supp"), "leak:libSDL2\nleak:libX11\nleak:libxcb\nleak:libdbus\n");
    options.env["LSAN_OPTIONS"] = "suppressions=" + dir.file("lsan.supp");
    ProcessResult run =
        runProcess("/usr/bin/timeout", {"60", buildExecutable("mivo"), "mivo/ui/Welcome"}, options);
    kill(xdotool, SIGTERM);
    waitpid(xdotool, nullptr, 0);
    EXPECT_EQ(run.status, 0) << run.err;
    // The recorded session holds the click that ended it.
    const std::string session = readWholeFile(dir.file("session.events"));
    EXPECT_NE(session.find("down 320 303"), std::string::npos) << session;

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, dir.file("screen.png").c_str()));
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    auto at = [&](int x, int y) { return rgb[3 * (static_cast<size_t>(y) * 640 + x)]; };
    EXPECT_EQ(at(240 + 2, 160 + 60), 255);  // the window's white
    EXPECT_EQ(at(100, 100), 0);             // the mode's black around it
    int dark = 0;                           // the title and labels draw dark text in the window
    for (int y = 160; y < 320; y++)
        for (int x = 240; x < 400; x++) dark += at(x, y) < 128;
    EXPECT_GT(dark, 200);
}

}  // namespace
