// String behaviour of the class library. Each case leaves its result in s, i or z; the
// "expect:" comment above it gives the result, and classlib_test runs every case.
// Bad indexes and null arguments must give the documented values: the VM cannot throw.
public class StringTest {
    static String s;
    static int i;
    static boolean z;

    // expect: 5
    static void lengthOfText() { i = "hello".length(); }
    // expect: 0
    static void lengthOfEmpty() { i = "".length(); }

    // expect: 101
    static void charAtInside() { i = "hello".charAt(1); }
    // expect: 0
    static void charAtNegative() { i = "hello".charAt(-1); }
    // expect: 0
    static void charAtPastEnd() { i = "hello".charAt(5); }

    // expect: true
    static void equalsSameText() { z = "abc".equals(new String("abc")); }
    // expect: false
    static void equalsOtherChar() { z = "abc".equals("abd"); }
    // expect: false
    static void equalsPrefix() { z = "abc".equals("ab"); }
    // expect: false
    static void equalsNull() { z = "abc".equals(null); }
    // expect: false
    static void equalsNonString() { z = "Object".equals(new Object()); }
    // expect: true
    static void equalsIgnoringCase() { z = "HeLLo".equalsIgnoreCase("hello"); }
    // expect: false
    static void equalsIgnoreCaseOther() { z = "hello".equalsIgnoreCase("hellp"); }
    // '@' and '`' differ only in the case bit but are not letters.
    // expect: false
    static void equalsIgnoreCaseNonLetters() { z = "@".equalsIgnoreCase("`"); }
    // expect: false
    static void equalsIgnoreCaseNull() { z = "a".equalsIgnoreCase(null); }

    // expect: 99162322
    static void hashCodeOfText() { i = "hello".hashCode(); }
    // expect: 0
    static void hashCodeOfEmpty() { i = "".hashCode(); }

    // expect: -1
    static void compareToLess() { i = "apple".compareTo("banana"); }
    // expect: 1
    static void compareToGreater() { i = "b".compareTo("a"); }
    // expect: -2
    static void compareToPrefix() { i = "ab".compareTo("abcd"); }
    // expect: 0
    static void compareToEqual() { i = "abc".compareTo("abc"); }
    // expect: 3
    static void compareToNull() { i = "abc".compareTo(null); }

    // expect: 2
    static void indexOfChar() { i = "hello".indexOf('l'); }
    // expect: 3
    static void indexOfCharFrom() { i = "hello".indexOf('l', 3); }
    // expect: -1
    static void indexOfCharFromPast() { i = "hello".indexOf('l', 4); }
    // expect: 0
    static void indexOfCharNegativeFrom() { i = "hello".indexOf('h', -5); }
    // expect: -1
    static void indexOfCharMissing() { i = "hello".indexOf('z'); }
    // expect: 3
    static void indexOfString() { i = "hello".indexOf("lo"); }
    // expect: 1
    static void indexOfStringOverlap() { i = "aaab".indexOf("aab"); }
    // expect: 3
    static void indexOfStringFrom() { i = "hello".indexOf("l", 3); }
    // expect: 0
    static void indexOfEmpty() { i = "hello".indexOf(""); }
    // expect: 5
    static void indexOfEmptyPastEnd() { i = "hello".indexOf("", 99); }
    // expect: -1
    static void indexOfLonger() { i = "hello".indexOf("hello!"); }
    // expect: -1
    static void indexOfNull() { i = "hello".indexOf(null); }

    // expect: 3
    static void lastIndexOfChar() { i = "hello".lastIndexOf('l'); }
    // expect: 2
    static void lastIndexOfCharFrom() { i = "hello".lastIndexOf('l', 2); }
    // expect: 3
    static void lastIndexOfCharFromPast() { i = "hello".lastIndexOf('l', 99); }
    // expect: -1
    static void lastIndexOfCharNegative() { i = "hello".lastIndexOf('h', -1); }
    // expect: 8
    static void lastIndexOfString() { i = "hello hello".lastIndexOf("ll"); }
    // expect: 2
    static void lastIndexOfStringFrom() { i = "hello hello".lastIndexOf("ll", 7); }
    // expect: -1
    static void lastIndexOfStringBefore() { i = "hello".lastIndexOf("ll", 1); }
    // expect: 5
    static void lastIndexOfEmpty() { i = "hello".lastIndexOf(""); }
    // expect: -1
    static void lastIndexOfNull() { i = "hello".lastIndexOf((String) null); }

