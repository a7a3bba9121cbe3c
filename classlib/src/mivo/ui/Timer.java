// A repeating timer of the main window: every interval it posts a ControlEvent.TIMER to its
// target. Made by MainWindow.addTimer, stopped by MainWindow.removeTimer.
package mivo.ui;

public class Timer {
    Control target;
    int interval;
    int last;

    Timer(Control target, int interval, int now) {
        this.target = target;
        this.interval = interval;
        this.last = now;
    }

    public Control getTarget() {
        return target;
    }

    public int getInterval() {
        return interval;
    }
}
