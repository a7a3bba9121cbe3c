// Compile-only: the compiler needs this type for the catch-all handlers of synchronized
// blocks and finally clauses. It is left out of the archive: the machine throws nothing.
package java.lang;

public class Throwable {}
