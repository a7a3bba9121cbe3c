// A single-line text field. With the focus it shows a blinking cursor and takes characters and
// the editing keys (left, right, home, end, backspace, delete); Enter posts
// ControlEvent.PRESSED. A tap places the cursor; the text scrolls to keep the cursor in view.
package mivo.ui;

import mivo.fx.FontMetrics;
import mivo.fx.Graphics;
import mivo.fx.Rect;
import mivo.sys.Vm;

public class Edit extends Control {
    /** Milliseconds the cursor stays on, then off. */
    public static final int BLINK_MILLIS = 500;

    private char[] chars = new char[16];
    private int length;
    private int cursor;
    private int scroll;  // pixels of text hidden on the left
    private int maxLength = 256;
    private boolean cursorOn;
    private Timer blink;

    public Edit(String text) {
        focusable = true;
        setText(text);
    }

    public Edit() {
        this("");
    }

    public String getText() {
        return new String(chars, 0, length);
    }

    /** Replaces the text (cut to the maximum length) and puts the cursor at its end. */
    public void setText(String text) {
        if (text == null) text = "";
        int n = text.length() < maxLength ? text.length() : maxLength;
        if (chars.length < n) chars = new char[n];
        text.getChars(0, n, chars, 0);
        length = n;
        setCursorPos(n);
        repaint();
    }

    /** Characters typed beyond this many are ignored (at least 1; 256 unless set). */
    public void setMaxLength(int max) {
        maxLength = max < 1 ? 1 : max;
        if (length > maxLength) {
            length = maxLength;
            setCursorPos(cursor);
        }
    }

    public int getMaxLength() {
        return maxLength;
    }

    public int getCursorPos() {
        return cursor;
    }

    /** Moves the cursor before character pos (kept within 0 .. text length). */
    public void setCursorPos(int pos) {
        cursor = pos < 0 ? 0 : (pos > length ? length : pos);
        cursorOn = true;
        scrollToCursor();
        repaint();
    }

    public int getPreferredWidth() {
        return 60;
    }

    public int getPreferredHeight() {
        return lineHeight() + 4;
    }

    private void scrollToCursor() {
        if (width <= 0) return;  // not placed yet: onPaint scrolls
        int cx = textWidth(cursor);
        int room = width - 5;
        if (cx - scroll > room) scroll = cx - room;
        if (cx < scroll) scroll = cx;
        if (scroll < 0) scroll = 0;
    }

    private int textWidth(int count) {
        return getFontMetrics(PLAIN).getCharArrayWidth(chars, 0, count);
    }

    private void insert(char c) {
        if (length >= maxLength) return;
        if (length == chars.length) {
            char[] grown = new char[length * 2 + 8];
            Vm.copyArray(chars, 0, grown, 0, length);
            chars = grown;
        }
        Vm.copyArray(chars, cursor, chars, cursor + 1, length - cursor);
        chars[cursor] = c;
        length++;
        setCursorPos(cursor + 1);
    }

    private void deleteAt(int pos) {
        if (pos < 0 || pos >= length) return;
        Vm.copyArray(chars, pos + 1, chars, pos, length - pos - 1);
        length--;
        setCursorPos(pos);
    }

    public void onEvent(Event e) {
        if (e.target != this) return;
        switch (e.type) {
            case KeyEvent.KEY_PRESS:
                key(((KeyEvent) e).key, ((KeyEvent) e).modifiers);
                break;
            case PenEvent.PEN_DOWN:
                setCursorPos(positionAt(((PenEvent) e).x));
                break;
            case ControlEvent.FOCUS_IN:
                startBlink();
                break;
            case ControlEvent.FOCUS_OUT:
                stopBlink();
                repaint();
                break;
            case ControlEvent.TIMER:
                cursorOn = !cursorOn;
                repaint();
                break;
            default:
                break;
        }
    }

    private void key(int key, int modifiers) {
        switch (key) {
            case KeyEvent.LEFT:
                setCursorPos(cursor - 1);
                break;
            case KeyEvent.RIGHT:
                setCursorPos(cursor + 1);
                break;
            case KeyEvent.HOME:
                setCursorPos(0);
                break;
            case KeyEvent.END:
                setCursorPos(length);
                break;
            case KeyEvent.BACKSPACE:
                deleteAt(cursor - 1);
                break;
            case KeyEvent.DELETE:
                deleteAt(cursor);
                break;
            case KeyEvent.ENTER:
                postEvent(new ControlEvent(ControlEvent.PRESSED, this));
                break;
            default:
                // Text is 8-bit: characters from space to 255, none of the control codes, and
                // nothing typed with Ctrl (the application's shortcuts).
                if ((modifiers & KeyEvent.CONTROL) != 0) break;
                if (key >= 32 && key <= 255 && key != 127) insert((char) key);
                break;
        }
    }

    /** The cursor position nearest to x (the control's coordinates). */
    private int positionAt(int px) {
        FontMetrics m = getFontMetrics(PLAIN);
        int left = 2 - scroll;
        for (int i = 0; i < length; i++) {
            int w = m.getCharWidth(chars[i]);
            if (px < left + w / 2) return i;
            left += w;
        }
        return length;
    }

    private void startBlink() {
        MainWindow win = getMainWindow();
        if (blink == null && win != null) blink = win.addTimer(this, BLINK_MILLIS);
        cursorOn = true;
        repaint();
    }

    private void stopBlink() {
        MainWindow win = getMainWindow();
        if (blink != null && win != null) win.removeTimer(blink);
        blink = null;
    }

    // Narrows the clip to the inside of the frame (text may run past it while scrolled).
    private void clipInside(Graphics g) {
        Rect r = g.getClip(new Rect());
        if (r == null) return;
        int x1 = r.x > 1 ? r.x : 1;
        int y1 = r.y > 1 ? r.y : 1;
        int x2 = r.x + r.width < width - 1 ? r.x + r.width : width - 1;
        int y2 = r.y + r.height < height - 1 ? r.y + r.height : height - 1;
        g.setClip(x1, y1, x2 > x1 ? x2 - x1 : 0, y2 > y1 ? y2 - y1 : 0);
    }

    public void onPaint(Graphics g) {
        g.setColor(255, 255, 255);
        g.fillRect(0, 0, width, height);
        textColor(g);
        g.drawRect(0, 0, width, height);
        int lh = lineHeight();
        int ty = (height - lh) / 2;
        scrollToCursor();
        clipInside(g);
        g.drawChars(chars, 0, length, 2 - scroll, ty);
        if (cursorOn && hasFocus()) g.drawCursor(2 - scroll + textWidth(cursor) - 1, ty, 1, lh);
    }
}
