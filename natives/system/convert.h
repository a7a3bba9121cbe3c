// Natives of mivo/sys/Convert: decimal parsing and formatting, and a float's bits as an int.
// The text helpers are what the natives wrap, shared with the tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "state/types.h"

// Parses chars[0 .. count) as an optional '-' and decimal digits, wrapping modulo 2^32; 0 when
// any other character appears (no blanks, no '+').
int32_t parseDecimal(const uint16_t *chars, int32_t count);

// Writes the "%f" text of `value` widened to double into `out` (zero-terminated) and returns its
// length; infinities are "Inf" and "-Inf", every NaN is "NaN", negative zero is "0.000000".
// `out` must hold kFloatTextBytes bytes, which fits the longest text of any float.
constexpr size_t kFloatTextBytes = 64;
int formatFloat(float value, char *out);

Var ConvertStringToInt(Var *args);
Var ConvertIntToString(Var *args);
Var ConvertFloatToString(Var *args);
Var ConvertCharToString(Var *args);
Var ConvertBooleanToString(Var *args);
Var ConvertFloatToIntBitwise(Var *args);
Var ConvertIntToFloatBitwise(Var *args);
