// Bounded waiting.
#include "platform/system/sleep.h"

#include <cerrno>
#include <ctime>

namespace {

void realSleep(uint32_t millis) {
    // Splits the wait into whole seconds and leftover nanoseconds; e.g. 1500 ms gives 1 s and
    // 500000000 ns.
    timespec wait{static_cast<time_t>(millis / 1000), static_cast<long>(millis % 1000) * 1000000L};
    // When a signal cuts the sleep short, nanosleep puts the unslept time here, so the loop goes
    // on with only what remains.
    timespec rest{};
    while (nanosleep(&wait, &rest) != 0 && errno == EINTR) wait = rest;
}

void (*currentSleeper)(uint32_t) = realSleep;

}  // namespace

uint32_t boundedSleepMillis(int32_t millis) {
    if (millis < 0) return 0;
    uint32_t wanted = static_cast<uint32_t>(millis);
    // e.g. a request of 5000000 ms is cut to kMaxSleepMillis, 4294967.
    return wanted > kMaxSleepMillis ? kMaxSleepMillis : wanted;
}

void sleepMillis(int32_t millis) {
    uint32_t wait = boundedSleepMillis(millis);
    // A zero wait never calls the sleeper.
    if (wait > 0) currentSleeper(wait);
}

void setSleepFunction(void (*sleeper)(uint32_t millis)) {
    currentSleeper = sleeper ? sleeper : realSleep;
}
