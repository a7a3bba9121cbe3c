// Small methods a quickened call site runs without a frame (getters, constants, constructors and
// setters that only store, one int operation on the arguments or on a field and an argument),
// beside look-alikes that must run as they are, all called through static, special, virtual and
// interface sites.
package tier;

public class Quick {
    public static int result;

    static class Base {
        int a;
        Object ref;
        float f;

        Base() {}

        Base(int a, Object ref) {
            this.a = a;
            this.ref = ref;
        }

        int getA() {
            return a;
        }

        Object getRef() {
            return ref;
        }

        float getF() {
            return f;
        }

        int seven() {
            return 7;
        }

        static float half() {
            return 0.5f;
        }

        Object none() {
            return null;
        }

        void setA(int v) {
            a = v;
        }

        void reset() {
            a = -3;
            f = 1.5f;
            ref = null;
        }

        void nothing() {}

        int other(Base b) {
            return b.a;
        }

        int plusA(int v) {
            return v + a;
        }

        int aMinus(int v) {
            return a - v;
        }

        int quarter() {
            return a >> 2;
        }

        int otherPlus(Base b, int v) {
            return v + b.a;
        }

        int next() {
            return a + 1;
        }

        void count() {
            a++;
        }
    }

    static class Derived extends Base {
        int b;

        Derived(int a, int b) {
            super(a, null);
            this.b = b;
        }

        int getA() {
            return a * 10;
        }

        int seven() {
            return 8;
        }

        int plusA(int v) {
            return v * 2;
        }

        void setPair(int v, int w) {
            b = w;
            a = v;
        }

        void setAll(int v, int w, int x, int y, int z) {
            a = v;
            b = w;
            a = x;
            b = y;
            a = z;
        }
    }

    interface Sized {
        int size();
    }

    static class Box implements Sized {
        int n;

        Box(int n) {
            this.n = n;
        }

        public int size() {
            return n;
        }
    }

    static class Empty implements Sized {
        public int size() {
            return -1;
        }
    }

    static int add(int a, int b) {
        return a + b;
    }

    static int shift(int a) {
        return a >>> 3;
    }

    static int twice(int a, int b) {
        return b << a;
    }

    static int minus(int a, int b) {
        return a - b;
    }

    static int scale(int a, int b) {
        return a * b;
    }

    static int either(int a) {
        return a | 0x100;
    }

    static int flip(int a, int b) {
        return a ^ b;
    }

    static int halve(int a) {
        return a >> 1;
    }

    static int sub3(int a, int b, int c) {
        return a - b - c;
    }

    static int div(int a, int b) {
        return a / b;
    }

    int mask(int a) {
        return a & 0x5a5a;
    }

    static int getOf(Base b) {
        return b.getA();
    }

    static void setOf(Base b, int v) {
        b.setA(v);
    }

    // Calls whose receiver is null, once the sites above have settled.
    public static void getOnNull() {
        result = getOf(null);
    }

    public static void setOnNull() {
        setOf(null, 1);
    }

    // Mixes every call above over rounds, with both classes at the virtual sites and both
    // implementations at the interface site.
    public static void run() {
        int acc = 0;
        Sized[] sized = {new Box(4), new Empty(), new Box(9)};
        for (int i = 0; i < 40; i++) {
            Base x = (i & 1) == 0 ? new Base(i, "r") : new Derived(i, i * 3);
            acc = acc * 31 + x.getA() + x.seven();
            acc = acc * 31 + (x.getRef() == null ? 1 : 2) + (x.none() == null ? 3 : 4);
            x.setA(i * 5 - 1);
            acc = acc * 31 + x.getA() + x.next() + x.other(x);
            acc = acc * 31 + x.plusA(i) + x.aMinus(i) + x.quarter() + x.otherPlus(x, i);
            x.count();
            acc = acc * 31 + x.getA();
            x.reset();
            x.nothing();
            acc = acc * 31 + x.getA() + (int) (x.getF() * 4) + (int) (Base.half() * 8);
            if (x instanceof Derived) {
                Derived d = (Derived) x;
                d.setPair(i, -i);
                acc = acc * 31 + d.a * 7 + d.b;
                d.setAll(1, 2, 3, 4, i);
                acc = acc * 31 + d.a * 7 + d.b;
            }
            Base plain = new Base();
            acc = acc * 31 + plain.getA() + (plain.getRef() == null ? 5 : 6);
            acc = acc * 31 + sized[i % 3].size();
            setOf(plain, i);
            acc = acc * 31 + getOf(plain);
            acc = add(acc, i) ^ shift(acc) ^ twice(i, acc) ^ sub3(acc, i, 7) ^ div(acc, i + 1);
            acc = acc * 31 + new Quick().mask(acc);
            acc = minus(acc, i) + scale(acc, 3) + either(acc) + flip(acc, i << 20) + halve(acc);
        }
        result = acc;
    }
}
