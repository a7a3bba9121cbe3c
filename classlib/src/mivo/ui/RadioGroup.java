// The radio buttons of which at most one is on.
package mivo.ui;

import mivo.util.Vector;

public class RadioGroup {
    private Vector radios = new Vector(4);

    void add(Radio r) {
        radios.add(r);
    }

    void uncheckAllBut(Radio keep) {
        for (int i = 0; i < radios.size(); i++) {
            Radio r = (Radio) radios.get(i);
            if (r != keep) r.setChecked(false);
        }
    }

    public int size() {
        return radios.size();
    }

    public Radio get(int index) {
        return (Radio) radios.get(index);
    }

    /** Position (in the order they were made) of the one that is on, or -1. */
    public int getSelectedIndex() {
        for (int i = 0; i < radios.size(); i++) {
            if (((Radio) radios.get(i)).getChecked()) return i;
        }
        return -1;
    }

    /** Turns on the radio at index; -1 (or any index outside the group) turns them all off. */
    public void setSelectedIndex(int index) {
        Radio r = get(index);
        if (r != null) {
            r.setChecked(true);
        } else {
            uncheckAllBut(null);
        }
    }
}
