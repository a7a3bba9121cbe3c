// A source and sink of bytes: files, catalog records, sockets and serial ports. DataStream reads
// and writes numbers and text over any of them.
package mivo.io;

public interface Stream {
    /**
     * Reads up to count bytes into buf[start..start + count). Returns the number of bytes read,
     * 0 when no more bytes are there now (at the end of a file), or -1 on an error, a closed
     * stream or a range outside buf.
     */
    int readBytes(byte[] buf, int start, int count);

    /**
     * Writes count bytes from buf[start..start + count). Returns the number of bytes written, or
     * -1 on an error, a closed stream or a range outside buf.
     */
    int writeBytes(byte[] buf, int start, int count);

    /** Closes the stream; closing a closed stream does nothing. */
    boolean close();

    /** Whether the stream is open. */
    boolean isOpen();
}
