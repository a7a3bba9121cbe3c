// mivo.io.File driven from Java. storage_file_test runs each method in a fresh temporary
// directory (the current directory) and checks the fields it leaves, and the files on disk.
import mivo.io.File;

public class FileTest {
    static String s;
    static int i;
    static boolean z;
    static int[] r = new int[16];
    static String[] names;
    static File kept;

    static byte[] bytes(String text) {
        byte[] b = new byte[text.length()];
        for (int k = 0; k < b.length; k++) b[k] = (byte) text.charAt(k);
        return b;
    }

    static void write(String path, String text) {
        File f = new File(path, File.CREATE);
        byte[] b = bytes(text);
        f.writeBytes(b, 0, b.length);
        f.close();
    }

    static String read(String path) {
        File f = new File(path, File.READ_ONLY);
        if (!f.isOpen()) return null;
        byte[] b = new byte[f.getLength()];
        int n = f.readBytes(b, 0, b.length);
        f.close();
        return new String(b, 0, n);
    }

    static int bit(boolean b) { return b ? 1 : 0; }

    static void createWriteRead() {
        File f = new File("a.bin", File.CREATE);
        byte[] b = bytes("hello world");
        r[0] = bit(f.isOpen());
        r[1] = f.writeBytes(b, 0, b.length);
        r[2] = f.getLength();
        r[3] = bit(f.close());
        f = new File("a.bin", File.READ_ONLY);
        byte[] in = new byte[5];
        r[4] = f.readBytes(in, 0, 5);
        s = new String(in);
        r[5] = bit(f.seek(6));
        r[6] = f.readBytes(in, 0, 5);
        s = s + "|" + new String(in);
        r[7] = f.readBytes(in, 0, 5);   // at the end
        r[8] = bit(f.seek(11));         // the current end
        r[9] = f.writeBytes(b, 0, 1);   // read-only descriptor
        f.close();
    }

    static void dontOpen() {
        write("a.bin", "abc");
        File f = new File("a.bin");
        byte[] b = new byte[4];
        r[0] = bit(f.isOpen());
        r[1] = f.readBytes(b, 0, 1);
        r[2] = f.writeBytes(b, 0, 1);
        r[3] = bit(f.seek(0));
        r[4] = f.getLength();
        r[5] = bit(f.close());
        r[6] = bit(f.exists());
    }

    static void createEmptiesExisting() {
        write("a.bin", "abcdef");
        File f = new File("a.bin", File.CREATE);
        i = f.getLength();
        f.close();
        s = read("a.bin");
    }

    static void writeOnlyOverwritesFromStart() {
        write("a.bin", "abcdef");
        File f = new File("a.bin", File.WRITE_ONLY);
        z = f.isOpen();
        f.writeBytes(bytes("XY"), 0, 2);
        f.close();
        s = read("a.bin");
    }

    static void missingFileStaysClosed() {
        for (int mode = 1; mode <= 3; mode++) {
            File f = new File("missing.bin", mode);
            r[mode] = bit(f.isOpen());
        }
        z = new File("missing.bin").exists();
    }

    // Modes outside 0 to 4 open for reading only.
    static void otherModesReadOnly() {
        write("a.bin", "xyz");
        byte[] b = new byte[3];
        File f = new File("a.bin", 5);
        r[0] = f.readBytes(b, 0, 3);
        r[1] = f.writeBytes(b, 0, 3);
        f.close();
        f = new File("a.bin", -1);
        r[2] = f.readBytes(b, 0, 3);
        r[3] = f.writeBytes(b, 0, 3);
        f.close();
        s = new String(b);
    }

    static void readWrite() {
        write("a.bin", "0123456789");
        File f = new File("a.bin", File.READ_WRITE);
        f.seek(4);
        f.writeBytes(bytes("ab"), 0, 2);
        f.seek(3);
        byte[] b = new byte[4];
        i = f.readBytes(b, 0, 4);
        s = new String(b);
        f.close();
    }

    static void rangeChecks() {
        write("a.bin", "0123456789");
        File f = new File("a.bin", File.READ_ONLY);
        byte[] b = new byte[4];
        r[0] = f.readBytes(b, 1, 0);   // count 0 inside the array
        r[1] = f.readBytes(b, 4, 0);   // start at the length, count 0
        r[2] = f.readBytes(b, 2, 3);   // one past the end
        r[3] = f.readBytes(b, -1, 2);
        r[4] = f.readBytes(b, 0, -1);
        r[5] = f.readBytes(null, 0, 0);
        r[6] = f.readBytes(b, 2147483647, 2147483647);
        r[7] = f.readBytes(b, 0, 4);   // the refused calls moved nothing
        s = new String(b);
        r[8] = bit(f.seek(-1));
        f.close();
    }

    static void deleteOpenFile() {
        File f = new File("a.bin", File.CREATE);
        r[0] = bit(f.delete());
        r[1] = bit(f.isOpen());
        r[2] = bit(f.exists());
        r[3] = bit(new File("missing.bin").delete());
    }

    static void renameFile() {
        write("a.bin", "data");
        File f = new File("a.bin", File.READ_ONLY);
        r[0] = bit(f.rename(null));
        r[1] = bit(f.isOpen());
        r[2] = bit(f.rename("b.bin"));
        r[3] = bit(f.isOpen());
        r[4] = bit(f.exists());                  // still names a.bin
        r[5] = bit(new File("b.bin").exists());
        s = f.getPath() + ":" + read("b.bin");
    }

    static void directories() {
        write("plain.txt", "x");
        File d = new File("dir");
        r[0] = bit(d.createDir());
        r[1] = bit(d.isDir());
        r[2] = bit(d.exists());
        r[3] = bit(d.createDir());               // exists already
        r[4] = bit(new File("plain.txt").isDir());
        r[5] = bit(new File("plain.txt").exists());
        r[6] = bit(new File("nothing").isDir());
        r[7] = bit(new File("nothing").exists());
        write("dir/inner.txt", "y");
        r[8] = bit(d.delete());                  // not empty
        r[9] = bit(new File("dir/inner.txt").delete());
        r[10] = bit(d.delete());
        r[11] = bit(d.exists());
    }

    static void backslashPaths() {
        new File("sub").createDir();
        write("sub\\f.txt", "in sub");
        s = read("sub/f.txt");
    }

    static void listDirectory() {
        new File("list").createDir();
        write("list/one", "1");
        write("list/two", "2");
        write("list/three", "3");
        new File("list/four").createDir();
        names = new File("list").listDir();
    }

    static void listEmptyDirectory() {
        new File("empty").createDir();
        names = new File("empty").listDir();
        i = names.length;
    }

    static void listNotADirectory() {
        write("plain.txt", "x");
        z = new File("plain.txt").listDir() == null && new File("nothing").listDir() == null;
    }

    static void listManyEntries() {
        new File("many").createDir();
        for (int k = 0; k < 60; k++) write("many/entry" + k, "");
        names = new File("many").listDir();
    }

    static void openAndDrop() {
        File f = new File("dropped.bin", File.CREATE);
        z = f.isOpen();
    }

    static void openAndKeep() {
        kept = new File("kept.bin", File.CREATE);
        z = kept.isOpen();
    }

    static void createFile() {
        File f = new File("created.bin", File.CREATE);
        f.close();
        new File("made").createDir();
    }

    static String failingPath() {
        int[] none = null;
        return "x" + none[0];  // a null array access ends the whole call
    }

    // The File object is made before its constructor's arguments are evaluated: the error leaves
    // it unreferenced without its constructor ever having run.
    static void abortedConstructor() {
        new File(failingPath(), File.CREATE);
    }
}
