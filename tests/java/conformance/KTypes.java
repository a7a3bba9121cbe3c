// Values of many kinds meeting where paths join: conditional expressions of sibling classes,
// interfaces and arrays, locals reused for other types, arrays of every element type (covariant
// ones too), constructors that use their arguments before the superclass's, inner, local and
// anonymous classes, finally, synchronized, switches and casts.
public class KTypes {
    public static String out;
    static StringBuffer log = new StringBuffer();
    static Object lock = new Object();
    static KTypes[] made = new KTypes[2];
    static int[][] grid = new int[3][4];

    interface Valued {
        int value();
    }

    interface Scaled extends Valued {
        int scale(int by);
    }

    static abstract class Animal implements Valued {
        String name;

        Animal(String name) { this.name = name; }

        abstract int legs();

        public int value() { return legs() * 10 + name.length(); }
    }

    static class Dog extends Animal implements Scaled {
        Dog(String name) { super(name == null ? "dog" : name); }

        int legs() { return 4; }

        public int scale(int by) { return value() * by; }
    }

    static class Bird extends Animal {
        float wing;

        Bird(String name, float wing) {
            super(name + "!");
            this.wing = wing;
        }

        int legs() { return 2; }
    }

    static class Puppy extends Dog {
        Puppy() { this(null, 1); }

        Puppy(String name, int age) { super(age > 0 ? "pup" + age : name); }

        int legs() { return super.legs() + 0; }
    }

    int id;
    final Object extra;

    KTypes(int id, Object extra) {
        this.id = id;
        this.extra = extra;
    }

    // An inner class: its constructor stores the outer object before calling its superclass's.
    class Inner extends Animal {
        Inner() { super("inner" + id); }

        int legs() { return id; }
    }

    Inner inner() {
        return new Inner();
    }

    static Animal pick(int i) {
        Animal a = i == 0 ? (Animal) new Dog("rex") : new Bird("tweety", 1.5f);
        return i > 1 ? new Puppy() : a;
    }

    static Valued valued(int i) {
        // Two classes that meet only in an interface.
        Valued v = i % 2 == 0 ? (Valued) new Dog(null) : new Valued() {
            public int value() {
                return 7;
            }
        };
        return v;
    }

    static Object anyArray(int i) {
        Object o;
        switch (i) {
            case 0:
                o = new int[] {1, 2, 3};
                break;
            case 1:
                o = new String[] {"a", "b"};
                break;
            case 2:
                o = new byte[4];
                break;
            case 17:
                o = grid;
                break;
            default:
                o = null;
        }
        return o;
    }

    static int describe(Object o) {
        if (o instanceof int[]) return ((int[]) o).length * 100;
        if (o instanceof String[]) return ((String[]) o)[1].charAt(0);
        if (o instanceof byte[]) return ((byte[]) o).length + 1000;
        if (o instanceof int[][]) return ((int[][]) o)[2].length + 2000;
        return o == null ? -1 : -2;
    }

    static int arrays() {
        boolean[] z = {true, false, true};
        byte[] b = {(byte) 200, 7};
        char[] c = "hey".toCharArray();
        short[] s = {(short) 40000, 3};
        int[] n = new int[5];
        float[] f = {0.5f, 2.25f};
        Object[] objects = new String[] {"x", "yz"}; // covariant
        Animal[] animals = {new Dog("a"), new Bird("b", 0)};
        Valued[] values = animals;
        int[][] jagged = {{1}, {2, 3}, null};
        int total = 0;
        for (int i = 0; i < z.length; i++) total += z[i] ? i + 1 : 0;
        total += b[0] + b[1] + c[1] + s[0] + s[1];
        for (int i = 0; i < n.length; i++) n[i] = i * i;
        total += n[4];
        total += (int) (f[0] * 4 + f[1] * 4);
        total += ((String) objects[1]).length();
        for (int i = 0; i < values.length; i++) total += values[i].value();
        total += jagged[1][1] + (jagged[2] == null ? 100 : 0);
        grid[2][3] = 9;
        total += grid[2][3] + grid.length * 10 + grid[0].length;
        return total;
    }

    static int locals(int k) {
        int sum = 0;
        {
            String s = "abc";
            sum += s.length();
        }
        {
            float g = 2.5f; // the same local, another type
            sum += (int) (g * k);
        }
        Object o = null;
        for (int i = 0; i < k; i++) {
            o = i % 2 == 0 ? (Object) "even" : new int[i];
        }
        sum += o instanceof String ? 1 : 2;
        return sum;
    }

    static int guarded(int k) {
        int r = 0;
        try {
            r = k * 2;
            if (k > 3) return r + 1;
        } finally {
            log.append('f');
        }
        synchronized (lock) {
            r += 5;
        }
        return r;
    }

    static String word(int k) {
        switch (k) {
            case 1:
                return "one";
            case 100:
                return "hundred";
            case -7:
                return "minus";
            default:
                return k < 0 ? null : "many";
        }
    }

    static int floats(float a, int b) {
        float q = a / b;
        int bits = q > 1.0f ? 1 : q < -1.0f ? -1 : 0;
        char ch = (char) ('a' + b);
        short sh = (short) (b * 1000);
        byte by = (byte) (b * 100);
        return bits + ch + sh + by + (int) (q * 100);
    }

    public static void run() {
        for (int i = 0; i < 3; i++) {
            Animal a = pick(i);
            log.append(a.name).append(':').append(a.value()).append(' ');
            if (a instanceof Scaled) log.append(((Scaled) a).scale(2)).append(' ');
        }
        for (int i = 0; i < 3; i++) log.append(valued(i).value()).append(' ');
        int[] kinds = {0, 1, 2, 17, 5};
        for (int i = 0; i < kinds.length; i++) log.append(describe(anyArray(kinds[i]))).append(' ');
        log.append(arrays()).append(' ');
        log.append(locals(5)).append(' ');
        log.append(guarded(2)).append(' ').append(guarded(4)).append(' ');
        log.append(word(1)).append(word(100)).append(word(-7)).append(word(3)).append(word(-3));
        log.append(' ').append(floats(7.5f, 3)).append(' ').append(floats(-9.0f, 2)).append(' ');
        KTypes outer = new KTypes(3, "extra");
        made[0] = outer;
        made[1] = new KTypes(4, made);
        Inner inner = outer.inner();
        log.append(inner.value()).append(' ').append(made[1].extra == made ? "same" : "other");
        Valued local = new Valued() {
            int calls;

            public int value() {
                return ++calls + made.length;
            }
        };
        log.append(' ').append(local.value()).append(local.value());
        out = log.toString();
    }
}
