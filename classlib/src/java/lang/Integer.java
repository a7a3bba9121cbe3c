// Text to int and back in any radix from 2 to 36, and an int held as an object (for a Vector
// or a Hashtable).
package java.lang;

/**
 * Parsing and formatting of ints, and a wrapper object.
 *
 * <p>Nothing throws: text that is not a number gives 0 from parseInt(s) and parseInt(s, radix),
 * and the caller's fallback from parseInt(s, radix, fallback); isInteger tells whether the text
 * is a number at all. A number is an optional '-' or '+' followed by one or more digits of the
 * radix (letters in either case), nothing else: no blanks, and no value outside the int range.
 * (mivo.sys.Convert.toInt is the older, looser rule: decimal only, and wrapping.)
 */
public final class Integer {
    public static final int MIN_VALUE = 0x80000000;
    public static final int MAX_VALUE = 0x7FFFFFFF;

    private final int value;

    public Integer(int value) { this.value = value; }

    public int intValue() { return value; }

    /** True for an Integer holding the same value. */
    public boolean equals(Object other) {
        return other instanceof Integer && ((Integer) other).value == value;
    }

    public int hashCode() { return value; }

    /** The decimal text of the value. */
    public String toString() { return String.valueOf(value); }

    /** The decimal number in s, or 0 when s is not one. */
    public static int parseInt(String s) { return parseInt(s, 10, 0); }

    /** The number in s written in radix (2 to 36), or 0 when s is not one or radix is bad. */
    public static int parseInt(String s, int radix) { return parseInt(s, radix, 0); }

    /** The number in s written in radix (2 to 36), or fallback when s is not one. */
    public static int parseInt(String s, int radix, int fallback) {
        if (s == null || radix < Character.MIN_RADIX || radix > Character.MAX_RADIX) {
            return fallback;
        }
        int n = s.length();
        int i = 0;
        boolean negative = false;
        if (n > 0 && (s.charAt(0) == '-' || s.charAt(0) == '+')) {
            negative = s.charAt(0) == '-';
            i = 1;
        }
        if (i == n) return fallback;
        // Counted in negative numbers, whose range reaches one further (to MIN_VALUE).
        int limit = negative ? MIN_VALUE : -MAX_VALUE;
        int lowest = limit / radix;
        int result = 0;
        for (; i < n; i++) {
            int d = Character.digit(s.charAt(i), radix);
            if (d < 0 || result < lowest) return fallback;
            result *= radix;
            if (result < limit + d) return fallback;
            result -= d;
        }
        return negative ? result : -result;
    }

    /** Whether s is a decimal number in the int range. */
    public static boolean isInteger(String s) { return isInteger(s, 10); }

    /** Whether s is a number of the radix (2 to 36) in the int range. */
    public static boolean isInteger(String s, int radix) {
        // Bad text gives each fallback back; a number gives the same value twice.
        return parseInt(s, radix, 0) == parseInt(s, radix, 1);
    }

    /** The decimal text of i, with a '-' before negative numbers. */
    public static String toString(int i) { return String.valueOf(i); }

    /**
     * The text of i in radix, lower-case letters for digits from 10, a '-' before negative
     * numbers; a radix outside 2 to 36 counts as 10.
     */
    public static String toString(int i, int radix) {
        if (radix < Character.MIN_RADIX || radix > Character.MAX_RADIX) radix = 10;
        if (i == 0) return "0";
        char[] buf = new char[33];
        int pos = buf.length;
        boolean negative = i < 0;
        if (!negative) i = -i;  // negative numbers also hold MIN_VALUE
        while (i != 0) {
            buf[--pos] = Character.forDigit(-(i % radix), radix);
            i /= radix;
        }
        if (negative) buf[--pos] = '-';
        return new String(buf, pos, buf.length - pos);
    }
}
