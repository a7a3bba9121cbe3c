// Static calls: small static methods of one to three arguments called from a loop and from
// each other.
public class CallStatic {
    public static int result;

    static int add(int a, int b) {
        return a + b;
    }

    static int mix(int x, int i) {
        return add(x * 3, i) ^ (x >>> 7);
    }

    static int clamp(int x, int lo, int hi) {
        if (x < lo) return lo;
        if (x > hi) return hi;
        return x;
    }

    static int step(int x) {
        return x + 1;
    }

    public static int run(int n) {
        int acc = 17;
        int k = 0;
        for (int i = 0; i < n; i++) {
            acc = mix(acc, i);
            k = step(k) + clamp(acc & 1023, 100, 900);
            acc += k;
        }
        result = acc ^ k;
        return result;
    }
}
