// A pop-up with a title, lines of text ('\n' breaks lines) and a row of buttons. popup() shows
// it over the main window, which then gives events only to it; a tap on a button closes it and
// posts ControlEvent.PRESSED (target: the box) to the window, and getPressedButtonIndex says
// which button it was. Enter chooses the first button, Escape the last.
package mivo.ui;

import mivo.fx.Graphics;
import mivo.util.Vector;

public class MessageBox extends Container {
    private String title;
    private Vector lines = new Vector(4);
    private Button[] buttons;
    private int pressed = -1;

    public MessageBox(String title, String text) {
        this(title, text, new String[] {"OK"});
    }

    public MessageBox(String title, String text, String[] buttonCaptions) {
        this.title = title == null ? "" : title;
        String rest = text == null ? "" : text;
        int nl;
        while ((nl = rest.indexOf('\n')) >= 0) {
            lines.add(rest.substring(0, nl));
            rest = rest.substring(nl + 1);
        }
        lines.add(rest);
        if (buttonCaptions == null) buttonCaptions = new String[0];
        buttons = new Button[buttonCaptions.length];
        for (int i = 0; i < buttons.length; i++) buttons[i] = new Button(buttonCaptions[i]);
    }

    /** The button that closed the box (0 for the first), or -1 while it has not been closed. */
    public int getPressedButtonIndex() {
        return pressed;
    }

    /** Sizes the box to its text, centres it in the main window and shows it. */
    public void popup() {
        MainWindow win = MainWindow.getCurrent();
        if (win == null) return;
        int lh = lineHeight();
        int w = getFontMetrics(BOLD).getStringWidth(title) + 12;
        for (int i = 0; i < lines.size(); i++) {
            int lw = getFontMetrics(PLAIN).getStringWidth((String) lines.get(i)) + 12;
            if (lw > w) w = lw;
        }
        int buttonRow = 0;
        for (int i = 0; i < buttons.length; i++) buttonRow += buttons[i].getPreferredWidth() + 4;
        if (buttonRow + 8 > w) w = buttonRow + 8;
        if (w > win.width) w = win.width;
        int bh = lh + 4;
        int h = lh + 3 + 4 + lines.size() * lh + 4 + (buttons.length > 0 ? bh + 4 : 0);
        if (h > win.height) h = win.height;
        x = (win.width - w) / 2;
        y = (win.height - h) / 2;
        width = w;
        height = h;
        int bx = (w - buttonRow + 4) / 2;
        for (int i = 0; i < buttons.length; i++) {
            int bw = buttons[i].getPreferredWidth();
            add(buttons[i], bx, h - bh - 4, bw, bh);
            bx += bw + 4;
        }
        pressed = -1;
        win.popup(this);
    }

    public void onEvent(Event e) {
        if (e.type == KeyEvent.KEY_PRESS && buttons.length > 0) {
            // Enter chooses the first button, Escape the last.
            int key = ((KeyEvent) e).key;
            if (key == KeyEvent.ENTER) close(0);
            if (key == KeyEvent.ESCAPE) close(buttons.length - 1);
            return;
        }
        if (e.type != ControlEvent.PRESSED) return;
        for (int i = 0; i < buttons.length; i++) {
            if (e.target == buttons[i]) {
                close(i);
                return;
            }
        }
    }

    private void close(int button) {
        MainWindow win = getMainWindow();
        if (win == null || win.getTopPopup() != this) return;
        pressed = button;
        win.unpop();
        win.postEvent(new ControlEvent(ControlEvent.PRESSED, this));
    }

    public void onPaint(Graphics g) {
        int lh = lineHeight();
        g.setColor(255, 255, 255);
        g.fillRect(0, 0, width, height);
        g.setColor(0, 0, 0);
        g.drawRect(0, 0, width, height);
        g.fillRect(0, 0, width, lh + 3);
        g.setColor(255, 255, 255);
        g.setFont(BOLD);
        g.drawString(title, (width - getFontMetrics(BOLD).getStringWidth(title)) / 2, 1);
        g.setColor(0, 0, 0);
        g.setFont(PLAIN);
        int ty = lh + 7;
        for (int i = 0; i < lines.size(); i++) {
            String line = (String) lines.get(i);
            g.drawString(line, (width - getFontMetrics(PLAIN).getStringWidth(line)) / 2, ty);
            ty += lh;
        }
    }
}
