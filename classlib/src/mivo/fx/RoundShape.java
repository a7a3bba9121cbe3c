// The pixels of ovals, arcs and rounded rectangles, found with int arithmetic alone and drawn as
// horizontal runs through Graphics.drawLine, so that the clip and the translation apply.
package mivo.fx;

/**
 * One shape in a box of w by h pixels at (x, y).
 *
 * <p>An oval fills the pixels whose centres lie inside the ellipse inscribed in the box, and
 * also its middle row or rows and middle column or columns, so that it always reaches all four
 * sides of the box (a 1-pixel-thin oval is a line, a 2-pixel-thin one a bar). Each row is then
 * one run, symmetric about the box's centre, and the runs narrow from the middle outwards. The
 * outline is the edge of that fill: the filled pixels next to (left, right, above or below) an
 * unfilled one. So the outline is closed without gaps, and fill and outline share their edge.
 *
 * <p>A rounded rectangle is the same with an arcW by arcH oval cut into quarters in its corners
 * and straight edges between them. Arcs keep the pixels of the oval (outline or fill) that lie
 * in the angular sector, edges included, the angles scaled with the box so that 45 degrees
 * always points at its top-right corner. The centre pixel of an odd box lies on every edge and
 * so belongs to every sector.
 *
 * <p>Coordinates are doubled so that pixel centres are whole numbers: in the box, column c and
 * row r lie at u = 2c + 1 - w and v = 2r + 1 - h from the centre, and the inscribed ellipse is
 * u^2 / w^2 + v^2 / h^2 <= 1. Sizes up to MAX_SIZE keep every product below 2^56, which
 * productSign compares exactly in two ints each.
 */
final class RoundShape {
    /** Larger boxes are not drawn: nothing is that big, and walking it would take long. */
    static final int MAX_SIZE = 16384;

    private static final int ONE = 16384;  // 1.0 in the directions of the sector's edges

    private final Graphics g;
    private final int x;
    private final int y;
    private final int w;
    private final int h;

    // The sector (arcs only): the directions of its first and last edge, and whether it spans
    // more than half a turn.
    private boolean sector;
    private int startX;
    private int startY;
    private int endX;
    private int endY;
    private boolean wide;

    // The walk over the corner oval: its size, and the present run's half-width (doubled).
    private int aw;
    private int ah;
    private int halfWidth;

    RoundShape(Graphics g, int x, int y, int w, int h) {
        this.g = g;
        this.x = x;
        this.y = y;
        this.w = w;
        this.h = h;
    }

    /**
     * Whether the box can be drawn: not empty, at most MAX_SIZE each way, and within the int
     * range (a box past it has no pixels that could be named).
     */
    private boolean drawable() {
        return w > 0 && h > 0 && w <= MAX_SIZE && h <= MAX_SIZE && x <= 0x7FFFFFFF - (w - 1)
               && y <= 0x7FFFFFFF - (h - 1);
    }

    /** The oval, outline or filled. */
    void oval(boolean fill) { roundRect(w, h, fill); }

    /**
     * The part of the oval between startAngle and startAngle + arcAngle (degrees,
     * anticlockwise from three o'clock; a negative arcAngle goes clockwise). Nothing for an
     * arcAngle of 0; the whole oval from 360 degrees on.
     */
    void arc(int startAngle, int arcAngle, boolean fill) {
        if (arcAngle == 0) return;
        if (arcAngle < 360 && arcAngle > -360) {
            int start = startAngle % 360;  // small enough now to add to
            if (arcAngle < 0) {
                start += arcAngle;
                arcAngle = -arcAngle;
            }
            int end = start + arcAngle;
            sector = true;
            wide = arcAngle > 180;
            startX = unitCos(start);
            startY = unitCos(start + 270);  // sin(a) = cos(a - 90)
            endX = unitCos(end);
            endY = unitCos(end + 270);
        }
        roundRect(w, h, fill);
    }

