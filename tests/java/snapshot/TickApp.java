// A timer that ticks every 700 ms from onStart, printing the time of each tick since the start;
// 'q' exits.
import mivo.sys.Vm;
import mivo.ui.MainWindow;

public class TickApp extends MainWindow {
    static int start;

    public void onStart() {
        start = Vm.getTimeStamp();
        setTimerInterval(700);
        System.out.println("start");
    }

    public void onTimer() {
        System.out.println("tick @" + (Vm.getTimeStamp() - start));
    }

    public void onKey(int key, int modifiers) {
        if (key == 'q') exit(0);
    }
}
