// The application's main window. The application class extends it; the machine creates one
// object of that class, calls onStart, then delivers paint requests, pen and key events and
// timer ticks through the three callbacks _doPaint, _postEvent and _onTimerTick until the
// application exits, and then calls onExit. The window turns them into painting of its controls,
// pen events for the control under the pen, key events for the control with the focus, and
// timer events; after each it paints what controls asked to have repainted.
package mivo.ui;

import mivo.fx.Color;
import mivo.fx.Font;
import mivo.fx.FontMetrics;
import mivo.fx.Graphics;
import mivo.fx.Surface;
import mivo.sys.Vm;
import mivo.util.Vector;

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

    private static MainWindow current;
    private static FontMetrics plainMetrics;
    private static FontMetrics boldMetrics;

    private Control focus;
    private Control penTarget;
    // The pen stroke in progress opened a pop-up: the rest of it goes to nobody.
    private boolean strokeDropped;
    private Vector timers = new Vector(2);
    // The schedule of setTimerInterval: onTimer every tickInterval ms (0: none), last at tickLast.
    private int tickInterval;
    private int tickLast;
    private Vector popups = new Vector(2);
    private Vector savedFocus = new Vector(2);

    // The area waiting to be repainted, as corners; empty while dirtyX2 <= dirtyX1.
    private int dirtyX1;
    private int dirtyY1;
    private int dirtyX2;
    private int dirtyY2;

    /** Switches the screen to graphics, clears the window to white and registers this window. */
    public MainWindow() {
        createDisplay();
        current = this;
        plainMetrics = null;
        boldMetrics = null;
        background = Color.WHITE;
    }

    private native void createDisplay();

    /** The main window of the running application (null before it is made). */
    public static MainWindow getCurrent() {
        return current;
    }

    static FontMetrics metricsOf(Font font) {
        boolean bold = font != null && font.getStyle() == Font.BOLD;
        if (bold) {
            if (boldMetrics == null && current != null) boldMetrics = new FontMetrics(font, current);
            return boldMetrics != null ? boldMetrics : new FontMetrics(font, null);
        }
        if (plainMetrics == null && current != null) plainMetrics = new FontMetrics(font, current);
        return plainMetrics != null ? plainMetrics : new FontMetrics(font, null);
    }

    /**
     * Ends the application with the exit status code once the present event has been handled:
     * the screen goes back to text, then onExit runs.
     */
    public final native void exit(int code);

    /**
     * onTimer runs every millis milliseconds from now on; 0 or less stops it. The timers of
     * addTimer (a text field's blinking cursor among them) keep schedules of their own beside it,
     * so neither changes the other's ticks.
     */
    public final void setTimerInterval(int millis) {
        tickInterval = millis > 0 ? millis : 0;
        tickLast = Vm.getTimeStamp();
        retime();
    }

    /** The machine's one timer: the next _onTimerTick comes millis from now; 0 for none. */
    private native void setLoopTimer(int millis);

    /** Runs after the constructor, before the first paint. */
    public void onStart() {}

    /** Runs when the application ends, after the last event. */
    public void onExit() {}

    /**
     * Draws the window itself (its controls are drawn over it afterwards); g is clipped to the
     * area being painted. The window's own drawing fills its background, white unless changed.
     */
    public void onPaint(Graphics g) {
        super.onPaint(g);
    }

    /** A key: its character or KEY_* code, and MOD_* bits. Runs before the focused control sees it. */
    public void onKey(int key, int modifiers) {}

    /**
     * PEN_DOWN, PEN_MOVE or PEN_UP at window coordinates, which may lie outside the window. Runs
     * before the control under the pen sees it.
     */
    public void onPen(int type, int penX, int penY) {}

    /** A tick of the interval set with setTimerInterval. */
    public void onTimer() {}

    /** Paints the whole window again, now. */
    public void repaint() {
        _doPaint(0, 0, width, height);
    }

    // ---- Focus ---------------------------------------------------------------------------

    /** The control that receives the keys, or null. */
    public Control getFocus() {
        return focus;
    }

    /** Moves the focus (null: to nobody); the two controls get FOCUS_OUT and FOCUS_IN. */
    public void setFocus(Control c) {
        if (c == focus) return;
        Control old = focus;
        focus = c;
        if (old != null) old.postEvent(new ControlEvent(ControlEvent.FOCUS_OUT, old));
        if (c != null && focus == c) c.postEvent(new ControlEvent(ControlEvent.FOCUS_IN, c));
    }

    // ---- Timers --------------------------------------------------------------------------

    /** A timer that posts ControlEvent.TIMER to target every millis milliseconds (at least 1). */
    public Timer addTimer(Control target, int millis) {
        Timer t = new Timer(target, millis < 1 ? 1 : millis, Vm.getTimeStamp());
        timers.add(t);
        retime();
        return t;
    }

    /** Stops the timer; false when it was not running. */
    public boolean removeTimer(Timer t) {
        if (t == null || !timers.remove(t)) return false;
        retime();
        return true;
    }

    // Milliseconds from stamp `from` to stamp `to` of the clock, which wraps at 2^30.
    private static int elapsed(int from, int to) {
        int e = to - from;
        return e < 0 ? e + 0x40000000 : e;
    }

    // What is left of an interval begun at `last`, at least 1.
    private static int left(int last, int interval, int now) {
        int wait = interval - elapsed(last, now);
        return wait < 1 ? 1 : wait;
    }

    // Sets the machine's timer to the schedule due first: setTimerInterval's or a timer's.
    private void retime() {
        int now = Vm.getTimeStamp();
        int wait = tickInterval > 0 ? left(tickLast, tickInterval, now) : 0;
        for (int i = 0; i < timers.size(); i++) {
            Timer t = (Timer) timers.get(i);
            int w = left(t.last, t.interval, now);
            if (wait == 0 || w < wait) wait = w;
        }
        setLoopTimer(wait);
    }

    // ---- Pop-ups -------------------------------------------------------------------------

    /**
     * Shows c on top of everything and gives pen and key events only to it and what it holds
     * until unpop; pop-ups stack.
     */
    public void popup(Container c) {
        if (c == null) return;
        savedFocus.add(focus);
        setFocus(null);
        add(c);
        popups.add(c);
        penTarget = null;
    }

    /** Closes the topmost pop-up and gives the focus back to where it was. */
    public void unpop() {
        Container top = getTopPopup();
        if (top == null) return;
        popups.removeAt(popups.size() - 1);
        remove(top);
        penTarget = null;
        Control back = (Control) savedFocus.removeAt(savedFocus.size() - 1);
        if (back != null && back.getMainWindow() == this) setFocus(back);
    }

    /** The pop-up being shown, or null. */
    public Container getTopPopup() {
        return (Container) popups.lastElement();
    }

    // ---- Repainting ----------------------------------------------------------------------

    /** Adds an area (window coordinates) to what the next validate paints. */
    void addDirty(int ax, int ay, int w, int h) {
        int x1 = ax < 0 ? 0 : ax;
        int y1 = ay < 0 ? 0 : ay;
        int x2 = ax + w > width ? width : ax + w;
        int y2 = ay + h > height ? height : ay + h;
        if (x2 <= x1 || y2 <= y1) return;
        if (dirtyX2 <= dirtyX1) {
            dirtyX1 = x1;
            dirtyY1 = y1;
            dirtyX2 = x2;
            dirtyY2 = y2;
            return;
        }
        if (x1 < dirtyX1) dirtyX1 = x1;
        if (y1 < dirtyY1) dirtyY1 = y1;
        if (x2 > dirtyX2) dirtyX2 = x2;
        if (y2 > dirtyY2) dirtyY2 = y2;
    }

    /** Paints now what controls have asked to have repainted; runs after every event anyway. */
    public void validate() {
        if (dirtyX2 <= dirtyX1) return;
        int x1 = dirtyX1;
        int y1 = dirtyY1;
        int w = dirtyX2 - dirtyX1;
        int h = dirtyY2 - dirtyY1;
        dirtyX2 = dirtyX1;
        _doPaint(x1, y1, w, h);
    }

    // ---- The machine's callbacks ---------------------------------------------------------

    /** Called by the machine to paint an area of the window: the window, then its controls. */
    public void _doPaint(int areaX, int areaY, int areaWidth, int areaHeight) {
        // Requests this paint covers are done with (such as those of the controls added before
        // the first paint).
        if (areaX <= dirtyX1 && areaY <= dirtyY1 && areaX + areaWidth >= dirtyX2
            && areaY + areaHeight >= dirtyY2) {
            dirtyX2 = dirtyX1;
        }
        Graphics g = new Graphics(this);
        Container.paintTree(g, this, -x, -y, areaX, areaY, areaWidth, areaHeight);
    }

    /**
     * Called by the machine with each pen or key event. A pop-up that onKey opens sees only later
     * keys, and one that onPen opens only later strokes of the pen, not what opened it.
     */
    public void _postEvent(int type, int key, int penX, int penY, int modifiers, int reserved) {
        int shown = popups.size();
        if (type == KEY_PRESS) {
            onKey(key, modifiers);
            if (popups.size() <= shown) routeKey(key, modifiers);
        } else if (type == PEN_DOWN || type == PEN_MOVE || type == PEN_UP) {
            if (type == PEN_DOWN) strokeDropped = false;
            onPen(type, penX, penY);
            if (popups.size() > shown) strokeDropped = true;
            if (!strokeDropped) routePen(type, penX, penY);
            if (type == PEN_UP) strokeDropped = false;
        }
        validate();
    }

    /** Called by the machine when its timer is due: runs what is due of each schedule. */
    public void _onTimerTick() {
        int now = Vm.getTimeStamp();
        if (tickInterval > 0 && elapsed(tickLast, now) >= tickInterval) {
            tickLast = now;
            onTimer();
        }
        if (timers.size() > 0) {
            Object[] due = timers.toArray();
            for (int i = 0; i < due.length; i++) {
                Timer t = (Timer) due[i];
                if (elapsed(t.last, now) < t.interval || !timers.contains(t)) continue;
                t.last = now;
                t.target.onEvent(new ControlEvent(ControlEvent.TIMER, t.target));
            }
        }
        retime();
        validate();
    }

    private Container eventRoot() {
        Container top = getTopPopup();
        return top != null ? top : this;
    }

    private void routePen(int type, int penX, int penY) {
        Control target;
        if (type == PEN_DOWN) {
            Container root = eventRoot();
            target = root.findControlAt(penX - root.getAbsoluteX(), penY - root.getAbsoluteY());
            penTarget = target;
            if (target.focusable) setFocus(target);
        } else if (penTarget != null) {
            target = penTarget;
            if (type == PEN_UP) penTarget = null;
        } else {
            Container root = eventRoot();
            target = root.findControlAt(penX - root.getAbsoluteX(), penY - root.getAbsoluteY());
        }
        target.onEvent(new PenEvent(type, target, penX - target.getAbsoluteX(),
                                    penY - target.getAbsoluteY()));
    }

    private void routeKey(int key, int modifiers) {
        Container root = eventRoot();
        if (key == KEY_TAB) {
            Control next = root.nextFocusable(focus);
            if (next != null) {
                setFocus(next);
                return;
            }
        }
        Control target = focus != null ? focus : root;
        target.onEvent(new KeyEvent(target, key, modifiers));
    }
}
