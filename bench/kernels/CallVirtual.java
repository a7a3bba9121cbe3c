// Virtual calls: an abstract method overridden by three classes, called through the base type
// in rotation, and an inherited accessor that no class overrides.
public class CallVirtual {
    public static int result;

    static abstract class Op {
        int bias;

        Op(int bias) {
            this.bias = bias;
        }

        abstract int apply(int x);

        int getBias() {
            return bias;
        }
    }

    static class Add extends Op {
        Add(int bias) {
            super(bias);
        }

        int apply(int x) {
            return x + bias;
        }
    }

    static class Xor extends Op {
        Xor(int bias) {
            super(bias);
        }

        int apply(int x) {
            return x ^ bias;
        }
    }

    static class Scale extends Op {
        Scale(int bias) {
            super(bias);
        }

        int apply(int x) {
            return x * 5 + bias;
        }
    }

    public static int run(int n) {
        Op[] ops = {new Add(3), new Xor(0x5a5a), new Scale(11)};
        int acc = 1;
        int j = 0;
        for (int i = 0; i < n; i++) {
            Op op = ops[j];
            acc = op.apply(acc) + op.getBias();
            if (++j == 3) j = 0;
        }
        result = acc;
        return result;
    }
}
