// Field access: instance fields of a few objects and static fields read and written in a loop.
public class FieldAccess {
    public static int result;
    static int total;
    static int rounds;

    static class Particle {
        int x;
        int y;
        int dx;
        int dy;
    }

    public static int run(int n) {
        Particle p = new Particle();
        Particle q = new Particle();
        p.dx = 3;
        p.dy = -2;
        q.dx = -1;
        q.dy = 5;
        total = 0;
        rounds = 0;
        for (int i = 0; i < n; i++) {
            p.x += p.dx;
            p.y += p.dy;
            q.x += q.dx;
            q.y += q.dy;
            if (p.x > 1000 || p.x < -1000) p.dx = -p.dx;
            if (q.y > 1000 || q.y < -1000) q.dy = -q.dy;
            total += p.x - q.y;
            rounds++;
        }
        result = total ^ rounds ^ p.y ^ q.x;
        return result;
    }
}
