// System.out and System.err, so that the usual System.out.println compiles and runs. Both print
// to the console (mivo.sys.Console), which shows the text only when MIVO_CONSOLE says where.
package java.lang;

import java.io.PrintStream;

public final class System {
    private System() {}

    /** Prints to the console. */
    public static final PrintStream out = new PrintStream();

    /** Prints to the console too: there is one console. */
    public static final PrintStream err = out;
}
