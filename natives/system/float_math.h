// Natives of java/lang/Math: the float functions that plain Java could only approximate slowly
// (square root, sine, cosine, arc tangent), with results kept free of NaN unless an argument
// is NaN.
#pragma once

#include "state/types.h"

float mathSqrt(float a);
float mathSin(float radians);
float mathCos(float radians);
float mathAtan2(float y, float x);

Var MathSqrt(Var *args);
Var MathSin(Var *args);
Var MathCos(Var *args);
Var MathAtan2(Var *args);
