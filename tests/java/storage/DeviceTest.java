// Catalogs, sockets, serial ports and the infrared port on a machine that has none of them.
// Each case leaves its result in s, i or z; the "expect:" comment on its line gives the result,
// and storage_device_test runs every case.
import mivo.io.Catalog;
import mivo.io.Infrared;
import mivo.io.SerialPort;
import mivo.io.Socket;

public class DeviceTest {
    static String s;
    static int i;
    static boolean z;

    static Catalog closed() { return new Catalog("Memo.DATA.memo", Catalog.READ_WRITE); }

    static void catalogCreateModeStaysClosed() { z = new Catalog("Memo.DATA.memo", Catalog.CREATE).isOpen(); } // expect: false
    static void catalogOpenModeStaysClosed() { z = closed().isOpen(); } // expect: false
    static void catalogEmptyName() { z = new Catalog("", Catalog.CREATE).isOpen(); } // expect: false
    static void catalogNullName() { z = new Catalog(null, Catalog.CREATE).isOpen(); } // expect: false
    static void catalogClose() { z = closed().close(); } // expect: false
    static void catalogDelete() { z = closed().delete(); } // expect: false
    static void catalogRecordCount() { i = closed().getRecordCount(); } // expect: -1
    static void catalogRecordSize() { i = closed().getRecordSize(); } // expect: -1
    static void catalogSetRecordPos() { z = closed().setRecordPos(0); } // expect: false
    static void catalogAddRecord() { i = closed().addRecord(16); } // expect: -1
    static void catalogResizeRecord() { z = closed().resizeRecord(8); } // expect: false
    static void catalogDeleteRecord() { z = closed().deleteRecord(); } // expect: false
    static void catalogRead() { i = closed().readBytes(new byte[4], 0, 4); } // expect: -1
    static void catalogReadZero() { i = closed().readBytes(new byte[4], 0, 0); } // expect: -1
    static void catalogWrite() { i = closed().writeBytes(new byte[4], 0, 4); } // expect: -1
    static void catalogSkip() { i = closed().skipBytes(1); } // expect: -1
    static void catalogList() { i = Catalog.listCatalogs().length; } // expect: 0

    static void socketStaysClosed() { z = new Socket("localhost", 80, 100).isOpen(); } // expect: false
    static void socketReadLeavesArray() {
        byte[] b = {7, 8, 9};
        int n = new Socket("localhost", 80, 100).readBytes(b, 0, 3);
        i = n * 1000 + b[0] * 100 + b[1] * 10 + b[2];
    } // expect: 789
    static void socketWrite() { i = new Socket("localhost", 80, 100).writeBytes(new byte[3], 0, 3); } // expect: 0
    static void socketTimeoutAndClose() {
        Socket k = new Socket(null, -1, -1);
        z = k.setReadTimeout(10) || k.close();
    } // expect: false

    static SerialPort port() { return new SerialPort(0, 9600, 8, false, 1); }

    static void serialStaysClosed() { z = port().isOpen(); } // expect: false
    static void serialRead() { byte[] b = {5}; i = port().readBytes(b, 0, 1) * 10 + b[0]; } // expect: 5
    static void serialWrite() { i = port().writeBytes(new byte[1], 0, 1); } // expect: 0
    static void serialReadCheck() { i = port().readCheck(); } // expect: 0
    static void serialSettingsAndClose() {
        SerialPort p = port();
        z = p.setReadTimeout(100) || p.setFlowControl(true) || p.close();
    } // expect: false

    static void infraredAbsent() { z = Infrared.isPresent(); } // expect: false

    // Leaves unreferenced objects of every device class behind for the collector.
    static void leaveGarbage() {
        for (int k = 0; k < 20; k++) {
            new Catalog("x", Catalog.CREATE);
            new Socket("h", 1, 1);
            port();
        }
        i = 1;
    }

    static void catalogNamed(String name, int mode) { z = new Catalog(name, mode).isOpen(); }
    static void catalogSuffixCut() { catalogNamed("Memo.DATA.memo", Catalog.CREATE); }
    static void catalogTenBytesKept() { catalogNamed(".DATA.memo", Catalog.CREATE); }
    static void catalogOneDotKept() { catalogNamed("Memo.DATAxmemo", Catalog.CREATE); }
    static void catalogShortName() { catalogNamed("Addr", Catalog.CREATE); }
    static void catalogOpenNoCreate() { catalogNamed("Todo.DATA.todo", Catalog.READ_ONLY); }
    static void catalogEmptyNoCreate() { catalogNamed("", Catalog.CREATE); }
}
