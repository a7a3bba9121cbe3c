// The event application with a first paint that touches a null object.
public class PaintFailApp extends EventApp {
    public void _doPaint(int x, int y, int w, int h) {
        none.start = 1;
    }
}
