// Float arithmetic: multiply-add chains, division, float compares with branches, and conversions
// between int and float.
public class FloatMath {
    public static int result;

    public static int run(int n) {
        float x = 0.5f;
        float y = 1.25f;
        float sum = 0.0f;
        int hits = 0;
        for (int i = 0; i < n; i++) {
            float f = (float) (i & 1023);
            x = x * 0.999f + f * 0.001f;
            y = y * 0.75f + x / (f + 1.0f);
            if (x > y) {
                hits++;
                sum += x - y;
            } else {
                sum -= (y - x) * 0.5f;
            }
            if (sum > 1000.0f || sum < -1000.0f) {
                sum *= 0.125f;
            }
            hits += (int) (x * 4.0f) & 3;
        }
        result = (int) (sum * 1000.0f) ^ hits ^ (int) ((x + y) * 1000000.0f);
        return result;
    }
}
