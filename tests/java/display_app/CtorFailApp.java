// The event application with a constructor that touches a null object; its onStart, which must
// not run after that, would leave the file started.txt.
import mivo.io.File;

public class CtorFailApp extends EventApp {
    public CtorFailApp() {
        none.start = 1;
    }

    public void onStart() {
        new File("started.txt", File.CREATE).close();
    }
}
