// The base of everything shown in a window: a rectangle inside its parent container that can be
// hidden, disabled, focused, painted and asked to repaint.
package mivo.ui;

import mivo.fx.Font;
import mivo.fx.FontMetrics;
import mivo.fx.Graphics;
import mivo.fx.Rect;

public class Control {
    // The first four fields: Window (and so the main window) inherits them, and the machine
    // reads and writes them there as fields 0 to 3.
    protected int x;
    protected int y;
    protected int width;
    protected int height;

    protected Container parent;
    protected boolean visible = true;
    protected boolean enabled = true;
    /** Whether a tap gives this control the focus (and so the keys). */
    protected boolean focusable;

    /** The two fonts of the toolkit; every control draws with one of them. */
    public static final Font PLAIN = new Font("Helvetica", Font.PLAIN, 12);
    public static final Font BOLD = new Font("Helvetica", Font.BOLD, 12);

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

    /** Position (in the parent's coordinates) and size; repaints the old and the new area. */
    public void setRect(int x, int y, int width, int height) {
        repaint();
        this.x = x;
        this.y = y;
        this.width = width;
        this.height = height;
        repaint();
    }

    public Rect getRect() {
        return new Rect(x, y, width, height);
    }

    /** Width and height the control would like; add(control, x, y) uses them. */
    public int getPreferredWidth() {
        return 40;
    }

    public int getPreferredHeight() {
        return lineHeight() + 4;
    }

    public Container getParent() {
        return parent;
    }

    public boolean isVisible() {
        return visible;
    }

    /** A hidden control is neither painted nor given events. */
    public void setVisible(boolean visible) {
        if (this.visible == visible) return;
        if (!visible) dropFocus();
        this.visible = visible;
        repaintArea(0, 0, width, height);
    }

    public boolean isEnabled() {
        return enabled;
    }

    /** A disabled control is painted grey and given no pen or key events. */
    public void setEnabled(boolean enabled) {
        if (this.enabled == enabled) return;
        if (!enabled) dropFocus();
        this.enabled = enabled;
        repaint();
    }

    public boolean isFocusable() {
        return focusable;
    }

    /** Whether the point, in the parent's coordinates, lies on the control. */
    public boolean contains(int px, int py) {
        return px >= x && py >= y && px - x < width && py - y < height;
    }

    /** The main window this control is shown in, or null while it is not in one. */
    public MainWindow getMainWindow() {
        Control c = this;
        while (c.parent != null) c = c.parent;
        return c instanceof MainWindow ? (MainWindow) c : null;
    }

    /** Left edge in window coordinates. */
    public int getAbsoluteX() {
        int ax = 0;
        for (Control c = this; c != null; c = c.parent) ax += c.x;
        return ax;
    }

    /** Top edge in window coordinates. */
    public int getAbsoluteY() {
        int ay = 0;
        for (Control c = this; c != null; c = c.parent) ay += c.y;
        return ay;
    }

    /** Asks for the whole control to be painted again once the present event is handled. */
    public void repaint() {
        if (visible) repaintArea(0, 0, width, height);
    }

    /** Asks for an area of the control (its own coordinates) to be painted again. */
    public void repaintArea(int ax, int ay, int w, int h) {
        MainWindow win = getMainWindow();
        if (win != null) win.addDirty(getAbsoluteX() + ax, getAbsoluteY() + ay, w, h);
    }

    public boolean hasFocus() {
        MainWindow win = getMainWindow();
        return win != null && win.getFocus() == this;
    }

    /** Gives this control the keys. */
    public void requestFocus() {
        MainWindow win = getMainWindow();
        if (win != null) win.setFocus(this);
    }

    void dropFocus() {
        MainWindow win = getMainWindow();
        if (win == null) return;
        for (Control c = win.getFocus(); c != null; c = c.parent) {
            if (c == this) {
                win.setFocus(null);
                return;
            }
        }
    }

    /**
     * Delivers a control event: to this control first, then to each container it lies in, up to
     * the main window, so a window can handle the presses of all its buttons in one onEvent.
     */
    public void postEvent(Event e) {
        if (e.target == null) e.target = this;
        for (Control c = this; c != null; c = c.parent) c.onEvent(e);
    }

    /**
     * Pen events (coordinates relative to this control), key events while it has the focus, and
     * the control events of itself and of the controls inside it (check e.target).
     */
    public void onEvent(Event e) {}

    /** Draws the control; g has its origin at the control's corner and is clipped to it. */
    public void onPaint(Graphics g) {}

    /** Metrics of a font as the main window shows it (all 0 before the window exists). */
    public FontMetrics getFontMetrics(Font font) {
        return MainWindow.metricsOf(font);
    }

    /** Height of a line of the plain font. */
    protected int lineHeight() {
        return getFontMetrics(PLAIN).getHeight();
    }

    /** Sets the colour for text of this control: black, or grey when disabled. */
    protected void textColor(Graphics g) {
        if (enabled) {
            g.setColor(0, 0, 0);
        } else {
            g.setColor(128, 128, 128);
        }
    }
}
