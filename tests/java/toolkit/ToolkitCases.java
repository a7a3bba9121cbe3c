// Toolkit logic without a window: finding the control under a point, event bubbling, radio
// groups, text field editing and list selection. Each case leaves its result in s, i or z; the
// "expect:" comment gives the result, and toolkit_cases_test runs every case.
import mivo.ui.Button;
import mivo.ui.Container;
import mivo.ui.Control;
import mivo.ui.ControlEvent;
import mivo.ui.Edit;
import mivo.ui.Event;
import mivo.ui.KeyEvent;
import mivo.ui.Label;
import mivo.ui.ListBox;
import mivo.ui.PenEvent;
import mivo.ui.Radio;
import mivo.ui.RadioGroup;
import mivo.ui.TabBar;

public class ToolkitCases {
    static String s;
    static int i;
    static boolean z;

    // A panel at (10, 20) of 100 x 100 in a root, holding a (0, 0, 50, 50) and an overlapping
    // b (40, 40, 50, 50) added later, so b is on top where they meet.
    static Container root;
    static Container panel;
    static Button a;
    static Button b;

    static void layout() {
        root = new Container();
        root.setRect(0, 0, 160, 160);
        panel = new Container();
        a = new Button("a");
        b = new Button("b");
        root.add(panel, 10, 20, 100, 100);
        panel.add(a, 0, 0, 50, 50);
        panel.add(b, 40, 40, 50, 50);
    }

    static String at(int x, int y) {
        Control c = root.findControlAt(x, y);
        if (c == a) return "a";
        if (c == b) return "b";
        if (c == panel) return "panel";
        if (c == root) return "root";
        return "?";
    }

    static void findsInNestedContainers() { layout(); s = at(15, 25) + at(59, 69) + at(55, 65) + at(105, 115) + at(5, 5); } // expect: "abbpanelroot"
    static void edgesAreExclusive() { layout(); s = at(10, 20) + at(109, 119) + at(110, 120); } // expect: "apanelroot"
    static void hiddenControlsAreSkipped() { layout(); b.setVisible(false); s = at(55, 65) + at(90, 100); } // expect: "apanel"
    static void disabledControlsAreSkipped() { layout(); panel.setEnabled(false); s = at(15, 25); } // expect: "root"
    static void absolutePosition() { layout(); i = b.getAbsoluteX() * 1000 + b.getAbsoluteY(); } // expect: 50060
    static void removedControlIsGone() { layout(); panel.remove(b); s = at(55, 65) + (b.getParent() == null); } // expect: "atrue"
    static void addMovesBetweenContainers() { layout(); root.add(b, 0, 0, 5, 5); s = at(2, 2) + panel.getChildCount(); } // expect: "b1"

    static StringBuffer seen;

    static void bubblesFromTheControlUp() {
        seen = new StringBuffer();
        Container outer = new Container();
        Recorder inner = new Recorder("inner");
        Recorder leaf = new Recorder("leaf");
        outer.add(inner);
        inner.add(leaf);
        leaf.postEvent(new ControlEvent(ControlEvent.PRESSED, null));
        s = seen.toString();
    } // expect: "leaf:leaf inner:leaf "

    static void radioGroupKeepsOneOn() {
        RadioGroup g = new RadioGroup();
        Radio r0 = new Radio("0", g);
        Radio r1 = new Radio("1", g);
        Radio r2 = new Radio("2", g);
        r0.setChecked(true);
        r2.setChecked(true);
        s = "" + r0.getChecked() + r1.getChecked() + r2.getChecked() + g.getSelectedIndex();
    } // expect: "falsefalsetrue2"

    static void radioGroupSelectByIndex() {
        RadioGroup g = new RadioGroup();
        new Radio("0", g);
        new Radio("1", g);
        g.setSelectedIndex(1);
        int first = g.getSelectedIndex();
        g.setSelectedIndex(-1);
        i = first * 10 + g.getSelectedIndex();
    } // expect: 9

    static void key(Control c, int key, int modifiers) {
        c.onEvent(new KeyEvent(c, key, modifiers));
    }

    static void typeText(Control c, String text) {
        for (int k = 0; k < text.length(); k++) key(c, text.charAt(k), 0);
    }

