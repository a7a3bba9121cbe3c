// What a Graphics can draw on: the main window or an image.
package mivo.fx;

/**
 * A drawing surface. Only the main window and images draw: a Graphics made on any other
 * implementation draws nothing.
 */
public interface Surface {}
