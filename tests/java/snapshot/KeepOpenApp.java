// Keeps a file to read, a file to write and a catalog open from its constructor on. 'r' reads
// the next 5 bytes of input.txt and prints them (or that the file is closed), 'w' appends a line
// to output.txt and writes a 4-byte record at the catalog's current record, moving its position
// on, 'a' adds a new 8-byte record and makes it current; 'q' closes everything and exits.
import mivo.io.Catalog;
import mivo.io.File;
import mivo.ui.MainWindow;

public class KeepOpenApp extends MainWindow {
    File input = new File("input.txt", File.READ_ONLY);
    File output = new File("output.txt", File.CREATE);
    Catalog catalog = new Catalog("Keep.DATA.TEST", Catalog.CREATE);
    int lines;

    public KeepOpenApp() {
        catalog.addRecord(8);
    }

    public void onKey(int key, int modifiers) {
        if (key == 'r') {
            if (!input.isOpen()) {
                System.out.println("input closed");
                return;
            }
            byte[] b = new byte[5];
            int n = input.readBytes(b, 0, 5);
            String text = "";
            for (int i = 0; i < n; i++) text = text + (char) b[i];
            System.out.println("read " + n + " [" + text + "]");
        }
        if (key == 'w') {
            lines++;
            String line = "line " + lines + "\n";
            byte[] b = new byte[line.length()];
            for (int i = 0; i < b.length; i++) b[i] = (byte) line.charAt(i);
            System.out.println("output " + output.writeBytes(b, 0, b.length));
            byte[] r = {(byte) lines, (byte) (lines + 1), (byte) (lines + 2), (byte) (lines + 3)};
            System.out.println("record " + catalog.writeBytes(r, 0, 4));
        }
        if (key == 'a') System.out.println("added " + catalog.addRecord(8));
        if (key == 'q') {
            input.close();
            output.close();
            catalog.close();
            exit(0);
        }
    }
}
