// A check box with a label: each tap turns it on or off and posts ControlEvent.PRESSED.
package mivo.ui;

import mivo.fx.Graphics;

public class Check extends Control {
    protected String text;
    protected boolean checked;

    public Check(String text) {
        this.text = text == null ? "" : text;
    }

    public String getText() {
        return text;
    }

    public boolean getChecked() {
        return checked;
    }

    public void setChecked(boolean checked) {
        if (this.checked == checked) return;
        this.checked = checked;
        repaint();
    }

    public int getPreferredWidth() {
        return lineHeight() + 4 + getFontMetrics(PLAIN).getStringWidth(text);
    }

    public int getPreferredHeight() {
        return lineHeight();
    }

    public void onEvent(Event e) {
        if (e.target != this || e.type != PenEvent.PEN_UP) return;
        PenEvent pe = (PenEvent) e;
        if (pe.x < 0 || pe.y < 0 || pe.x >= width || pe.y >= height) return;
        toggle();
        postEvent(new ControlEvent(ControlEvent.PRESSED, this));
    }

    /** What a tap does. */
    protected void toggle() {
        setChecked(!checked);
    }

    public void onPaint(Graphics g) {
        int box = lineHeight() - 2;
        int top = (height - box) / 2;
        textColor(g);
        g.drawRect(0, top, box, box);
        if (checked) {
            g.drawLine(2, top + 2, box - 3, top + box - 3);
            g.drawLine(2, top + box - 3, box - 3, top + 2);
        }
        g.drawString(text, box + 4, (height - lineHeight()) / 2);
    }
}
