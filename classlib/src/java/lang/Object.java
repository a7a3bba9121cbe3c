// The root class. Stored in the archive as mivo/lang/Object; its class file names itself
// java/lang/Object so that compiled applications and the machine find it by that name.
package java.lang;

/**
 * The superclass of every class.
 *
 * <p>Declares no instance fields: the machine relies on a String's first slot being its
 * character array, and every inherited field would come before it. There is no identity hash
 * and no class name at run time, so hashCode and toString give fixed answers that subclasses
 * are expected to override.
 */
public class Object {
    public Object() {}

    /** Identity comparison. */
    public boolean equals(Object other) { return this == other; }

    /** 0 for every object: consistent with equals, if not spread out. */
    public int hashCode() { return 0; }

    /** The text "Object"; the run-time class name is not available to the library. */
    public String toString() { return "Object"; }
}