    // expect: "ello"
    static void substringFrom() { s = "hello".substring(1); }
    // expect: "el"
    static void substringRange() { s = "hello".substring(1, 3); }
    // expect: "he"
    static void substringNegativeBegin() { s = "hello".substring(-2, 2); }
    // expect: "llo"
    static void substringEndPastLength() { s = "hello".substring(2, 99); }
    // expect: ""
    static void substringReversed() { s = "hello".substring(3, 1); }
    // expect: ""
    static void substringAtEnd() { s = "hello".substring(5); }
    // expect: true
    static void substringWholeIsSame() {
        String t = "hello";
        z = t.substring(0) == t;
    }

    // expect: "abcd"
    static void concatTexts() { s = "ab".concat("cd"); }
    // expect: "ab"
    static void concatNull() { s = "ab".concat(null); }
    // expect: "x"
    static void concatToEmpty() { s = "".concat("x"); }

    // expect: true
    static void startsWithPrefix() { z = "hello".startsWith("he"); }
    // expect: false
    static void startsWithOther() { z = "hello".startsWith("hex"); }
    // expect: true
    static void startsWithAtOffset() { z = "hello".startsWith("lo", 3); }
    // expect: true
    static void startsWithEmptyAtEnd() { z = "hello".startsWith("", 5); }
    // expect: false
    static void startsWithNegativeOffset() { z = "hello".startsWith("h", -1); }
    // expect: false
    static void startsWithPastEnd() { z = "hello".startsWith("o", 5); }
    // expect: false
    static void startsWithNull() { z = "hello".startsWith(null); }
    // expect: true
    static void endsWithSuffix() { z = "hello".endsWith("lo"); }
    // expect: false
    static void endsWithLonger() { z = "hello".endsWith("hello!"); }
    // expect: true
    static void endsWithEmpty() { z = "hello".endsWith(""); }
    // expect: false
    static void endsWithNull() { z = "hello".endsWith(null); }

    // expect: "a b"
    static void trimBothEnds() { s = " \t a b \n ".trim(); }
    // expect: ""
    static void trimOnlyBlanks() { s = "   ".trim(); }
    // expect: true
    static void trimNothingToDo() {
        String t = "x y";
        z = t.trim() == t;
    }

    // expect: "HELLO, WORLD!"
    static void upperCase() { s = "Hello, World!".toUpperCase(); }
    // expect: "hello, world!"
    static void lowerCase() { s = "Hello, World!".toLowerCase(); }
    // The characters around the letter ranges stay as they are.
    // expect: "@[`{AZAZ"
    static void upperCaseBounds() { s = "@[`{azAZ".toUpperCase(); }
    // expect: "@[`{azaz"
    static void lowerCaseBounds() { s = "@[`{azAZ".toLowerCase(); }

    // expect: "heLLo"
    static void replaceChars() { s = "hello".replace('l', 'L'); }
    // expect: true
    static void replaceAbsentIsSame() {
        String t = "hello";
        z = t.replace('z', 'y') == t;
    }

    // expect: "hellojello"
    static void toCharArrayIsCopy() {
        String t = "hello";
        char[] c = t.toCharArray();
        c[0] = 'j';
        s = t + new String(c);
    }

    // expect: "xellx"
    static void getCharsRange() {
        char[] c = {'x', 'x', 'x', 'x', 'x'};
        "hello".getChars(1, 4, c, 1);
        s = new String(c);
    }

    // expect: "xx"
    static void getCharsBadRanges() {
        char[] c = {'x', 'x'};
        "hello".getChars(0, 3, c, 0);
        "hello".getChars(3, 1, c, 0);
        "hello".getChars(0, 1, c, -1);
        "hello".getChars(0, 1, null, 0);
        s = new String(c);
    }

