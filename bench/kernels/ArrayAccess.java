// Array access: int, char and byte arrays filled, scanned and updated, and a small int matrix
// product through a two-dimensional array.
public class ArrayAccess {
    public static int result;

    public static int run(int n) {
        int[] a = new int[256];
        char[] c = new char[256];
        byte[] b = new byte[256];
        int[][] m = new int[8][8];
        int[][] p = new int[8][8];
        for (int i = 0; i < 8; i++) {
            for (int j = 0; j < 8; j++) m[i][j] = i * 3 - j;
        }
        int acc = 0;
        for (int round = 0; round < n; round++) {
            for (int i = 0; i < 256; i++) {
                a[i] = i * round + acc;
                c[i] = (char) (i + round);
                b[i] = (byte) (i ^ round);
            }
            for (int i = 1; i < 256; i++) {
                a[i] += a[i - 1] + c[i] - b[i];
            }
            acc = a[255] + a.length + c[round & 255];
            for (int i = 0; i < 8; i++) {
                int[] mi = m[i];
                int[] pi = p[i];
                for (int j = 0; j < 8; j++) {
                    int s = 0;
                    for (int k = 0; k < 8; k++) s += mi[k] * m[k][j];
                    pi[j] = s + round;
                }
            }
            acc ^= p[round & 7][(round >> 3) & 7];
        }
        result = acc;
        return result;
    }
}
