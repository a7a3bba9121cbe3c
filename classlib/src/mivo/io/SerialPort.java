// A serial port. This machine has none: a SerialPort never opens, and reads and writes move no
// byte.
package mivo.io;

public class SerialPort implements Stream {
    /**
     * Opens port number with the given speed, data bits, parity and stop bits. Check isOpen().
     */
    public SerialPort(int number, int baudRate, int bits, boolean parity, int stopBits) {
        create(number, baudRate, bits, parity, stopBits);
    }

    private native boolean create(int number, int baudRate, int bits, boolean parity,
                                  int stopBits);

    public native boolean isOpen();

    public native boolean close();

    /** Sets how long a read waits for bytes, in milliseconds. */
    public native boolean setReadTimeout(int millis);

    /** The number of bytes waiting to be read. */
    public native int readCheck();

    /** Switches hardware flow control on or off. */
    public native boolean setFlowControl(boolean on);

    /** Reads what has arrived; 0 when nothing did. */
    public native int readBytes(byte[] buf, int start, int count);

    public native int writeBytes(byte[] buf, int start, int count);
}
