// Vm, Console, Time and Sound driven from Java; system_natives_test prepares the environment,
// runs a method and reads the fields it leaves.
import mivo.fx.Sound;
import mivo.sys.Console;
import mivo.sys.Time;
import mivo.sys.Vm;

public class SystemTest {
    static String s;
    static int i;
    static boolean z;
    static String[] lines;
    static Time time;

    static void platform() {
        s = Vm.getPlatform();
        z = Vm.getPlatform() != Vm.getPlatform();
    }

    static void userName() { s = Vm.getUserName(); }

    static void isColor() { z = Vm.isColor(); }

    static void exec() {
        i = Vm.exec("ls", "-l") + Vm.exec(null, null) + Vm.exec("", "");
    }

    static void timeStamp() { i = Vm.getTimeStamp(); }

    static void sleepNegative() { Vm.sleep(-5); }
    static void sleepZero() { Vm.sleep(0); }
    static void sleepShort() { Vm.sleep(250); }
    static void sleepHuge() { Vm.sleep(2147483647); }

    static void autoOff() { Vm.setDeviceAutoOff(true); }

    // Reads lines until the end of input (at most 10).
    static void readLines() {
        String[] read = new String[10];
        int n = 0;
        while (n < read.length) {
            String line = Console.readLine();
            if (line == null) break;
            read[n++] = line;
        }
        lines = new String[n];
        Vm.copyArray(read, 0, lines, 0, n);
    }

    static void print() {
        Console.print("hello");
        Console.print(null);
        Console.println("line");
    }

    // The usual Java way, over the same console.
    static void printOut() {
        System.out.print("text ");
        System.out.println(42);
        System.out.println('c');
        System.out.println(-0.5f);
        System.out.println(true);
        String none = null;
        System.out.println(none);
        Object buffer = new StringBuffer("buffer");
        System.out.println(buffer);
        System.err.println("err");
        System.out.println();
    }

    static void now() { time = new Time(); }

    static void refresh() { time.setToNow(); }

    static void tones() {
        Sound.tone(1000, 300);
        Sound.beep();
        Sound.tone(0, 100);
        Sound.tone(500, 0);
        Sound.tone(30000, 50);
        Sound.tone(700, -20);
    }
}
