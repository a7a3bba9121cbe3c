// Control flow: loops, labelled breaks, dense and sparse switches, recursion, ternaries.
public class KControl {
    public static String out;

    static int fib(int n) {
        return n < 2 ? n : fib(n - 1) + fib(n - 2);
    }

    static int ack(int m, int n) {
        if (m == 0) return n + 1;
        if (n == 0) return ack(m - 1, 1);
        return ack(m - 1, ack(m, n - 1));
    }

    static String dense(int k) {
        switch (k) {
            case 0: return "zero";
            case 1: return "one";
            case 2:
            case 3: return "two-three";
            case 4: return "four";
            case 5: return "five";
            default: return "many";
        }
    }

    static int sparse(int k) {
        switch (k) {
            case -1000: return 1;
            case -5: return 2;
            case 0: return 3;
            case 7: return 4;
            case 100000: return 5;
            case 2147483647: return 6;
            default: return 0;
        }
    }

    public static void run() {
        StringBuffer sb = new StringBuffer();
        sb.append(fib(20)).append(' ').append(ack(2, 3));
        for (int k = -1; k < 8; k++) sb.append(' ').append(dense(k));
        int[] keys = {-1000, -5, 0, 7, 100000, 2147483647, 3, -2147483648};
        for (int i = 0; i < keys.length; i++) sb.append(sparse(keys[i]));
        int count = 0;
        outer:
        for (int i = 0; i < 10; i++) {
            for (int j = 0; j < 10; j++) {
                if (j > i) continue outer;
                if (i * j > 30) break outer;
                count += i ^ j;
            }
        }
        sb.append(" c=").append(count);
        int n = 0, w = 100;
        while (w > 1) {
            w = (w % 2 == 0) ? w / 2 : 3 * w + 1;
            n++;
        }
        do {
            n += 1000;
        } while (n < 3000);
        sb.append(" n=").append(n);
        boolean t = true, f = false;
        sb.append(' ').append(t && !f).append(t & f).append(t | f).append(t ^ f);
        out = sb.toString();
    }
}
