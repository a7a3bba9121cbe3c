// The bounded line reader.
#include "platform/system/line_reader.h"

int readLine(FILE *in, char *buffer, size_t size) {
    if (size == 0) return -1;
    size_t stored = 0;
    bool readAny = false;
    for (;;) {
        int c = std::getc(in);
        if (c == EOF) break;
        readAny = true;
        if (c == '\n') break;
        // Bytes past size - 1 are read and dropped; e.g. size 4 and "abcdef\n" store "abc" and
        // return 3.
        if (stored < size - 1) buffer[stored++] = static_cast<char>(c);
    }
    buffer[stored] = '\0';
    if (!readAny) return -1;
    return static_cast<int>(stored);
}
