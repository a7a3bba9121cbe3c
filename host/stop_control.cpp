// The stop poll the interpreter runs every so often while Java code computes: a stop request from
// the user ends the application where it runs, and so does a callback that has used more CPU time
// than the watchdog allows.
#include "host/stop_control.h"

#include <signal.h>
#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "debug/jdwp_agent.h"
#include "engine/interpreter.h"
#include "engine/vm.h"
#include "platform/grx/grx.h"
#include "state/errors.h"

namespace {

constexpr long kHeadlessWatchdogMillis = 10000;
// The CPU clock is read at most this often (in milliseconds of wall time): reading it costs a
// system call, the wall clock does not.
constexpr long kCpuCheckMillis = 20;

// The watchdog's limit; kDefaultLimit until the first poll picks the default, once the display
// layer knows its driver (starting it at start-up would load SDL even for a start that fails).
constexpr long kDefaultLimit = -1;
long limitMillis = kDefaultLimit;
int stopStatus = 0;
// The callback being timed: the outermost invocation count it began with, and the CPU time then.
uint32_t timedInvocation = 0;
long callbackStartCpu = 0;
long lastCpuCheck = 0;
bool timing = false;

long clockMillis(clockid_t clock) {
    struct timespec t {};
    clock_gettime(clock, &t);
    return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// MIVO_WATCHDOG in milliseconds: a number of seconds, whole or with a fraction, 0 for none;
// kDefaultLimit when it is not set or not usable.
long watchdogSetting() {
    const char *text = std::getenv("MIVO_WATCHDOG");
    if (!text || !*text) return kDefaultLimit;
    char *end = nullptr;
    errno = 0;
    const double seconds = std::strtod(text, &end);
    if (*end != 0 || errno != 0 || !(seconds >= 0) || seconds > 86400 || text[0] == '+' ||
        std::isspace(static_cast<unsigned char>(text[0]))) {
        std::fprintf(stderr,
                     "mivo: MIVO_WATCHDOG must be a number of seconds from 0 (off) to 86400; "
                     "using the default (10 s headless, off with a window)\n");
        return kDefaultLimit;
    }
    const long millis = std::lround(seconds * 1000);
    return seconds > 0 && millis == 0 ? 1 : millis;
}

std::string secondsText(long millis) {
    char text[32];
    if (millis % 1000 == 0) {
        std::snprintf(text, sizeof text, "%ld s", millis / 1000);
    } else {
        std::snprintf(text, sizeof text, "%g s", static_cast<double>(millis) / 1000);
    }
    return text;
}

bool stopPoll() {
    // A debugger's commands are served as the stop requests are looked for.
    if (jdwpEnabled()) jdwpPoll(true);
    if (GrStopRequested()) {
        const int signal = GrStopSignal();
        std::string headline = "stopped";
        if (signal == SIGTERM) {
            headline += " by SIGTERM";
            stopStatus = kTerminatedStatus;
        } else if (signal == SIGINT) {
            headline += " by SIGINT";
            stopStatus = kStoppedStatus;
        } else {
            headline += " at the user's request";
            stopStatus = kStoppedStatus;
        }
        headline += std::string(" while the application was running ") + runningCallback;
        VmStopError(headline.c_str());
        return true;
    }
    if (limitMillis == kDefaultLimit) {
        const bool headless = std::strcmp(GrDriverName(), "memory") == 0;
        limitMillis = headless ? kHeadlessWatchdogMillis : 0;
    }
    if (limitMillis <= 0) return false;
    const long wall = clockMillis(CLOCK_MONOTONIC_COARSE);
    const uint32_t invocation = outermostInvocations();
    if (timing && invocation == timedInvocation && wall - lastCpuCheck < kCpuCheckMillis) {
        return false;
    }
    lastCpuCheck = wall;
    const long cpu = clockMillis(CLOCK_THREAD_CPUTIME_ID);
    if (!timing || invocation != timedInvocation) {
        // A callback that began since the last poll: its time counts from here.
        timing = true;
        timedInvocation = invocation;
        callbackStartCpu = cpu;
        return false;
    }
    if (cpu - callbackStartCpu < limitMillis) return false;
    const std::string headline = std::string("error: the application did not return from ") +
                                 runningCallback + " within " + secondsText(limitMillis);
    VmStopError(headline.c_str());
    return true;
}

}  // namespace

void startStopControl() {
    limitMillis = watchdogSetting();
    stopStatus = 0;
    timing = false;
    GrCatchStopSignals();
    setStopPoll(stopPoll);
}

int stoppedExitStatus() {
    return vmStatus.errorCode == ERR_Stopped ? stopStatus : 0;
}
