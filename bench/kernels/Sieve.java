// The sieve of Eratosthenes over a boolean array, repeated n times.
public class Sieve {
    public static int result;

    public static int run(int n) {
        boolean[] composite = new boolean[8192];
        int count = 0;
        for (int round = 0; round < n; round++) {
            for (int i = 0; i < composite.length; i++) composite[i] = false;
            count = 0;
            for (int i = 2; i < composite.length; i++) {
                if (!composite[i]) {
                    count++;
                    for (int k = i + i; k < composite.length; k += i) composite[k] = true;
                }
            }
        }
        result = count * 1000 + n;
        return result;
    }
}
