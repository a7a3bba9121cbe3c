// Integer loop: local arithmetic, shifts, masks, comparisons, division and remainder.
public class IntLoop {
    public static int result;

    public static int run(int n) {
        int a = 1;
        int b = 0;
        int c = 7;
        for (int i = 0; i < n; i++) {
            a = a * 1103515245 + 12345;
            b += (a >>> 16) ^ i;
            c = (c << 3) - c + (b & 255);
            if ((i & 7) == 0) {
                b -= c / ((i & 15) + 1);
            } else if (b < c) {
                b += c % 13;
            } else {
                c -= b >> 5;
            }
        }
        result = a ^ b ^ c;
        return result;
    }
}
