// Stop requests while a program computes: SIGINT and SIGTERM caught into a flag, and the drivers'
// close requests and Stop buttons, taken through GrStopRequested.
#include <signal.h>

#include "platform/grx/grx.h"
#include "platform/grx/grx_internal.h"

namespace {

volatile sig_atomic_t pendingSignal = 0;
int lastSignal = 0;

extern "C" void catchStopSignal(int number) {
    pendingSignal = number;
}

}  // namespace

namespace grx {

int takeStopSignal() {
    const int number = pendingSignal;
    if (number != 0) {
        pendingSignal = 0;
        lastSignal = number;
    }
    return number;
}

}  // namespace grx

void GrCatchStopSignals() {
#ifndef __EMSCRIPTEN__
    struct sigaction action {};
    action.sa_handler = catchStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait for events is interrupted and sees the signal at once.
    action.sa_flags = 0;
    // A signal that the process was started to ignore (nohup, a background job) stays ignored.
    for (int number : {SIGINT, SIGTERM}) {
        struct sigaction before {};
        if (sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(number, &action, nullptr);
    }
#endif
}

int GrStopSignal() {
    return lastSignal;
}

bool GrStopRequested() {
    if (grx::takeStopSignal() != 0) return true;
    grx::State &s = grx::state();
    if (s.started && s.driver && s.driver->stopRequested()) {
        lastSignal = 0;
        return true;
    }
    return false;
}

const char *GrDriverName() {
    return grx::started().driver->name();
}
