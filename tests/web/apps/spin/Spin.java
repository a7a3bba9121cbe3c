// A browser test's application that computes without end once a key is pressed, and says when
// it starts spinning and when its onExit runs.
import mivo.ui.*;

public class Spin extends MainWindow {
    public Spin() {
        add(new Label("Press a key to spin", Label.CENTER), 0, 60, width, 14);
    }

    public void onKey(int key, int modifiers) {
        if (key != 's') return;
        System.out.println("spin: spinning");
        int i = 0;
        while (i >= 0) {
            i = (i + 1) & 0xFFFF;
        }
        System.out.println("spin: never here");
    }

    public void onExit() {
        System.out.println("spin: onExit");
    }
}
