// Arrays, multi-dimensional arrays and Strings made by the machine itself, the conversion of
// Strings to 8-bit text, and the array copy native.
#pragma once

#include "memory/heap.h"
#include "state/types.h"

constexpr int UTF_ZERO_TERMINATE = 1;
constexpr int UTF_STATIC_BUFFER = 2;

// Text that stringToUtf may leave here instead of allocating; valid until its next such call.
extern char sbytes[64];

// Array type code of a descriptor letter (0 for unknown letters).
int32_t arrayTypeOfLetter(char letter);

// Makes an array with all elements zero; 0 for a negative length (silently) or when the heap
// is exhausted ("out of object memory" recorded).
ObjectRef createArray(int32_t type, int32_t length);
// Nested arrays for multianewarray: `desc` is the element part of the array descriptor ("[I" for
// [[I) and `counts` the `dims` lengths, outermost first. Inner arrays are made only while the
// element type is itself an array; a failed or negative inner length leaves that element null.
// 0 when `dims` < 1.
ObjectRef createMultiArray(int dims, const char *desc, Var *counts);
// A new String whose characters are the bytes of the text, each sign-extended to 16 bits.
// 0 when stringClass is unset, abstract or has no slot for the characters.
ObjectRef createStringFromUtf(const char *textBytes, int numBytes);
// The characters of the String `stringRef` and their number, or null (and 0) when it is null or
// does not name a live String whose characters are a live char array. A String's fields may hold
// anything malformed code stored there, so natives reach its characters only through this.
const uint16_t *stringChars(ObjectRef stringRef, int32_t *length);
// The low bytes of a String's characters, in sbytes or in a new byte array; neither is rooted, so
// use the text before the next allocation. Null or character-less Strings give empty text.
UtfString stringToUtf(ObjectRef stringRef, int utfFlags);
// The array copy native: (source, source start, destination, destination start, count) -> 1
// when copied, else 0. Overlapping ranges of one array copy as if through a buffer.
Var copyArray(Var *args);
