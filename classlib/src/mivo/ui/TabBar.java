// A row of tabs of which one is active; tapping another makes it active and posts
// ControlEvent.PRESSED.
package mivo.ui;

import mivo.fx.Graphics;

public class TabBar extends Control {
    private String[] captions;
    private int active;

    public TabBar(String[] captions) {
        this.captions = captions == null ? new String[0] : captions;
    }

    public int getActive() {
        return active;
    }

    /** Makes the tab at index active (indexes outside the bar are ignored). */
    public void setActive(int index) {
        if (index < 0 || index >= captions.length || index == active) return;
        active = index;
        repaint();
    }

    public int getTabCount() {
        return captions.length;
    }

    public int getPreferredWidth() {
        int w = 0;
        for (int i = 0; i < captions.length; i++) {
            w += getFontMetrics(BOLD).getStringWidth(captions[i]) + 10;
        }
        return w;
    }

    public int getPreferredHeight() {
        return lineHeight() + 5;
    }

    private int tabLeft(int i) {
        return captions.length == 0 ? 0 : i * width / captions.length;
    }

    public void onEvent(Event e) {
        if (e.target != this || e.type != PenEvent.PEN_DOWN) return;
        int px = ((PenEvent) e).x;
        for (int i = 0; i < captions.length; i++) {
            if (px >= tabLeft(i) && px < tabLeft(i + 1)) {
                if (i == active) return;
                setActive(i);
                postEvent(new ControlEvent(ControlEvent.PRESSED, this));
                return;
            }
        }
    }

    public void onPaint(Graphics g) {
        g.setColor(255, 255, 255);
        g.fillRect(0, 0, width, height);
        int bottom = height - 1;
        for (int i = 0; i < captions.length; i++) {
            int left = tabLeft(i);
            int right = tabLeft(i + 1) - 1;
            boolean on = i == active;
            int top = on ? 0 : 2;
            textColor(g);
            g.drawLine(left + 2, top, right - 2, top);
            g.drawLine(left, top + 2, left, bottom);
            g.drawLine(right, top + 2, right, bottom);
            g.drawLine(left, top + 2, left + 2, top);
            g.drawLine(right - 2, top, right, top + 2);
            if (!on) g.drawLine(left, bottom, right, bottom);
            g.setFont(on ? BOLD : PLAIN);
            int w = getFontMetrics(on ? BOLD : PLAIN).getStringWidth(captions[i]);
            g.drawString(captions[i], left + (right - left + 1 - w) / 2, top + 2);
        }
    }
}
