// A key press: a character, or one of the codes of the special keys, with modifier bits.
package mivo.ui;

public class KeyEvent extends Event {
    public static final int KEY_PRESS = 100;

    /** Codes of the special keys; other keys arrive as their characters. */
    public static final int PAGE_UP = 75000;
    public static final int PAGE_DOWN = 75001;
    public static final int HOME = 75002;
    public static final int END = 75003;
    public static final int UP = 75004;
    public static final int DOWN = 75005;
    public static final int LEFT = 75006;
    public static final int RIGHT = 75007;
    public static final int INSERT = 75008;
    public static final int ENTER = 75009;
    public static final int TAB = 75010;
    public static final int BACKSPACE = 75011;
    public static final int ESCAPE = 75012;
    public static final int DELETE = 75013;

    /** Modifier bits. */
    public static final int CONTROL = 2;
    public static final int SHIFT = 4;

    public int key;
    public int modifiers;

    public KeyEvent(Control target, int key, int modifiers) {
        super(KEY_PRESS, target);
        this.key = key;
        this.modifiers = modifiers;
    }

    /** Whether key is one of the special keys rather than a character. */
    public static boolean isSpecial(int key) {
        return key >= PAGE_UP && key <= DELETE;
    }
}
