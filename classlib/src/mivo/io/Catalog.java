// A catalog: a named database of records, each a block of bytes, read and written through the
// current record. Catalogs are kept as files in the machine's catalog folder (the user's data
// folder, or MIVO_CATALOGS); with MIVO_CATALOGS=none none can be created or opened, and every
// operation reports that nothing is there.
package mivo.io;

public class Catalog implements Stream {
    /** Opens an existing catalog for reading. */
    public static final int READ_ONLY = 1;
    /** Opens an existing catalog for writing. */
    public static final int WRITE_ONLY = 2;
    /** Opens an existing catalog for reading and writing. */
    public static final int READ_WRITE = 3;
    /** Creates the catalog when it does not exist, then opens it. */
    public static final int CREATE = 4;

    // A Catalog declares no fields: the machine keeps its state in the object itself.

    /**
     * Opens the catalog named name (a trailing ".TYPE.CRTR" suffix of two four-letter codes is
     * not part of the name: it gives the type and creator the catalog must have), as mode says.
     * Whether it opened shows in isOpen().
     */
    public Catalog(String name, int mode) {
        create(name, mode);
    }

    private native boolean create(String name, int mode);

    /** The names of the stored catalogs; an empty array when none are kept. */
    public static native String[] listCatalogs();

    public native boolean isOpen();

    /** Closes the catalog, which saves its changes; false when it was not open. */
    public native boolean close();

    /**
     * Closes and deletes the catalog; false when it was not open or another Catalog still has
     * it open.
     */
    public native boolean delete();

    /** The number of records, or -1 when the catalog is not open. */
    public native int getRecordCount();

    /** Makes record index the current one, positioned at its start. */
    public native boolean setRecordPos(int index);

    /** Adds a record of size bytes and makes it current; its index, or -1. */
    public native int addRecord(int size);

    /** Changes the size of the current record. */
    public native boolean resizeRecord(int size);

    /** Deletes the current record. */
    public native boolean deleteRecord();

    /** Size of the current record, or -1 when there is none. */
    public native int getRecordSize();

    /** Reads from the current record; -1 when none is current or the record is too short. */
    public native int readBytes(byte[] buf, int start, int count);

    /** Writes into the current record; -1 when none is current or the record is too short. */
    public native int writeBytes(byte[] buf, int start, int count);

    /** Moves forward in the current record; count, or -1. */
    public native int skipBytes(int count);
}
