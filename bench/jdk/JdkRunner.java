// Times one benchmark kernel on the JDK: loads the kernel class, runs its static run(int) once to
// warm up (unless --once), times one more run with System.nanoTime, and prints the kernel's
// static result and the elapsed milliseconds, as the Mivo runner does.
import java.lang.reflect.Method;

public class JdkRunner {
    public static void main(String[] args) throws Exception {
        int a = 0;
        boolean once = false;
        if (args.length > 0 && args[0].equals("--once")) {
            once = true;
            a = 1;
        }
        if (args.length != a + 2) {
            System.err.println("usage: JdkRunner [--once] <kernel class> <n>");
            System.exit(2);
        }
        Class<?> kernel = Class.forName(args[a]);
        int n = Integer.parseInt(args[a + 1]);
        Method run = kernel.getMethod("run", int.class);
        if (!once) run.invoke(null, n);
        long start = System.nanoTime();
        run.invoke(null, n);
        long elapsed = System.nanoTime() - start;
        int result = kernel.getField("result").getInt(null);
        System.out.printf("%d %.3f%n", result, elapsed / 1e6);
    }
}
