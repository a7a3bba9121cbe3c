// Compound assignments to fields (o.f += k, o.f += v, o.f += o.g, static f += x), which the second
// tier does in one operation, on the receiver, on objects the method made, on objects of two
// classes at one site, and on null.
package tier;

public class Fields {
    public static int result;
    static int count;

    static class Particle {
        int x;
        int dx = 3;

        void step(int v) {
            x += dx;
            x += v;
            x -= 2;
            dx++;
        }
    }

    static class Fast extends Particle {
        int boost = 7;
    }

    static void move(Particle p, int v) {
        p.x += p.dx;
        p.x += v;
        p.dx -= 1;
        count++;
        count += v;
        count -= 5;
    }

    static void moveNull(int v) {
        Particle p = v > 100 ? new Particle() : null;
        p.x += p.dx;
    }

    static void countNull(int v) {
        Particle p = v > 100 ? new Particle() : null;
        p.x += v;
    }

    public static void run() {
        count = 0;
        Particle made = new Particle();
        Particle fast = new Fast();
        int acc = 0;
        for (int i = 0; i < 40; i++) {
            made.x += made.dx;
            made.x += i;
            made.dx += 2;
            made.step(i);
            move(made, i);
            move((i & 1) == 0 ? fast : made, -i);
            fast.step(i * 3);
            acc = acc * 31 + made.x + made.dx + fast.x + fast.dx + count;
        }
        result = acc;
    }

    public static void nullObject() {
        moveNull(1);
    }

    public static void nullCounter() {
        countNull(1);
    }

    public static void nullArgument() {
        move(null, 1);
    }
}
