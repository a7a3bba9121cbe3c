// Times one benchmark kernel on the JDK: loads the kernel class, runs its static run(int) once to
// warm up (unless --once), times one more run with System.nanoTime, and prints the kernel's
// static result, the elapsed milliseconds and the process's CPU milliseconds (all threads, so the
// collector's too; 10 ms steps on Linux), as the Mivo runner does. A --once run reads no CPU time,
// so that loading the management classes does not count in its whole-process time.
import com.sun.management.OperatingSystemMXBean;
import java.lang.management.ManagementFactory;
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
        OperatingSystemMXBean os = null;
        if (!once) {
            os = (OperatingSystemMXBean) ManagementFactory.getOperatingSystemMXBean();
            run.invoke(null, n);
        }
        long cpuStart = os != null ? os.getProcessCpuTime() : 0;
        long start = System.nanoTime();
        run.invoke(null, n);
        long elapsed = System.nanoTime() - start;
        long cpu = os != null ? os.getProcessCpuTime() - cpuStart : 0;
        int result = kernel.getField("result").getInt(null);
        System.out.printf("%d %.3f %.3f%n", result, elapsed / 1e6, cpu / 1e6);
    }
}
