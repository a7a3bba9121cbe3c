// A hash table from String keys to objects, with chained buckets that double when the table
// is three-quarters full. A null key is never stored: put ignores it and get finds nothing.
package mivo.util;

public class Hashtable {
    private String[] keys;
    private Object[] values;
    private int[] next;     // next entry of the same bucket, -1 at the end of a chain
    private int[] buckets;  // first entry of each bucket, -1 for an empty one
    private int count;      // entries in use are 0 .. count - 1, packed

    public Hashtable() {
        this(16);
    }

    public Hashtable(int capacity) {
        int size = 4;
        while (size < capacity) size *= 2;
        allocate(size);
    }

    public int size() {
        return count;
    }

    public boolean isEmpty() {
        return count == 0;
    }

    /** Stores value under key and returns the value it replaced, or null. */
    public Object put(String key, Object value) {
        if (key == null) return null;
        int entry = find(key);
        if (entry >= 0) {
            Object old = values[entry];
            values[entry] = value;
            return old;
        }
        if (count * 4 >= keys.length * 3) rehash(keys.length * 2);
        int bucket = bucketOf(key);
        keys[count] = key;
        values[count] = value;
        next[count] = buckets[bucket];
        buckets[bucket] = count;
        count++;
        return null;
    }

    /** The value stored under key, or null. */
    public Object get(String key) {
        int entry = find(key);
        return entry >= 0 ? values[entry] : null;
    }

    public boolean containsKey(String key) {
        return find(key) >= 0;
    }

    /** Removes key and returns its value, or null when it was not there. */
    public Object remove(String key) {
        int entry = find(key);
        if (entry < 0) return null;
        Object old = values[entry];
        unlink(entry);
        // Keep the entries packed: move the last one into the freed place.
        int last = count - 1;
        if (entry != last) {
            String lastKey = keys[last];
            unlink(last);
            keys[entry] = lastKey;
            values[entry] = values[last];
            int bucket = bucketOf(lastKey);
            next[entry] = buckets[bucket];
            buckets[bucket] = entry;
        }
        keys[last] = null;
        values[last] = null;
        count--;
        return old;
    }

    public void clear() {
        allocate(keys.length);
    }

    /** The keys, in no particular order. */
    public String[] keys() {
        String[] out = new String[count];
        for (int i = 0; i < count; i++) out[i] = keys[i];
        return out;
    }

    /** The values, in the order of keys(). */
    public Object[] values() {
        Object[] out = new Object[count];
        for (int i = 0; i < count; i++) out[i] = values[i];
        return out;
    }

    private int bucketOf(String key) {
        return key.hashCode() & (buckets.length - 1);
    }

    private int find(String key) {
        if (key == null) return -1;
        for (int e = buckets[bucketOf(key)]; e >= 0; e = next[e]) {
            if (key.equals(keys[e])) return e;
        }
        return -1;
    }

    // Takes entry out of its bucket's chain.
    private void unlink(int entry) {
        int bucket = bucketOf(keys[entry]);
        if (buckets[bucket] == entry) {
            buckets[bucket] = next[entry];
            return;
        }
        for (int e = buckets[bucket]; e >= 0; e = next[e]) {
            if (next[e] == entry) {
                next[e] = next[entry];
                return;
            }
        }
    }

    private void allocate(int size) {
        keys = new String[size];
        values = new Object[size];
        next = new int[size];
        buckets = new int[size];
        for (int i = 0; i < size; i++) buckets[i] = -1;
        count = 0;
    }

    private void rehash(int size) {
        String[] oldKeys = keys;
        Object[] oldValues = values;
        int oldCount = count;
        allocate(size);
        for (int i = 0; i < oldCount; i++) put(oldKeys[i], oldValues[i]);
    }
}
