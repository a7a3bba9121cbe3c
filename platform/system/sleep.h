// Bounded waiting in place of the C library's usleep: negative and huge durations can never make
// the VM wait without end.
#pragma once

#include <cstdint>

// The longest wait: the largest number of milliseconds whose microsecond count still fits the
// unsigned 32-bit argument the original runtime's usleep took (about 71.6 minutes).
constexpr uint32_t kMaxSleepMillis = 4294967;

// The wait actually made for a requested duration: 0 for a negative one, kMaxSleepMillis for
// anything longer, else the duration itself.
uint32_t boundedSleepMillis(int32_t millis);

// Waits boundedSleepMillis(millis) milliseconds through the current sleep function.
void sleepMillis(int32_t millis);

// Replaces the function that waits (for a virtual clock that advances instead of sleeping);
// null restores the real one, which sleeps the whole time even when signals interrupt it.
void setSleepFunction(void (*sleeper)(uint32_t millis));
