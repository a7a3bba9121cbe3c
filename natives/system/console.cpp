// Natives of mivo/sys/Console.
#include "natives/system/console.h"

#include <cstdio>
#include <cstring>

#include "memory/arrays.h"
#include "platform/system/line_reader.h"

// Printing is accepted and discarded: the console has no visible output.
Var ConsolePrint(Var *) {
    return 0;
}

// One line of standard input as a String, cut to 399 bytes (the rest of a longer line is
// dropped); the text ends at its first zero byte. Null at the end of input.
Var ConsoleGetLine(Var *) {
    char line[kConsoleLineBytes];
    if (readLine(stdin, line, sizeof line) < 0) return 0;
    return static_cast<Var>(createStringFromUtf(line, static_cast<int>(std::strlen(line))));
}
