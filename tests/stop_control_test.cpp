// Staying in control of a running application: build/mivo runs tests/java/display_app/LoopApp
// headless with a callback that never returns. The watchdog ends it with its trace, SIGINT and
// SIGTERM stop it where it runs, and an application ended this way gets no onExit (the window's
// close requests are tried in display_sdl_test). A failing constructor ends the application
// before onStart.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "archive_support.h"
#include "vm_fixture.h"

namespace {

bool endsWith(const std::string &text, const std::string &end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A headless run of `app` of the display fixture in `dir` with `script`; the callback named in
// loop.txt never returns.
ProcessOptions loopOptions(const TempDir &dir, const std::string &where, const std::string &script,
                           const char *watchdog) {
    writeFile(dir.file("events.txt"), script);
    writeFile(dir.file("loop.txt"), where);
    // What the application saved in an earlier run: onExit would rewrite it.
    writeFile(dir.file("events.log"), "saved before\n");
    ProcessOptions options = headlessOptions(dir);
    options.env["MIVO_SOUND_WAV"] = dir.file("sound.wav");
    options.env["MIVO_CATALOGS"] = dir.path();
    if (watchdog) {
        options.env["MIVO_WATCHDOG"] = watchdog;
    } else {
        options.env["MIVO_WATCHDOG"] = std::nullopt;
    }
    return options;
}

ProcessResult runLoop(const TempDir &dir, const std::string &app, const std::string &where,
                      const std::string &script, const char *watchdog) {
    return runProcess(buildExecutable("mivo"), {app, fixturePath("display_app.tsk")},
                      loopOptions(dir, where, script, watchdog));
}

TEST(Watchdog, EndsACallbackThatDoesNotReturnWithItsTrace) {
    const struct {
        const char *where, *script, *frame;
    } cases[] = {
        {"constructor", "key 'l'\n", "at LoopApp.<init>(LoopApp.java:"},
        {"onStart", "key 'l'\n", "at LoopApp.onStart(LoopApp.java:"},
        {"onPaint", "key 'l'\n", "at LoopApp.onPaint(LoopApp.java:"},
        {"onKey", "key 'a'\nkey 'l'\n", "at LoopApp.onKey(LoopApp.java:"},
        {"onTimer", "key 'l'\nwait 300\nkey 'q'\n", "at LoopApp.onTimer(LoopApp.java:"},
        {"onExit", "key 'a'\n", "at LoopApp.onExit(LoopApp.java:"},
        // Only calls, no backward branch: the calls count towards the poll too.
        {"calls", "key 'l'\n", "at LoopApp.spin(LoopApp.java:"},
    };
    // As configured (the suite also runs with every method translated), and with every method
    // kept in the first tier.
    for (const auto &c : cases)
        for (const char *codeArea : {"", "0"}) {
            SCOPED_TRACE(std::string(c.where) + " code area " + codeArea);
            TempDir dir;
            ProcessOptions options = loopOptions(dir, c.where, c.script, "0.3");
            if (*codeArea) options.env["MIVO_CODE_AREA"] = codeArea;
            ProcessResult run = runProcess(buildExecutable("mivo"),
                                           {"LoopApp", fixturePath("display_app.tsk")}, options);
            EXPECT_EQ(run.status, 1) << run.err;
            const std::string callback = std::string(c.where) == "calls" ? "onKey" : c.where;
            EXPECT_EQ(run.err.rfind("mivo: error: the application did not return from " + callback +
                                        " within 0.3 s\n",
                                    0),
                      0u)
                << run.err;
            EXPECT_NE(run.err.find(std::string("  ") + c.frame), std::string::npos) << run.err;
            EXPECT_TRUE(endsWith(run.err,
                                 "mivo: the application was ended by this error (exit status 1)\n"))
                << run.err;
            // No onExit after it: what the application saved before is untouched.
            EXPECT_EQ(readWholeFile(dir.file("events.log")), "saved before\n");
            // The settings lines are all that stdout has.
            EXPECT_EQ(run.out.rfind("mainWinWidth 160\n", 0), 0u);
        }
}

TEST(Watchdog, SettingsAndTheirDefaults) {
    // A whole second is written without a fraction; a bad value is reported and the default
    // (10 s headless) holds, which a short loop never reaches.
    TempDir dir;
    ProcessResult run = runLoop(dir, "LoopApp", "onKey", "key 'l'\n", "1");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(
        run.err.rfind("mivo: error: the application did not return from onKey within 1 s\n", 0), 0u)
        << run.err;

    // 0 turns it off; an application that does return is not touched by it.
    for (const char *setting : {"0", "soon", "-1"}) {
        SCOPED_TRACE(setting);
        TempDir quiet;
        ProcessResult normal = runLoop(quiet, "LoopApp", "none", "key 'a'\nkey 'q'\n", setting);
        EXPECT_EQ(normal.status, 7) << normal.err;
        const bool bad = std::string(setting) != "0";
        EXPECT_EQ(
            normal.err.find("mivo: MIVO_WATCHDOG must be a number of seconds") != std::string::npos,
            bad)
            << normal.err;
        EXPECT_EQ(readWholeFile(quiet.file("events.log")).find("exit\n") != std::string::npos,
                  true);
    }
}

// Starts LoopApp looping in `where`, waits until it loops (or has ended), and sends `signal`.
ProcessResult interruptLoop(const TempDir &dir, const std::string &where, int signal) {
    StartedProcess child =
        startProcess(buildExecutable("mivo"), {"LoopApp", fixturePath("display_app.tsk")},
                     loopOptions(dir, where, "key 'l'\n", "0"));
    const std::string marker = dir.file("looping");
    for (int i = 0; i < 600 && access(marker.c_str(), F_OK) != 0; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(access(marker.c_str(), F_OK), 0) << "the application never started looping";
    kill(child.pid, signal);
    return finishProcess(child);
}

TEST(StopSignals, StopAComputingApplicationWhereItRuns) {
    const struct {
        int signal;
        const char *name;
        int status;
    } cases[] = {{SIGINT, "SIGINT", 130}, {SIGTERM, "SIGTERM", 143}};
    for (const auto &c : cases) {
        for (const char *where : {"onKey", "calls"}) {
            SCOPED_TRACE(std::string(c.name) + " " + where);
            TempDir dir;
            ProcessResult run = interruptLoop(dir, where, c.signal);
            EXPECT_EQ(run.status, c.status) << run.err;
            EXPECT_EQ(run.err.rfind(std::string("mivo: stopped by ") + c.name +
                                        " while the application was running onKey\n",
                                    0),
                      0u)
                << run.err;
            EXPECT_NE(run.err.find("  at LoopApp."), std::string::npos) << run.err;
            EXPECT_TRUE(endsWith(run.err, "mivo: the application was stopped (exit status " +
                                              std::to_string(c.status) + ")\n"))
                << run.err;
            EXPECT_EQ(readWholeFile(dir.file("events.log")), "saved before\n");
        }
    }
}

TEST(ConstructorError, EndsTheApplicationBeforeOnStart) {
    // StartFailApp's onStart would touch a null object too; CtorFailApp fails in its
    // constructor, and onStart, which would write started.txt, never runs.
    TempDir dir;
    writeFile(dir.file("events.txt"), "key 'q'\n");
    ProcessOptions options = headlessOptions(dir);
    ProcessResult run = runProcess(buildExecutable("mivo"),
                                   {"CtorFailApp", fixturePath("display_app.tsk")}, options);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err.rfind("mivo: error: null object access\n", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("  at CtorFailApp.<init>(CtorFailApp.java:"), std::string::npos)
        << run.err;
    EXPECT_TRUE(
        endsWith(run.err, "mivo: the application was ended by this error (exit status 1)\n"))
        << run.err;
    EXPECT_NE(access(dir.file("started.txt").c_str(), F_OK), 0) << "onStart ran";
}

}  // namespace
