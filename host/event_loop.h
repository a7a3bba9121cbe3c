// The event loop that connects the application's main window object to the user: the first
// paint, then pen events, key events and timer ticks until the application ends.
#pragma once

#include <cstdint>

#include "platform/grx/grx.h"
#include "state/types.h"

// Map numbers of the main window's callbacks "_doPaint" "(IIII)V", "_postEvent" "(IIIIII)V" and
// "_onTimerTick" "()V"; -1 until found.
extern int postPaintMethodMapNum;
extern int postEventMethodMapNum;
extern int onTimerTickMethodMapNum;

// Event codes given to the application.
enum AppEvent { kKeyPress = 100, kPenDown = 200, kPenMove = 201, kPenUp = 202 };

// Finds the callbacks of `mainWindow`'s class, paints the window once and delivers events until
// the application exits or the user presses Alt+F4; then stops the mouse. Returns 0 when the loop
// ran to its end; the caller then stops the application (stopApplication). Returns 1 when the
// application cannot run (no object, a callback missing) or a VM error has ended it: recorded
// during start-up, the first paint or any callback. Such an application gets no onExit, which
// could only run up to its first native and half-write what it saves; the process ends with 1,
// or with the status of a stop request that interrupted it (stoppedExitStatus).
// A resumed application (`resumed`) finds its window as it left it: it is not erased and painted
// first.
int runEventLoop(ObjectRef mainWindow, bool resumed = false);
// Whether the loop ended on the user's request to close while the application waited (the
// window's close button, Alt+F4, SIGINT or SIGTERM, the script's `suspend` line), rather than
// by the application's own exit or the end of the input.
extern bool closedOnRequest;
// Runs onExit, frees the VM and releases the archives. Returns the exit status: the
// application's exit code, or 1 when a VM error was recorded (in onExit too), or the status of
// a stop request that interrupted onExit.
int stopApplication(ObjectRef mainWindow);

// Milliseconds from stamp `from` to stamp `to` of the VM's clock, which wraps at 2^30.
int32_t elapsedMillis(int32_t from, int32_t to);
// How long the loop waits for an event: -1 (no limit) without a timer interval, else what is
// left of the interval, at least 1.
long eventTimeout();
// The pen event that GRX event flags stand for (a release wins over a press, both over a move),
// or 0 for none.
int classifyPenEvent(int flags);
// The key code given to the application for a GRX key code.
int32_t translateKey(int grxKey);
// Modifier bits of a key event for a GRX shift state: 2 for Ctrl, 4 for either Shift key.
int32_t modifierBits(int kbstat);

// Translates one key event and posts it to `mainWindow`; Alt+F4 ends the loop instead.
void keypress(ObjectRef mainWindow, const GrMouseEvent &event);
// Delivers a timer tick to the registered main window when its interval has passed.
void timerCheck();
