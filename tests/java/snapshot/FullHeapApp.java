// Fills most of the object heap with byte arrays of known contents, kept in a static array.
// 'g' makes garbage in what little room is left (so the collector runs), 'c' prints a checksum
// of every array, 'q' exits.
import mivo.ui.MainWindow;

public class FullHeapApp extends MainWindow {
    static final int CHUNKS = 110;
    static final int CHUNK_BYTES = 500;
    static byte[][] chunks = new byte[CHUNKS][];

    public FullHeapApp() {
        for (int i = 0; i < CHUNKS; i++) {
            byte[] b = new byte[CHUNK_BYTES];
            for (int k = 0; k < CHUNK_BYTES; k++) b[k] = (byte) (i * 31 + k);
            chunks[i] = b;
        }
    }

    public void onKey(int key, int modifiers) {
        if (key == 'q') exit(0);
        if (key == 'g') {
            for (int i = 0; i < 20; i++) {
                byte[] garbage = new byte[300];
                garbage[0] = (byte) i;
            }
            System.out.println("garbage made");
        }
        if (key == 'c') {
            int sum = 0;
            for (int i = 0; i < CHUNKS; i++) {
                for (int k = 0; k < CHUNK_BYTES; k++) sum = sum * 7 + chunks[i][k];
            }
            System.out.println("sum " + sum);
        }
    }
}
