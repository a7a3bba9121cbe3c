// The VM's millisecond clock: milliseconds since a fixed base moment, modulo 2^30. The event
// loop, the main window's timer, the Vm clock native and the Time native all read it here.
#pragma once

#include <cstdint>

// Seconds subtracted from the time of day before it becomes milliseconds: 2001-01-20 14:13:20 UTC.
constexpr int32_t lSecondsBase = 980000000;
// The modulus of the stamp; a stamp lies in 0 .. maxStamp - 1.
constexpr uint32_t maxStamp = 0x40000000;

// Milliseconds since the base for a time of day, in 32-bit arithmetic that wraps:
// (seconds - lSecondsBase) * 1000 + micros / 1000.
uint32_t millisSinceBase(int64_t seconds, int64_t micros);

// The host's clock read through gettimeofday, as millisSinceBase gives it.
uint32_t systemMillis();

// The stamp: the current time source's reading modulo maxStamp.
int32_t currentTimeStamp();

// Replaces the time source; null restores systemMillis. The stamp is then the new source's
// reading modulo maxStamp.
void setTimeSource(uint32_t (*nowMillis)());
// The clock's reading in whole milliseconds (the stamp is its low 30 bits), and a new reading
// from which it goes on with the current source: a resumed run carries on from the stamp its
// suspended run had reached, so the time between the two does not pass for the application.
uint32_t clockReading();
void setClockReading(uint32_t millis);
// Replaces the time source so that the clock goes on from its present reading: later stamps add
// the new source's progress since the switch. The display takes its driver's clock this way when
// the window opens (uptime for sdl, virtual time from 0 for memory), so stamps taken before and
// after can still be compared: one clock for the whole run.
void continueClockWith(uint32_t (*nowMillis)());
