// An application that logs what the event loop delivers to events.log when it ends; the keys
// 't' and 's' start and stop a 500 ms timer and 'q' exits with status 7. 'n' touches a null
// object (a VM error in an event), 'f' makes the next tick do so. 'z' sleeps 250 ms and plays a
// 100 ms tone.
import mivo.fx.Graphics;
import mivo.fx.Sound;
import mivo.io.File;
import mivo.sys.Vm;
import mivo.ui.MainWindow;

public class EventApp extends MainWindow {
    static StringBuffer log = new StringBuffer();
    int start;
    EventApp none;  // always null: touching it is a VM error
    boolean failTicks;

    public EventApp() {
        // Drawn before the loop starts: the loop erases the window before the first paint.
        Graphics g = new Graphics(this);
        g.fillRect(0, 0, 10, 10);
        log.append("created\n");
    }

    int now() {
        return Vm.getTimeStamp() - start;
    }

    public void onStart() {
        start = Vm.getTimeStamp();
        log.append("start\n");
    }

    public void _doPaint(int x, int y, int w, int h) {
        log.append("paint " + x + " " + y + " " + w + " " + h + "\n");
        super._doPaint(x, y, w, h);
    }

    public void _postEvent(int type, int key, int x, int y, int modifiers, int zero) {
        log.append("event " + type + " " + key + " " + x + " " + y + " " + modifiers + " " + zero
                   + " @" + now() + "\n");
        super._postEvent(type, key, x, y, modifiers, zero);
    }

    public void onKey(int key, int modifiers) {
        if (key == 'q') exit(7);
        if (key == 't') setTimerInterval(500);
        if (key == 's') setTimerInterval(0);
        if (key == 'n') none.start = 1;
        if (key == 'f') failTicks = true;
        if (key == 'z') {
            Vm.sleep(250);
            Sound.tone(440, 100);
        }
    }

    public void onTimer() {
        if (failTicks) none.start = 1;
        log.append("tick @" + now() + "\n");
    }

    public void onExit() {
        log.append("exit\n");
        byte[] bytes = log.toString().getBytes();
        File f = new File("events.log", File.CREATE);
        f.writeBytes(bytes, 0, bytes.length);
        f.close();
    }
}
