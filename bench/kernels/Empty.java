// The empty kernel: no work, so a whole run of it measures start-up, loading and shut-down.
public class Empty {
    public static int result;

    public static int run(int n) {
        result = n;
        return n;
    }
}
