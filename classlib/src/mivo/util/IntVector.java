// A growable array of ints. There are no exceptions: an index outside 0 .. size() - 1 reads as
// 0 and is ignored by the methods that change the vector.
package mivo.util;

import mivo.sys.Vm;

public class IntVector {
    protected int[] items;
    protected int count;

    public IntVector() {
        this(16);
    }

    public IntVector(int capacity) {
        items = new int[capacity < 1 ? 1 : capacity];
    }

    public int size() {
        return count;
    }

    public boolean isEmpty() {
        return count == 0;
    }

    public void add(int value) {
        ensureCapacity(count + 1);
        items[count++] = value;
    }

    /** Inserts value before position index (index == size() appends); false for other indexes. */
    public boolean insert(int index, int value) {
        if (index < 0 || index > count) return false;
        ensureCapacity(count + 1);
        Vm.copyArray(items, index, items, index + 1, count - index);
        items[index] = value;
        count++;
        return true;
    }

    public int get(int index) {
        return index >= 0 && index < count ? items[index] : 0;
    }

    public boolean set(int index, int value) {
        if (index < 0 || index >= count) return false;
        items[index] = value;
        return true;
    }

    /** Removes the value at index and returns it (0 for an index outside the vector). */
    public int removeAt(int index) {
        if (index < 0 || index >= count) return 0;
        int removed = items[index];
        Vm.copyArray(items, index + 1, items, index, count - index - 1);
        count--;
        return removed;
    }

    /** Position of the first occurrence of value, or -1. */
    public int indexOf(int value) {
        for (int i = 0; i < count; i++) {
            if (items[i] == value) return i;
        }
        return -1;
    }

    public boolean contains(int value) {
        return indexOf(value) >= 0;
    }

    /** Adds value at the end (as add); with pop, the vector serves as a stack. */
    public void push(int value) {
        add(value);
    }

    /** Removes and returns the last value; 0 when the vector is empty. */
    public int pop() {
        return count > 0 ? items[--count] : 0;
    }

    public void clear() {
        count = 0;
    }

    /** A new array of the values in order. */
    public int[] toArray() {
        int[] copy = new int[count];
        Vm.copyArray(items, 0, copy, 0, count);
        return copy;
    }

    private void ensureCapacity(int needed) {
        if (needed <= items.length) return;
        int capacity = items.length * 2;
        if (capacity < needed) capacity = needed;
        int[] grown = new int[capacity];
        Vm.copyArray(items, 0, grown, 0, count);
        items = grown;
    }
}
