// A sliding-tile puzzle: the picture in picture.bmp, cut into 15 numbered tiles and a gap.
// Tap a tile beside the gap, or press an arrow key, to slide it; put the picture back together.
// A timer counts the seconds of the game, and the speaker clicks at every move.
import mivo.fx.Color;
import mivo.fx.Font;
import mivo.fx.FontMetrics;
import mivo.fx.Graphics;
import mivo.fx.Image;
import mivo.fx.Sound;
import mivo.sys.Convert;
import mivo.sys.Vm;
import mivo.ui.MainWindow;

public class Puzzle extends MainWindow {
    private static final int SIDE = 4;
    private static final int TILE = 32;
    private static final int BOARD_X = 16;
    private static final int BOARD_Y = 24;
    private static final int GAP = SIDE * SIDE - 1;
    private static final int SHUFFLE_MOVES = 24;

    private Image picture;
    private Image gapPattern;
    // board[cell] is the tile shown in the cell; the tile GAP is the gap.
    private int[] board = new int[SIDE * SIDE];
    private int gapCell;
    private int moves;
    private int seconds;
    private boolean solved;
    private int seed;
    private Font bold = new Font("Helvetica", Font.BOLD, 12);

    public void onStart() {
        picture = new Image("picture.bmp");
        gapPattern = makeGapPattern();
        newGame();
    }

    // Grey diagonal stripes for the gap, one bit a pixel.
    private static Image makeGapPattern() {
        int bytesPerRow = TILE / 8;
        byte[] pixels = new byte[bytesPerRow * TILE];
        for (int y = 0; y < TILE; y++) {
            for (int x = 0; x < TILE; x++) {
                if ((x + y) % 4 == 0) pixels[y * bytesPerRow + x / 8] |= (byte) (0x80 >> (x % 8));
            }
        }
        Image image = new Image(TILE, TILE);
        int[] colours = {0x505050, 0x909090};
        image.setPixels(1, colours, bytesPerRow, TILE, 0, pixels);
        return image;
    }

    private void newGame() {
        for (int i = 0; i < board.length; i++) board[i] = i;
        gapCell = GAP;
        seed = Vm.getTimeStamp();
        // Random slides from the solved board, never straight back, keep the puzzle solvable.
        int last = -1;
        for (int n = 0; n < SHUFFLE_MOVES; n++) {
            int direction = nextRandom() % 4;
            if (direction == (last ^ 1) || !slideFrom(neighbour(gapCell, direction))) {
                n--;
                continue;
            }
            last = direction;
        }
        moves = 0;
        seconds = 0;
        solved = false;
        setTimerInterval(1000);
    }

    private int nextRandom() {
        seed = seed * 1103515245 + 12345;
        return (seed >>> 16) & 0x7FFF;
    }

    // The cell beside cell in a direction (0 up, 1 down, 2 left, 3 right), or -1 at the edge.
    private static int neighbour(int cell, int direction) {
        int row = cell / SIDE;
        int column = cell % SIDE;
        if (direction == 0) row--;
        if (direction == 1) row++;
        if (direction == 2) column--;
        if (direction == 3) column++;
        if (row < 0 || row >= SIDE || column < 0 || column >= SIDE) return -1;
        return row * SIDE + column;
    }

    // Slides the tile in cell into the gap when they are side by side.
    private boolean slideFrom(int cell) {
        if (cell < 0) return false;
        int d = cell - gapCell;
        boolean beside = (d == SIDE || d == -SIDE)
                         || ((d == 1 || d == -1) && cell / SIDE == gapCell / SIDE);
        if (!beside) return false;
        board[gapCell] = board[cell];
        board[cell] = GAP;
        gapCell = cell;
        return true;
    }

    private void move(int cell) {
        if (solved) return;
        int oldGap = gapCell;
        if (!slideFrom(cell)) {
            Sound.beep();
            return;
        }
        moves++;
        Sound.tone(880, 15);
        Graphics g = new Graphics(this);
        paintCell(g, oldGap);
        paintCell(g, gapCell);
        solved = isSolved();
        if (solved) {
            setTimerInterval(0);
            repaint();  // the whole picture, without numbers
            Sound.tone(523, 80);
            Sound.tone(659, 80);
            Sound.tone(784, 160);
        } else {
            paintStatus(g);
        }
    }

    private boolean isSolved() {
        for (int i = 0; i < board.length; i++) {
            if (board[i] != i) return false;
        }
        return true;
    }

    public void onTimer() {
        seconds++;
        paintStatus(new Graphics(this));
    }

    public void onPaint(Graphics g) {
        g.setColor(Color.WHITE);
        g.fillRect(0, 0, width, height);
        g.setColor(Color.BLACK);
        g.drawRect(BOARD_X - 2, BOARD_Y - 2, SIDE * TILE + 4, SIDE * TILE + 4);
        for (int cell = 0; cell < board.length; cell++) paintCell(g, cell);
        paintStatus(g);
    }

    private void paintCell(Graphics g, int cell) {
        int x = BOARD_X + cell % SIDE * TILE;
        int y = BOARD_Y + cell / SIDE * TILE;
        int tile = board[cell];
        if (tile == GAP && !solved) {
            g.copyRect(gapPattern, 0, 0, TILE, TILE, x, y);
            return;
        }
        g.copyRect(picture, tile % SIDE * TILE, tile / SIDE * TILE, TILE, TILE, x, y);
        if (solved) return;
        g.setColor(Color.BLACK);
        g.drawRect(x, y, TILE, TILE);
        String label = Convert.toString(tile + 1);
        g.setFont(bold);
        g.setColor(Color.WHITE);
        g.fillRect(x + 1, y + 1, label.length() * 7 + 2, 13);
        g.setColor(Color.BLACK);
        g.drawString(label, x + 2, y + 1);
    }

    private void paintStatus(Graphics g) {
        g.setColor(Color.WHITE);
        g.fillRect(0, 0, width, BOARD_Y - 3);
        g.setColor(Color.BLACK);
        g.setFont(bold);
        String text;
        if (solved) {
            text = "Solved in " + Convert.toString(moves) + " moves!";
        } else {
            text = "Moves " + Convert.toString(moves) + "   Time " + Convert.toString(seconds);
        }
        FontMetrics metrics = new FontMetrics(bold, this);
        g.drawString(text, (width - metrics.getStringWidth(text)) / 2, 4);
    }

    public void onPen(int type, int penX, int penY) {
        if (type != PEN_DOWN) return;
        if (solved) {
            newGame();
            repaint();
            return;
        }
        if (penX < BOARD_X || penY < BOARD_Y) return;
        int column = (penX - BOARD_X) / TILE;
        int row = (penY - BOARD_Y) / TILE;
        if (column < SIDE && row < SIDE) move(row * SIDE + column);
    }

    // An arrow key slides the tile on that side of the gap, the opposite way, into it.
    public void onKey(int key, int modifiers) {
        if (key == KEY_UP) {
            move(neighbour(gapCell, 1));
        } else if (key == KEY_DOWN) {
            move(neighbour(gapCell, 0));
        } else if (key == KEY_LEFT) {
            move(neighbour(gapCell, 3));
        } else if (key == KEY_RIGHT) {
            move(neighbour(gapCell, 2));
        } else if (key == 'n' || key == 'N') {
            newGame();
            repaint();
        } else if (key == KEY_ESCAPE) {
            exit(0);
        }
    }
}
