// Immutable text. Stored in the archive as mivo/lang/String; its class file names itself
// java/lang/String, the name the compiler and the machine use.
package java.lang;

import mivo.sys.Vm;

/**
 * An immutable sequence of 16-bit characters.
 *
 * <p>The only instance field is the character array, and its length is the String's length:
 * the machine makes Strings itself (constants, native results) by filling slot 0 and nothing
 * else, so no other field could be relied on.
 *
 * <p>The machine cannot throw exceptions, so no method here throws: bad indexes and ranges are
 * clamped to the text, a missing character reads as '\0', and null arguments count as empty
 * (or as "null" where Java would print them). Each method says what it does with them.
 *
 * <p>Case mapping covers ASCII letters only. Byte conversions follow the machine's 8-bit rule:
 * a byte becomes one character (sign-extended), a character gives back its low byte.
 */
public final class String {
    char[] chars;

    private static final char[] EMPTY = new char[0];

    public String() { chars = EMPTY; }

    /** A copy of the array; null gives the empty String. */
    public String(char[] value) { chars = value == null ? EMPTY : copyOf(value, 0, value.length); }

    /** A copy of value[offset..offset+count), with the range clamped to the array. */
    public String(char[] value, int offset, int count) {
        if (value == null) {
            chars = EMPTY;
            return;
        }
        offset = clamp(offset, 0, value.length);
        count = clamp(count, 0, value.length - offset);
        chars = copyOf(value, offset, count);
    }

    /** Shares the characters of original, which never change; null gives the empty String. */
    public String(String original) { chars = original == null ? EMPTY : original.chars; }

    /** The current contents of buffer; null gives the empty String. */
    public String(StringBuffer buffer) {
        chars = buffer == null ? EMPTY : copyOf(buffer.value, 0, buffer.count);
    }

    /** One character per byte, sign-extended; null gives the empty String. */
    public String(byte[] bytes) { this(bytes, 0, bytes == null ? 0 : bytes.length); }

    /** One character per byte of bytes[offset..offset+count), the range clamped. */
    public String(byte[] bytes, int offset, int count) {
        if (bytes == null) {
            chars = EMPTY;
            return;
        }
        offset = clamp(offset, 0, bytes.length);
        count = clamp(count, 0, bytes.length - offset);
        char[] c = new char[count];
        for (int i = 0; i < count; i++) c[i] = (char) bytes[offset + i];
        chars = c;
    }

    // Takes ownership of an array nobody else holds.
    String(char[] owned, boolean unused) { chars = owned; }

    public int length() { return chars.length; }

    /** The character at index, or '\0' when index is outside the String. */
    public char charAt(int index) {
        if (index < 0 || index >= chars.length) return '\0';
        return chars[index];
    }

    /**
     * Copies chars[srcBegin..srcEnd) to dst[dstBegin..]; copies nothing when dst is null or a
     * range lies outside its array.
     */
    public void getChars(int srcBegin, int srcEnd, char[] dst, int dstBegin) {
        if (dst == null || srcBegin < 0 || srcEnd > chars.length || srcBegin > srcEnd) return;
        if (dstBegin < 0 || dstBegin > dst.length - (srcEnd - srcBegin)) return;
        Vm.copyArray(chars, srcBegin, dst, dstBegin, srcEnd - srcBegin);
    }

    public char[] toCharArray() { return copyOf(chars, 0, chars.length); }

    /** The low byte of every character. */
    public byte[] getBytes() {
        int n = chars.length;
        byte[] b = new byte[n];
        for (int i = 0; i < n; i++) b[i] = (byte) chars[i];
        return b;
    }

    public boolean equals(Object other) {
        if (this == other) return true;
        if (!(other instanceof String)) return false;
        return sameChars(chars, ((String) other).chars, false);
    }

    /** Equality with ASCII letters compared without case; false for null. */
    public boolean equalsIgnoreCase(String other) {
        if (other == null) return false;
        return sameChars(chars, other.chars, true);
    }

    /** s[0]*31^(n-1) + s[1]*31^(n-2) + ... + s[n-1], as in standard Java. */
    public int hashCode() {
        int h = 0;
        char[] c = chars;
        for (int i = 0; i < c.length; i++) h = 31 * h + c[i];
        return h;
    }