    static void editInsertsAtTheCursor() {
        Edit e = new Edit("ace");
        e.setCursorPos(1);
        typeText(e, "b");
        key(e, KeyEvent.END, 0);
        typeText(e, "!");
        s = e.getText() + e.getCursorPos();
    } // expect: "abce!5"

    static void editDeletesBothWays() {
        Edit e = new Edit("abcdef");
        e.setCursorPos(3);
        key(e, KeyEvent.BACKSPACE, 0);
        key(e, KeyEvent.DELETE, 0);
        key(e, KeyEvent.HOME, 0);
        key(e, KeyEvent.BACKSPACE, 0);
        key(e, KeyEvent.RIGHT, 0);
        key(e, KeyEvent.DELETE, 0);
        s = e.getText() + e.getCursorPos();
    } // expect: "aef1"

    static void editCursorStaysInTheText() {
        Edit e = new Edit("ab");
        key(e, KeyEvent.RIGHT, 0);
        int end = e.getCursorPos();
        e.setCursorPos(-4);
        key(e, KeyEvent.LEFT, 0);
        key(e, KeyEvent.DELETE, 0);
        key(e, KeyEvent.DELETE, 0);
        key(e, KeyEvent.DELETE, 0);
        s = end + e.getText() + e.getCursorPos();
    } // expect: "20"

    static void editTakesOnlyCharacters() {
        Edit e = new Edit();
        key(e, 'x', KeyEvent.CONTROL);
        key(e, 7, 0);
        key(e, 127, 0);
        key(e, KeyEvent.ESCAPE, 0);
        key(e, 0xE9, 0);
        key(e, 'A', KeyEvent.SHIFT);
        String t = e.getText();
        s = "" + t.length() + (int) t.charAt(0) + t.charAt(1);
    } // expect: "2233A"

    static void editMaxLength() {
        Edit e = new Edit("abcdef");
        e.setMaxLength(4);
        typeText(e, "gh");
        s = e.getText() + e.getCursorPos();
        e.setText("123456");
        s = s + e.getText();
    } // expect: "abcd41234"

    static void editEnterPresses() {
        seen = new StringBuffer();
        Recorder box = new Recorder("box");
        Edit e = new Edit("x");
        box.add(e);
        key(e, KeyEvent.ENTER, 0);
        s = seen.toString() + e.getText();
    } // expect: "box:edit x"

    static void listKeysStayInRange() {
        ListBox l = new ListBox();
        l.setRect(0, 0, 80, 50);
        for (int k = 0; k < 5; k++) l.add("item" + k);
        key(l, KeyEvent.UP, 0);
        int first = l.getSelectedIndex();
        key(l, KeyEvent.DOWN, 0);
        key(l, KeyEvent.DOWN, 0);
        int third = l.getSelectedIndex();
        key(l, KeyEvent.END, 0);
        key(l, KeyEvent.DOWN, 0);
        s = "" + first + third + l.getSelectedIndex() + l.getSelectedItem();
    } // expect: "024item4"

    static void emptyListSelectsNothing() {
        ListBox l = new ListBox();
        key(l, KeyEvent.DOWN, 0);
        key(l, KeyEvent.HOME, 0);
        l.setSelectedIndex(3);
        z = l.getSelectedIndex() == -1 && l.getSelectedItem() == null;
    } // expect: true

    // A list of item0 .. item(n-1) that counts its repaints, 80 x 50 pixels.
    static class CountingList extends ListBox {
        int repaints;

        public void repaint() {
            repaints++;
            super.repaint();
        }
    }

    static CountingList list(int n, int selected) {
        CountingList l = new CountingList();
        l.setRect(0, 0, 80, 50);
        for (int k = 0; k < n; k++) l.add("item" + k);
        l.setSelectedIndex(selected);
        l.repaints = 0;
        return l;
    }

    // The items, the selected index and item, and whether the list asked for a repaint.
    static String state(CountingList l) {
        StringBuffer b = new StringBuffer();
        for (int k = 0; k < l.size(); k++) b.append(k == 0 ? "" : ",").append(l.getItem(k));
        return b + " " + l.getSelectedIndex() + " " + l.getSelectedItem() + " " + (l.repaints > 0);
    }

