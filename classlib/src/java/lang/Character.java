// Classes of characters, case and digits. Text is 8-bit, and the tests cover ASCII only, as
// String's case mapping does.
package java.lang;

/**
 * Character tests and conversions for ASCII: letters are A to Z and a to z, digits 0 to 9,
 * white space the blank, '\t', '\n', '\u000B', '\f', '\r' and the separators '\u001C' to
 * '\u001F'. Every other character is none of these and keeps its case.
 */
public final class Character {
    private Character() {}

    public static final int MIN_RADIX = 2;
    public static final int MAX_RADIX = 36;
    public static final char MIN_VALUE = '\u0000';
    public static final char MAX_VALUE = '\uFFFF';

    public static boolean isDigit(char c) { return c >= '0' && c <= '9'; }

    public static boolean isLetter(char c) { return isUpperCase(c) || isLowerCase(c); }

    public static boolean isLetterOrDigit(char c) { return isLetter(c) || isDigit(c); }

    public static boolean isWhitespace(char c) {
        return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '\u001C' && c <= '\u001F');
    }

    public static boolean isUpperCase(char c) { return c >= 'A' && c <= 'Z'; }

    public static boolean isLowerCase(char c) { return c >= 'a' && c <= 'z'; }

    /** a to z become A to Z; other characters come back unchanged. */
    public static char toUpperCase(char c) { return isLowerCase(c) ? (char) (c - 32) : c; }

    /** A to Z become a to z; other characters come back unchanged. */
    public static char toLowerCase(char c) { return isUpperCase(c) ? (char) (c + 32) : c; }

    /**
     * The value of c as a digit of radix (2 to 36): 0 to 9, then letters of either case for 10
     * to 35. -1 when c is no digit of that radix or the radix is bad.
     */
    public static int digit(char c, int radix) {
        if (radix < MIN_RADIX || radix > MAX_RADIX) return -1;
        int d = -1;
        if (isDigit(c)) {
            d = c - '0';
        } else if (isLetter(c)) {
            d = toLowerCase(c) - 'a' + 10;
        }
        return d < radix ? d : -1;
    }

    /**
     * The character of digit in radix (2 to 36): '0' to '9', then 'a' to 'z'. '\0' when the
     * digit is outside 0 .. radix - 1 or the radix is bad.
     */
    public static char forDigit(int digit, int radix) {
        if (radix < MIN_RADIX || radix > MAX_RADIX || digit < 0 || digit >= radix) return '\0';
        return (char) (digit < 10 ? '0' + digit : 'a' + digit - 10);
    }
}
