// Objects: inheritance, overriding, super calls, interfaces, abstract classes, constructors,
// instance initialisers, static initialisation order and inner classes.
public class KObjects {
    public static String out;
    static StringBuffer log = new StringBuffer();

    interface Shape {
        int area();
        String name();
    }

    interface Named extends Shape {
        String tag();
    }

    static abstract class Base implements Shape {
        int id;
        static int made;

        Base(int id) {
            this.id = id;
            made++;
        }

        public String name() {
            return "base" + id;
        }

        public String toString() {
            return name() + ":" + area();
        }
    }

    static class Rect extends Base {
        int w, h;

        Rect(int w, int h) {
            super(w * 10 + h);
            this.w = w;
            this.h = h;
        }

        public int area() {
            return w * h;
        }
    }

    static class Square extends Rect implements Named {
        Square(int s) {
            super(s, s);
        }

        public String name() {
            return "sq(" + super.name() + ")";
        }

        public String tag() {
            return "#" + w;
        }
    }

    static class Init {
        static int first = note("Init.first");
        int a = 5;
        int b;

        {
            b = a * 2;
        }

        static int second = note("Init.second");

        Init() {
            b += 1;
        }
    }

    static int note(String s) {
        log.append(s).append(';');
        return log.length();
    }

    class Inner {
        int get() {
            return counter * 2;
        }
    }

    int counter = 21;

    int viaInner() {
        return new Inner().get();
    }

    public static void run() {
        StringBuffer sb = new StringBuffer();
        Shape[] shapes = {new Rect(2, 3), new Square(4), new Rect(5, 1)};
        int total = 0;
        for (int i = 0; i < shapes.length; i++) {
            total += shapes[i].area();
            sb.append(shapes[i].toString()).append(' ');
            if (shapes[i] instanceof Named) sb.append(((Named) shapes[i]).tag()).append(' ');
            sb.append(shapes[i] instanceof Rect).append(shapes[i] instanceof Square).append(' ');
        }
        sb.append(total).append(' ').append(Base.made);
        Init in = new Init();
        sb.append(' ').append(in.b).append(' ').append(log.toString());
        KObjects k = new KObjects();
        sb.append(' ').append(k.viaInner());
        Object o = sb;
        sb.append(' ').append(o == sb).append(o instanceof StringBuffer);
        out = sb.toString();
    }
}
