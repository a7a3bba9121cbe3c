// A scribble pad: draw with the pen in one of five inks, clear with the button or the C key.
// The drawing lives in an off-screen image; the screen gets copies of the parts that changed.
import mivo.fx.Color;
import mivo.fx.Font;
import mivo.fx.FontMetrics;
import mivo.fx.Graphics;
import mivo.fx.Image;
import mivo.ui.MainWindow;

public class Scribble extends MainWindow {
    private static final int BAR_HEIGHT = 16;
    private static final int SWATCH_WIDTH = 18;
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

    public void onStart() {
        canvas = new Image(width, height - BAR_HEIGHT);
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

    // A two-pixel-wide line from the last point, then a copy of just its box to the screen.
    private void stroke(int x, int y) {
        pen.setColor(INKS[ink]);
        pen.drawLine(lastX, lastY, x, y);
        pen.drawLine(lastX + 1, lastY, x + 1, y);
        pen.drawLine(lastX, lastY + 1, x, y + 1);
        pen.drawLine(lastX + 1, lastY + 1, x + 1, y + 1);
        int left = lastX < x ? lastX : x;
        int top = lastY < y ? lastY : y;
        int right = (lastX > x ? lastX : x) + 1;
        int bottom = (lastY > y ? lastY : y) + 1;
        if (left < 0) left = 0;
        if (top < 0) top = 0;
        Graphics g = new Graphics(this);
        g.copyRect(canvas, left, top, right - left + 1, bottom - top + 1, left, top + BAR_HEIGHT);
        lastX = x;
        lastY = y;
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
