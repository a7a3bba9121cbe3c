// Errors whose reports the trace tests read: the line numbers below are part of the test.
package app.debug;

public class Trace {
    static int zero;
    int[] cells;

    static int divide(int n) {
        return n / zero;
    }

    static void run() {
        int a = 1;
        a = divide(a);
    }

    // The error happens in a class initialiser, a second run of the interpreter inside the first.
    static void viaInitialiser() {
        int v = Late.value;
        zero = v;
    }

    // A native called with a bad argument: the report names the native, then the caller's line.
    static void viaNative() {
        mivo.sys.Vm.copyArray(null, 0, null, 0, 5);
    }
}

class Late {
    static int value = compute();

    static int compute() {
        int[] none = null;
        return none[0];
    }
}
