// The event application with a callback that never returns: the file loop.txt in the working
// folder names it (constructor, onStart, onPaint, onKey, onTimer, onExit, or calls: an endless
// tree of calls without a backward branch, from onKey). Before it starts looping it writes the
// file looping, so that a test knows when to interrupt it.
import mivo.fx.Graphics;
import mivo.io.File;

public class LoopApp extends EventApp {
    static String where = readWhere();
    int counter;

    static String readWhere() {
        File f = new File("loop.txt", File.READ_ONLY);
        byte[] bytes = new byte[32];
        int n = f.isOpen() ? f.readBytes(bytes, 0, bytes.length) : 0;
        f.close();
        return n > 0 ? new String(bytes, 0, n).trim() : "";
    }

    void loop(String callback) {
        if (!where.equals(callback)) return;
        new File("looping", File.CREATE).close();
        while (counter >= 0) {
            counter = (counter + 1) & 0xFFFF;
        }
    }

    static int spin(int depth) {
        if (depth == 0) return 1;
        return spin(depth - 1) + spin(depth - 1);
    }

    public LoopApp() {
        loop("constructor");
    }

    public void onStart() {
        super.onStart();
        loop("onStart");
    }

    public void onPaint(Graphics g) {
        loop("onPaint");
    }

    public void onKey(int key, int modifiers) {
        super.onKey(key, modifiers);
        if (key != 'l') return;
        loop("onKey");
        if (where.equals("calls")) {
            new File("looping", File.CREATE).close();
            counter = spin(60);
        }
        if (where.equals("onTimer")) setTimerInterval(100);
    }

    public void onTimer() {
        super.onTimer();
        loop("onTimer");
    }

    public void onExit() {
        loop("onExit");
        super.onExit();
    }
}