    /**
     * Lexicographic comparison of the characters: the difference of the first two that differ,
     * else the difference of the lengths. null compares as the empty String.
     */
    public int compareTo(String other) {
        char[] a = chars;
        char[] b = other == null ? EMPTY : other.chars;
        int n = a.length < b.length ? a.length : b.length;
        for (int i = 0; i < n; i++) {
            if (a[i] != b[i]) return a[i] - b[i];
        }
        return a.length - b.length;
    }

    public int indexOf(int ch) { return indexOf(ch, 0); }

    /** First index at or after from holding ch; a negative from counts as 0; -1 if none. */
    public int indexOf(int ch, int from) {
        char[] c = chars;
        for (int i = from < 0 ? 0 : from; i < c.length; i++) {
            if (c[i] == ch) return i;
        }
        return -1;
    }

    public int indexOf(String str) { return indexOf(str, 0); }

    /**
     * First index at or after from where str starts; from is clamped to the String; -1 if none
     * or str is null. The empty String is found at from.
     */
    public int indexOf(String str, int from) {
        if (str == null) return -1;
        char[] c = chars;
        char[] s = str.chars;
        int last = c.length - s.length;
        for (int i = clamp(from, 0, c.length); i <= last; i++) {
            if (regionEquals(c, i, s, 0, s.length)) return i;
        }
        return -1;
    }

    public int lastIndexOf(int ch) { return lastIndexOf(ch, chars.length - 1); }

    /** Last index at or before from holding ch; from beyond the end counts as the end. */
    public int lastIndexOf(int ch, int from) {
        char[] c = chars;
        for (int i = from >= c.length ? c.length - 1 : from; i >= 0; i--) {
            if (c[i] == ch) return i;
        }
        return -1;
    }

    public int lastIndexOf(String str) { return lastIndexOf(str, chars.length); }

    /** Last index at or before from where str starts; -1 if none or str is null. */
    public int lastIndexOf(String str, int from) {
        if (str == null) return -1;
        char[] c = chars;
        char[] s = str.chars;
        int i = c.length - s.length;
        if (from < i) i = from;
        for (; i >= 0; i--) {
            if (regionEquals(c, i, s, 0, s.length)) return i;
        }
        return -1;
    }

    public boolean startsWith(String prefix) { return startsWith(prefix, 0); }

    /** Whether prefix occurs at offset; false for null or an offset outside the String. */
    public boolean startsWith(String prefix, int offset) {
        if (prefix == null || offset < 0 || offset > chars.length - prefix.chars.length) {
            return false;
        }
        return regionEquals(chars, offset, prefix.chars, 0, prefix.chars.length);
    }

    public boolean endsWith(String suffix) {
        if (suffix == null) return false;
        return startsWith(suffix, chars.length - suffix.chars.length);
    }

    /** The text from begin to the end; begin is clamped to the String. */
    public String substring(int begin) { return substring(begin, chars.length); }

    /**
     * The text of [begin, end), both clamped to the String; empty when end is not after begin.
     * Returns this String itself when the range is the whole of it.
     */
    public String substring(int begin, int end) {
        int n = chars.length;
        begin = clamp(begin, 0, n);
        end = clamp(end, begin, n);
        if (begin == 0 && end == n) return this;
        return new String(copyOf(chars, begin, end - begin), true);
    }

    /** This text followed by str's; this String itself when str is null or empty. */
    public String concat(String str) {
        if (str == null || str.chars.length == 0) return this;
        char[] c = new char[chars.length + str.chars.length];
        Vm.copyArray(chars, 0, c, 0, chars.length);
        Vm.copyArray(str.chars, 0, c, chars.length, str.chars.length);
        return new String(c, true);
    }

    /** Every oldChar replaced by newChar; this String itself when nothing changes. */
    public String replace(char oldChar, char newChar) {
        int first = indexOf(oldChar);
        if (oldChar == newChar || first < 0) return this;
        char[] c = copyOf(chars, 0, chars.length);
        for (int i = first; i < c.length; i++) {
            if (c[i] == oldChar) c[i] = newChar;
        }
        return new String(c, true);
    }

    /** Without the characters up to ' ' (controls and blanks) at both ends. */
    public String trim() {
        char[] c = chars;
        int begin = 0;
        int end = c.length;
        while (begin < end && c[begin] <= ' ') begin++;
        while (end > begin && c[end - 1] <= ' ') end--;
        return substring(begin, end);
    }

