// The application's main window. The application class extends it; the machine creates one
// object of that class, calls onStart, then delivers paint requests, pen and key events and
// timer ticks through the three callbacks below until the application exits, and then calls
// onExit.
package mivo.ui;

import mivo.fx.Graphics;
import mivo.fx.Surface;

public class MainWindow extends Window implements Surface {
    /** Event types given to onPen and, for keys, to _postEvent. */
    public static final int KEY_PRESS = 100;
    public static final int PEN_DOWN = 200;
    public static final int PEN_MOVE = 201;
    public static final int PEN_UP = 202;

    /** Codes of the special keys; other keys arrive as their characters. */
    public static final int KEY_PAGE_UP = 75000;
    public static final int KEY_PAGE_DOWN = 75001;
    public static final int KEY_HOME = 75002;
    public static final int KEY_END = 75003;
    public static final int KEY_UP = 75004;
    public static final int KEY_DOWN = 75005;
    public static final int KEY_LEFT = 75006;
    public static final int KEY_RIGHT = 75007;
    public static final int KEY_INSERT = 75008;
    public static final int KEY_ENTER = 75009;
    public static final int KEY_TAB = 75010;
    public static final int KEY_BACKSPACE = 75011;
    public static final int KEY_ESCAPE = 75012;
    public static final int KEY_DELETE = 75013;

    /** Modifier bits of key events. */
    public static final int MOD_CONTROL = 2;
    public static final int MOD_SHIFT = 4;

    /** Switches the screen to graphics, clears the window to white and registers this window. */
    public MainWindow() {
        createDisplay();
    }

    private native void createDisplay();

    /**
     * Ends the application with the exit status code once the present event has been handled:
     * the screen goes back to text, then onExit runs.
     */
    public final native void exit(int code);

    /** onTimer runs every millis milliseconds from now on; 0 or less stops the timer. */
    public final native void setTimerInterval(int millis);

    /** Runs after the constructor, before the first paint. */
    public void onStart() {}

    /** Runs when the application ends, after the last event. */
    public void onExit() {}

    /** Draws the area; g is clipped to it. */
    public void onPaint(Graphics g) {}

    /** A key: its character or KEY_* code, and MOD_* bits. */
    public void onKey(int key, int modifiers) {}

    /** PEN_DOWN, PEN_MOVE or PEN_UP at window coordinates, which may lie outside the window. */
    public void onPen(int type, int penX, int penY) {}

    /** A tick of the interval set with setTimerInterval. */
    public void onTimer() {}

    /** Paints the whole window again. */
    public void repaint() {
        _doPaint(0, 0, width, height);
    }

    /** Called by the machine to paint an area of the window. */
    public void _doPaint(int areaX, int areaY, int areaWidth, int areaHeight) {
        Graphics g = new Graphics(this);
        g.setClip(areaX, areaY, areaWidth, areaHeight);
        onPaint(g);
    }

    /** Called by the machine with each pen or key event. */
    public void _postEvent(int type, int key, int penX, int penY, int modifiers, int reserved) {
        if (type == KEY_PRESS) {
            onKey(key, modifiers);
        } else if (type == PEN_DOWN || type == PEN_MOVE || type == PEN_UP) {
            onPen(type, penX, penY);
        }
    }

    /** Called by the machine when the timer interval has passed. */
    public void _onTimerTick() {
        onTimer();
    }
}
