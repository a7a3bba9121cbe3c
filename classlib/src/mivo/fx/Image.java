// An off-screen picture to draw into and copy from: made blank with a size, loaded from a BMP
// file, or filled from rows of packed pixels.
package mivo.fx;

public class Image implements Surface {
    // The machine reads and writes these two fields, first and in this order; the frame and
    // colours follow in hidden slots.
    private int width;
    private int height;

    /**
     * A blank image of the given size (at most 65535 each way); its pixels start undefined. A
     * size that is not positive gives an empty image, which draws nothing.
     */
    public Image(int width, int height) {
        this.width = width;
        this.height = height;
        create();
    }

    /**
     * The image of a BMP file (uncompressed, 1, 4 or 8 bits per pixel), taken from the loaded
     * archives or else from disk. A file that is missing or of another form gives an empty image
     * of size 0 x 0.
     */
    public Image(String path) {
        load(path);
    }

    private native void create();

    private native void load(String path);

    /** Releases the pixels; the image is empty afterwards. */
    public native void free();

    /**
     * Plots numRows rows of packed pixels from row y down, each row bytesPerRow bytes of pixels
     * (leftmost in the most significant bits) with 1, 4 or 8 bits per pixel, coloured by a map of
     * 2, 16 or 256 colours (0xRRGGBB). Arguments that break these rules change nothing.
     */
    public native void setPixels(int bitsPerPixel, int[] colorMap, int bytesPerRow, int numRows,
                                 int y, byte[] pixels);

    public int getWidth() {
        return width;
    }

    public int getHeight() {
        return height;
    }
}