    /** ASCII letters a to z turned into A to Z; other characters unchanged. */
    public String toUpperCase() { return mapCase('a', 'z', 'A' - 'a'); }

    /** ASCII letters A to Z turned into a to z; other characters unchanged. */
    public String toLowerCase() { return mapCase('A', 'Z', 'a' - 'A'); }

    public String toString() { return this; }

    /**
     * The pieces of the text between occurrences of separator, in order: always one more piece
     * than separators, so empty pieces are kept, also at either end ("a,,b" gives "a", "", "b";
     * ",a," gives "", "a", ""; the empty String gives one empty piece). Unlike the JDK's
     * split(String), trailing empty pieces are not dropped and separator is not a pattern.
     */
    public String[] split(char separator) {
        char[] c = chars;
        int count = 1;
        for (int k = 0; k < c.length; k++) {
            if (c[k] == separator) count++;
        }
        String[] pieces = new String[count];
        int start = 0;
        int n = 0;
        for (int k = 0; k <= c.length; k++) {
            if (k == c.length || c[k] == separator) {
                pieces[n++] = substring(start, k);
                start = k + 1;
            }
        }
        return pieces;
    }

    /** "null" for null, else obj.toString(). */
    public static String valueOf(Object obj) { return obj == null ? "null" : obj.toString(); }

    /** A String of a copy of the array; null gives the empty String. */
    public static String valueOf(char[] data) { return new String(data); }

    public static String valueOf(char[] data, int offset, int count) {
        return new String(data, offset, count);
    }

    /** The same as valueOf(data). */
    public static String copyValueOf(char[] data) { return new String(data); }

    /** The same as valueOf(data, offset, count). */
    public static String copyValueOf(char[] data, int offset, int count) {
        return new String(data, offset, count);
    }

    public static String valueOf(boolean b) { return b ? "true" : "false"; }

    public static String valueOf(char c) {
        char[] one = new char[1];
        one[0] = c;
        return new String(one, true);
    }

    /** Decimal text of i, with a '-' before negative numbers; byte and short values come here. */
    public static String valueOf(int i) {
        if (i == 0) return "0";
        char[] buf = new char[11];
        int pos = buf.length;
        boolean negative = i < 0;
        // Count in negative numbers, which also hold -2147483648.
        if (!negative) i = -i;
        while (i != 0) {
            buf[--pos] = (char) ('0' - i % 10);
            i /= 10;
        }
        if (negative) buf[--pos] = '-';
        return new String(buf, pos, buf.length - pos);
    }

    /**
     * The text of C's "%f": optional '-', the integer digits, '.', six decimals rounded to
     * nearest (ties to even); "NaN", "Inf" and "-Inf" for the special values, and "0.000000"
     * for negative zero. Matches the machine's float-to-text native, so the two can be swapped.
     */
    public static String valueOf(float f) { return FloatText.format(f); }

    // ---- helpers

    private String mapCase(char from, char to, int shift) {
        char[] c = chars;
        int i = 0;
        while (i < c.length && (c[i] < from || c[i] > to)) i++;
        if (i == c.length) return this;
        char[] mapped = copyOf(c, 0, c.length);
        for (; i < mapped.length; i++) {
            if (mapped[i] >= from && mapped[i] <= to) mapped[i] = (char) (mapped[i] + shift);
        }
        return new String(mapped, true);
    }

    static int clamp(int value, int low, int high) {
        if (value < low) return low;
        if (value > high) return high;
        return value;
    }

    static char[] copyOf(char[] source, int offset, int count) {
        char[] c = new char[count];
        Vm.copyArray(source, offset, c, 0, count);
        return c;
    }

    private static boolean regionEquals(char[] a, int aOffset, char[] b, int bOffset, int n) {
        for (int i = 0; i < n; i++) {
            if (a[aOffset + i] != b[bOffset + i]) return false;
        }
        return true;
    }

    private static boolean sameChars(char[] a, char[] b, boolean ignoreCase) {
        if (a.length != b.length) return false;
        for (int i = 0; i < a.length; i++) {
            char x = a[i];
            char y = b[i];
            if (x == y) continue;
            if (!ignoreCase) return false;
            if (x >= 'A' && x <= 'Z') x = (char) (x + ('a' - 'A'));
            if (y >= 'A' && y <= 'Z') y = (char) (y + ('a' - 'A'));
            if (x != y) return false;
        }
        return true;
    }
}
