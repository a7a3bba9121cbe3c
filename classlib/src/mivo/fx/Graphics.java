// Drawing on a surface (the main window or an image) with a colour, a font, a clip rectangle, a
// translation and, for copies, a draw operation.
package mivo.fx;

public class Graphics {
    /** Draw operations of copyRect. */
    public static final int DRAW_OVER = 1;
    public static final int DRAW_AND = 2;
    public static final int DRAW_OR = 3;
    public static final int DRAW_XOR = 4;

    // The one declared field, read by the machine; the drawing state follows in hidden slots.
    private Surface surface;

    /**
     * A graphics on the surface: black, plain font, no clip, no translation, copies overwrite.
     * Only the main window and images can be drawn on.
     */
    public Graphics(Surface surface) {
        this.surface = surface;
        create();
    }

    private native void create();

    public Surface getSurface() {
        return surface;
    }

    /** Each component keeps its low eight bits. */
    public native void setColor(int red, int green, int blue);

    public void setColor(Color color) {
        setColor(color.getRed(), color.getGreen(), color.getBlue());
    }

    /** Text is drawn bold for a font of style Font.BOLD, else plain; null keeps the font. */
    public native void setFont(Font font);

    /** DRAW_OVER, DRAW_AND, DRAW_OR or DRAW_XOR; used by copyRect only. */
    public native void setDrawOp(int op);

    /** Moves the origin; translations add up. */
    public native void translate(int dx, int dy);

    /** Drawing reaches only the rectangle (in the coordinates of the present translation). */
    public native void setClip(int x, int y, int width, int height);

    /** The same as setClip. */
    public native void setClipRect(int x, int y, int width, int height);

    public native void clearClip();

    /**
     * Writes the clip rectangle, in the coordinates of the present translation, into r and
     * returns r; null when no clip is set or r is null.
     */
    public native Rect getClip(Rect r);

    public native void fillRect(int x, int y, int width, int height);

    /** A line including both end points. */
    public native void drawLine(int x1, int y1, int x2, int y2);

    /** A filled polygon of the first count points (at least 3). */
    public native void fillPolygon(int[] xs, int[] ys, int count);

    /** count characters from start, the top-left corner of the first cell at (x, y). */
    public native void drawChars(char[] chars, int start, int count, int x, int y);

    /** The text with the top-left corner of the first character cell at (x, y). */
    public native void drawString(String s, int x, int y);

    /** Every second pixel of a horizontal or vertical line, from its smaller end. */
    public native void drawDots(int x1, int y1, int x2, int y2);

    /** Copies the rectangle of source to (destX, destY) with the draw operation. */
    public native void copyRect(Surface source, int x, int y, int width, int height, int destX,
                                int destY);

    /** Toggles the text cursor box: blue (black without colours) over anything else, white over it. */
    public native void drawCursor(int x, int y, int width, int height);

    /** Nothing to release: a Graphics holds no host resources. */
    public native void free();

    /** The outline of the rectangle, width by height pixels. */
    public void drawRect(int x, int y, int width, int height) {
        if (width <= 0 || height <= 0) return;
        int x2 = x + width - 1;
        int y2 = y + height - 1;
        drawLine(x, y, x2, y);
        drawLine(x, y2, x2, y2);
        drawLine(x, y, x, y2);
        drawLine(x2, y, x2, y2);
    }

    // Ovals, arcs and rounded rectangles. Outline and fill cover the same box of width by
    // height pixels, as drawRect and fillRect do (the JDK's outlines reach one pixel further),
    // and the outline is exactly the edge of the fill. A width or height of 0 or less draws
    // nothing, and so does one above 16384. RoundShape tells how the pixels are chosen.

    /** The outline of the oval inscribed in the box; symmetric, closed, touching every side. */
    public void drawOval(int x, int y, int width, int height) {
        new RoundShape(this, x, y, width, height).oval(false);
    }

    /** The oval inscribed in the box, filled; its edge is drawOval's outline. */
    public void fillOval(int x, int y, int width, int height) {
        new RoundShape(this, x, y, width, height).oval(true);
    }

    /**
     * The part of drawOval's outline from startAngle over arcAngle degrees: anticlockwise from
     * three o'clock, clockwise for a negative arcAngle. Angles are scaled with the box, so 45
     * degrees points at its top-right corner. An arcAngle of 0 draws nothing, 360 or more the
     * whole oval.
     */
    public void drawArc(int x, int y, int width, int height, int startAngle, int arcAngle) {
        new RoundShape(this, x, y, width, height).arc(startAngle, arcAngle, false);
    }

    /** The pie slice of fillOval's pixels between the angles of drawArc, edges included. */
    public void fillArc(int x, int y, int width, int height, int startAngle, int arcAngle) {
        new RoundShape(this, x, y, width, height).arc(startAngle, arcAngle, true);
    }

    /**
     * The outline of the rectangle with its corners rounded by the quarters of an arcWidth by
     * arcHeight oval (limited to the box; 0 or less gives square corners, the box's size an
     * oval).
     */
    public void drawRoundRect(int x, int y, int width, int height, int arcWidth, int arcHeight) {
        new RoundShape(this, x, y, width, height).roundRect(arcWidth, arcHeight, false);
    }

    /** The rounded rectangle of drawRoundRect, filled; its edge is drawRoundRect's outline. */
    public void fillRoundRect(int x, int y, int width, int height, int arcWidth, int arcHeight) {
        new RoundShape(this, x, y, width, height).roundRect(arcWidth, arcHeight, true);
    }
}
