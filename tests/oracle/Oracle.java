// Runs conformance kernels on the JDK: for each class named, calls its static run() and prints
// the class name, a tab and the text the kernel left in its static field "out".
public class Oracle {
    public static void main(String[] args) throws Exception {
        for (String name : args) {
            Class<?> c = Class.forName(name);
            c.getMethod("run").invoke(null);
            System.out.println(name + "\t" + c.getField("out").get(null));
        }
    }
}
