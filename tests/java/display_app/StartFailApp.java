// The event application with an onStart that touches a null object.
public class StartFailApp extends EventApp {
    public void onStart() {
        none.start = 1;
    }
}
