// Catalogs kept as files in the MIVO_CATALOGS folder, driven by storage_catalog_test, often in
// two VMs in a row: each method leaves its results in r (from r[0] on) and s.
import mivo.io.Catalog;

public class CatalogTest {
    static int[] r = new int[24];
    static int n;
    static String s;
    static Catalog held;  // a catalog left open until the VM ends

    static void put(int v) { r[n++] = v; }
    static void put(boolean v) { r[n++] = v ? 1 : 0; }

    static int write(Catalog c, String text) { return c.writeBytes(text.getBytes(), 0, text.length()); }

    // The records of c as text, each followed by '|'; "-" for a record that cannot be had.
    static String readAll(Catalog c) {
        StringBuffer out = new StringBuffer();
        for (int k = 0; k < c.getRecordCount(); k++) {
            if (!c.setRecordPos(k)) {
                out.append("-|");
                continue;
            }
            byte[] b = new byte[c.getRecordSize()];
            c.readBytes(b, 0, b.length);
            out.append(new String(b)).append('|');
        }
        return out.toString();
    }

    // Creates Notes (type DATA, creator mivo), adds, grows, shrinks and removes records, closes.
    static void writeNotes() {
        n = 0;
        Catalog c = new Catalog("Notes.DATA.mivo", Catalog.CREATE);
        put(c.isOpen());
        put(c.addRecord(5)); put(write(c, "first"));
        put(c.addRecord(6)); put(write(c, "second"));
        put(c.addRecord(3)); put(write(c, "3rd"));
        put(c.setRecordPos(1)); put(c.resizeRecord(9)); put(c.skipBytes(6)); put(write(c, "!!!"));
        put(c.setRecordPos(2)); put(c.resizeRecord(1));
        put(c.setRecordPos(0)); put(c.deleteRecord());
        put(c.getRecordCount());
        s = readAll(c);
        put(c.close());
    }

    // Reads Notes back read-only; every change is refused and nothing changes.
    static void readNotes() {
        n = 0;
        Catalog c = new Catalog("Notes.DATA.mivo", Catalog.READ_ONLY);
        put(c.isOpen());
        put(c.getRecordCount());
        s = readAll(c);
        put(c.setRecordPos(0)); put(write(c, "X")); put(c.resizeRecord(2)); put(c.deleteRecord());
        put(c.addRecord(1));
        put(c.getRecordCount());
        s = s + "/" + readAll(c);
        put(c.close());
    }

    // Which names and modes find Notes (type DATA, creator mivo).
    static void findByTypeAndCreator() {
        n = 0;
        put(new Catalog("Notes", Catalog.READ_ONLY).isOpen());
        put(new Catalog("Notes.DATA.mivo", Catalog.READ_WRITE).isOpen());
        put(new Catalog("Notes.TEXT.mivo", Catalog.READ_ONLY).isOpen());
        put(new Catalog("Notes.DATA.othr", Catalog.CREATE).isOpen());  // the name is taken
        put(new Catalog("Absent", Catalog.READ_WRITE).isOpen());
    }

    // Lists the catalogs, then deletes Notes; it cannot be opened after.
    static void listAndDelete() {
        n = 0;
        String[] names = Catalog.listCatalogs();
        StringBuffer b = new StringBuffer();
        for (int k = 0; k < names.length; k++) b.append(names[k]).append('|');
        s = b.toString();
        Catalog c = new Catalog("Notes", Catalog.READ_WRITE);
        put(c.delete());
        put(c.isOpen());
        put(new Catalog("Notes", Catalog.READ_ONLY).isOpen());
        put(Catalog.listCatalogs().length);
    }

    // Two Catalog objects on one database: what one does to a record, the other sees.
    static void twoViews() {
        n = 0;
        byte[] four = new byte[4];
        Catalog a = new Catalog("Shared", Catalog.CREATE);
        put(a.addRecord(4)); put(write(a, "abcd")); put(a.setRecordPos(0));
        Catalog b = new Catalog("Shared", Catalog.READ_WRITE);
        put(b.setRecordPos(0)); put(b.resizeRecord(2));
        put(a.readBytes(four, 0, 4));  // shrunk under a: refused
        put(a.readBytes(four, 0, 2));
        put(b.resizeRecord(3)); put(b.skipBytes(2)); put(write(b, "Z"));
        put(a.readBytes(four, 2, 1));
        four[3] = '.';
        s = new String(four);
        put(b.deleteRecord());
        put(a.readBytes(four, 0, 1));  // removed under a: refused
        put(a.close()); put(b.close());
        put(new Catalog("Shared", Catalog.READ_ONLY).getRecordCount());
    }

    // Opens a catalog and writes a record without ever closing it.
    static void leaveOpen() {
        n = 0;
        held = new Catalog("Open", Catalog.CREATE);
        put(held.addRecord(2)); put(write(held, "ok"));
    }

    // Reads every record of the catalog named s into s.
    static void readNamed() {
        n = 0;
        Catalog c = new Catalog(s, Catalog.READ_ONLY);
        put(c.isOpen());
        s = readAll(c);
        c.close();
    }

    // Opens the catalog named s in create mode and closes it at once.
    static void createNamed() {
        n = 0;
        Catalog c = new Catalog(s, Catalog.CREATE);
        put(c.isOpen());
        put(c.close());
    }
}
