// A clock and a stopwatch on two pages of a tab bar. The clock shows an analogue face and the
// time in text; the stopwatch counts tenths with big segment digits and has Start/Stop and Reset
// buttons. A timer tick every tenth of a second redraws what changed.
import mivo.fx.Color;
import mivo.fx.Font;
import mivo.fx.FontMetrics;
import mivo.fx.Graphics;
import mivo.io.File;
import mivo.sys.Convert;
import mivo.sys.Time;
import mivo.sys.Vm;
import mivo.ui.Button;
import mivo.ui.ControlEvent;
import mivo.ui.Event;
import mivo.ui.MainWindow;
import mivo.ui.TabBar;

public class Clock extends MainWindow {
    private static final int TAB_HEIGHT = 18;
    private static final int BUTTON_TOP = 128;
    private static final int STAMP_RANGE = 0x40000000;
    // sin of 0, 6, ..., 90 degrees, times 1000: the hands' directions in the first quarter.
    private static final int[] SINE = {0, 105, 208, 309, 407, 500, 588, 669, 743, 809, 866, 914,
                                       951, 978, 995, 1000};

    private Font plain = new Font("Helvetica", Font.PLAIN, 12);
    private Font bold = new Font("Helvetica", Font.BOLD, 12);
    private boolean stopwatchPage;
    private String[] pages = {"Clock", "Stopwatch"};
    private TabBar tabs = new TabBar(pages);
    private Button startButton = new Button("Start");
    private Button resetButton = new Button("Reset");

    // Clock: the seconds of the day shown last; with a start time from clock.txt the clock runs
    // from it on the machine's stamp instead of reading the local time.
    private int shownSecond = -1;
    private int fixedStart = -1;
    private int fixedStamp;

    // Stopwatch: tenths counted before the present run, and the stamp the run began at.
    private boolean running;
    private int tenthsBefore;
    private int runStamp;
    private int shownTenths = -1;

    public void onStart() {
        add(tabs, 0, 0, width, TAB_HEIGHT);
        add(startButton, 8, BUTTON_TOP, width / 2 - 12, 24);
        add(resetButton, width / 2 + 4, BUTTON_TOP, width / 2 - 12, 24);
        startButton.setVisible(false);
        resetButton.setVisible(false);
        readStartTime();
        setTimerInterval(100);
    }

    // clock.txt in the working folder may hold a start time as HH:MM:SS.
    private void readStartTime() {
        File file = new File("clock.txt", File.READ_ONLY);
        if (!file.isOpen()) return;
        byte[] bytes = new byte[8];
        int count = file.readBytes(bytes, 0, 8);
        file.close();
        if (count != 8) return;
        String text = new String(bytes);
        if (text.charAt(2) != ':' || text.charAt(5) != ':') return;
        fixedStart = Convert.toInt(text.substring(0, 2)) * 3600
                     + Convert.toInt(text.substring(3, 5)) * 60 + Convert.toInt(text.substring(6));
        fixedStamp = Vm.getTimeStamp();
    }

    private static int elapsedSince(int stamp) {
        int elapsed = Vm.getTimeStamp() - stamp;
        return elapsed < 0 ? elapsed + STAMP_RANGE : elapsed;
    }

    private int secondOfDay() {
        if (fixedStart >= 0) return (fixedStart + elapsedSince(fixedStamp) / 1000) % 86400;
        Time now = new Time();
        return now.hour * 3600 + now.minute * 60 + now.second;
    }

    private int stopwatchTenths() {
        return running ? tenthsBefore + elapsedSince(runStamp) / 100 : tenthsBefore;
    }

    public void onTimer() {
        if (stopwatchPage) {
            if (stopwatchTenths() != shownTenths) paintPage(new Graphics(this));
        } else if (secondOfDay() != shownSecond) {
            paintPage(new Graphics(this));
        }
    }

    public void onPaint(Graphics g) {
        g.setColor(Color.WHITE);
        g.fillRect(0, TAB_HEIGHT, width, height - TAB_HEIGHT);
        paintPage(g);
    }

    private void paintPage(Graphics g) {
        // The stopwatch's buttons draw themselves below its digits.
        g.setColor(Color.WHITE);
        g.fillRect(0, TAB_HEIGHT, width, (stopwatchPage ? BUTTON_TOP : height) - TAB_HEIGHT);
        if (stopwatchPage) {
            paintStopwatch(g);
        } else {
            paintClock(g);
        }
    }

    private void paintClock(Graphics g) {
        shownSecond = secondOfDay();
        int hour = shownSecond / 3600;
        int minute = shownSecond / 60 % 60;
        int second = shownSecond % 60;
        int cx = width / 2;
        int cy = TAB_HEIGHT + 60;

        g.setColor(Color.BLACK);
        for (int mark = 0; mark < 60; mark += 5) {
            int outer = 54;
            int inner = mark % 15 == 0 ? 46 : 50;
            g.drawLine(cx + sin(mark) * inner / 1000, cy - cos(mark) * inner / 1000,
                       cx + sin(mark) * outer / 1000, cy - cos(mark) * outer / 1000);
        }
        hand(g, (hour % 12) * 5 + minute / 12, 30, 4);
        hand(g, minute, 44, 3);
        g.setColor(200, 0, 0);
        g.drawLine(cx, cy, cx + sin(second) * 48 / 1000, cy - cos(second) * 48 / 1000);
        g.fillRect(cx - 1, cy - 1, 3, 3);

        String text = twoDigits(hour) + ":" + twoDigits(minute) + ":" + twoDigits(second);
        FontMetrics metrics = new FontMetrics(bold, this);
        g.setColor(Color.BLACK);
        g.setFont(bold);
        g.drawString(text, (width - metrics.getStringWidth(text)) / 2, height - 22);
    }

