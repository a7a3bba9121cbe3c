// A browser test's application: every start adds a record to the catalog Visits and prints
// every record it holds, so a reload shows whether the catalog was kept.
import mivo.io.Catalog;
import mivo.ui.*;

public class Visits extends MainWindow {
    Label shown = new Label("", Label.CENTER);

    public Visits() {
        add(shown, 0, 60, width, 14);
    }

    public void onStart() {
        Catalog c = new Catalog("Visits.DATA.Visi", Catalog.CREATE);
        if (!c.isOpen()) {
            System.out.println("visits: the catalog did not open");
            return;
        }
        String visit = "visit " + (c.getRecordCount() + 1);
        c.addRecord(visit.length());
        c.writeBytes(visit.getBytes(), 0, visit.length());
        StringBuffer all = new StringBuffer("visits: ");
        for (int k = 0; k < c.getRecordCount(); k++) {
            c.setRecordPos(k);
            byte[] b = new byte[c.getRecordSize()];
            c.readBytes(b, 0, b.length);
            all.append(new String(b)).append('|');
        }
        c.close();
        System.out.println(all.toString());
        shown.setText(visit);
    }
}
