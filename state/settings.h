// The start-up settings that the natives read (the window's size, colour or black and white),
// set by the host from the command line, and the exit code an application asks for.
#pragma once

extern int g_mainWinWidth;
extern int g_mainWinHeight;
extern int nGetVMIsColor;
extern int nExitCode;
