// Compile-only, left out of the archive: class literals (Name.class) compile against it, so
// that the application kit can point at the line and say what to do instead.
package java.lang;

public final class Class {
    private Class() {}

    public static Class forName(String name) throws ClassNotFoundException { return null; }

    public String getName() { return null; }
}
