// A scribble pad: draw with the pen in one of five inks, thin or thick, over a dotted grid if
// wanted; clear with the button or the C key. The drawing lives in an off-screen image; the
// screen gets copies of the parts that changed, and the grid is drawn over them.
import mivo.fx.Color;
import mivo.fx.Font;
import mivo.fx.FontMetrics;
import mivo.fx.Graphics;
import mivo.fx.Image;
import mivo.ui.Check;
import mivo.ui.ControlEvent;
import mivo.ui.Event;
import mivo.ui.MainWindow;
import mivo.ui.Radio;
import mivo.ui.RadioGroup;

public class Scribble extends MainWindow {
    private static final int BAR_HEIGHT = 16;
    private static final int SWATCH_WIDTH = 18;
    private static final int TOOLS_HEIGHT = 18;
    private static final int GRID = 16;
    private static final Color[] INKS = {
        Color.BLACK, new Color(220, 0, 0), new Color(0, 150, 0), new Color(0, 0, 230),
        Color.WHITE,
    };

    private Image canvas;
    private Graphics pen;
    private int ink;
    private boolean drawing;
    private int lastX;
    private int lastY;
    private RadioGroup widths = new RadioGroup();
    private Radio thin = new Radio("Thin", widths);
    private Radio thick = new Radio("Thick", widths);
    private Check grid = new Check("Grid");

    public void onStart() {
        int toolsY = height - TOOLS_HEIGHT + 2;
        add(thin, 4, toolsY, 46, 14);
        add(thick, 52, toolsY, 50, 14);
        add(grid, 108, toolsY, 50, 14);
        thick.setChecked(true);
        canvas = new Image(width, height - BAR_HEIGHT - TOOLS_HEIGHT);
        pen = new Graphics(canvas);
        clearCanvas();
    }

    private void clearCanvas() {
        pen.setColor(Color.WHITE);
        pen.fillRect(0, 0, canvas.getWidth(), canvas.getHeight());
    }

    public void onPaint(Graphics g) {
        paintBar(g);
        g.copyRect(canvas, 0, 0, canvas.getWidth(), canvas.getHeight(), 0, BAR_HEIGHT);
        paintGrid(g);
        g.setColor(200, 200, 200);
        g.fillRect(0, height - TOOLS_HEIGHT, width, TOOLS_HEIGHT);
    }

    // Dotted lines every GRID pixels over the canvas, when the grid is on.
    private void paintGrid(Graphics g) {
        if (!grid.getChecked()) return;
        int bottom = BAR_HEIGHT + canvas.getHeight() - 1;
        g.setColor(128, 128, 128);
        for (int x = GRID; x < width; x += GRID) g.drawDots(x, BAR_HEIGHT, x, bottom);
        for (int y = BAR_HEIGHT + GRID; y <= bottom; y += GRID) g.drawDots(0, y, width - 1, y);
    }

    public void onEvent(Event e) {
        if (e.type == ControlEvent.PRESSED && e.target == grid) repaint();
    }

    private void paintBar(Graphics g) {
        g.setColor(200, 200, 200);
        g.fillRect(0, 0, width, BAR_HEIGHT);
        for (int i = 0; i < INKS.length; i++) {
            int x = 2 + i * SWATCH_WIDTH;
            g.setColor(INKS[i]);
            g.fillRect(x, 2, SWATCH_WIDTH - 4, BAR_HEIGHT - 4);
            g.setColor(Color.BLACK);
            g.drawRect(x, 2, SWATCH_WIDTH - 4, BAR_HEIGHT - 4);
            if (i == ink) g.drawRect(x - 2, 0, SWATCH_WIDTH, BAR_HEIGHT);
        }
        String label = "Clear";
        FontMetrics metrics = new FontMetrics(new Font("Helvetica", Font.PLAIN, 12), this);
        int labelWidth = metrics.getStringWidth(label);
        int boxX = width - labelWidth - 8;
        g.setColor(Color.BLACK);
        g.drawRect(boxX, 1, labelWidth + 6, BAR_HEIGHT - 2);
        g.drawString(label, boxX + 3, (BAR_HEIGHT - metrics.getHeight()) / 2);
    }

    public void onPen(int type, int penX, int penY) {
        if (type == PEN_DOWN && penY < BAR_HEIGHT) {
            tapBar(penX);
            return;
        }
        if (type == PEN_DOWN && penY >= BAR_HEIGHT + canvas.getHeight()) return;
        int x = penX;
        int y = penY - BAR_HEIGHT;
        if (type == PEN_DOWN) {
            drawing = true;
            lastX = x;
            lastY = y;
            stroke(x, y);
        } else if (drawing) {
            stroke(x, y);
            if (type == PEN_UP) drawing = false;
        }
    }

    private void tapBar(int penX) {
        int swatch = (penX - 2) / SWATCH_WIDTH;
        if (penX >= 2 && swatch < INKS.length) {
            ink = swatch;
            paintBar(new Graphics(this));
        } else if (penX >= width - 50) {
            clearCanvas();
            repaint();
        }
    }

    // A line from the last point, one or two pixels wide, then a copy of just its box to the
    // screen, with the grid over it.
    private void stroke(int x, int y) {
        pen.setColor(INKS[ink]);
        pen.drawLine(lastX, lastY, x, y);
        if (thick.getChecked()) {
            pen.drawLine(lastX + 1, lastY, x + 1, y);
            pen.drawLine(lastX, lastY + 1, x, y + 1);
            pen.drawLine(lastX + 1, lastY + 1, x + 1, y + 1);
        }
        int left = lastX < x ? lastX : x;
        int top = lastY < y ? lastY : y;
        int right = (lastX > x ? lastX : x) + 1;
        int bottom = (lastY > y ? lastY : y) + 1;
        if (left < 0) left = 0;
        if (top < 0) top = 0;
        if (right >= canvas.getWidth()) right = canvas.getWidth() - 1;
        if (bottom >= canvas.getHeight()) bottom = canvas.getHeight() - 1;
        lastX = x;
        lastY = y;
        if (right < left || bottom < top) return;  // wholly off the canvas
        Graphics g = new Graphics(this);
        g.copyRect(canvas, left, top, right - left + 1, bottom - top + 1, left, top + BAR_HEIGHT);
        g.setClip(left, top + BAR_HEIGHT, right - left + 1, bottom - top + 1);
        paintGrid(g);
    }

    public void onKey(int key, int modifiers) {
        if (key == 'c' || key == 'C') {
            clearCanvas();
            repaint();
        } else if (key >= '1' && key < '1' + INKS.length) {
            ink = key - '1';
            paintBar(new Graphics(this));
        } else if (key == KEY_ESCAPE) {
            exit(0);
        }
    }
}
