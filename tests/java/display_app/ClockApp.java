// The event application measuring its clock from before the window exists: a stamp and a
// 300 ms sleep when the class is loaded, then the time that has passed when onStart runs.
import mivo.sys.Vm;

public class ClockApp extends EventApp {
    static int loadedAt = Vm.getTimeStamp();

    static {
        Vm.sleep(300);
    }

    public void onStart() {
        super.onStart();
        log.append("clock " + (Vm.getTimeStamp() - loadedAt) + "\n");
    }
}
