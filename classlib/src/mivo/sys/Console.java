// The console: lines of text from standard input. Printing is accepted but, on this machine,
// shows nothing anywhere.
package mivo.sys;

public final class Console {
    private Console() {}

    /** Accepts text for the console; this machine's console has no visible output. */
    public static native void print(String text);

    /** print(text) followed by a line end. */
    public static void println(String text) {
        print(text);
        print("\n");
    }

    /**
     * Reads one line of standard input, without its line end, and waits for it: nothing else
     * runs meanwhile. A line keeps at most 399 characters; the rest of a longer line is skipped.
     * Returns null at the end of the input.
     */
    public static native String readLine();
}
