// Keeping the user in control of a running application: the interpreter's stop poll (stop
// signals, the window's close requests, the page's Stop button, the watchdog on callbacks that
// do not return) and the exit status of a run that was stopped.
#pragma once

// Exit statuses of a run stopped while the application computed: by SIGINT or a close request
// (the window's close button, Alt+F4, the page's Stop button), and by SIGTERM.
constexpr int kStoppedStatus = 130;
constexpr int kTerminatedStatus = 143;

// Reads MIVO_WATCHDOG (seconds of CPU time one callback may take; default 10 with the memory
// driver, off with a window or in a page; 0 turns it off), catches SIGINT and SIGTERM, and
// registers the poll with the interpreter.
void startStopControl();

// After a run ended by a VM error: the exit status of a stop request that ended it while the
// application computed, else 0 (the watchdog's end is an error like others, status 1).
int stoppedExitStatus();
