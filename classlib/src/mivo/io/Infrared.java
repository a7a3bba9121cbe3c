// Infrared beaming between handhelds. This machine has no infrared port.
package mivo.io;

public final class Infrared {
    private Infrared() {}

    /** Whether the device has an infrared port; false on this machine. */
    public static native boolean isPresent();
}
