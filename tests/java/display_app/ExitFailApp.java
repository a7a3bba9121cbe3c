// The event application with an onExit that touches a null object before it saves its log.
public class ExitFailApp extends EventApp {
    public void onExit() {
        none.start = 1;
        super.onExit();
    }
}
