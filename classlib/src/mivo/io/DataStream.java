// Reads and writes ints, shorts, floats, strings and byte arrays over any Stream, in big-endian
// byte order. There are no exceptions: a read or write that cannot be completed sets the error
// flag (see hasError) and reads give 0 or null, so a sequence of calls can be checked once at
// its end.
package mivo.io;

import mivo.sys.Convert;

public class DataStream {
    private Stream stream;
    private byte[] buf = new byte[4];
    private boolean error;

    public DataStream(Stream stream) {
        this.stream = stream;
    }

    public Stream getStream() {
        return stream;
    }

    /** Whether a read or write has failed since the stream was made or the flag was cleared. */
    public boolean hasError() {
        return error;
    }

    public void clearError() {
        error = false;
    }

    /**
     * Reads exactly count bytes into b[start..], calling the stream as often as needed; false
     * (and the error flag) when the stream ends or fails first.
     */
    public boolean readFully(byte[] b, int start, int count) {
        while (count > 0) {
            int n = stream.readBytes(b, start, count);
            if (n <= 0) {
                error = true;
                return false;
            }
            start += n;
            count -= n;
        }
        return true;
    }

    /** Writes count bytes from b[start..]; false (and the error flag) when the stream fails. */
    public boolean writeFully(byte[] b, int start, int count) {
        while (count > 0) {
            int n = stream.writeBytes(b, start, count);
            if (n <= 0) {
                error = true;
                return false;
            }
            start += n;
            count -= n;
        }
        return true;
    }

    public byte readByte() {
        return readFully(buf, 0, 1) ? buf[0] : 0;
    }

    public boolean readBoolean() {
        return readByte() != 0;
    }

    public short readShort() {
        if (!readFully(buf, 0, 2)) return 0;
        return (short) (((buf[0] & 0xFF) << 8) | (buf[1] & 0xFF));
    }

    public int readInt() {
        if (!readFully(buf, 0, 4)) return 0;
        return ((buf[0] & 0xFF) << 24) | ((buf[1] & 0xFF) << 16) | ((buf[2] & 0xFF) << 8)
            | (buf[3] & 0xFF);
    }

    public float readFloat() {
        return Convert.toFloatBitwise(readInt());
    }

    /** A String written by writeString: null for a written null, or after an error. */
    public String readString() {
        int length = readShort() & 0xFFFF;
        if (error || length == 0xFFFF) return null;
        byte[] bytes = new byte[length];
        if (!readFully(bytes, 0, length)) return null;
        return new String(bytes, 0, length);
    }

    /** A byte array written by writeByteArray: null for a written null, or after an error. */
    public byte[] readByteArray() {
        int length = readInt();
        if (error || length < 0) return null;
        byte[] bytes = new byte[length];
        if (!readFully(bytes, 0, length)) return null;
        return bytes;
    }

    public boolean writeByte(int b) {
        buf[0] = (byte) b;
        return writeFully(buf, 0, 1);
    }

    public boolean writeBoolean(boolean b) {
        return writeByte(b ? 1 : 0);
    }

    public boolean writeShort(int s) {
        buf[0] = (byte) (s >> 8);
        buf[1] = (byte) s;
        return writeFully(buf, 0, 2);
    }

    public boolean writeInt(int i) {
        buf[0] = (byte) (i >> 24);
        buf[1] = (byte) (i >> 16);
        buf[2] = (byte) (i >> 8);
        buf[3] = (byte) i;
        return writeFully(buf, 0, 4);
    }

    public boolean writeFloat(float f) {
        return writeInt(Convert.toIntBitwise(f));
    }

    /**
     * Writes a String as a 2-byte length and one byte per character (its low 8 bits); at most
     * 65534 characters, longer Strings set the error flag. null is written as the length 0xFFFF.
     */
    public boolean writeString(String s) {
        if (s == null) return writeShort(0xFFFF);
        int length = s.length();
        if (length >= 0xFFFF) {
            error = true;
            return false;
        }
        byte[] bytes = new byte[length];
        for (int i = 0; i < length; i++) bytes[i] = (byte) s.charAt(i);
        return writeShort(length) && writeFully(bytes, 0, length);
    }

    /** Writes a 4-byte length and the bytes; null is written as the length -1. */
    public boolean writeByteArray(byte[] b) {
        if (b == null) return writeInt(-1);
        return writeInt(b.length) && writeFully(b, 0, b.length);
    }
}
