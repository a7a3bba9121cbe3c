// Compile-only, left out of the archive: it lets code that throws or catches compile, so that
// the application kit can point at the line and say what to do instead.
package java.lang;

public class NoClassDefFoundError extends Error {
    public NoClassDefFoundError() {}

    public NoClassDefFoundError(String message) { super(message); }
}
