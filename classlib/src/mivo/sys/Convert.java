// Conversions between numbers and text, and between a float and its bits. Text is 8-bit: each
// character stands for one byte.
package mivo.sys;

public final class Convert {
    private Convert() {}

    /**
     * The decimal number in s: an optional leading '-' and the digits 0 to 9, nothing else (no
     * blanks, no '+'). Any other text, and null, give 0; digits beyond the int range wrap
     * modulo 2^32.
     */
    public static native int toInt(String s);

    /** The decimal text of i, with a '-' for negative numbers. */
    public static native String toString(int i);

    /**
     * The text of f with exactly six decimals, rounded ("1.500000", "-0.250000"); "Inf", "-Inf"
     * and "NaN" for the special values.
     */
    public static native String toString(float f);

    /** A one-character String of the low byte of c; the empty String when that byte is 0. */
    public static native String toString(char c);

    /** "true" or "false". */
    public static native String toString(boolean b);

    /** The IEEE 754 bits of f, unchanged (NaN patterns included). */
    public static native int toIntBitwise(float f);

    /** The float whose IEEE 754 bits are i. */
    public static native float toFloatBitwise(int i);
}
