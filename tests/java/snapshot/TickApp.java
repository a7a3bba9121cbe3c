// A timer that ticks every 700 ms from onStart, printing the time of each tick since the start;
// the first tick also makes the file "ticking", a sign that the event loop runs. 'q' exits.
import mivo.io.File;
import mivo.sys.Vm;
import mivo.ui.MainWindow;

public class TickApp extends MainWindow {
    static int start;
    static boolean marked;

    public void onStart() {
        start = Vm.getTimeStamp();
        setTimerInterval(700);
        System.out.println("start");
    }

    public void onTimer() {
        System.out.println("tick @" + (Vm.getTimeStamp() - start));
        if (!marked) {
            new File("ticking", File.CREATE).close();
            marked = true;
        }
    }

    public void onKey(int key, int modifiers) {
        if (key == 'q') exit(0);
    }
}
