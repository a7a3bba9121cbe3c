// A network connection. This machine has no network: a Socket never opens, and reads and
// writes move no byte.
package mivo.io;

public class Socket implements Stream {
    /** Connects to port on host, waiting at most timeout milliseconds. Check isOpen(). */
    public Socket(String host, int port, int timeout) {
        create(host, port, timeout);
    }

    private native boolean create(String host, int port, int timeout);

    public native boolean isOpen();

    public native boolean close();

    /** Sets how long a read waits for bytes, in milliseconds. */
    public native boolean setReadTimeout(int millis);

    /** Reads what has arrived; 0 when nothing did. */
    public native int readBytes(byte[] buf, int start, int count);

    public native int writeBytes(byte[] buf, int start, int count);
}
