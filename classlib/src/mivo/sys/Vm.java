// Services of the virtual machine itself, all of them natives bound by the machine's native
// table. Add a native here by declaring it and adding its row to the natives .def files.
package mivo.sys;

public final class Vm {
    private Vm() {}

    /**
     * Copies count elements from src[srcStart..] to dst[dstStart..] as one move, so the two
     * ranges may overlap within one array. Returns false, copying nothing, when the two are not
     * arrays of the same element type. A null array or a range outside its array is a machine
     * error that ends the running call: check them first.
     */
    public static native boolean copyArray(
        Object src, int srcStart, Object dst, int dstStart, int count);

    /** Whether the display is treated as colour (false after start-up with /b). */
    public static native boolean isColor();

    /** Milliseconds since a fixed moment, modulo 2^30: never negative, wraps every 12.4 days. */
    public static native int getTimeStamp();

    /** Waits about that many milliseconds; nothing else runs meanwhile. */
    public static native void sleep(int millis);

    /** Starting other programs is not supported: always -1. */
    public static native int exec(String command, String args);

    /** Does nothing: the machine has no power management. */
    public static native void setDeviceAutoOff(boolean on);

    /** The user's name from USER, USERNAME or USERID, else "USER". */
    public static native String getUserName();

    /** The name of the platform, "DOS/GRX". */
    public static native String getPlatform();
}
