// A four-function calculator for whole numbers: buttons on the screen or the keyboard (digits,
// + - * /, Enter or = for the result, Backspace, C to clear). Division by zero shows "Error".
import mivo.fx.Color;
import mivo.fx.Graphics;
import mivo.sys.Convert;
import mivo.ui.Button;
import mivo.ui.ControlEvent;
import mivo.ui.Event;
import mivo.ui.Label;
import mivo.ui.MainWindow;

public class Calculator extends MainWindow {
    private static final int MAX_DIGITS = 9;
    // The keypad, row by row; an empty name widens the button before it.
    private static final String[] KEYS = {
        "C", "<", "+/-", "/",
        "7", "8", "9", "*",
        "4", "5", "6", "-",
        "1", "2", "3", "+",
        "0", "", "=", "",
    };

    private Label display = new Label("0", Label.RIGHT);
    private StringBuffer entry = new StringBuffer();
    private int accumulator;
    private char pending;  // the operation waiting for its second number, or 0
    private boolean error;

    public void onStart() {
        setBackground(new Color(230, 230, 230));
        display.setFont(BOLD);
        add(display, 8, 6, width - 16, 20);
        for (int i = 0; i < KEYS.length; i++) {
            if (KEYS[i].length() == 0) continue;
            int span = i + 1 < KEYS.length && KEYS[i + 1].length() == 0 ? 2 : 1;
            int column = i % 4;
            int row = i / 4;
            add(new Button(KEYS[i]), 4 + column * 38, 34 + row * 25, span * 38 - 2, 23);
        }
    }

    public void onPaint(Graphics g) {
        super.onPaint(g);
        g.setColor(Color.WHITE);
        g.fillRect(4, 4, width - 8, 24);
        g.setColor(Color.BLACK);
        g.drawRect(4, 4, width - 8, 24);
    }

    public void onEvent(Event e) {
        if (e.type == ControlEvent.PRESSED && e.target instanceof Button) {
            press(((Button) e.target).getText());
        }
    }

    public void onKey(int key, int modifiers) {
        if (key == KEY_ENTER) {
            press("=");
        } else if (key == KEY_BACKSPACE) {
            press("<");
        } else if (key == KEY_ESCAPE) {
            exit(0);
        } else if (key == 'c' || key == 'C') {
            press("C");
        } else if ("0123456789+-*/=".indexOf(key) >= 0) {
            press(Convert.toString((char) key));
        }
    }

    private void press(String name) {
        char c = name.charAt(0);
        if (c == 'C') {
            entry.setLength(0);
            accumulator = 0;
            pending = 0;
            error = false;
        } else if (error) {
            return;  // only C leaves the error
        } else if (c >= '0' && c <= '9') {
            if (entry.length() < MAX_DIGITS && !(entry.length() == 1 && entry.charAt(0) == '0')) {
                entry.append(c);
            } else if (entry.length() == 1 && entry.charAt(0) == '0') {
                entry.setCharAt(0, c);
            }
        } else if (c == '<') {
            if (entry.length() > 0) entry.setLength(entry.length() - 1);
        } else if (name.equals("+/-")) {
            if (entry.length() > 0) {
                if (entry.charAt(0) == '-') {
                    entry.deleteCharAt(0);
                } else {
                    entry.insert(0, '-');
                }
            } else {
                accumulator = -accumulator;
            }
        } else {
            if (entry.length() > 0 || pending == 0) apply();
            pending = c == '=' ? 0 : c;
        }
        show();
    }

    // Combines the accumulator with the number being entered under the pending operation.
    private void apply() {
        int value = entry.length() > 0 ? Convert.toInt(entry.toString()) : accumulator;
        if (pending == '+') {
            accumulator += value;
        } else if (pending == '-') {
            accumulator -= value;
        } else if (pending == '*') {
            accumulator *= value;
        } else if (pending == '/') {
            if (value == 0) {
                error = true;
            } else {
                accumulator /= value;
            }
        } else {
            accumulator = value;
        }
        entry.setLength(0);
    }

    private void show() {
        if (error) {
            display.setText("Error");
        } else if (entry.length() > 0 && !(entry.length() == 1 && entry.charAt(0) == '-')) {
            display.setText(entry.toString());
        } else {
            display.setText(Convert.toString(accumulator));
        }
    }
}
