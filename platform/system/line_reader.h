// A bounded line reader for console input, in place of the C library's gets: it never writes
// past the buffer it is given.
#pragma once

#include <cstddef>
#include <cstdio>

// Reads one line from `in` into `buffer` (of `size` bytes, at least 1) and zero-terminates it.
// The newline is not stored. Returns the number of bytes stored, or -1 when the input ended (or
// failed) before any byte of the line was read. A line longer than size - 1 bytes is cut: its
// first size - 1 bytes are returned and the rest of it, through the newline, is read and dropped,
// so one call always consumes exactly one line. A line ending at end of input without a newline
// is returned like any other.
int readLine(FILE *in, char *buffer, size_t size);
