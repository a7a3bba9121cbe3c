// Methods for the second tier's tests: small calls, loops that become hot while they run, and
// enough distinct methods to fill a small code area.
package tier;

public class Tier {
    public static int result;

    static int add(int a, int b) {
        return a + b;
    }

    public static void callAdd() {
        result = add(result, 3);
    }

    // Hot through its own backward branches while it runs once.
    public static void loop() {
        int[] squares = new int[50];
        int sum = 0;
        for (int i = 0; i < squares.length; i++) {
            squares[i] = i * i;
            sum += squares[i] - (i & 3);
        }
        result = sum;
    }

    static int m0(int x) { int s = x; for (int i = 0; i < 3; i++) s = s * 3 + i; return s; }
    static int m1(int x) { int s = x; for (int i = 0; i < 3; i++) s = s * 5 - i; return s; }
    static int m2(int x) { int s = x; for (int i = 0; i < 3; i++) s = (s ^ i) + 7; return s; }
    static int m3(int x) { int s = x; for (int i = 0; i < 3; i++) s = s - (i << 2); return s; }
    static int m4(int x) { int s = x; for (int i = 0; i < 3; i++) s = s * 7 + (s >>> 3); return s; }
    static int m5(int x) { int s = x; for (int i = 0; i < 3; i++) s = s + i * i; return s; }
    static int m6(int x) { int s = x; for (int i = 0; i < 3; i++) s = (s & 0xffff) * 3; return s; }
    static int m7(int x) { int s = x; for (int i = 0; i < 3; i++) s = s | (1 << i); return s; }

    // Every method above, twice, chained: more translated code than a small area holds.
    public static void many() {
        int s = 1;
        for (int round = 0; round < 2; round++) {
            s = m0(s); s = m1(s); s = m2(s); s = m3(s);
            s = m4(s); s = m5(s); s = m6(s); s = m7(s);
        }
        result = s;
    }
}
