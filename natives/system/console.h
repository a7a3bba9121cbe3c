// Natives of mivo/sys/Console: reading a line from standard input and printing (which shows
// nothing unless MIVO_CONSOLE says where the text goes).
#pragma once

#include "state/types.h"

// Length of the console's line buffer: a line keeps at most kConsoleLineBytes - 1 bytes.
constexpr int kConsoleLineBytes = 400;

Var ConsolePrint(Var *args);
Var ConsoleGetLine(Var *args);
