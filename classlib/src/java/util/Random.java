// Pseudo-random numbers from a small, fast generator: a 32-bit linear congruential state whose
// output is scrambled (the PCG "RXS M XS" step), so that every bit of the result is usable.
package java.util;

import mivo.sys.Vm;

/**
 * A pseudo-random number generator with the methods of the JDK's Random that the machine can
 * run. The same seed gives the same sequence on every run and every host, but not the JDK's
 * sequence: the generator is a different one. Its period is 2^32, and each output value comes
 * up exactly once in it.
 */
public class Random {
    private int state;

    // Told apart from each other, generators made in the same millisecond start elsewhere.
    private static int made;

    /** A generator seeded from the machine's time stamp and a count of generators made. */
    public Random() { this(Vm.getTimeStamp() ^ (++made * 0x9E3779B9)); }

    /** A generator whose sequence is fixed by seed. */
    public Random(int seed) { setSeed(seed); }

    /** Starts the sequence of seed again. */
    public void setSeed(int seed) {
        state = 0;
        step();
        state += seed;
        step();
    }

    private void step() { state = state * 747796405 + 0xAC564B05; }

    /** The next value, all 2^32 ints equally likely. */
    public int nextInt() {
        int s = state;
        step();
        int word = ((s >>> ((s >>> 28) + 4)) ^ s) * 277803737;
        return (word >>> 22) ^ word;
    }

    /**
     * A value from 0 to bound - 1, each equally likely (draws that would favour some values are
     * thrown away and drawn again). 0 when bound is 0 or negative, without using up a draw.
     */
    public int nextInt(int bound) {
        if (bound <= 0) return 0;
        if ((bound & (bound - 1)) == 0) {
            // A power of two: the top bits, which need no rejection.
            int shift = 32;
            for (int b = bound; b > 1; b >>>= 1) shift--;
            int bits = nextInt();
            return shift == 32 ? 0 : bits >>> shift;
        }
        while (true) {
            int bits = nextInt() >>> 1;
            int value = bits % bound;
            // The last, incomplete run of bound values passes the top of the int range.
            if (bits - value + (bound - 1) >= 0) return value;
        }
    }

    /** A value in [0, 1): one of the 2^24 multiples of 2^-24 below 1, all equally likely. */
    public float nextFloat() { return (nextInt() >>> 8) * (1.0f / 16777216f); }

    /** true or false, equally likely. */
    public boolean nextBoolean() { return nextInt() < 0; }
}
