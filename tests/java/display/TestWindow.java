// A main window for the drawing tests: the display starts when it is made.
import mivo.ui.MainWindow;

public class TestWindow extends MainWindow {}