    static void listInsertKeepsTheSelectedItem() { CountingList l = list(4, 2); z = l.insert(1, "x"); s = z + " " + state(l); } // expect: "true item0,x,item1,item2,item3 3 item2 true"
    static void listInsertBelowTheSelection() { CountingList l = list(3, 1); l.insert(2, "x"); s = state(l); } // expect: "item0,item1,x,item2 1 item1 true"
    static void listInsertAtTheEndAppends() { CountingList l = list(2, -1); l.insert(2, null); s = state(l) + "|" + l.getItem(2) + "|"; } // expect: "item0,item1, -1 null true||"
    static void listInsertOutsideChangesNothing() { CountingList l = list(3, 0); s = l.insert(4, "x") + " " + l.insert(-1, "x") + " " + state(l); } // expect: "false false item0,item1,item2 0 item0 false"
    static void listRemoveTheSelectedItem() { CountingList l = list(4, 2); z = l.remove(2); s = z + " " + state(l); } // expect: "true item0,item1,item3 -1 null true"
    static void listRemoveAboveTheSelection() { CountingList l = list(4, 3); l.remove(0); s = state(l); } // expect: "item1,item2,item3 2 item3 true"
    static void listRemoveBelowTheSelection() { CountingList l = list(4, 1); l.remove(3); s = state(l); } // expect: "item0,item1,item2 1 item1 true"
    static void listRemoveOutsideChangesNothing() { CountingList l = list(3, 1); s = l.remove(3) + " " + l.remove(-1) + " " + state(l); } // expect: "false false item0,item1,item2 1 item1 false"
    static void listSetReplacesText() { CountingList l = list(3, 1); z = l.set(1, "B"); l.set(0, null); s = z + " " + state(l); } // expect: "true ,B,item2 1 B true"
    static void listSetOutsideChangesNothing() { CountingList l = list(2, 0); s = l.set(2, "x") + " " + l.set(-1, "x") + " " + state(l); } // expect: "false false item0,item1 0 item0 false"
    static void listClearEmptiesIt() { CountingList l = list(20, 19); l.clear(); s = state(l) + " " + l.getTopIndex(); } // expect: " -1 null true 0"

    // With the last of 20 items selected the view is scrolled to the end; inserting above the
    // rows in view moves them down one, removing there moves them back, and removing near the
    // end keeps the view full.
    static void listViewFollowsInsertAndRemove() {
        CountingList l = list(20, 19);
        int top = l.getTopIndex();
        l.insert(0, "new");
        int afterInsert = l.getTopIndex() - top;
        int selectedAfterInsert = l.getSelectedIndex();
        l.remove(0);
        int afterRemove = l.getTopIndex() - top;
        l.remove(19);
        s = afterInsert + " " + selectedAfterInsert + " " + afterRemove + " " + (l.getTopIndex() - top) + " " + l.getSelectedIndex();
    } // expect: "1 20 0 -1 -1"

    static void tabBarIgnoresOutsideIndexes() {
        TabBar t = new TabBar(new String[] {"a", "b"});
        t.setActive(1);
        t.setActive(2);
        t.setActive(-1);
        i = t.getActive();
    } // expect: 1

    static void buttonPressesOnlyWhenLiftedOverIt() {
        seen = new StringBuffer();
        Recorder box = new Recorder("box");
        Button btn = new Button("b");
        box.add(btn, 0, 0, 20, 10);
        btn.onEvent(new PenEvent(PenEvent.PEN_DOWN, btn, 5, 5));
        btn.onEvent(new PenEvent(PenEvent.PEN_UP, btn, 25, 5));
        btn.onEvent(new PenEvent(PenEvent.PEN_DOWN, btn, 5, 5));
        boolean armed = btn.isArmed();
        btn.onEvent(new PenEvent(PenEvent.PEN_UP, btn, 19, 9));
        s = seen.toString() + armed + btn.isArmed();
    } // expect: "box:button truefalse"

    static String name(Control c) {
        if (c instanceof Recorder) return ((Recorder) c).label;
        if (c instanceof Edit) return "edit";
        if (c instanceof Button) return "button";
        if (c instanceof Label) return "label";
        return "?";
    }

    static void record(String who, Event e) {
        seen.append(who + ":" + name(e.target) + " ");
    }
}

// A container that writes down the events it sees.
class Recorder extends Container {
    String label;

    Recorder(String label) {
        this.label = label;
    }

    public void onEvent(Event e) {
        ToolkitCases.record(label, e);
    }
}