    // A hand as a thin filled kite from the centre towards the minute mark.
    private void hand(Graphics g, int mark, int length, int halfWidth) {
        int cx = width / 2;
        int cy = TAB_HEIGHT + 60;
        int dx = sin(mark);
        int dy = -cos(mark);
        int[] xs = {cx - dx * 6 / 1000, cx - dy * halfWidth / 1000, cx + dx * length / 1000,
                    cx + dy * halfWidth / 1000};
        int[] ys = {cy - dy * 6 / 1000, cy + dx * halfWidth / 1000, cy + dy * length / 1000,
                    cy - dx * halfWidth / 1000};
        g.setColor(Color.BLACK);
        g.fillPolygon(xs, ys, 4);
    }

    // sin and cos of the angle of a minute mark (0 to 59), times 1000.
    private static int sin(int mark) {
        mark = mark % 60;
        if (mark <= 15) return SINE[mark];
        if (mark <= 30) return SINE[30 - mark];
        if (mark <= 45) return -SINE[mark - 30];
        return -SINE[60 - mark];
    }

    private static int cos(int mark) {
        return sin(mark + 15);
    }

    private void paintStopwatch(Graphics g) {
        shownTenths = stopwatchTenths();
        int minutes = shownTenths / 600 % 100;
        int seconds = shownTenths / 10 % 60;
        int y = TAB_HEIGHT + 24;
        g.setColor(Color.BLACK);
        int x = 6;
        x = digit(g, minutes / 10, x, y);
        x = digit(g, minutes % 10, x, y);
        g.fillRect(x + 1, y + 10, 3, 3);
        g.fillRect(x + 1, y + 26, 3, 3);
        x += 7;
        x = digit(g, seconds / 10, x, y);
        x = digit(g, seconds % 10, x, y);
        g.fillRect(x + 1, y + 36, 3, 3);
        x += 7;
        g.setColor(200, 0, 0);
        digit(g, shownTenths % 10, x, y);

        String state = running ? "Running" : (shownTenths == 0 ? "Ready" : "Stopped");
        g.setColor(Color.BLACK);
        g.setFont(plain);
        g.drawString(state, 6, y + 46);
    }

    // Segments a to g of the digits 0 to 9, one bit each.
    private static final int[] SEGMENTS = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F,
                                           0x6F};

    // One 20 x 39 segment digit at (x, y); returns where the next one goes.
    private int digit(Graphics g, int value, int x, int y) {
        int bits = SEGMENTS[value];
        if ((bits & 1) != 0) g.fillRect(x + 3, y, 14, 3);
        if ((bits & 2) != 0) g.fillRect(x + 17, y + 3, 3, 15);
        if ((bits & 4) != 0) g.fillRect(x + 17, y + 21, 3, 15);
        if ((bits & 8) != 0) g.fillRect(x + 3, y + 36, 14, 3);
        if ((bits & 16) != 0) g.fillRect(x, y + 21, 3, 15);
        if ((bits & 32) != 0) g.fillRect(x, y + 3, 3, 15);
        if ((bits & 64) != 0) g.fillRect(x + 3, y + 18, 14, 3);
        return x + 24;
    }

    private static String twoDigits(int n) {
        return n < 10 ? "0" + Convert.toString(n) : Convert.toString(n);
    }

    private void startStop() {
        if (running) {
            tenthsBefore = stopwatchTenths();
            running = false;
        } else {
            runStamp = Vm.getTimeStamp();
            running = true;
        }
        startButton.setText(running ? "Stop" : "Start");
        paintPage(new Graphics(this));
    }

    private void reset() {
        running = false;
        tenthsBefore = 0;
        startButton.setText("Start");
        paintPage(new Graphics(this));
    }

    private void showPage(boolean stopwatch) {
        stopwatchPage = stopwatch;
        tabs.setActive(stopwatch ? 1 : 0);
        startButton.setVisible(stopwatch);
        resetButton.setVisible(stopwatch);
        repaint();
    }

    public void onEvent(Event e) {
        if (e.type != ControlEvent.PRESSED) return;
        if (e.target == tabs) {
            showPage(tabs.getActive() == 1);
        } else if (e.target == startButton) {
            startStop();
        } else if (e.target == resetButton) {
            reset();
        }
    }

    public void onKey(int key, int modifiers) {
        if (key == KEY_TAB) {
            showPage(!stopwatchPage);
        } else if (stopwatchPage && (key == ' ' || key == KEY_ENTER)) {
            startStop();
        } else if (stopwatchPage && (key == 'r' || key == 'R')) {
            reset();
        } else if (key == KEY_ESCAPE) {
            exit(0);
        }
    }
}
