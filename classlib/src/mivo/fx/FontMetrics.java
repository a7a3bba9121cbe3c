// Measures of a font: its vertical metrics and the widths of characters and text.
package mivo.fx;

public class FontMetrics {
    // The machine reads the first two fields and writes the next three, in this order.
    private Font font;
    private Surface surface;
    private int ascent;
    private int descent;
    private int leading;

    /**
     * The metrics of font as text drawn on surface shows it. Without a font or a surface every
     * metric and width is 0; so it is while the main window has not been created.
     */
    public FontMetrics(Font font, Surface surface) {
        this.font = font;
        this.surface = surface;
        create();
    }

    private native FontMetrics create();

    public Font getFont() {
        return font;
    }

    public Surface getSurface() {
        return surface;
    }

    /** Rows from the top of a character cell to the baseline. */
    public int getAscent() {
        return ascent;
    }

    /** Rows from the baseline to the bottom of a cell. */
    public int getDescent() {
        return descent;
    }

    public int getLeading() {
        return leading;
    }

    /** Height of a line of text: ascent, descent and leading. */
    public int getHeight() {
        return ascent + descent + leading;
    }

    /** Width of the text in pixels; 0 for null. Characters keep only their low eight bits. */
    public native int getStringWidth(String s);

    /** Width of count characters from start; 0 when the range lies outside the array. */
    public native int getCharArrayWidth(char[] chars, int start, int count);

    public native int getCharWidth(char c);
}
