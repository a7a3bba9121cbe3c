// A window of every kind of control at fixed places. It logs the control events it sees and,
// when it ends, the state of its controls to toolkit.log and the areas it painted to paints.log,
// so a script of pen and key events can check routing, focus, editing, radio groups, lists, tabs,
// scroll bars, the message box, timers and repainting.
import mivo.io.File;
import mivo.sys.Vm;
import mivo.ui.Button;
import mivo.ui.Check;
import mivo.ui.Control;
import mivo.ui.ControlEvent;
import mivo.ui.Edit;
import mivo.ui.Event;
import mivo.ui.KeyEvent;
import mivo.ui.Label;
import mivo.ui.ListBox;
import mivo.ui.MainWindow;
import mivo.ui.MessageBox;
import mivo.ui.Radio;
import mivo.ui.RadioGroup;
import mivo.ui.ScrollBar;
import mivo.ui.TabBar;

public class ToolkitApp extends MainWindow {
    StringBuffer log = new StringBuffer();
    StringBuffer paints = new StringBuffer();
    Button go = new Button("Go");
    Check check = new Check("Bold");
    RadioGroup group = new RadioGroup();
    Radio[] radios = {new Radio("A", group), new Radio("B", group), new Radio("C", group)};
    Edit edit = new Edit("abc");
    Edit edit2 = new Edit();
    ListBox list = new ListBox();
    TabBar tabs = new TabBar(new String[] {"X", "Y"});
    Button msgButton = new Button("Msg");
    ScrollBar bar = new ScrollBar();
    Label status = new Label("");
    MessageBox box;
    int ticks;
    int tickBase;
    boolean boxOnPen;

    public ToolkitApp() {
        add(go, 4, 4, 40, 16);
        add(check, 50, 4, 60, 14);
        for (int i = 0; i < 3; i++) add(radios[i], 4 + 46 * i, 24, 40, 14);
        add(edit, 4, 42, 100, 16);
        add(edit2, 4, 62, 100, 16);
        add(list, 4, 82, 100, 46);
        for (int i = 0; i < 10; i++) list.add("item" + i);
        add(tabs, 110, 42, 46, 16);
        add(msgButton, 110, 62, 46, 16);
        add(bar, 148, 82, 9, 60);
        bar.setValues(0, 10, 50);
        add(status, 4, 140, 100, 14);
        log.append("line " + getFontMetrics(PLAIN).getHeight() + "\n");
    }

    String name(Control c) {
        if (c == go) return "go";
        if (c == check) return "check";
        if (c == edit) return "edit";
        if (c == edit2) return "edit2";
        if (c == list) return "list";
        if (c == tabs) return "tabs";
        if (c == msgButton) return "msg";
        if (c == bar) return "bar";
        if (c == box) return "box";
        if (c == this) return "window";
        for (int i = 0; i < 3; i++) {
            if (c == radios[i]) return "radio" + i;
        }
        return "other";
    }

    public void onEvent(Event e) {
        if (e.type == ControlEvent.PRESSED) {
            log.append("pressed " + name(e.target) + "\n");
            if (e.target == msgButton) {
                box = new MessageBox("Ask", "Sure?\nReally?", new String[] {"Yes", "No"});
                box.popup();
            }
            if (e.target == box) log.append("box " + box.getPressedButtonIndex() + "\n");
            if (e.target == go) status.setText("went");
        } else if (e.type == ControlEvent.FOCUS_IN) {
            log.append("focus-in " + name(e.target) + "\n");
        } else if (e.type == ControlEvent.FOCUS_OUT) {
            log.append("focus-out " + name(e.target) + "\n");
        } else if (e.type == KeyEvent.KEY_PRESS) {
            log.append("key " + ((KeyEvent) e).key + " to " + name(e.target) + "\n");
        } else if (e.type == ControlEvent.TIMER) {
            ticks++;
        }
    }

    public void _doPaint(int x, int y, int w, int h) {
        paints.append(x + " " + y + " " + w + " " + h + "\n");
        super._doPaint(x, y, w, h);
    }

    public void onKey(int key, int modifiers) {
        if (modifiers != MOD_CONTROL) return;
        // Ctrl+T starts a timer of this window; it counts its ticks.
        if (key == 't') addTimer(this, 300);
        // Ctrl+I: onTimer every 200 ms, logged with the time since.
        if (key == 'i') {
            tickBase = Vm.getTimeStamp();
            setTimerInterval(200);
        }
        // Ctrl+Enter and Ctrl+Escape open a message box, which the same key would close.
        if (key == KeyEvent.ENTER || key == KeyEvent.ESCAPE) openBox();
        // Ctrl+P: the next pen down opens one.
        if (key == 'p') boxOnPen = true;
    }

    public void onPen(int type, int x, int y) {
        if (type == PEN_DOWN && boxOnPen) {
            boxOnPen = false;
            openBox();
        }
    }

    void openBox() {
        box = new MessageBox("Ask", "Sure?\nReally?", new String[] {"Yes", "No"});
        box.popup();
    }

    public void onTimer() {
        log.append("onTimer @" + (Vm.getTimeStamp() - tickBase) + "\n");
    }

    public void onExit() {
        log.append("edit=" + edit.getText() + " cursor=" + edit.getCursorPos() + "\n");
        log.append("edit2=" + edit2.getText() + " cursor=" + edit2.getCursorPos() + "\n");
        log.append("check=" + check.getChecked() + " radio=" + group.getSelectedIndex() + "\n");
        log.append("list=" + list.getSelectedIndex() + " top=" + list.getTopIndex() + "\n");
        log.append("tab=" + tabs.getActive() + " bar=" + bar.getValue() + " ticks=" + ticks + "\n");
        write("toolkit.log", log);
        write("paints.log", paints);
    }

    static void write(String name, StringBuffer text) {
        byte[] bytes = text.toString().getBytes();
        File f = new File(name, File.CREATE);
        f.writeBytes(bytes, 0, bytes.length);
        f.close();
    }
}
