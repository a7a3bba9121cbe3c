// A font request. All text uses one of two fonts, a plain and a bold one; only the style
// chooses between them, the name and size are kept for the application alone.
package mivo.fx;

public class Font {
    public static final int PLAIN = 0;
    public static final int BOLD = 1;

    // The machine reads the style, the second field.
    private String name;
    private int style;
    private int size;

    public Font(String name, int style, int size) {
        this.name = name;
        this.style = style;
        this.size = size;
    }

    public String getName() {
        return name;
    }

    /** BOLD selects the bold font; every other value the plain one. */
    public int getStyle() {
        return style;
    }

    public int getSize() {
        return size;
    }
}
