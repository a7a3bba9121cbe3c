// Natives of mivo/sys/Convert.
#include "natives/system/convert.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "memory/arrays.h"
#include "memory/heap.h"

// Digits accumulate in an unsigned value, so overflow wraps instead of being undefined, and the
// sign is applied by unsigned negation: "-12" gives 12, then 0u - 12, which casts back to -12;
// "4294967297" wraps to 1. A lone "-" or a count of 0 yields 0.
int32_t parseDecimal(const uint16_t *chars, int32_t count) {
    int32_t i = 0;
    // Only a leading '-' is a sign; a second '-' reaches the digit check and makes the result 0.
    bool negative = count > 0 && chars[0] == '-';
    if (negative) i = 1;
    uint32_t value = 0;
    for (; i < count; i++) {
        uint16_t c = chars[i];
        if (c < '0' || c > '9') return 0;
        value = value * 10u + (c - '0');
    }
    return static_cast<int32_t>(negative ? 0u - value : value);
}

int formatFloat(float value, char *out) {
    if (std::isnan(value)) return std::snprintf(out, kFloatTextBytes, "NaN");
    if (std::isinf(value)) return std::snprintf(out, kFloatTextBytes, value < 0 ? "-Inf" : "Inf");
    double widened = value == 0.0f ? 0.0 : static_cast<double>(value);  // drops the sign of -0
    return std::snprintf(out, kFloatTextBytes, "%f", widened);
}

Var ConvertStringToInt(Var *args) {
    int32_t length = 0;
    const uint16_t *text = stringChars(static_cast<ObjectRef>(args[0]), &length);
    // A null character pointer from stringChars gives 0, the same result as unparsable text.
    if (!text) return 0;
    return parseDecimal(text, length);
}

Var ConvertIntToString(Var *args) {
    // Twenty bytes hold the longest int text, "-2147483648" (11 characters), plus the terminator.
    char text[20];
    int length = std::snprintf(text, sizeof text, "%d", static_cast<int>(args[0]));
    return static_cast<Var>(createStringFromUtf(text, length));
}

Var ConvertFloatToString(Var *args) {
    char text[kFloatTextBytes];
    // formatFloat returns the length snprintf reports, so the String takes exactly the characters
    // written.
    int length = formatFloat(varToFloat(args[0]), text);
    return static_cast<Var>(createStringFromUtf(text, length));
}

// The low byte of the char as a one-character String; the empty String when that byte is 0.
Var ConvertCharToString(Var *args) {
    char text[2] = {static_cast<char>(args[0] & 0xFF), 0};
    return static_cast<Var>(createStringFromUtf(text, text[0] == 0 ? 0 : 1));
}

Var ConvertBooleanToString(Var *args) {
    return static_cast<Var>(args[0] != 0 ? createStringFromUtf("true", 4)
                                         : createStringFromUtf("false", 5));
}

// The cell already holds the IEEE bits; both directions pass it through untouched.
Var ConvertFloatToIntBitwise(Var *args) {
    return args[0];
}
Var ConvertIntToFloatBitwise(Var *args) {
    return args[0];
}
