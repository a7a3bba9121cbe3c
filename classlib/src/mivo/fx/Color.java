// A colour of red, green and blue components from 0 to 255.
package mivo.fx;

public class Color {
    public static final Color BLACK = new Color(0, 0, 0);
    public static final Color WHITE = new Color(255, 255, 255);

    private int red;
    private int green;
    private int blue;

    /** Each component keeps its low eight bits. */
    public Color(int red, int green, int blue) {
        this.red = red & 0xFF;
        this.green = green & 0xFF;
        this.blue = blue & 0xFF;
    }

    public int getRed() {
        return red;
    }

    public int getGreen() {
        return green;
    }

    public int getBlue() {
        return blue;
    }

    /** red * 65536 + green * 256 + blue. */
    public int getRGB() {
        return (red << 16) | (green << 8) | blue;
    }

    public boolean equals(Object other) {
        if (!(other instanceof Color)) return false;
        return ((Color) other).getRGB() == getRGB();
    }

    public int hashCode() {
        return getRGB();
    }
}
