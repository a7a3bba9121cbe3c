// The millisecond clock.
#include "natives/system/clock.h"

#include <sys/time.h>

namespace {
// The source the clock reads; setTimeSource and continueClockWith replace it.
uint32_t (*timeSource)() = systemMillis;
// Added to the source's reading (modulo 2^32, a multiple of maxStamp).
uint32_t sourceOffset = 0;

uint32_t clockMillis() {
    return timeSource() + sourceOffset;
}
}  // namespace

// Unsigned subtraction keeps the result modulo 2^32; lSecondsBase + 2 seconds and 500000 micros
// give 2500.
uint32_t millisSinceBase(int64_t seconds, int64_t micros) {
    uint32_t secs = static_cast<uint32_t>(seconds) - static_cast<uint32_t>(lSecondsBase);
    return secs * 1000u + static_cast<uint32_t>(micros / 1000);
}

uint32_t systemMillis() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return millisSinceBase(now.tv_sec, now.tv_usec);
}

int32_t currentTimeStamp() {
    // maxStamp is a power of two, so the mask is the modulo, and the stamp stays below 2^30 and
    // never turns negative.
    return static_cast<int32_t>(clockMillis() & (maxStamp - 1));
}

void setTimeSource(uint32_t (*nowMillis)()) {
    timeSource = nowMillis ? nowMillis : systemMillis;
    sourceOffset = 0;
}

uint32_t clockReading() {
    return clockMillis();
}

void setClockReading(uint32_t millis) {
    // The offset makes clockMillis() equal millis at this moment; wrapping arithmetic handles a
    // millis below the source's reading.
    sourceOffset = millis - timeSource();
}

void continueClockWith(uint32_t (*nowMillis)()) {
    // The reading taken before the swap is what the new source continues from.
    const uint32_t now = clockMillis();
    timeSource = nowMillis ? nowMillis : systemMillis;
    sourceOffset = now - timeSource();
}
