// Tones on the speaker. Each call waits until its tone has ended: nothing else runs meanwhile,
// and the speaker is silent again when it returns.
package mivo.fx;

public final class Sound {
    private Sound() {}

    /**
     * Sounds a square wave of the given frequency for the given number of milliseconds. A
     * frequency of 0 keeps silent for the duration; a negative duration does not wait.
     */
    public static native void tone(int frequency, int millis);

    /** Sounds 440 Hz for 200 milliseconds. */
    public static native void beep();
}
