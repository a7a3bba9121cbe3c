// Start-up settings shared with the display code, and the command-line entry.
#pragma once

#include "engine/types.h"

extern int g_mainWinWidth;
extern int g_mainWinHeight;
extern int nGetVMIsColor;
extern int nExitCode;

// Reads the options of `commandLine` (changed in place), maps the archives, prints the settings,
// initialises the VM and starts the application. Returns its main window object or 0.
ObjectRef startApp(const char *exePath, char *commandLine);
