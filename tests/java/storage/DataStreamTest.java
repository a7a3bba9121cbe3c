// mivo.io.DataStream over files. Each case leaves its result in s, i or z; the "expect:"
// comment on its line gives the result, and storage_file_test runs every case in a temporary
// directory.
import mivo.io.DataStream;
import mivo.io.File;

public class DataStreamTest {
    static String s;
    static int i;
    static boolean z;

    static DataStream writer() { return new DataStream(new File("data.bin", File.CREATE)); }
    static DataStream reader() { return new DataStream(new File("data.bin", File.READ_ONLY)); }

    static void intsRoundTrip() {
        DataStream out = writer();
        out.writeInt(-2); out.writeInt(0x12345678);
        out.getStream().close();
        DataStream in = reader();
        i = in.readInt() + (in.readInt() == 0x12345678 ? 1000 : 0);
    } // expect: 998
    static void intIsBigEndian() {
        DataStream out = writer();
        out.writeInt(0x01020304);
        out.getStream().close();
        DataStream in = reader();
        i = in.readByte() * 1000 + in.readByte() * 100 + in.readByte() * 10 + in.readByte();
    } // expect: 1234
    static void shortsRoundTrip() {
        DataStream out = writer();
        out.writeShort(-3); out.writeShort(0x1FFFF);
        out.getStream().close();
        DataStream in = reader();
        i = in.readShort() * 100000 + in.readShort();
    } // expect: -300001
    static void floatsRoundTrip() {
        DataStream out = writer();
        out.writeFloat(-1.25f); out.writeFloat(3.0e-5f);
        out.getStream().close();
        DataStream in = reader();
        z = in.readFloat() == -1.25f && in.readFloat() == 3.0e-5f;
    } // expect: true
    static void stringsRoundTrip() {
        DataStream out = writer();
        out.writeString("hello"); out.writeString(""); out.writeString(null); out.writeString("end");
        out.getStream().close();
        DataStream in = reader();
        String a = in.readString(), b = in.readString(), c = in.readString(), d = in.readString();
        s = a + "|" + b + "|" + (c == null) + "|" + d + "|" + in.hasError();
    } // expect: "hello||true|end|false"
    static void byteArraysRoundTrip() {
        DataStream out = writer();
        byte[] b = {1, -2, 3};
        out.writeByteArray(b); out.writeByteArray(null); out.writeBoolean(true);
        out.getStream().close();
        DataStream in = reader();
        byte[] a = in.readByteArray();
        z = a.length == 3 && a[1] == -2 && in.readByteArray() == null && in.readBoolean() && !in.hasError();
    } // expect: true
    static void shortInputSetsError() {
        DataStream out = writer();
        out.writeShort(7);
        out.getStream().close();
        DataStream in = reader();
        i = in.readInt();
        z = in.hasError();
    } // expect: 0
    static void shortInputFlag() {
        DataStream out = writer();
        out.writeShort(7);
        out.getStream().close();
        DataStream in = reader();
        in.readInt();
        z = in.hasError();
    } // expect: true
    static void writeToClosedFileSetsError() {
        File f = new File("data.bin", File.CREATE);
        f.close();
        DataStream out = new DataStream(f);
        z = !out.writeInt(1) && out.hasError();
    } // expect: true
    static void truncatedStringIsNull() {
        DataStream out = writer();
        out.writeShort(10); out.writeByte('a');
        out.getStream().close();
        z = reader().readString() == null;
    } // expect: true
}