    /**
     * The rectangle with corners cut by quarters of an arcW by arcH oval (each at most the
     * box's size; 0 or less gives square corners).
     */
    void roundRect(int arcW, int arcH, boolean fill) {
        if (!drawable()) return;
        aw = arcW < 1 ? 1 : (arcW > w ? w : arcW);
        ah = arcH < 1 ? 1 : (arcH > h ? h : arcH);
        halfWidth = aw - 1;
        // Rows 0 .. corner - 1 take the top half of the corner oval, the rows mirrored at the
        // bottom its bottom half; the rows between are straight.
        int corner = ah / 2;
        int outer = corner > 0 ? insetOf(corner - 1) : -1;
        if (fill || sector) {
            for (int r = corner; r < h - corner; r++) row(r, 0, outerFor(r, corner, outer), fill);
        } else {
            // The straight edges at both sides, then the first and last straight rows.
            if (h - 2 * corner > 2) {
                g.drawLine(x, y + corner + 1, x, y + h - corner - 2);
                g.drawLine(x + w - 1, y + corner + 1, x + w - 1, y + h - corner - 2);
            }
            if (h > 2 * corner) row(corner, 0, outer, false);
            if (h - corner - 1 > corner) row(h - corner - 1, 0, outer, false);
        }
        for (int k = corner - 1; k >= 0; k--) {
            int inset = outer;
            outer = k > 0 ? insetOf(k - 1) : -1;
            row(k, inset, outer, fill);
            row(h - 1 - k, inset, outer, fill);
        }
    }

    // The inset of the row next outwards from straight row r: that of the last corner row for
    // the first and last straight rows, none (-1) for them when there are no corners, 0 within.
    private int outerFor(int r, int corner, int outer) {
        return r == corner || r == h - 1 - corner ? outer : 0;
    }

    // How far corner row k (counted from the top, walking outwards) lies in from each side.
    // The rows must come in order from the middle outwards, as the half-width only shrinks.
    private int insetOf(int k) {
        int v = ah - 1 - 2 * k;  // distance from the centre, doubled
        if (v > 1) {
            int narrowest = (aw - 1) & 1;  // the middle column or columns always stay
            while (halfWidth > narrowest
                   && productSign(halfWidth * ah, halfWidth * ah, aw * aw, (ah - v) * (ah + v))
                          > 0) {
                halfWidth -= 2;
            }
        }
        return (aw - 1 - halfWidth) / 2;
    }

    // Row r of the box, its run [inset, w - 1 - inset]. The fill takes the whole run; the
    // outline the pixels that have no filled pixel outwards: those left of and right of the
    // next outward run (whose inset is outer), or the whole run when there is none (-1).
    private void row(int r, int inset, int outer, boolean fill) {
        int last = w - 1 - inset;
        if (fill || outer < 0) {
            run(r, inset, last);
            return;
        }
        int edge = outer - 1 > inset ? outer - 1 : inset;
        if (edge + 1 >= w - 1 - edge) {
            run(r, inset, last);
        } else {
            run(r, inset, edge);
            run(r, w - 1 - edge, last);
        }
    }

    // Columns c0 .. c1 of row r, less what lies outside the sector.
    private void run(int r, int c0, int c1) {
        if (!sector) {
            g.drawLine(x + c0, y + r, x + c1, y + r);
            return;
        }
        // y grows downwards on the screen, but angles go anticlockwise: flip v.
        int py = -(2 * r + 1 - h) * w;
        // Along a row each edge's test is a linear function's sign, so it holds on a first or
        // a last part of the run: found by halving, not pixel by pixel.
        edgeRun(true, c0, c1, py);
        int startLo = runLo;
        int startHi = runHi;
        edgeRun(false, c0, c1, py);
        if (!wide) {
            // Inside both edges.
            drawRun(r, startLo > runLo ? startLo : runLo, startHi < runHi ? startHi : runHi);
        } else if (startLo > startHi) {
            // Inside either edge (the sector spans more than half a turn).
            drawRun(r, runLo, runHi);
        } else if (runLo > runHi) {
            drawRun(r, startLo, startHi);
        } else if (startLo <= runHi + 1 && runLo <= startHi + 1) {
            drawRun(r, startLo < runLo ? startLo : runLo, startHi > runHi ? startHi : runHi);
        } else {
            drawRun(r, startLo, startHi);
            drawRun(r, runLo, runHi);
        }
    }

    private int runLo;
    private int runHi;

