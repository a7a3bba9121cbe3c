// StringBuffer behaviour and every form of string concatenation the compiler produces. Each
// case leaves its result in s, i or z; the "expect:" comment above it gives the result.
public class StringBufferTest {
    static String s;
    static int i;
    static boolean z;

    // expect: "a1ctrue1.500000null"
    static void concatEveryType() {
        int n = 1;
        char c = 'c';
        boolean b = true;
        float f = 1.5f;
        String none = null;
        s = "a" + n + c + b + f + none;
    }
    // expect: "5b"
    static void concatIntFirst() {
        int n = 5;
        s = n + "b";
    }
    // expect: "qr"
    static void concatCharFirst() {
        char c = 'q';
        s = c + "r";
    }
    // expect: "false!"
    static void concatBooleanFirst() {
        boolean b = false;
        s = b + "!";
    }
    // expect: "-0.250000"
    static void concatFloatFirst() {
        float f = -0.25f;
        s = f + "";
    }
    // expect: "nullx"
    static void concatNullObject() {
        Object o = null;
        s = o + "x";
    }
    // expect: "nullnull"
    static void concatNullStrings() {
        String a = null;
        s = a + a;
    }
    // expect: "<Object>"
    static void concatObject() {
        Object o = new Object();
        s = "<" + o + ">";
    }
    // expect: "-37"
    static void concatShortAndByte() {
        short h = -3;
        byte y = 7;
        s = "" + h + y;
    }
    // expect: "3c"
    static void concatIntsAddFirst() {
        int a = 1;
        int b = 2;
        s = a + b + "c";
    }
    // expect: "0123456789"
    static void concatInLoop() {
        s = "";
        for (int k = 0; k < 10; k++) s += k;
    }

    // expect: "x7ytrue"
    static void appendChain() {
        s = new StringBuffer().append('x').append(7).append("y").append(true).toString();
    }
    // expect: "null"
    static void appendNullString() { s = new StringBuffer().append((String) null).toString(); }
    // expect: "null"
    static void appendNullArray() { s = new StringBuffer().append((char[]) null).toString(); }
    // expect: "<ab"
    static void appendCharArray() {
        s = new StringBuffer("<").append(new char[] {'a', 'b'}).toString();
    }
    // expect: "bcd"
    static void appendCharArrayRange() {
        s = new StringBuffer().append(new char[] {'a', 'b', 'c', 'd'}, 1, 3).toString();
    }
    // expect: "cd"
    static void appendCharArrayClamped() {
        s = new StringBuffer().append(new char[] {'a', 'b', 'c', 'd'}, 2, 99).toString();
    }
    // expect: "0.100000"
    static void appendFloat() { s = new StringBuffer().append(0.1f).toString(); }
    // expect: "null"
    static void bufferOfNull() { s = new StringBuffer((String) null).toString(); }

    // expect: 16
    static void initialCapacity() { i = new StringBuffer().capacity(); }
    // expect: "ok"
    static void negativeCapacity() {
        StringBuffer b = new StringBuffer(-1);
        s = b.append("ok").toString();
    }
    // expect: 1000
    static void growsPastCapacity() {
        StringBuffer b = new StringBuffer(1);
        for (int k = 0; k < 1000; k++) b.append((char) ('a' + k % 26));
        i = b.length();
        if (b.charAt(999) != 'a' + 999 % 26 || b.charAt(0) != 'a') i = -1;
    }

    // expect: 5
    static void lengthOfText() { i = new StringBuffer("hello").length(); }
    // expect: 111
    static void charAtInside() { i = new StringBuffer("hello").charAt(4); }
    // Capacity beyond the text does not count as inside.
    // expect: 0
    static void charAtPastLength() { i = new StringBuffer("hello").charAt(5); }
    // expect: 0
    static void charAtNegative() { i = new StringBuffer("hello").charAt(-1); }
    // expect: "Jello"
    static void setCharAtInside() {
        StringBuffer b = new StringBuffer("hello");
        b.setCharAt(0, 'J');
        s = b.toString();
    }
    // expect: "hello"
    static void setCharAtOutside() {
        StringBuffer b = new StringBuffer("hello");
        b.setCharAt(5, 'J');
        b.setCharAt(-1, 'J');
        s = b.toString();
    }

    // expect: "he"
    static void setLengthShorter() {
        StringBuffer b = new StringBuffer("hello");
        b.setLength(2);
        s = b.toString();
    }
    // Growing again pads with '\0', not with the characters cut before.
    // expect: "he\0\0"
    static void setLengthLongerPads() {
        StringBuffer b = new StringBuffer("hello");
        b.setLength(2);
        b.setLength(4);
        s = b.toString();
    }
    // expect: ""
    static void setLengthNegative() {
        StringBuffer b = new StringBuffer("hello");
        b.setLength(-1);
        s = b.toString();
    }

    // expect: "abcd"
    static void insertString() { s = new StringBuffer("cd").insert(0, "ab").toString(); }
    // expect: "abx"
    static void insertPastEnd() { s = new StringBuffer("ab").insert(99, "x").toString(); }
    // expect: "xab"
    static void insertNegative() { s = new StringBuffer("ab").insert(-5, 'x').toString(); }
    // expect: "ab42cd"
    static void insertInt() { s = new StringBuffer("abcd").insert(2, 42).toString(); }
    // expect: "atrueb"
    static void insertBoolean() { s = new StringBuffer("ab").insert(1, true).toString(); }
    // expect: "a2.500000b"
    static void insertFloat() { s = new StringBuffer("ab").insert(1, 2.5f).toString(); }
    // expect: "anullb"
    static void insertNull() { s = new StringBuffer("ab").insert(1, (Object) null).toString(); }
    // expect: "axyb"
    static void insertCharArray() {
        s = new StringBuffer("ab").insert(1, new char[] {'x', 'y'}).toString();
    }
    // expect: "0123456789abcdefghij"
    static void insertGrows() {
        StringBuffer b = new StringBuffer(2);
        b.append("abcdefghij");
        s = b.insert(0, "0123456789").toString();
    }

    // expect: "hlo"
    static void deleteRange() { s = new StringBuffer("hello").delete(1, 3).toString(); }
    // expect: "hello"
    static void deleteReversed() { s = new StringBuffer("hello").delete(3, 1).toString(); }
    // expect: "hel"
    static void deletePastEnd() { s = new StringBuffer("hello").delete(3, 99).toString(); }
    // expect: "ello"
    static void deleteCharAtFirst() { s = new StringBuffer("hello").deleteCharAt(0).toString(); }
    // expect: "hello"
    static void deleteCharAtOutside() { s = new StringBuffer("hello").deleteCharAt(5).toString(); }

    // expect: "olleh"
    static void reverseOdd() { s = new StringBuffer("hello").reverse().toString(); }
    // expect: "ba"
    static void reverseEven() { s = new StringBuffer("ab").reverse().toString(); }
    // expect: ""
    static void reverseEmpty() { s = new StringBuffer().reverse().toString(); }

    // expect: "abxb"
    static void toStringIsSnapshot() {
        StringBuffer b = new StringBuffer("ab");
        String t = b.toString();
        b.setCharAt(0, 'x');
        s = t + b;
    }

    // expect: "-ell"
    static void getCharsRange() {
        char[] c = {'-', '-', '-', '-'};
        new StringBuffer("hello").getChars(1, 4, c, 1);
        s = new String(c);
    }
    // The capacity beyond the text is not part of it.
    // expect: "--"
    static void getCharsPastLength() {
        char[] c = {'-', '-'};
        new StringBuffer("he").getChars(1, 3, c, 0);
        s = new String(c);
    }
}
