// A pen (mouse) event, with its position relative to the control it is given to.
package mivo.ui;

public class PenEvent extends Event {
    public static final int PEN_DOWN = 200;
    public static final int PEN_MOVE = 201;
    public static final int PEN_UP = 202;

    public int x;
    public int y;

    public PenEvent(int type, Control target, int x, int y) {
        super(type, target);
        this.x = x;
        this.y = y;
    }
}
