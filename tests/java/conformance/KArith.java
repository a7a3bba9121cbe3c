// Integer and float arithmetic at the edges: wrapping, division, shifts, conversions.
public class KArith {
    public static String out;

    static int mix(int h, int v) {
        return h * 31 + v;
    }

    public static void run() {
        StringBuffer sb = new StringBuffer();
        int[] vals = {0, 1, -1, 7, -7, 2, -2, 100, 2147483647, -2147483648, 65535, 65536, 255, -256};
        int h = 17;
        for (int i = 0; i < vals.length; i++) {
            for (int j = 0; j < vals.length; j++) {
                int a = vals[i], b = vals[j];
                h = mix(h, a + b);
                h = mix(h, a - b);
                h = mix(h, a * b);
                if (b != 0) {
                    h = mix(h, a / b);
                    h = mix(h, a % b);
                }
                h = mix(h, a << b);
                h = mix(h, a >> b);
                h = mix(h, a >>> b);
                h = mix(h, a & b);
                h = mix(h, a | b);
                h = mix(h, a ^ b);
                h = mix(h, a < b ? 1 : 0);
                h = mix(h, a >= b ? 1 : 0);
            }
            int a = vals[i];
            h = mix(h, (byte) a);
            h = mix(h, (char) a);
            h = mix(h, (short) a);
            h = mix(h, -a);
            h = mix(h, ~a);
        }
        sb.append("h=").append(h);
        // Compound assignments and increments on array elements and fields.
        int[] arr = new int[5];
        for (int k = 0; k < 50; k++) {
            arr[k % 5] += k;
            arr[(k * 3) % 5] ^= k << 3;
            arr[k % 5]++;
        }
        for (int k = 0; k < 5; k++) sb.append(',').append(arr[k]);
        // Char arithmetic.
        char c = 'a';
        c += 2;
        c++;
        sb.append(' ').append(c).append((int) c);
        short s = (short) 40000;
        byte b = (byte) 200;
        sb.append(' ').append(s).append(' ').append(b);
        // Float arithmetic that agrees with standard Java (no NaN equality, no division by zero).
        float f = 0.1f;
        float acc = 0;
        for (int k = 0; k < 100; k++) acc += f * k;
        sb.append(" f=").append((int) (acc * 1000));
        float g = 7.5f % 2.0f;
        sb.append(' ').append((int) (g * 100)).append(' ').append((int) (-7.5f % 2.0f * 100));
        sb.append(' ').append((int) 3.99f).append(' ').append((int) -3.99f);
        sb.append(' ').append((int) 1e20f).append(' ').append((int) -1e20f);
        float big = 16777217;
        sb.append(' ').append((int) big);
        sb.append(' ').append(1.5f < 2.5f).append(2.5f <= 2.5f).append(3.0f > 4.0f);
        out = sb.toString();
    }
}
