// A control that holds other controls: it paints them over itself, later ones on top, and the
// main window finds through it the control under the pen.
package mivo.ui;

import mivo.fx.Color;
import mivo.fx.Graphics;
import mivo.util.Vector;

public class Container extends Control {
    protected Vector children = new Vector(4);
    /** Filled behind the children before they are painted; null leaves the area as it is. */
    protected Color background;

    /** Adds the control on top of the others (taking it from any container it was in). */
    public void add(Control c) {
        if (c == null || c == this) return;
        if (c.parent != null) c.parent.remove(c);
        children.add(c);
        c.parent = this;
        c.repaint();
    }

    /** Places the control at (x, y) with the given size and adds it. */
    public void add(Control c, int x, int y, int width, int height) {
        if (c == null) return;
        c.x = x;
        c.y = y;
        c.width = width;
        c.height = height;
        add(c);
    }

    /** Places the control at (x, y) with its preferred size and adds it. */
    public void add(Control c, int x, int y) {
        if (c == null) return;
        add(c, x, y, c.getPreferredWidth(), c.getPreferredHeight());
    }

    public void remove(Control c) {
        if (c == null || c.parent != this) return;
        c.dropFocus();
        c.repaint();
        children.remove(c);
        c.parent = null;
    }

    public int getChildCount() {
        return children.size();
    }

    public Control getChild(int index) {
        return (Control) children.get(index);
    }

    public void setBackground(Color color) {
        background = color;
        repaint();
    }

    public Color getBackground() {
        return background;
    }

    /**
     * The innermost visible, enabled control at the point (in this container's coordinates),
     * the topmost one where controls overlap; this container itself when no child is there.
     */
    public Control findControlAt(int px, int py) {
        for (int i = children.size() - 1; i >= 0; i--) {
            Control c = (Control) children.get(i);
            if (!c.visible || !c.enabled || !c.contains(px, py)) continue;
            if (c instanceof Container) return ((Container) c).findControlAt(px - c.x, py - c.y);
            return c;
        }
        return this;
    }

    /** Fills the background, if there is one. */
    public void onPaint(Graphics g) {
        if (background == null) return;
        g.setColor(background);
        g.fillRect(0, 0, width, height);
    }

    /**
     * Paints c and what it holds where it meets the area (window coordinates); (ox, oy) is the
     * window position of c's parent.
     */
    static void paintTree(Graphics g, Control c, int ox, int oy, int ax, int ay, int aw, int ah) {
        if (!c.visible) return;
        int cx = ox + c.x;
        int cy = oy + c.y;
        int x1 = ax > cx ? ax : cx;
        int y1 = ay > cy ? ay : cy;
        int x2 = ax + aw < cx + c.width ? ax + aw : cx + c.width;
        int y2 = ay + ah < cy + c.height ? ay + ah : cy + c.height;
        if (x2 <= x1 || y2 <= y1) return;
        g.translate(cx, cy);
        g.setClip(x1 - cx, y1 - cy, x2 - x1, y2 - y1);
        g.setColor(0, 0, 0);
        g.setFont(PLAIN);
        c.onPaint(g);
        g.translate(-cx, -cy);
        if (!(c instanceof Container)) return;
        Vector list = ((Container) c).children;
        for (int i = 0; i < list.size(); i++) {
            paintTree(g, (Control) list.get(i), cx, cy, x1, y1, x2 - x1, y2 - y1);
        }
    }

    /** The next focusable control after from in the tree (the first one for null), or null. */
    Control nextFocusable(Control from) {
        Vector all = new Vector();
        collectFocusable(this, all);
        if (all.size() == 0) return null;
        int at = all.indexOf(from);
        return (Control) all.get((at + 1) % all.size());
    }

    private static void collectFocusable(Control c, Vector into) {
        if (!c.visible || !c.enabled) return;
        if (c.focusable) into.add(c);
        if (!(c instanceof Container)) return;
        Vector list = ((Container) c).children;
        for (int i = 0; i < list.size(); i++) collectFocusable((Control) list.get(i), into);
    }
}
