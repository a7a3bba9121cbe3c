// A line of text that shows something and takes no input.
package mivo.ui;

import mivo.fx.Font;
import mivo.fx.Graphics;

public class Label extends Control {
    public static final int LEFT = 0;
    public static final int CENTER = 1;
    public static final int RIGHT = 2;

    private String text;
    private int align;
    private Font font = PLAIN;

    public Label(String text) {
        this(text, LEFT);
    }

    public Label(String text, int align) {
        this.text = text == null ? "" : text;
        this.align = align;
    }

    public String getText() {
        return text;
    }

    public void setText(String text) {
        this.text = text == null ? "" : text;
        repaint();
    }

    public void setAlign(int align) {
        this.align = align;
        repaint();
    }

    /** PLAIN or BOLD (any font of style Font.BOLD shows bold). */
    public void setFont(Font font) {
        this.font = font == null ? PLAIN : font;
        repaint();
    }

    public int getPreferredWidth() {
        return getFontMetrics(font).getStringWidth(text) + 2;
    }

    public int getPreferredHeight() {
        return getFontMetrics(font).getHeight();
    }

    public void onPaint(Graphics g) {
        int textWidth = getFontMetrics(font).getStringWidth(text);
        int tx = 1;
        if (align == CENTER) tx = (width - textWidth) / 2;
        if (align == RIGHT) tx = width - textWidth - 1;
        int ty = (height - getFontMetrics(font).getHeight()) / 2;
        g.setFont(font);
        textColor(g);
        g.drawString(text, tx, ty);
    }
}
