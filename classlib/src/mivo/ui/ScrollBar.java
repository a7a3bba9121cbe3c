// A vertical scroll bar: a value from 0 to maximum - visible, where visible is how much of the
// maximum shows at once. Arrows at the ends move by one, a tap on the track by a page, and the
// thumb can be dragged; every change posts ControlEvent.PRESSED.
package mivo.ui;

import mivo.fx.Graphics;

public class ScrollBar extends Control {
    private int value;
    private int maximum = 1;
    private int visibleAmount = 1;
    private int dragOffset = -1;  // pen position within the thumb while dragging

    public int getValue() {
        return value;
    }

    public int getMaximum() {
        return maximum;
    }

    public int getVisibleAmount() {
        return visibleAmount;
    }

    /** Sets the range; the value is kept within it. */
    public void setValues(int value, int visibleAmount, int maximum) {
        if (maximum < 1) maximum = 1;
        if (visibleAmount < 1) visibleAmount = 1;
        if (maximum != this.maximum || visibleAmount != this.visibleAmount) {
            this.maximum = maximum;
            this.visibleAmount = visibleAmount;
            repaint();
        }
        setValue(value);
    }

    /** Sets the value, kept within 0 .. maximum - visible; false when it did not change. */
    public boolean setValue(int v) {
        int top = maximum - visibleAmount;
        if (v > top) v = top;
        if (v < 0) v = 0;
        if (v == value) return false;
        value = v;
        repaint();
        return true;
    }

    public int getPreferredWidth() {
        return 9;
    }

    public int getPreferredHeight() {
        return 60;
    }

    private int arrow() {
        return width;
    }

    private int trackLength() {
        return height - 2 * arrow();
    }

    private int thumbLength() {
        int track = trackLength();
        if (visibleAmount >= maximum) return track;
        int len = track * visibleAmount / maximum;
        return len < 4 ? 4 : len;
    }

    private int thumbTop() {
        int range = maximum - visibleAmount;
        if (range <= 0) return arrow();
        return arrow() + (trackLength() - thumbLength()) * value / range;
    }

    private void change(int v) {
        if (setValue(v)) postEvent(new ControlEvent(ControlEvent.PRESSED, this));
    }

    public void onEvent(Event e) {
        if (e.target != this || !(e instanceof PenEvent)) return;
        int py = ((PenEvent) e).y;
        if (e.type == PenEvent.PEN_DOWN) {
            int top = thumbTop();
            if (py < arrow()) {
                change(value - 1);
            } else if (py >= height - arrow()) {
                change(value + 1);
            } else if (py < top) {
                change(value - visibleAmount);
            } else if (py >= top + thumbLength()) {
                change(value + visibleAmount);
            } else {
                dragOffset = py - top;
            }
        } else if (e.type == PenEvent.PEN_MOVE && dragOffset >= 0) {
            int free = trackLength() - thumbLength();
            if (free > 0) {
                int range = maximum - visibleAmount;
                int pos = py - dragOffset - arrow();
                change((pos * range + free / 2) / free);
            }
        } else if (e.type == PenEvent.PEN_UP) {
            dragOffset = -1;
        }
    }

    public void onPaint(Graphics g) {
        g.setColor(255, 255, 255);
        g.fillRect(0, 0, width, height);
        textColor(g);
        g.drawRect(0, 0, width, height);
        int a = arrow();
        int mid = width / 2;
        int[] xs = {mid, width - 3, 2};
        int[] up = {2, a - 3, a - 3};
        g.fillPolygon(xs, up, 3);
        int[] down = {height - 3, height - a + 2, height - a + 2};
        g.fillPolygon(xs, down, 3);
        g.drawLine(0, a - 1, width - 1, a - 1);
        g.drawLine(0, height - a, width - 1, height - a);
        g.fillRect(2, thumbTop() + 1, width - 4, thumbLength() - 2);
    }
}
