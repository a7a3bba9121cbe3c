// A push button: shown pressed while the pen is down on it, it posts ControlEvent.PRESSED when
// the pen is lifted over it.
package mivo.ui;

import mivo.fx.Graphics;

public class Button extends Control {
    private String text;
    private boolean armed;

    public Button(String text) {
        this.text = text == null ? "" : text;
    }

    public String getText() {
        return text;
    }

    public void setText(String text) {
        this.text = text == null ? "" : text;
        repaint();
    }

    /** Whether it is drawn pressed (the pen is down on it). */
    public boolean isArmed() {
        return armed;
    }

    public int getPreferredWidth() {
        return getFontMetrics(PLAIN).getStringWidth(text) + 10;
    }

    public int getPreferredHeight() {
        return lineHeight() + 4;
    }

    public void onEvent(Event e) {
        if (e.target != this || !(e instanceof PenEvent)) return;
        PenEvent pe = (PenEvent) e;
        boolean inside = pe.x >= 0 && pe.y >= 0 && pe.x < width && pe.y < height;
        if (e.type == PenEvent.PEN_DOWN) {
            setArmed(true);
        } else if (e.type == PenEvent.PEN_MOVE) {
            if (armed != inside) setArmed(inside);
        } else if (e.type == PenEvent.PEN_UP) {
            setArmed(false);
            if (inside) postEvent(new ControlEvent(ControlEvent.PRESSED, this));
        }
    }

    private void setArmed(boolean armed) {
        this.armed = armed;
        repaint();
    }

    public void onPaint(Graphics g) {
        // A frame with cut corners; filled black with white text while pressed.
        if (armed) {
            g.setColor(0, 0, 0);
            g.fillRect(1, 1, width - 2, height - 2);
        } else {
            g.setColor(255, 255, 255);
            g.fillRect(1, 1, width - 2, height - 2);
            textColor(g);
        }
        g.drawLine(1, 0, width - 2, 0);
        g.drawLine(1, height - 1, width - 2, height - 1);
        g.drawLine(0, 1, 0, height - 2);
        g.drawLine(width - 1, 1, width - 1, height - 2);
        if (armed) g.setColor(255, 255, 255);
        int textWidth = getFontMetrics(PLAIN).getStringWidth(text);
        g.drawString(text, (width - textWidth) / 2, (height - lineHeight()) / 2);
    }
}
