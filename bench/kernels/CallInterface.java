// Interface calls: one interface method implemented by three unrelated classes, each also
// implementing a second interface so the method does not sit at the same place in all of them.
public class CallInterface {
    public static int result;

    interface Op {
        int apply(int x);
    }

    interface Weighted {
        int weight();
    }

    static class Add implements Op, Weighted {
        public int weight() {
            return 1;
        }

        public int apply(int x) {
            return x + 3;
        }
    }

    static class Xor implements Weighted, Op {
        int mask = 0x5a5a;

        public int weight() {
            return 2;
        }

        public int apply(int x) {
            return x ^ mask;
        }
    }

    static class Scale implements Op, Weighted {
        public int apply(int x) {
            return x * 5 + 11;
        }

        public int weight() {
            return 3;
        }
    }

    public static int run(int n) {
        Op[] ops = {new Add(), new Xor(), new Scale()};
        Weighted[] ws = {(Weighted) ops[0], (Weighted) ops[1], (Weighted) ops[2]};
        int acc = 1;
        int j = 0;
        for (int i = 0; i < n; i++) {
            acc = ops[j].apply(acc) + ws[j].weight();
            if (++j == 3) j = 0;
        }
        result = acc;
        return result;
    }
}
