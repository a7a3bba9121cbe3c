// The console: lines of text from standard input, and printed text, which shows only when the
// environment variable MIVO_CONSOLE names where it goes ("stderr", "stdout" or a file).
package mivo.sys;

public final class Console {
    private Console() {}

    /**
     * Prints text on the console: without MIVO_CONSOLE it is dropped; with MIVO_CONSOLE=stderr,
     * stdout or a file name it is written there as it comes.
     */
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
