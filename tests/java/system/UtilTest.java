// Containers of mivo.util. Each case leaves its result in s, i or z; the "expect:" comment on its
// line gives the result, and system_util_test runs every case.
import mivo.util.Hashtable;
import mivo.util.IntVector;
import mivo.util.Vector;

public class UtilTest {
    static String s;
    static int i;
    static boolean z;

    static Vector abc() {
        Vector v = new Vector(1);
        v.add("a");
        v.add("b");
        v.add("c");
        return v;
    }

    static String join(Vector v) {
        StringBuffer b = new StringBuffer();
        for (int k = 0; k < v.size(); k++) b.append(v.get(k));
        return b.toString();
    }

    static void vectorGrowsInOrder() { s = join(abc()); } // expect: "abc"
    static void vectorSize() { i = abc().size(); } // expect: 3
    static void vectorInsertFront() { Vector v = abc(); v.insert(0, "x"); s = join(v); } // expect: "xabc"
    static void vectorInsertEnd() { Vector v = abc(); v.insert(3, "x"); s = join(v); } // expect: "abcx"
    static void vectorInsertPastEnd() { Vector v = abc(); z = v.insert(4, "x") || v.size() != 3; } // expect: false
    static void vectorRemoveMiddle() { Vector v = abc(); s = (String) v.removeAt(1) + join(v); } // expect: "bac"
    static void vectorRemoveByValue() { Vector v = abc(); v.remove(new String("c")); s = join(v); } // expect: "ab"
    static void vectorRemoveMissing() { z = abc().remove("z"); } // expect: false
    static void vectorIndexOfEqualString() { i = abc().indexOf(new String("b")); } // expect: 1
    static void vectorIndexOfNull() { Vector v = abc(); v.add(null); i = v.indexOf(null); } // expect: 3
    static void vectorGetOutside() { z = abc().get(3) == null && abc().get(-1) == null; } // expect: true
    static void vectorSetOutside() { z = abc().set(3, "x"); } // expect: false
    static void vectorRemoveAtOutside() { z = abc().removeAt(-1) == null; } // expect: true
    static void vectorClear() { Vector v = abc(); v.clear(); i = v.size() + (v.get(0) == null ? 0 : 100); } // expect: 0
    static void vectorToArray() { Object[] a = abc().toArray(); s = (String) a[0] + a[2] + a.length; } // expect: "ac3"
    static void vectorLastElement() { s = (String) abc().lastElement(); } // expect: "c"

    static IntVector squares(int n) {
        IntVector v = new IntVector(2);
        for (int k = 0; k < n; k++) v.add(k * k);
        return v;
    }

    static void intVectorGrows() { IntVector v = squares(100); i = v.get(99) + v.size(); } // expect: 9901
    static void intVectorInsert() { IntVector v = squares(3); v.insert(1, 7); i = v.get(0) * 1000 + v.get(1) * 100 + v.get(2) * 10 + v.get(3); } // expect: 714
    static void intVectorRemoveAt() { IntVector v = squares(4); i = v.removeAt(1) * 100 + v.get(1) * 10 + v.size(); } // expect: 143
    static void intVectorIndexOf() { i = squares(10).indexOf(49); } // expect: 7
    static void intVectorIndexOfMissing() { i = squares(10).indexOf(50); } // expect: -1
    static void intVectorGetOutside() { i = squares(3).get(3); } // expect: 0
    static void intVectorPushPop() { IntVector v = new IntVector(); v.push(5); v.push(6); i = v.pop() * 10 + v.pop() + v.pop(); } // expect: 65
    static void intVectorToArray() { int[] a = squares(5).toArray(); i = a.length * 100 + a[4]; } // expect: 516

    static Hashtable numbers(int n) {
        Hashtable t = new Hashtable(2);
        for (int k = 0; k < n; k++) t.put("k" + k, new Integer(k));
        return t;
    }

    static int valueOf(Hashtable t, String key) {
        Integer v = (Integer) t.get(key);
        return v == null ? -1 : v.value;
    }

    static void tableGrowsAndFinds() { Hashtable t = numbers(200); i = valueOf(t, "k0") + valueOf(t, "k199") + t.size(); } // expect: 399
    static void tableMissing() { i = valueOf(numbers(5), "k5"); } // expect: -1
    static void tableEqualKeyText() { Hashtable t = numbers(5); i = valueOf(t, new String("k3")); } // expect: 3
    static void tableReplace() { Hashtable t = numbers(5); Integer old = (Integer) t.put("k2", new Integer(20)); i = old.value * 100 + valueOf(t, "k2") + t.size(); } // expect: 225
    static void tableRemove() {
        Hashtable t = numbers(50);
        for (int k = 0; k < 50; k += 2) t.remove("k" + k);
        int found = 0;
        for (int k = 0; k < 50; k++) if (t.containsKey("k" + k)) found += k % 2 == 1 ? 1 : 1000;
        i = found * 100 + t.size();
    } // expect: 2525
    static void tableRemoveMissing() { z = numbers(3).remove("x") == null; } // expect: true
    static void tableNullKey() { Hashtable t = numbers(3); t.put(null, "x"); z = t.get(null) == null && t.size() == 3; } // expect: true
    static void tableKeys() {
        Hashtable t = numbers(20);
        String[] keys = t.keys();
        int sum = 0;
        for (int k = 0; k < keys.length; k++) sum += valueOf(t, keys[k]);
        i = keys.length * 1000 + sum;
    } // expect: 20190
    static void tableClear() { Hashtable t = numbers(10); t.clear(); i = t.size() + valueOf(t, "k1"); } // expect: -1

    // A boxed int for the tables.
    static class Integer {
        int value;
        Integer(int value) { this.value = value; }
    }
}
