// A radio button: one of a group of which at most one is on. A tap turns it on (and the one
// that was on off) and posts ControlEvent.PRESSED.
package mivo.ui;

import mivo.fx.Graphics;

public class Radio extends Check {
    private RadioGroup group;

    public Radio(String text, RadioGroup group) {
        super(text);
        this.group = group;
        if (group != null) group.add(this);
    }

    public RadioGroup getGroup() {
        return group;
    }

    /** Turning one on turns the rest of its group off. */
    public void setChecked(boolean checked) {
        if (checked && group != null) group.uncheckAllBut(this);
        super.setChecked(checked);
    }

    protected void toggle() {
        setChecked(true);
    }

    public void onPaint(Graphics g) {
        int d = lineHeight() - 2;
        int top = (height - d) / 2;
        textColor(g);
        // An octagon as the ring; a filled square inside when on.
        int c = d / 3;
        g.drawLine(c, top, d - c, top);
        g.drawLine(c, top + d, d - c, top + d);
        g.drawLine(0, top + c, 0, top + d - c);
        g.drawLine(d, top + c, d, top + d - c);
        g.drawLine(0, top + c, c, top);
        g.drawLine(d - c, top, d, top + c);
        g.drawLine(0, top + d - c, c, top + d);
        g.drawLine(d - c, top + d, d, top + d - c);
        if (checked) g.fillRect(3, top + 3, d - 5, d - 5);
        g.drawString(text, d + 4, (height - lineHeight()) / 2);
    }
}
