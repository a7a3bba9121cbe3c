// A growable array of objects. There are no exceptions: an index outside 0 .. size() - 1 reads
// as null and is ignored by the methods that change the vector.
package mivo.util;

import mivo.sys.Vm;

public class Vector {
    protected Object[] items;
    protected int count;

    public Vector() {
        this(8);
    }

    public Vector(int capacity) {
        items = new Object[capacity < 1 ? 1 : capacity];
    }

    public int size() {
        return count;
    }

    public boolean isEmpty() {
        return count == 0;
    }

    public void add(Object item) {
        ensureCapacity(count + 1);
        items[count++] = item;
    }

    /** Inserts item before position index (index == size() appends); false for other indexes. */
    public boolean insert(int index, Object item) {
        if (index < 0 || index > count) return false;
        ensureCapacity(count + 1);
        Vm.copyArray(items, index, items, index + 1, count - index);
        items[index] = item;
        count++;
        return true;
    }

    public Object get(int index) {
        return index >= 0 && index < count ? items[index] : null;
    }

    /** Replaces the item at index; false for an index outside the vector. */
    public boolean set(int index, Object item) {
        if (index < 0 || index >= count) return false;
        items[index] = item;
        return true;
    }

    /** Removes the item at index and returns it (null for an index outside the vector). */
    public Object removeAt(int index) {
        if (index < 0 || index >= count) return null;
        Object removed = items[index];
        Vm.copyArray(items, index + 1, items, index, count - index - 1);
        items[--count] = null;
        return removed;
    }

    /** Removes the first item equal to item; false when there is none. */
    public boolean remove(Object item) {
        int index = indexOf(item);
        if (index < 0) return false;
        removeAt(index);
        return true;
    }

    /** Position of the first item equal to item (by equals, or == for null), or -1. */
    public int indexOf(Object item) {
        for (int i = 0; i < count; i++) {
            Object o = items[i];
            if (item == null ? o == null : item.equals(o)) return i;
        }
        return -1;
    }

    public boolean contains(Object item) {
        return indexOf(item) >= 0;
    }

    public Object lastElement() {
        return count > 0 ? items[count - 1] : null;
    }

    public void clear() {
        for (int i = 0; i < count; i++) items[i] = null;
        count = 0;
    }

    /** A new array of the items in order. */
    public Object[] toArray() {
        Object[] copy = new Object[count];
        Vm.copyArray(items, 0, copy, 0, count);
        return copy;
    }

    private void ensureCapacity(int needed) {
        if (needed <= items.length) return;
        int capacity = items.length * 2;
        if (capacity < needed) capacity = needed;
        Object[] grown = new Object[capacity];
        Vm.copyArray(items, 0, grown, 0, count);
        items = grown;
    }
}