    // The columns of c0 .. c1 on the inner side of the sector's first edge (start true) or of
    // its last edge, into runLo .. runHi (empty when runLo > runHi).
    private void edgeRun(boolean start, int c0, int c1, int py) {
        boolean first = onInnerSide(start, c0, py);
        boolean last = onInnerSide(start, c1, py);
        runLo = c0;
        runHi = c1;
        if (first && last) return;
        if (!first && !last) {
            runLo = 1;
            runHi = 0;
            return;
        }
        // The side changes between c0 and c1: halve [lo, hi] where lo has first's side.
        int lo = c0;
        int hi = c1;
        while (hi - lo > 1) {
            int mid = lo + (hi - lo) / 2;
            if (onInnerSide(start, mid, py) == first) {
                lo = mid;
            } else {
                hi = mid;
            }
        }
        if (first) {
            runHi = lo;
        } else {
            runLo = hi;
        }
    }

    private boolean onInnerSide(boolean start, int c, int py) {
        int px = (2 * c + 1 - w) * h;
        if (start) return productSign(startX, py, startY, px) >= 0;
        return productSign(px, endY, py, endX) >= 0;
    }

    private void drawRun(int r, int c0, int c1) {
        if (c0 <= c1) g.drawLine(x + c0, y + r, x + c1, y + r);
    }

    /**
     * The sign of a * b - c * d, exactly, for factors of magnitude up to 2^28: small ones
     * directly, larger ones as two-digit numbers in base 2^28.
     */
    static int productSign(int a, int b, int c, int d) {
        int left = sign(a) * sign(b);
        int right = sign(c) * sign(d);
        if (left != right) return left > right ? 1 : -1;
        if (left == 0) return 0;
        if (a < 0) a = -a;
        if (b < 0) b = -b;
        if (c < 0) c = -c;
        if (d < 0) d = -d;
        if ((a | b | c | d) < 32768) {
            int diff = a * b - c * d;
            return left * (diff > 0 ? 1 : (diff < 0 ? -1 : 0));
        }
        int abHigh = high(a, b);
        int cdHigh = high(c, d);
        if (abHigh != cdHigh) return abHigh > cdHigh ? left : -left;
        int abLow = low(a, b);
        int cdLow = low(c, d);
        if (abLow != cdLow) return abLow > cdLow ? left : -left;
        return 0;
    }

    private static int sign(int a) { return a > 0 ? 1 : (a < 0 ? -1 : 0); }

    // a * b = high * 2^28 + low, from 14-bit halves of each factor (each partial product and
    // every sum below fits an int).
    private static int high(int a, int b) {
        int middle = (a >> 14) * (b & 0x3FFF) + (a & 0x3FFF) * (b >> 14);
        int low = (a & 0x3FFF) * (b & 0x3FFF) + ((middle & 0x3FFF) << 14);
        return (a >> 14) * (b >> 14) + (middle >> 14) + (low >> 28);
    }

    private static int low(int a, int b) {
        int middle = (a >> 14) * (b & 0x3FFF) + (a & 0x3FFF) * (b >> 14);
        return ((a & 0x3FFF) * (b & 0x3FFF) + ((middle & 0x3FFF) << 14)) & 0xFFFFFFF;
    }

    /**
     * cos(degrees) * 16384, rounded. Exact at the right angles, and the same for angles that
     * mirror each other, as every value comes from sines and cosines of 0 to 45 degrees.
     */
    static int unitCos(int degrees) {
        int d = degrees % 360;
        if (d < 0) d += 360;
        int r = d % 90;
        switch (d / 90) {
            case 0:
                return cosUpTo90(r);
            case 1:
                return -cosUpTo90(90 - r);
            case 2:
                return -cosUpTo90(r);
            default:
                return cosUpTo90(90 - r);
        }
    }

    // cos(d) * 16384 for d from 0 to 90.
    private static int cosUpTo90(int d) {
        if (d > 45) return scaled(Math.sin((90 - d) * (Math.PI / 180f)));
        return scaled(Math.cos(d * (Math.PI / 180f)));
    }

    private static int scaled(float f) { return (int) (f * ONE + 0.5f); }
}
