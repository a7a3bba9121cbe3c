// Arrays: multi-dimensional creation, object arrays, sorting, char arrays and their lengths.
public class KArrays {
    public static String out;

    static void quicksort(int[] a, int lo, int hi) {
        if (lo >= hi) return;
        int p = a[(lo + hi) >>> 1], i = lo, j = hi;
        while (i <= j) {
            while (a[i] < p) i++;
            while (a[j] > p) j--;
            if (i <= j) {
                int t = a[i];
                a[i] = a[j];
                a[j] = t;
                i++;
                j--;
            }
        }
        quicksort(a, lo, j);
        quicksort(a, i, hi);
    }

    public static void run() {
        StringBuffer sb = new StringBuffer();
        int[] a = new int[200];
        int seed = 12345;
        for (int i = 0; i < a.length; i++) {
            seed = seed * 1103515245 + 12345;
            a[i] = (seed >>> 16) % 1000 - 500;
        }
        quicksort(a, 0, a.length - 1);
        boolean sorted = true;
        int sum = 0;
        for (int i = 1; i < a.length; i++) {
            if (a[i - 1] > a[i]) sorted = false;
            sum += a[i] * i;
        }
        sb.append(sorted).append(' ').append(sum).append(' ').append(a[0]).append(' ').append(a[199]);
        int[][] grid = new int[4][5];
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 5; j++) grid[i][j] = i * j;
        int[][][] cube = new int[2][3][];
        sb.append(' ').append(grid[3][4]).append(grid.length).append(grid[0].length);
        sb.append(' ').append(cube[1].length).append(cube[1][2] == null);
        String[][] names = {{"a", "b"}, {"c"}};
        sb.append(' ').append(names[0][1]).append(names[1][0]).append(names[1].length);
        char[] cs = {'h', 'e', 'l', 'l', 'o'};
        for (int i = 0; i < cs.length / 2; i++) {
            char t = cs[i];
            cs[i] = cs[cs.length - 1 - i];
            cs[cs.length - 1 - i] = t;
        }
        sb.append(' ').append(cs);
        byte[] bytes = new byte[4];
        bytes[0] = (byte) 0xF0;
        bytes[1] = (byte) (bytes[0] >> 2);
        short[] shorts = {(short) 0x8001, 3};
        boolean[] flags = new boolean[3];
        flags[1] = true;
        float[] fs = {1.5f, 2.25f};
        sb.append(' ').append(bytes[0]).append(' ').append(bytes[1]).append(' ').append(shorts[0]);
        sb.append(' ').append(flags[0]).append(flags[1]).append(' ').append((int) (fs[0] * fs[1] * 100));
        Object[] objs = new Object[2];
        objs[0] = sb;
        sb.append(' ').append(objs[1] == null).append(objs.length);
        out = sb.toString();
    }
}
