// An application that counts its runs in the catalog Runs (one record of one byte) and exits
// with the count. It leaves the catalog open: the machine writes it back when the run ends.
import mivo.io.Catalog;
import mivo.ui.MainWindow;

public class RunCounterApp extends MainWindow {
    Catalog runs;

    // The count after this run's increment.
    int countRun() {
        runs = new Catalog("Runs.DATA.mivo", Catalog.CREATE);
        if (runs.getRecordCount() == 0) runs.addRecord(1);
        byte[] b = new byte[1];
        runs.setRecordPos(0);
        runs.readBytes(b, 0, 1);
        b[0]++;
        runs.setRecordPos(0);
        runs.writeBytes(b, 0, 1);
        return b[0];
    }

    public void onStart() {
        exit(countRun());
    }
}
