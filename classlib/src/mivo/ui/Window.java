// A window: a rectangle of the emulated screen. The main window is the one the machine shows
// and delivers events to.
package mivo.ui;

public class Window {
    // The machine reads and writes these four fields, first and in this order.
    protected int x;
    protected int y;
    protected int width;
    protected int height;

    /** A window covering the whole screen: (0, 0) and the screen's width and height. */
    public Window() {
        create();
    }

    private native void create();

    public int getX() {
        return x;
    }

    public int getY() {
        return y;
    }

    public int getWidth() {
        return width;
    }

    public int getHeight() {
        return height;
    }
}
