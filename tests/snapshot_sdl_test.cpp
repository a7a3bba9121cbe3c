// Suspend and resume with a real window (an Xvfb server): SIGTERM while the application waits
// is a close request, which writes the snapshot and ends with status 0; the snapshot then
// resumes headless in the same graphics mode.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "archive_support.h"
#include "xserver.h"

namespace {

TEST(SuspendInAWindow, SigtermWhileWaitingKeepsTheApplication) {
    if (!onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    XServer server;
    ASSERT_TRUE(server.start()) << "Xvfb did not start";
    TempDir dir;
    const std::string snapshot = dir.file("app.snapshot");
    const std::string archive = std::string(MIVO_FIXTURE_DIR) + "/snapshot.tsk";

    ProcessOptions window = headlessOptions(dir);
    window.env["DISPLAY"] = server.display();
    window.env["GRX20DRV"] = "sdl gw 160 gh 160";
    window.env["MIVO_EVENTS"] = std::nullopt;
    window.env["MIVO_SNAPSHOT"] = snapshot;
    StartedProcess child = startProcess(buildExecutable("mivo"), {"TickApp", archive}, window);
    // The first tick marks that the event loop runs; between ticks the application waits.
    const std::string marker = dir.file("ticking");
    for (int i = 0; i < 600 && access(marker.c_str(), F_OK) != 0; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(access(marker.c_str(), F_OK), 0) << "the application never ticked";
    kill(child.pid, SIGTERM);
    const ProcessResult suspended = finishProcess(child);
    EXPECT_EQ(suspended.status, 0) << suspended.err;
    ASSERT_TRUE(std::filesystem::exists(snapshot)) << suspended.err;

    ProcessOptions headless = headlessOptions(dir);
    headless.env["GRX20DRV"] = "memory gw 160 gh 160";
    headless.env["MIVO_SNAPSHOT"] = snapshot;
    headless.env["MIVO_CONSOLE"] = "stdout";
    writeFile(dir.file("events.txt"), "wait 700\nkey 'q'\n");
    const ProcessResult resumed =
        runProcess(buildExecutable("mivo"), {"TickApp", archive}, headless);
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(resumed.err, "mivo: resumed from the snapshot " + snapshot + "\n");
    // It goes on ticking; it does not start again.
    EXPECT_EQ(resumed.out.find("start\n"), std::string::npos) << resumed.out;
    EXPECT_NE(resumed.out.find("tick @"), std::string::npos) << resumed.out;
    EXPECT_FALSE(std::filesystem::exists(snapshot));
}

}  // namespace
