// A file or directory of the host's file system, named by a path ('/' or '\' between names),
// and, when created with an opening mode, an open file to read and write without buffering.
// An open file is closed by close(), delete(), rename(), or at the latest when the File object
// is collected or the machine stops.
package mivo.io;

public class File implements Stream {
    /** Opens nothing: the File only names a path, for the directory and name operations. */
    public static final int DONT_OPEN = 0;
    /** Opens an existing file for reading. */
    public static final int READ_ONLY = 1;
    /** Opens an existing file for writing from its start; it is neither created nor emptied. */
    public static final int WRITE_ONLY = 2;
    /** Opens an existing file for reading and writing. */
    public static final int READ_WRITE = 3;
    /** Creates the file, or empties an existing one, and opens it for writing. */
    public static final int CREATE = 4;

    // The machine reads these two fields, in this order; a File declares no others.
    private String path;
    private int mode;

    /** A File that only names the path. */
    public File(String path) {
        this(path, DONT_OPEN);
    }

    /**
     * The file at path, opened as mode says (any value other than the constants above opens for
     * reading). Whether the open succeeded shows in isOpen().
     */
    public File(String path, int mode) {
        this.path = path;
        this.mode = mode;
        create();
    }

    private native void create();

    public String getPath() {
        return path;
    }

    public int getMode() {
        return mode;
    }

    public native boolean isOpen();

    /** Size in bytes of the open file; 0 when it is not open. */
    public native int getLength();

    /** Creates the directory named by the path. */
    public native boolean createDir();

    /** Whether the path names an existing directory. */
    public native boolean isDir();

    /** Closes the file, then deletes the file or empty directory named by the path. */
    public native boolean delete();

    /**
     * Closes the file, then renames it to newPath. This File keeps naming the old path.
     * A null newPath changes nothing and gives false.
     */
    public native boolean rename(String newPath);

    /** Whether the path names an existing file or directory. */
    public native boolean exists();

    /** Moves the read and write position of the open file to byte pos from its start. */
    public native boolean seek(int pos);

    /** Closes the file; always true. */
    public native boolean close();

    public native int readBytes(byte[] buf, int start, int count);

    public native int writeBytes(byte[] buf, int start, int count);

    /**
     * The names (without their directory) of the entries of the directory named by the path,
     * "." and ".." left out, in the host's order; null when it is not a readable directory.
     */
    public native String[] listDir();
}
