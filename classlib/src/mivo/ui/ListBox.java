// A list of text items of which one can be selected: by a tap, or with the up, down, page, home
// and end keys while it has the focus. A scroll bar appears when the items do not all fit.
// Choosing an item (lifting the pen on it, or Enter) posts ControlEvent.PRESSED.
package mivo.ui;

import mivo.fx.Graphics;
import mivo.util.Vector;

public class ListBox extends Container {
    private Vector items = new Vector(8);
    private int selected = -1;
    private int top;
    private ScrollBar bar = new ScrollBar();

    public ListBox() {
        focusable = true;
        bar.visible = false;
        add(bar);
    }

    public void add(String item) {
        items.add(item == null ? "" : item);
        layout();
        repaint();
    }

    /**
     * Inserts item before position index (index == size() appends; null counts as ""). The
     * selection stays on its item, and an item inserted above the rows in view leaves them as
     * they were. False, changing nothing, for an index outside 0 .. size().
     */
    public boolean insert(int index, String item) {
        if (!items.insert(index, item == null ? "" : item)) return false;
        if (selected >= index) selected++;
        if (top > index) top++;
        changed();
        return true;
    }

    /**
     * Removes the item at index. Removing the selected item leaves nothing selected; otherwise
     * the selection and the rows in view stay on the items they showed. False, changing
     * nothing, for an index outside the list.
     */
    public boolean remove(int index) {
        if (items.removeAt(index) == null) return false;
        if (selected == index) {
            selected = -1;
        } else if (selected > index) {
            selected--;
        }
        if (top > index) top--;
        changed();
        return true;
    }

    /** Replaces the text of the item at index (null counts as ""); false outside the list. */
    public boolean set(int index, String item) {
        if (!items.set(index, item == null ? "" : item)) return false;
        repaint();
        return true;
    }

    /** Removes every item; nothing is selected afterwards. The same as removeAll. */
    public void clear() { removeAll(); }

    public void removeAll() {
        items.clear();
        selected = -1;
        top = 0;
        changed();
    }

    private void changed() {
        layout();
        repaint();
    }

    public int size() {
        return items.size();
    }

    public String getItem(int index) {
        return (String) items.get(index);
    }

    public int getSelectedIndex() {
        return selected;
    }

    /** The selected item, or null. */
    public String getSelectedItem() {
        return (String) items.get(selected);
    }

    /** Selects the item at index (-1: none) and scrolls it into view. */
    public void setSelectedIndex(int index) {
        if (index < -1 || index >= items.size()) return;
        selected = index;
        if (index >= 0) {
            int rows = rows();
            if (index < top) top = index;
            if (index >= top + rows) top = index - rows + 1;
        }
        layout();
        repaint();
    }

    public int getTopIndex() {
        return top;
    }

    public int getPreferredWidth() {
        return 80;
    }

    public int getPreferredHeight() {
        return 4 * lineHeight() + 2;
    }

    /** Whole rows that fit. */
    public int rows() {
        int lh = lineHeight();
        return lh > 0 ? (height - 2) / lh : 0;
    }

    // Places the scroll bar and keeps the top row in range.
    private void layout() {
        int rows = rows();
        boolean needBar = items.size() > rows;
        int maxTop = items.size() - rows;
        if (top > maxTop) top = maxTop;
        if (top < 0) top = 0;
        bar.x = width - bar.getPreferredWidth();
        bar.y = 0;
        bar.width = bar.getPreferredWidth();
        bar.height = height;
        bar.visible = needBar;
        bar.setValues(top, rows, items.size());
    }

    private void choose(int index) {
        setSelectedIndex(index);
        postEvent(new ControlEvent(ControlEvent.PRESSED, this));
    }

    public void onEvent(Event e) {
        if (e.target == bar && e.type == ControlEvent.PRESSED) {
            top = bar.getValue();
            repaint();
            return;
        }
        if (e.target != this) return;
        if (e instanceof PenEvent) {
            PenEvent pe = (PenEvent) e;
            int lh = lineHeight();
            int row = pe.y < 1 || lh <= 0 ? -1 : top + (pe.y - 1) / lh;
            boolean onItem = row >= 0 && row < items.size() && pe.y < 1 + rows() * lh && pe.x >= 0
                             && pe.x < width;
            if (e.type == PenEvent.PEN_UP) {
                if (onItem) choose(row);
            } else if (onItem) {
                setSelectedIndex(row);
            }
        } else if (e.type == KeyEvent.KEY_PRESS) {
            int rows = rows();
            int last = items.size() - 1;
            switch (((KeyEvent) e).key) {
                case KeyEvent.UP:
                    setSelectedIndex(selected > 0 ? selected - 1 : 0);
                    break;
                case KeyEvent.DOWN:
                    setSelectedIndex(selected < last ? selected + 1 : last);
                    break;
                case KeyEvent.PAGE_UP:
                    setSelectedIndex(selected - rows > 0 ? selected - rows : 0);
                    break;
                case KeyEvent.PAGE_DOWN:
                    setSelectedIndex(selected + rows < last ? selected + rows : last);
                    break;
                case KeyEvent.HOME:
                    setSelectedIndex(last >= 0 ? 0 : -1);
                    break;
                case KeyEvent.END:
                    setSelectedIndex(last);
                    break;
                case KeyEvent.ENTER:
                    if (selected >= 0) choose(selected);
                    break;
                default:
                    break;
            }
        } else if (e.type == ControlEvent.FOCUS_IN || e.type == ControlEvent.FOCUS_OUT) {
            repaint();
        }
    }

    public void onPaint(Graphics g) {
        layout();
        int textWidth = bar.visible ? width - bar.width + 1 : width;
        g.setColor(255, 255, 255);
        g.fillRect(0, 0, width, height);
        textColor(g);
        g.drawRect(0, 0, textWidth, height);
        int lh = lineHeight();
        int rows = rows();
        for (int i = 0; i < rows && top + i < items.size(); i++) {
            int ry = 1 + i * lh;
            if (top + i == selected) {
                textColor(g);
                g.fillRect(1, ry, textWidth - 2, lh);
                g.setColor(255, 255, 255);
            } else {
                textColor(g);
            }
            g.drawString((String) items.get(top + i), 3, ry);
        }
        if (hasFocus()) {
            textColor(g);
            g.drawDots(1, height - 2, textWidth - 2, height - 2);
        }
    }
}
