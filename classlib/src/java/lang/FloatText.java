// Float to text in plain Java, with the output of C's "%f" (six decimals), using only int
// arithmetic: the library has no long or double.
package java.lang;

/**
 * Formats a float exactly as the machine's float-to-text native does, so that String.valueOf
 * can switch to that native without any change in output.
 *
 * <p>A finite float is mantissa * 2^exponent with an integer mantissa; its decimal expansion is
 * finite, so it is computed exactly in a small big number (limbs of four decimal digits) and
 * rounded to six decimals once, to nearest with ties to even as the C library does.
 */
final class FloatText {
    private FloatText() {}

    private static final float INFINITY = 1.0f / 0.0f;
    private static final int BASE = 10000;

    static String format(float f) {
        // In this machine a NaN compares equal to every float (elsewhere unequal to itself),
        // so it is told apart as the one value equal to both 0 and 1.
        if (f != f || (f == 0f && f == 1f)) return "NaN";
        // Negative zero is not below zero and so prints as "0.000000", as the native does.
        boolean negative = f < 0;
        if (negative) f = -f;
        if (f == INFINITY) return negative ? "-Inf" : "Inf";

        // Scale into [2^23, 2^24), where every float is an integer; scaling by 2 is exact.
        int exponent = 0;
        if (f != 0) {
            while (f >= 16777216f) {
                f *= 0.5f;
                exponent++;
            }
            while (f < 8388608f) {
                f *= 2f;
                exponent--;
            }
        }
        char[] digits = decimalDigits((int) f, exponent);
        int fractionDigits = exponent < 0 ? -exponent : 0;
        int intLen = digits.length - fractionDigits;

        // Layout: sign, a spare place for a carry out of the integer digits, the integer digits
        // (at least one), the point, six decimals.
        int intDigits = intLen > 0 ? intLen : 1;
        char[] text = new char[2 + intDigits + 7];
        int start = 2;
        for (int i = 0; i < intDigits; i++)
            text[start + i] = digitAt(digits, intLen - intDigits + i);
        text[start + intDigits] = '.';
        for (int i = 0; i < 6; i++) text[start + intDigits + 1 + i] = digitAt(digits, intLen + i);

        if (fractionDigits > 6 && roundsUp(digits, intLen + 6, text[text.length - 1])) {
            int i = text.length - 1;
            while (true) {
                if (text[i] == '.') {
                    i--;
                } else if (text[i] == '9') {
                    text[i--] = '0';
                } else if (i < start) {
                    text[i] = '1';
                    start = i;
                    break;
                } else {
                    text[i]++;
                    break;
                }
            }
        }
        if (negative) text[--start] = '-';
        return new String(text, start, text.length - start);
    }

    // Whether dropping digits[first..] rounds the kept digits up: above half, or exactly half
    // with an odd last kept digit.
    private static boolean roundsUp(char[] digits, int first, char lastKept) {
        char d = digitAt(digits, first);
        if (d != '5') return d > '5';
        for (int i = first + 1; i < digits.length; i++) {
            if (digits[i] != '0') return true;
        }
        return (lastKept - '0') % 2 == 1;
    }

    // The digit at index, '0' outside the array (leading and trailing zeros).
    private static char digitAt(char[] digits, int index) {
        if (index < 0 || index >= digits.length) return '0';
        return digits[index];
    }

    // Decimal digits of mantissa * 2^exponent, most significant first, without leading zeros.
    // For a negative exponent e they are those of mantissa * 5^-e, with -e of them after the
    // point: 2^e = 5^-e / 10^-e.
    private static char[] decimalDigits(int mantissa, int exponent) {
        // 2^24 * 5^172 has 128 digits: 32 limbs.
        int[] limbs = new int[34];
        int used = 0;
        for (int m = mantissa; m != 0; m /= BASE) limbs[used++] = m % BASE;
        if (exponent >= 0) {
            for (int e = exponent; e > 0; e -= 13)
                used = multiply(limbs, used, e >= 13 ? 8192 : 1 << e);
        } else {
            for (int e = -exponent; e > 0; e -= 6)
                used = multiply(limbs, used, e >= 6 ? 15625 : pow5(e));
        }
        if (used == 0) {
            char[] zero = new char[1];
            zero[0] = '0';
            return zero;
        }
        char[] d = new char[used * 4];
        for (int i = 0; i < used; i++) {
            int limb = limbs[used - 1 - i];
            for (int j = 3; j >= 0; j--) {
                d[i * 4 + j] = (char) ('0' + limb % 10);
                limb /= 10;
            }
        }
        int lead = 0;
        while (d[lead] == '0') lead++;
        char[] result = new char[d.length - lead];
        for (int i = 0; i < result.length; i++) result[i] = d[lead + i];
        return result;
    }

    // limbs[0..used) *= factor (at most 15625, so a limb product fits an int); the new count.
    private static int multiply(int[] limbs, int used, int factor) {
        int carry = 0;
        for (int i = 0; i < used; i++) {
            int p = limbs[i] * factor + carry;
            limbs[i] = p % BASE;
            carry = p / BASE;
        }
        while (carry != 0) {
            limbs[used++] = carry % BASE;
            carry /= BASE;
        }
        return used;
    }

    private static int pow5(int e) {
        int p = 1;
        while (e-- > 0) p *= 5;
        return p;
    }
}
