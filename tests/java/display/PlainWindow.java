// A window that claims to be a surface but is not the main window: graphics on it draw nothing.
import mivo.fx.Surface;
import mivo.ui.Window;

public class PlainWindow extends Window implements Surface {}
