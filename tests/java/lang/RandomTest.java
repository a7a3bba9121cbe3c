// java.util.Random. Each case leaves its result in s, i or z; the "expect:" comment above it gives
// the result, and classlib_test runs every case and compares sequence's output with a reference
// generator of its own.
import java.util.Random;

public class RandomTest {
    static String s;
    static int i;
    static boolean z;
    static int[] ints;

    // Called by the test: nextInt() values, then nextInt(bound) values, then nextFloat bits and
    // nextBoolean values (1 or 0), count of each, from one generator seeded with seed.
    static void sequence(int seed, int bound, int count) {
        Random r = new Random(seed);
        ints = new int[4 * count];
        for (int k = 0; k < count; k++) ints[k] = r.nextInt();
        for (int k = 0; k < count; k++) ints[count + k] = r.nextInt(bound);
        for (int k = 0; k < count; k++) ints[2 * count + k] = mivo.sys.Convert.toIntBitwise(r.nextFloat());
        for (int k = 0; k < count; k++) ints[3 * count + k] = r.nextBoolean() ? 1 : 0;
    }

    // expect: true
    static void sameSeedSameSequence() {
        Random a = new Random(42), b = new Random(42);
        z = true;
        for (int k = 0; k < 200; k++) {
            if (a.nextInt() != b.nextInt() || a.nextInt(10) != b.nextInt(10)) z = false;
        }
    }
    // expect: true
    static void setSeedStartsOver() {
        Random a = new Random(9);
        int first = a.nextInt();
        a.nextInt();
        a.setSeed(9);
        z = a.nextInt() == first;
    }
    // Neighbouring seeds, and generators made by Random() in the same millisecond, differ.
    // expect: true
    static void differentSeedsDiffer() {
        Random a = new Random(1), b = new Random(2);
        int same = 0;
        for (int k = 0; k < 100; k++) {
            if (a.nextInt() == b.nextInt()) same++;
        }
        z = same == 0 && new Random().nextInt() != new Random().nextInt();
    }
    // A bound of 0 or less gives 0 and uses no draw.
    // expect: true
    static void boundZeroOrNegative() {
        Random a = new Random(5), b = new Random(5);
        z = a.nextInt(0) == 0 && a.nextInt(-3) == 0 && a.nextInt(Integer.MIN_VALUE) == 0 && a.nextInt() == b.nextInt();
    }
    // expect: true
    static void boundedValuesStayInRange() {
        int[] bounds = {1, 2, 3, 5, 6, 7, 10, 64, 100, 1000, 1 << 30, (1 << 30) + 1, Integer.MAX_VALUE};
        Random r = new Random(3);
        z = true;
        for (int b = 0; b < bounds.length; b++) {
            for (int k = 0; k < 500; k++) {
                int v = r.nextInt(bounds[b]);
                if (v < 0 || v >= bounds[b]) z = false;
            }
        }
    }
    // Dice: each face within about four standard deviations of a sixth of 60000 draws.
    // expect: true
    static void diceAreFair() {
        Random r = new Random(2024);
        int[] faces = new int[6];
        for (int k = 0; k < 60000; k++) faces[r.nextInt(6)]++;
        z = true;
        for (int f = 0; f < 6; f++) {
            if (faces[f] < 9600 || faces[f] > 10400) z = false;
        }
    }
    // With bound 3 * 2^29, taking 31 random bits modulo bound would give the values below 2^29
    // half of the time; drawn fairly they come a third of the time.
    // expect: true
    static void noModuloBias() {
        Random r = new Random(77);
        int low = 0;
        for (int k = 0; k < 6000; k++) {
            if (r.nextInt(3 << 29) < (1 << 29)) low++;
        }
        z = low > 1800 && low < 2200;
    }
    // expect: true
    static void floatsFillTheUnitInterval() {
        Random r = new Random(11);
        float min = 1f, max = 0f, sum = 0f;
        z = true;
        for (int k = 0; k < 10000; k++) {
            float f = r.nextFloat();
            if (f < 0f || f >= 1f) z = false;
            if (f < min) min = f;
            if (f > max) max = f;
            sum += f;
        }
        z = z && min < 0.001f && max > 0.999f && sum > 4900f && sum < 5100f;
    }
    // expect: true
    static void booleansAreBalanced() {
        Random r = new Random(13);
        int yes = 0;
        for (int k = 0; k < 10000; k++) {
            if (r.nextBoolean()) yes++;
        }
        z = yes > 4800 && yes < 5200;
    }
    // Every bit of nextInt() is set about half of the time.
    // expect: true
    static void everyBitIsBalanced() {
        Random r = new Random(17);
        int[] ones = new int[32];
        for (int k = 0; k < 4000; k++) {
            int v = r.nextInt();
            for (int b = 0; b < 32; b++) ones[b] += (v >>> b) & 1;
        }
        z = true;
        for (int b = 0; b < 32; b++) {
            if (ones[b] < 1850 || ones[b] > 2150) z = false;
        }
    }
}
