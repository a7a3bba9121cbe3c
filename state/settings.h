// The start-up settings that the natives read (the window's size, colour or black and white),
// set by the host from the command line, and the exit code an application asks for.
#pragma once

// The sizes in bytes that the memory options (/s, /t, /l, /m) leave as they are when not given.
constexpr int kDefaultVmStackBytes = 8192;
constexpr int kDefaultNativeStackBytes = 8192;
constexpr int kDefaultClassHeapBytes = 80000;
constexpr int kDefaultObjectHeapBytes = 80000;

extern int g_mainWinWidth;
extern int g_mainWinHeight;
extern int nGetVMIsColor;
extern int nExitCode;
