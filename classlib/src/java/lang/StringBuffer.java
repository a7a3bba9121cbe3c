// Growable text, the target of string concatenation. Stored in the archive as
// mivo/lang/StringBuffer; its class file names itself java/lang/StringBuffer.
package java.lang;

import mivo.sys.Vm;

/**
 * A mutable sequence of characters. The compiler turns a + b on Strings into
 * new StringBuffer(...).append(...).toString(), with an append for each operand type.
 *
 * <p>As in String, nothing throws: indexes are clamped to the text, reads outside it give '\0',
 * writes outside it are ignored, and null Strings and Objects append as "null".
 */
public final class StringBuffer {
    char[] value;
    int count;

    public StringBuffer() { value = new char[16]; }

    /** An empty buffer with room for capacity characters (at least 0). */
    public StringBuffer(int capacity) { value = new char[capacity < 0 ? 0 : capacity]; }

    /** A buffer holding str's text ("null" for null). */
    public StringBuffer(String str) {
        if (str == null) str = "null";
        value = new char[str.chars.length + 16];
        append(str);
    }

    public int length() { return count; }

    public int capacity() { return value.length; }

    /** Makes room for at least minimum characters. */
    public void ensureCapacity(int minimum) {
        if (minimum <= value.length) return;
        int grown = value.length * 2 + 2;
        char[] v = new char[grown > minimum ? grown : minimum];
        Vm.copyArray(value, 0, v, 0, count);
        value = v;
    }

    /** Cuts the text to length characters or pads it with '\0'; a negative length counts as 0. */
    public void setLength(int length) {
        if (length < 0) length = 0;
        ensureCapacity(length);
        for (int i = count; i < length; i++) value[i] = '\0';
        count = length;
    }

    /** The character at index, or '\0' outside the text. */
    public char charAt(int index) {
        if (index < 0 || index >= count) return '\0';
        return value[index];
    }

    /** Sets the character at index; ignored outside the text. */
    public void setCharAt(int index, char c) {
        if (index >= 0 && index < count) value[index] = c;
    }

    /** Copies value[srcBegin..srcEnd) to dst[dstBegin..]; nothing when a range is outside. */
    public void getChars(int srcBegin, int srcEnd, char[] dst, int dstBegin) {
        if (dst == null || srcBegin < 0 || srcEnd > count || srcBegin > srcEnd) return;
        if (dstBegin < 0 || dstBegin > dst.length - (srcEnd - srcBegin)) return;
        Vm.copyArray(value, srcBegin, dst, dstBegin, srcEnd - srcBegin);
    }

    public StringBuffer append(String str) {
        if (str == null) str = "null";
        char[] c = str.chars;
        return appendChars(c, 0, c.length);
    }

    public StringBuffer append(Object obj) { return append(String.valueOf(obj)); }

    /** Appends the characters of the array; null appends "null". */
    public StringBuffer append(char[] str) {
        if (str == null) return append("null");
        return appendChars(str, 0, str.length);
    }

    /** Appends str[offset..offset+len), the range clamped to the array; null appends "null". */
    public StringBuffer append(char[] str, int offset, int len) {
        if (str == null) return append("null");
        offset = String.clamp(offset, 0, str.length);
        len = String.clamp(len, 0, str.length - offset);
        return appendChars(str, offset, len);
    }

    public StringBuffer append(char c) {
        if (count == value.length) ensureCapacity(count + 1);
        value[count++] = c;
        return this;
    }

    public StringBuffer append(boolean b) { return append(b ? "true" : "false"); }

    public StringBuffer append(int i) { return append(String.valueOf(i)); }

    public StringBuffer append(float f) { return append(String.valueOf(f)); }

    /** Inserts str's text before offset, which is clamped to the text; null inserts "null". */
    public StringBuffer insert(int offset, String str) {
        if (str == null) str = "null";
        char[] c = str.chars;
        return insertChars(offset, c, 0, c.length);
    }

    public StringBuffer insert(int offset, char[] str) {
        if (str == null) return insert(offset, "null");
        return insertChars(offset, str, 0, str.length);
    }

    public StringBuffer insert(int offset, Object obj) {
        return insert(offset, String.valueOf(obj));
    }

    public StringBuffer insert(int offset, char c) { return insert(offset, String.valueOf(c)); }

    public StringBuffer insert(int offset, boolean b) { return insert(offset, String.valueOf(b)); }

    public StringBuffer insert(int offset, int i) { return insert(offset, String.valueOf(i)); }

    public StringBuffer insert(int offset, float f) { return insert(offset, String.valueOf(f)); }

    /** Removes [start, end), both clamped to the text; nothing when end is not after start. */
    public StringBuffer delete(int start, int end) {
        start = String.clamp(start, 0, count);
        end = String.clamp(end, start, count);
        Vm.copyArray(value, end, value, start, count - end);
        count -= end - start;
        return this;
    }

    /** Removes the character at index; nothing outside the text. */
    public StringBuffer deleteCharAt(int index) {
        if (index < 0 || index >= count) return this;
        return delete(index, index + 1);
    }

    /** Reverses the characters in place. */
    public StringBuffer reverse() {
        for (int i = 0, j = count - 1; i < j; i++, j--) {
            char c = value[i];
            value[i] = value[j];
            value[j] = c;
        }
        return this;
    }

    /** A new String of the current text; later changes to the buffer do not show in it. */
    public String toString() { return new String(String.copyOf(value, 0, count), true); }

    // The caller has clamped the range to the array.
    private StringBuffer appendChars(char[] c, int offset, int len) {
        ensureCapacity(count + len);
        Vm.copyArray(c, offset, value, count, len);
        count += len;
        return this;
    }

    private StringBuffer insertChars(int offset, char[] c, int from, int len) {
        offset = String.clamp(offset, 0, count);
        ensureCapacity(count + len);
        Vm.copyArray(value, offset, value, offset + len, count - offset);
        Vm.copyArray(c, from, value, offset, len);
        count += len;
        return this;
    }
}
