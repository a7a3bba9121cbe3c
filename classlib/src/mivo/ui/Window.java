// A window: a container covering a rectangle of the emulated screen. The main window is the one
// the machine shows and delivers events to.
package mivo.ui;

public class Window extends Container {
    // The machine reads and writes x, y, width and height, the first four fields (declared by
    // Control, the first class with fields).

    /** A window covering the whole screen: (0, 0) and the screen's width and height. */
    public Window() {
        create();
    }

    private native void create();
}