    // expect: "0"
    static void valueOfZero() { s = String.valueOf(0); }
    // expect: "42"
    static void valueOfPositive() { s = String.valueOf(42); }
    // expect: "-42"
    static void valueOfNegative() { s = String.valueOf(-42); }
    // expect: "2147483647"
    static void valueOfMaxInt() { s = String.valueOf(2147483647); }
    // expect: "-2147483648"
    static void valueOfMinInt() { s = String.valueOf(-2147483648); }
    // expect: "x"
    static void valueOfChar() { s = String.valueOf('x'); }
    // expect: "true"
    static void valueOfTrue() { s = String.valueOf(true); }
    // expect: "false"
    static void valueOfFalse() { s = String.valueOf(false); }
    // expect: "null"
    static void valueOfNullObject() { s = String.valueOf((Object) null); }
    // expect: "Object"
    static void valueOfObject() { s = String.valueOf(new Object()); }
    // expect: "1.500000"
    static void valueOfFloat() { s = String.valueOf(1.5f); }
    // expect: "abc"
    static void valueOfCharArray() { s = String.valueOf(new char[] {'a', 'b', 'c'}); }
    // expect: "bc"
    static void valueOfCharArrayRange() { s = String.valueOf(new char[] {'a', 'b', 'c'}, 1, 2); }

    // expect: "abc"
    static void newStringClampedRange() { s = new String(new char[] {'a', 'b', 'c'}, -1, 99); }
    // expect: "c"
    static void newStringCountPastEnd() { s = new String(new char[] {'a', 'b', 'c'}, 2, 5); }
    // expect: ""
    static void newStringNullArray() { s = new String((char[]) null); }
    // expect: ""
    static void newStringEmpty() { s = new String(); }
    // expect: "ab"
    static void newStringCopiesArray() {
        char[] c = {'a', 'b'};
        String t = new String(c);
        c[0] = 'z';
        s = t;
    }
    // expect: "abc"
    static void newStringOfString() { s = new String("abc"); }
    // expect: "abc"
    static void newStringOfBuffer() { s = new String(new StringBuffer("ab").append('c')); }
    // expect: "Hi"
    static void newStringOfBytes() { s = new String(new byte[] {72, 105}); }
    // A byte becomes a sign-extended character, as in the VM's own Strings.
    // expect: 65513
    static void newStringOfHighByte() { i = new String(new byte[] {(byte) 0xE9}).charAt(0); }
    // expect: -23
    static void getBytesLowBytes() { i = new String(new char[] {(char) 0x1E9}).getBytes()[0]; }

    // expect: true
    static void toStringIsSame() {
        String t = "abc";
        z = t.toString() == t;
    }

    static String joined(String[] pieces) {
        StringBuffer b = new StringBuffer();
        b.append(pieces.length);
        for (int k = 0; k < pieces.length; k++) b.append('[').append(pieces[k]).append(']');
        return b.toString();
    }
    // expect: "3[a][b][c]"
    static void splitPlain() { s = joined("a,b,c".split(',')); }
    // Empty pieces are kept wherever they fall: one more piece than separators.
    // expect: "4[a][][b][]"
    static void splitKeepsEmptyPieces() { s = joined("a,,b,".split(',')); }
    // expect: "3[][x][]"
    static void splitAtBothEnds() { s = joined(",x,".split(',')); }
    // expect: "1[]"
    static void splitEmpty() { s = joined("".split(',')); }
    // expect: "1[abc]"
    static void splitWithoutSeparator() { s = joined("abc".split(';')); }
    // expect: "3[][][]"
    static void splitOnlySeparators() { s = joined("..".split('.')); }

    // byte and short values take the int overload.
    // expect: "-128 -32768 65"
    static void valueOfByteShortChar() { byte b = -128; short h = -32768; char c = 'A'; s = String.valueOf(b) + " " + String.valueOf(h) + " " + String.valueOf((int) c); }
    // expect: "bcd"
    static void copyValueOfRange() {
        char[] c = {'a', 'b', 'c', 'd'};
        String t = String.copyValueOf(c, 1, 9);
        c[1] = 'z';
        s = t;
    }
    // expect: "ab|"
    static void copyValueOfWhole() { s = String.copyValueOf(new char[] {'a', 'b'}) + "|" + String.copyValueOf(null); }

    // Called by the test with many floats, compared with the C library's "%f".
    static void floatText(float f) { s = String.valueOf(f); }
}
