// Something a control reports about itself: a press (button tapped, box checked, item chosen),
// a change of focus, or a tick of a timer added with MainWindow.addTimer.
package mivo.ui;

public class ControlEvent extends Event {
    public static final int PRESSED = 300;
    public static final int FOCUS_IN = 301;
    public static final int FOCUS_OUT = 302;
    public static final int TIMER = 303;

    public ControlEvent(int type, Control target) {
        super(type, target);
    }
}
