// Natives of mivo/sys/Console.
#include "natives/system/console.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "memory/arrays.h"
#include "platform/system/line_reader.h"

namespace {

// Where printed text goes: nowhere unless MIVO_CONSOLE names "stderr", "stdout" or a file. The
// variable is read at each print, so a change (between the runs of a test) takes effect.
FILE *consoleDestination() {
    static std::string chosenFor;
    static FILE *out = nullptr;
    static bool ownFile = false;
    const char *setting = std::getenv("MIVO_CONSOLE");
    const std::string wanted = setting ? setting : "";
    if (wanted == chosenFor) return out;
    if (ownFile && out) std::fclose(out);
    chosenFor = wanted;
    out = nullptr;
    ownFile = false;
    if (wanted.empty()) return nullptr;
    if (wanted == "stderr") {
        out = stderr;
    } else if (wanted == "stdout") {
        out = stdout;
    } else {
        out = std::fopen(wanted.c_str(), "w");
        ownFile = out != nullptr;
        if (!out) {
            std::fprintf(stderr, "mivo: MIVO_CONSOLE: cannot write %s: %s; console output is dropped\n",
                         wanted.c_str(), std::strerror(errno));
        }
    }
    return out;
}

}  // namespace

// Without MIVO_CONSOLE the text is dropped: the console has no visible output. With it, the
// text is written there as it comes (8-bit characters, flushed at once, so it keeps its place
// among error reports and survives a crash).
Var ConsolePrint(Var *args) {
    FILE *out = consoleDestination();
    if (!out) return 0;
    int32_t length = 0;
    const uint16_t *chars = stringChars(static_cast<ObjectRef>(args[0]), &length);
    if (!chars) {
        std::fputs("null", out);
    } else {
        for (int32_t i = 0; i < length; i++) std::fputc(static_cast<unsigned char>(chars[i]), out);
    }
    std::fflush(out);
    return 0;
}

// One line of standard input as a String, cut to 399 bytes (the rest of a longer line is
// dropped); the text ends at its first zero byte. Null at the end of input.
Var ConsoleGetLine(Var *) {
    char line[kConsoleLineBytes];
    if (readLine(stdin, line, sizeof line) < 0) return 0;
    return static_cast<Var>(createStringFromUtf(line, static_cast<int>(std::strlen(line))));
}
