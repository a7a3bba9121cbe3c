// Compile-only, left out of the archive: it lets code that throws or catches compile, so that
// the application kit can point at the line and say what to do instead.
package java.lang;

public class ArithmeticException extends RuntimeException {
    public ArithmeticException() {}

    public ArithmeticException(String message) { super(message); }
}
