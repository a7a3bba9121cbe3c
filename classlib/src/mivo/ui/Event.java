// What happened and to which control. Pen, key and control events extend it with their details.
package mivo.ui;

public class Event {
    /** The event code: one of the constants of PenEvent, KeyEvent or ControlEvent. */
    public int type;
    /** The control the event is for (for control events: the one it happened to). */
    public Control target;
    /** Vm.getTimeStamp() when it was made. */
    public int timeStamp;

    public Event(int type, Control target) {
        this.type = type;
        this.target = target;
        this.timeStamp = mivo.sys.Vm.getTimeStamp();
    }
}
