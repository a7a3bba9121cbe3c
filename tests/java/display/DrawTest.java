// Drawing through the graphics, image and font-metrics natives; display_*_test run these
// methods and read the screen, the images and the fields they leave.
import mivo.fx.Font;
import mivo.fx.FontMetrics;
import mivo.fx.Graphics;
import mivo.fx.Image;
import mivo.fx.Rect;

public class DrawTest {
    static TestWindow win;
    static Graphics g;
    static Image img;
    static Graphics ig;
    static Image other;
    static Rect rect;
    static Rect got;
    static int i;
    static int[] ints;
    static FontMetrics metrics;
    static Object created;

    static void start() {
        win = new TestWindow();
        g = new Graphics(win);
    }

    static void windowBounds() {
        ints = new int[] {win.getX(), win.getY(), win.getWidth(), win.getHeight()};
    }

    // A graphics on a window that is not the main window draws nothing.
    static void plainWindowGraphics() {
        g = new Graphics(new PlainWindow());
    }

    static void color(int r, int gr, int b) { g.setColor(r, gr, b); }
    static void fillRect(int x, int y, int w, int h) { g.fillRect(x, y, w, h); }
    static void drawLine(int x1, int y1, int x2, int y2) { g.drawLine(x1, y1, x2, y2); }
    static void drawDots(int x1, int y1, int x2, int y2) { g.drawDots(x1, y1, x2, y2); }
    static void drawCursor(int x, int y, int w, int h) { g.drawCursor(x, y, w, h); }
    static void translate(int dx, int dy) { g.translate(dx, dy); }
    static void setClip(int x, int y, int w, int h) { g.setClip(x, y, w, h); }
    static void setClipRect(int x, int y, int w, int h) { g.setClipRect(x, y, w, h); }
    static void clearClip() { g.clearClip(); }
    static void drawOp(int op) { g.setDrawOp(op); }
    static void free() { g.free(); }

    static void getClip() {
        rect = new Rect(-1, -1, -1, -1);
        got = g.getClip(rect);
    }

    static void getClipNull() { got = g.getClip(null); }

    static void font(int style) { g.setFont(new Font("Helvetica", style, 12)); }
    static void nullFont() { g.setFont(null); }

    // n characters 'A' + (k mod 26) for k from 0, then the char (char)(256 + 'A').
    static char[] letters(int n) {
        char[] c = new char[n];
        for (int k = 0; k < n; k++) c[k] = (char) ('A' + k % 26);
        return c;
    }

    static void drawString(int n, int x, int y) { g.drawString(new String(letters(n)), x, y); }
    static void drawNullString() { g.drawString(null, 0, 0); }

    static void drawChars(int n, int start, int count, int x, int y) {
        g.drawChars(letters(n), start, count, x, y);
    }

    static void drawWideChar(int x, int y) {
        g.drawChars(new char[] {(char) (256 + 'A')}, 0, 1, x, y);
    }

    static void drawOval(int x, int y, int w, int h) { g.drawOval(x, y, w, h); }
    static void fillOval(int x, int y, int w, int h) { g.fillOval(x, y, w, h); }
    static void drawArc(int x, int y, int w, int h, int start, int extent) {
        g.drawArc(x, y, w, h, start, extent);
    }
    static void fillArc(int x, int y, int w, int h, int start, int extent) {
        g.fillArc(x, y, w, h, start, extent);
    }
    static void drawRoundRect(int x, int y, int w, int h, int arcW, int arcH) {
        g.drawRoundRect(x, y, w, h, arcW, arcH);
    }
    static void fillRoundRect(int x, int y, int w, int h, int arcW, int arcH) {
        g.fillRoundRect(x, y, w, h, arcW, arcH);
    }

    // A triangle, or the first count points of it with arrays of xLength and yLength entries.
    static void polygon(int count, int xLength, int yLength) {
        int[] xs = new int[xLength];
        int[] ys = new int[yLength];
        int[] px = {10, 30, 10, 10};
        int[] py = {10, 10, 30, 10};
        for (int k = 0; k < xLength && k < 4; k++) xs[k] = px[k];
        for (int k = 0; k < yLength && k < 4; k++) ys[k] = py[k];
        g.fillPolygon(xs, ys, count);
    }

    static void polygonNull() { g.fillPolygon(null, new int[3], 3); }

    // Images --------------------------------------------------------------------------------

    static void newImage(int w, int h) {
        img = new Image(w, h);
        ig = new Graphics(img);
    }

    static void loadImage(String path) {
        img = new Image(path);
        ig = new Graphics(img);
    }

    static void loadDiskImage() { loadImage("t.bmp"); }
    static void loadArchiveImage() { loadImage("img/arch.bmp"); }
    static void loadMissingImage() { loadImage("missing.bmp"); }
    static void loadEmptyPath() { loadImage(""); }

    static void imageSize() { ints = new int[] {img.getWidth(), img.getHeight()}; }

    static void freeImage() { img.free(); }

    static void dropImage() {
        img = null;
        ig = null;
    }

    static void imageColor(int r, int gr, int b) { ig.setColor(r, gr, b); }
    static void imageFill(int x, int y, int w, int h) { ig.fillRect(x, y, w, h); }
    static void imageClip(int x, int y, int w, int h) { ig.setClip(x, y, w, h); }
    static void imageDrawOp(int op) { ig.setDrawOp(op); }

    // Copies: window to image, image to window, and within one surface.
    static void copyWindowToImage(int x, int y, int w, int h, int dx, int dy) {
        ig.copyRect(win, x, y, w, h, dx, dy);
    }

    static void copyImageToWindow(int x, int y, int w, int h, int dx, int dy) {
        g.copyRect(img, x, y, w, h, dx, dy);
    }

    static void copyWithinWindow(int x, int y, int w, int h, int dx, int dy) {
        g.copyRect(win, x, y, w, h, dx, dy);
    }

    static void copyNull() { g.copyRect(null, 0, 0, 10, 10, 20, 20); }

    // setPixels with one bit per pixel and a map {black, red}, or another depth and map size.
    static void setPixels(int bits, int mapLength, int bytesPerRow, int rows, int y, int length) {
        int[] map = new int[mapLength];
        for (int k = 0; k < mapLength; k++) map[k] = k == 0 ? 0x000000 : 0xFF0000 + k;
        byte[] pixels = new byte[length];
        for (int k = 0; k < length; k++) pixels[k] = (byte) (bits == 8 ? 1 : 0xAA);
        img.setPixels(bits, map, bytesPerRow, rows, y, pixels);
    }

    // Font metrics ---------------------------------------------------------------------------

    static void metrics(int style, boolean withSurface) {
        metrics = new FontMetrics(new Font("Helvetica", style, 12), withSurface ? win : null);
        ints = new int[] {metrics.getAscent(), metrics.getDescent(), metrics.getLeading()};
    }

    static void stringWidth(int n) { i = metrics.getStringWidth(new String(letters(n))); }
    static void nullStringWidth() { i = metrics.getStringWidth(null); }

    static void charsWidth(int n, int start, int count) {
        i = metrics.getCharArrayWidth(letters(n), start, count);
    }

    static void charWidth(int c) { i = metrics.getCharWidth((char) c); }
}
