// A main window whose only constructor takes an argument, so the machine cannot make one.
import mivo.ui.MainWindow;

public class ArgsOnlyApp extends MainWindow {
    int size;

    public ArgsOnlyApp(int size) {
        this.size = size;
    }
}
