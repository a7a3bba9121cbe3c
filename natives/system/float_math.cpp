// Natives of java/lang/Math. A float argument arrives as its bits in a Var cell and the result
// goes back the same way. The C library would give NaN for a negative square root and for the
// sine or cosine of an infinity; in the machine a NaN compares equal to everything, so these
// give 0 (and cos 1, as for an angle of 0) instead.
#include "natives/system/float_math.h"

#include <cmath>

float mathSqrt(float a) {
    if (a < 0) return 0;
    return std::sqrt(a);
}

float mathSin(float radians) {
    if (std::isinf(radians)) return 0;
    return std::sin(radians);
}

float mathCos(float radians) {
    if (std::isinf(radians)) return 1;
    return std::cos(radians);
}

float mathAtan2(float y, float x) {
    return std::atan2(y, x);
}

Var MathSqrt(Var *args) {
    return floatToVar(mathSqrt(varToFloat(args[0])));
}

Var MathSin(Var *args) {
    return floatToVar(mathSin(varToFloat(args[0])));
}

Var MathCos(Var *args) {
    return floatToVar(mathCos(varToFloat(args[0])));
}

Var MathAtan2(Var *args) {
    return floatToVar(mathAtan2(varToFloat(args[0]), varToFloat(args[1])));
}
