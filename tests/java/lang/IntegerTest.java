// java.lang.Integer and java.lang.Character. Each case leaves its result in s, i or z; the
// "expect:" comment above it gives the result, and classlib_test runs every case.
public class IntegerTest {
    static String s;
    static int i;
    static boolean z;

    // expect: "-2147483648 2147483647"
    static void limits() { s = Integer.MIN_VALUE + " " + Integer.MAX_VALUE; }
    // expect: "42 -17 7 0 -2147483648 2147483647"
    static void parseDecimal() { s = Integer.parseInt("42") + " " + Integer.parseInt("-17") + " " + Integer.parseInt("+007") + " " + Integer.parseInt("0") + " " + Integer.parseInt("-2147483648") + " " + Integer.parseInt("2147483647"); }
    // Every kind of bad text gives the fallback, and only bad text does.
    // expect: "-1 -1 -1 -1 -1 -1 -1 -1 -1 -1 0"
    static void parseBadTextGivesFallback() {
        String[] bad = {"", "-", "+", " 1", "1 ", "12a", "2147483648", "-2147483649", "--1", null};
        s = "";
        for (int k = 0; k < bad.length; k++) s += Integer.parseInt(bad[k], 10, -1) + " ";
        s += Integer.parseInt("0", 10, -1);
    }
    // expect: "0 0"
    static void parseBadTextWithoutFallbackIsZero() { s = Integer.parseInt("x") + " " + Integer.parseInt("99999999999", 10); }
    // expect: "255 -255 5 35 2147483647 -2147483648 0"
    static void parseRadix() { s = Integer.parseInt("ff", 16) + " " + Integer.parseInt("-FF", 16) + " " + Integer.parseInt("101", 2) + " " + Integer.parseInt("z", 36) + " " + Integer.parseInt("7fffffff", 16) + " " + Integer.parseInt("-80000000", 16) + " " + Integer.parseInt("2", 2); }
    // expect: "7 7"
    static void parseBadRadixGivesFallback() { s = Integer.parseInt("1", 1, 7) + " " + Integer.parseInt("1", 37, 7); }
    // expect: "true true false false false true false"
    static void isInteger() { s = Integer.isInteger("-12") + " " + Integer.isInteger("0") + " " + Integer.isInteger("1.5") + " " + Integer.isInteger("") + " " + Integer.isInteger(null) + " " + Integer.isInteger("Zz", 36) + " " + Integer.isInteger("80000000", 16); }
    // expect: "0 -45 2147483647 -2147483648"
    static void toStringDecimal() { s = Integer.toString(0) + " " + Integer.toString(-45) + " " + Integer.toString(Integer.MAX_VALUE) + " " + Integer.toString(Integer.MIN_VALUE); }
    // expect: "ff -101 zz -80000000 11111111111111111111111111111111 255"
    static void toStringRadix() { s = Integer.toString(255, 16) + " " + Integer.toString(-5, 2) + " " + Integer.toString(1295, 36) + " " + Integer.toString(Integer.MIN_VALUE, 16) + " " + Integer.toString(-1 >>> 1, 2) + "1 " + Integer.toString(255, 99); }
    // Text and back in every radix, at the ends of the range and between.
    // expect: true
    static void toStringParsesBack() {
        int[] values = {0, 1, -1, 35, -36, 1000000, Integer.MIN_VALUE, Integer.MAX_VALUE, -123456789};
        z = true;
        for (int radix = 2; radix <= 36; radix++) {
            for (int k = 0; k < values.length; k++) {
                String t = Integer.toString(values[k], radix);
                if (Integer.parseInt(t, radix, 12345) != values[k] || !Integer.isInteger(t, radix)) z = false;
            }
        }
    }
    // expect: "5 true false false 5 -5"
    static void wrapper() { Integer a = new Integer(5); s = a.intValue() + " " + a.equals(new Integer(5)) + " " + a.equals(new Integer(6)) + " " + a.equals("5") + " " + a + " " + new Integer(-5).hashCode(); }

    // The classes of every ASCII character, as strings of the characters in each.
    static String charsWhere(int test) {
        StringBuffer b = new StringBuffer();
        for (char c = 0; c < 128; c++) {
            boolean in;
            if (test == 0) in = Character.isDigit(c);
            else if (test == 1) in = Character.isLetter(c);
            else if (test == 2) in = Character.isLetterOrDigit(c);
            else if (test == 3) in = Character.isUpperCase(c);
            else in = Character.isLowerCase(c);
            if (in) b.append(c);
        }
        return b.toString();
    }
    // expect: "0123456789"
    static void digits() { s = charsWhere(0); }
    // expect: "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
    static void letters() { s = charsWhere(1); }
    // expect: "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
    static void lettersOrDigits() { s = charsWhere(2); }
    // expect: "ABCDEFGHIJKLMNOPQRSTUVWXYZ|abcdefghijklmnopqrstuvwxyz"
    static void cases() { s = charsWhere(3) + "|" + charsWhere(4); }
    // expect: "9 10 11 12 13 28 29 30 31 32 "
    static void whitespace() {
        s = "";
        for (char c = 0; c < 256; c++) {
            if (Character.isWhitespace(c)) s += (int) c + " ";
        }
    }
    // Characters above ASCII are none of these.
    // expect: false
    static void wideCharsAreNothing() { char c = '\u00C9'; z = Character.isLetter(c) || Character.isUpperCase(c) || Character.isWhitespace('\u00A0') || Character.isDigit('\u0660'); }
    // expect: "AZ@[`{ az@[`{"
    static void caseMapping() { s = "" + Character.toUpperCase('a') + Character.toUpperCase('z') + Character.toUpperCase('@') + Character.toUpperCase('[') + Character.toUpperCase('`') + Character.toUpperCase('{') + " " + Character.toLowerCase('A') + Character.toLowerCase('Z') + Character.toLowerCase('@') + Character.toLowerCase('[') + Character.toLowerCase('`') + Character.toLowerCase('{'); }
    // expect: "7 -1 15 15 -1 35 -1 -1 1"
    static void digitValues() { s = Character.digit('7', 10) + " " + Character.digit('7', 7) + " " + Character.digit('f', 16) + " " + Character.digit('F', 16) + " " + Character.digit('g', 16) + " " + Character.digit('Z', 36) + " " + Character.digit('1', 1) + " " + Character.digit('/', 37) + " " + Character.digit('1', 2); }
    // expect: "7fz|0|0|0|0"
    static void forDigitValues() { s = "" + Character.forDigit(7, 10) + Character.forDigit(15, 16) + Character.forDigit(35, 36) + "|" + (int) Character.forDigit(10, 10) + "|" + (int) Character.forDigit(-1, 10) + "|" + (int) Character.forDigit(1, 1) + "|" + (int) Character.forDigit(1, 37); }
}
