// Compile-only: the compiler needs this type for the catch-all handlers of synchronized
// blocks and finally clauses. It is left out of the archive: the machine throws nothing, and the
// application kit refuses code that throws or catches.
package java.lang;

public class Throwable {
    public Throwable() {}

    public Throwable(String message) {}

    public String getMessage() { return null; }
}
