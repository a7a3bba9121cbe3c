// The event loop that connects the application's main window object to the user.
#pragma once

#include "engine/types.h"

// Map numbers of the main window's callbacks "_doPaint" "(IIII)V", "_postEvent" "(IIIIII)V" and
// "_onTimerTick" "()V"; -1 until found.
extern int postPaintMethodMapNum;
extern int postEventMethodMapNum;
extern int onTimerTickMethodMapNum;

// Finds the callbacks of `mainWindow`'s class and delivers events until the application ends.
// Returns 0 when the loop ran and ended, 1 when the application could not be run: a callback is
// missing or an error was recorded during start-up.
int runEventLoop(ObjectRef mainWindow);
