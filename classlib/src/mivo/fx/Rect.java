// A rectangle of int coordinates: corner and size.
package mivo.fx;

public class Rect {
    // The machine reads and writes these four fields, in this order (Graphics.getClip).
    public int x;
    public int y;
    public int width;
    public int height;

    public Rect() {}

    public Rect(int x, int y, int width, int height) {
        this.x = x;
        this.y = y;
        this.width = width;
        this.height = height;
    }

    /** Whether the point lies inside: x to x + width - 1 and y to y + height - 1. */
    public boolean contains(int px, int py) {
        return px >= x && py >= y && px - x < width && py - y < height;
    }
}
