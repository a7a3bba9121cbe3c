// java.lang.Math: int and float helpers in Java and the float natives. Each case leaves its
// result in s, i or z; the "expect:" comment above it gives the result, and classlib_test runs
// every case. Float results are compared as text (six decimals) or through their bits.
import mivo.sys.Convert;

public class MathTest {
    static String s;
    static int i;
    static boolean z;

    static int bits(float f) { return Convert.toIntBitwise(f); }
    static float nan() { return Convert.toFloatBitwise(0x7FC00000); }
    static boolean isNaN(float f) { return (bits(f) & 0x7FFFFFFF) > 0x7F800000; }
    static float inf() { return Convert.toFloatBitwise(0x7F800000); }

    // expect: "7 7 0 -2147483648"
    static void absInt() { s = Math.abs(-7) + " " + Math.abs(7) + " " + Math.abs(0) + " " + Math.abs(Integer.MIN_VALUE); }
    // abs(-0) is +0 and NaN stays NaN.
    // expect: "2.500000 2.500000 0 true"
    static void absFloat() { s = Math.abs(-2.5f) + " " + Math.abs(2.5f) + " " + bits(Math.abs(-0f)) + " " + isNaN(Math.abs(nan())); }
    // expect: "-3 4 -2147483648 2147483647"
    static void minMaxInt() { s = Math.min(-3, 4) + " " + Math.max(-3, 4) + " " + Math.min(Integer.MIN_VALUE, 0) + " " + Math.max(Integer.MAX_VALUE, 0); }
    // expect: "-1.500000 0.250000"
    static void minMaxFloat() { s = Math.min(0.25f, -1.5f) + " " + Math.max(-1.5f, 0.25f); }
    // -0 counts as below 0, whichever comes first.
    // expect: "-2147483648 -2147483648 0 0"
    static void minMaxSignedZeros() { s = bits(Math.min(0f, -0f)) + " " + bits(Math.min(-0f, 0f)) + " " + bits(Math.max(0f, -0f)) + " " + bits(Math.max(-0f, 0f)); }
    // A NaN on either side wins, although it compares equal to everything in the machine.
    // expect: "true true true true"
    static void minMaxNaN() { s = isNaN(Math.min(nan(), 1f)) + " " + isNaN(Math.min(1f, nan())) + " " + isNaN(Math.max(nan(), 1f)) + " " + isNaN(Math.max(1f, nan())); }

    // expect: "1.414214 3.000000 0.000000 0.000000"
    static void sqrtValues() { s = Math.sqrt(2f) + " " + Math.sqrt(9f) + " " + Math.sqrt(0f) + " " + Math.sqrt(-4f); }
    // The correctly rounded root: exact squares give exact roots, and the root of 2 squared
    // lands one step below 2.
    // expect: "1065353216 1233125376 1073741823"
    static void sqrtIsCorrectlyRounded() { float r = Math.sqrt(2f); s = bits(Math.sqrt(1f)) + " " + bits(Math.sqrt(1048576f * 1048576f)) + " " + bits(r * r); }
    // pi as a float lies a little above pi, so sin(pi) is a tiny negative number.
    // expect: "0.000000 1.000000 -0.000000 -1.000000 0.500000"
    static void sinValues() { s = Math.sin(0f) + " " + Math.sin(Math.PI / 2) + " " + Math.sin(Math.PI) + " " + Math.sin(-Math.PI / 2) + " " + Math.sin(Math.PI / 6); }
    // expect: "1.000000 -0.000000 -1.000000 0.500000"
    static void cosValues() { s = Math.cos(0f) + " " + Math.cos(Math.PI / 2) + " " + Math.cos(Math.PI) + " " + Math.cos(Math.PI / 3); }
    // An infinite angle counts as 0; only NaN gives NaN.
    // expect: "0.000000 1.000000 0.000000 1.000000 true"
    static void sinCosOfInfinity() { s = Math.sin(inf()) + " " + Math.cos(inf()) + " " + Math.sin(-inf()) + " " + Math.cos(-inf()) + " " + isNaN(Math.sin(nan())); }
    // expect: "0.785398 2.356194 -1.570796 0.000000 3.141593"
    static void atan2Quadrants() { s = Math.atan2(1f, 1f) + " " + Math.atan2(1f, -1f) + " " + Math.atan2(-2f, 0f) + " " + Math.atan2(0f, 0f) + " " + Math.atan2(0f, -1f); }
    // sin^2 + cos^2 stays within a few roundings of 1 over a whole turn.
    // expect: true
    static void sinCosPythagoras() {
        z = true;
        for (int k = -400; k <= 400; k++) {
            float a = k * 0.01f, sn = Math.sin(a), cs = Math.cos(a);
            float err = sn * sn + cs * cs - 1f;
            if (err > 1e-6f || err < -1e-6f) z = false;
        }
    }

    // expect: "2.000000 -3.000000 -1.000000 0.000000 5.000000 -5.000000"
    static void floorValues() { s = Math.floor(2.7f) + " " + Math.floor(-2.3f) + " " + Math.floor(-0.5f) + " " + Math.floor(0.5f) + " " + Math.floor(5f) + " " + Math.floor(-5f); }
    // expect: "3.000000 -2.000000 1.000000 5.000000"
    static void ceilValues() { s = Math.ceil(2.3f) + " " + Math.ceil(-2.7f) + " " + Math.ceil(0.1f) + " " + Math.ceil(5f); }
    // ceil(-0.5) and floor(-0) are -0; large floats, infinities and NaN come back unchanged.
    // expect: "-2147483648 -2147483648 1315859240 2139095040 true"
    static void floorCeilSpecials() { s = bits(Math.ceil(-0.5f)) + " " + bits(Math.floor(-0f)) + " " + bits(Math.floor(1e9f)) + " " + bits(Math.floor(inf())) + " " + isNaN(Math.ceil(nan())); }
    // Halves go up; just below a half goes down.
    // expect: "3 -2 0 1 -1 0 8388607"
    static void roundValues() { s = Math.round(2.5f) + " " + Math.round(-2.5f) + " " + Math.round(0.49999997f) + " " + Math.round(0.5f) + " " + Math.round(-0.5000001f) + " " + Math.round(-0.49999997f) + " " + Math.round(8388606.5f); }
    // expect: "2147483647 -2147483648 0 1000000000"
    static void roundLimits() { s = Math.round(1e20f) + " " + Math.round(-1e20f) + " " + Math.round(nan()) + " " + Math.round(1e9f); }
    // Floor, ceil and round agree with int conversion and with each other over a range.
    // expect: true
    static void floorCeilRoundSweep() {
        z = true;
        for (int k = -2000; k <= 2000; k++) {
            float f = k * 0.25f;
            int whole = k >= 0 ? k / 4 : -((-k + 3) / 4);  // floor of k / 4
            boolean exact = k % 4 == 0;
            if (Math.floor(f) != whole || Math.ceil(f) != (exact ? whole : whole + 1)) z = false;
            if (Math.round(f) != (k - 4 * whole >= 2 ? whole + 1 : whole)) z = false;
        }
    }
}
