// Arithmetic helpers for int and float. sqrt, sin, cos and atan2 are natives (the C library's,
// correctly rounded or close to it); the rest is plain Java.
package java.lang;

import mivo.sys.Convert;

/**
 * Absolute values, minimum and maximum for int and float; square root, sine, cosine, arc
 * tangent, floor, ceiling and rounding for float (there is no double).
 *
 * <p>Results stay sane where the JDK's would be NaN: in this machine a NaN compares equal to
 * every float, so it would slip through any test. The square root of a negative number is 0,
 * and an infinite angle counts as 0 (sin gives 0, cos gives 1). Only a NaN argument gives NaN.
 */
public final class Math {
    private Math() {}

    /** The float nearest to pi. */
    public static final float PI = 3.1415927f;

    /** The float nearest to e. */
    public static final float E = 2.7182817f;

    /** -a for negative a; Integer.MIN_VALUE stays itself, as it has no positive counterpart. */
    public static int abs(int a) { return a < 0 ? -a : a; }

    /** a without its sign: -0 gives 0, NaN stays NaN. */
    public static float abs(float a) { return a <= 0f ? 0f - a : a; }

    public static int min(int a, int b) { return a <= b ? a : b; }

    public static int max(int a, int b) { return a >= b ? a : b; }

    /** The smaller of the two; NaN if either is NaN, and -0 is below 0. */
    public static float min(float a, float b) {
        if (isNaN(a)) return a;
        if (isNaN(b)) return b;
        if (a == 0f && b == 0f) return Convert.toIntBitwise(a) < 0 ? a : b;
        return a <= b ? a : b;
    }

    /** The larger of the two; NaN if either is NaN, and 0 is above -0. */
    public static float max(float a, float b) {
        if (isNaN(a)) return a;
        if (isNaN(b)) return b;
        if (a == 0f && b == 0f) return Convert.toIntBitwise(a) < 0 ? b : a;
        return a >= b ? a : b;
    }

    /** The correctly rounded square root; 0 for a negative number, -0 for -0. */
    public static native float sqrt(float a);

    /** The sine of an angle in radians; 0 for an infinite angle. */
    public static native float sin(float radians);

    /** The cosine of an angle in radians; 1 for an infinite angle. */
    public static native float cos(float radians);

    /**
     * The angle in radians, from -pi to pi, of the point (x, y) seen from the origin, measured
     * from the positive x axis towards the positive y axis. atan2(0, 0) is 0.
     */
    public static native float atan2(float y, float x);

    /** The largest whole number not above a; infinities, NaN and -0 come back unchanged. */
    public static float floor(float a) {
        // Floats from 2^23 up are whole already; NaN fails both tests and comes back too.
        if (!(a > -8388608f && a < 8388608f) || a == 0f) return a;
        float t = (int) a;
        return t > a ? t - 1f : t;
    }

    /** The smallest whole number not below a; -0.5 gives -0, as in the JDK. */
    public static float ceil(float a) { return -floor(-a); }

    /**
     * The nearest int, halves rounded up (2.5 gives 3, -2.5 gives -2); values past the int range
     * give Integer.MIN_VALUE or MAX_VALUE, NaN gives 0.
     */
    public static int round(float a) {
        if (!(a > -8388608f && a < 8388608f)) return (int) a;  // whole, or NaN (which gives 0)
        float f = floor(a);
        // The fraction a - f comes out exact whenever it is below one half, so halves are judged
        // on the true value.
        return a - f >= 0.5f ? (int) f + 1 : (int) f;
    }

    // NaN has every exponent bit set and a fraction that is not 0.
    static boolean isNaN(float f) { return (Convert.toIntBitwise(f) & 0x7FFFFFFF) > 0x7F800000; }
}
