// Drawing into the current context: points, lines, boxes, filled polygons, pixel reads and bit
// blits, each pixel combined with the colour's write operation.
#include <algorithm>
#include <vector>

#include "platform/grx/grx_internal.h"

namespace {

using i64 = long long;
using i128 = __int128;

// An inclusive box in context coordinates.
struct Box {
    i64 x1, y1, x2, y2;
};

Box clipOf(const GrContext &c) {
    return {c.gc_xcliplo, c.gc_ycliplo, c.gc_xcliphi, c.gc_ycliphi};
}

int opOf(GrColor c) {
    return static_cast<int>((static_cast<uint32_t>(c) >> 24) & 3);
}

uint32_t combine(uint32_t old, uint32_t value, int op) {
    switch (op) {
        case 0:
            return value;
        case 1:
            return old ^ value;
        case 2:
            return old | value;
        default:
            return old & value;
    }
}

// Writes colour `c` into context pixels; the caller has clipped the coordinates.
class Painter {
  public:
    Painter(GrContext &context, GrColor c)
        : c_(context),
          frame_(*context.gc_frame),
          value_(static_cast<uint32_t>(c) & frame_.mask),
          op_(opOf(c)) {}
    ~Painter() { grx::touched(frame_); }

    void pixel(i64 x, i64 y) {
        uint32_t &p =
            frame_.at(static_cast<int>(x + c_.gc_xoffset), static_cast<int>(y + c_.gc_yoffset));
        p = combine(p, value_, op_);
    }
    void row(i64 y, i64 x1, i64 x2) {
        for (i64 x = x1; x <= x2; ++x) pixel(x, y);
    }

  private:
    GrContext &c_;
    grx::Frame &frame_;
    uint32_t value_;
    int op_;
};

i64 floorDiv(i128 a, i64 b) {  // b > 0
    i128 q = a / b;
    if (a % b != 0 && a < 0) --q;
    return static_cast<i64>(q);
}

i64 ceilDiv(i128 a, i64 b) {
    return -floorDiv(-a, b);
}

// Calls fn(x, y) for each pixel of the line (x1, y1)-(x2, y2) that lies in `clip`. The line is
// walked along its major axis from the end with the smaller coordinate, and the minor coordinate
// at step i is the start's plus i * d_minor / d_major rounded half up (Bresenham's choice), so a
// line has the same pixels whichever end it is drawn from.
template <class Fn>
void linePixels(i64 x1, i64 y1, i64 x2, i64 y2, const Box &clip, Fn fn) {
    bool xMajor = std::abs(x2 - x1) >= std::abs(y2 - y1);
    if (!xMajor) std::swap(x1, y1), std::swap(x2, y2);
    Box c = xMajor ? clip : Box{clip.y1, clip.x1, clip.y2, clip.x2};
    if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
    i64 major = x2 - x1, minor = std::abs(y2 - y1), step = y2 < y1 ? -1 : 1;
    for (i64 x = std::max(x1, c.x1); x <= std::min(x2, c.x2); ++x) {
        i64 y = y1;
        if (major > 0) y += step * floorDiv(i128(2) * (x - x1) * minor + major, 2 * major);
        if (y < c.y1 || y > c.y2) continue;
        if (xMajor) {
            fn(x, y);
        } else {
            fn(y, x);
        }
    }
}

// The columns [lo, hi] that linePixels gives a non-horizontal line on row y (within its rows).
void lineSpanOnRow(i64 x1, i64 y1, i64 x2, i64 y2, i64 y, i64 &lo, i64 &hi) {
    i64 dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    if (dx < dy) {
        if (y1 > y2) std::swap(x1, x2), std::swap(y1, y2);
        i64 step = x2 < x1 ? -1 : 1;
        lo = hi = x1 + step * floorDiv(i128(2) * (y - y1) * dx + dy, 2 * dy);
        return;
    }
    if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
    i64 k = std::abs(y - y1);
    i64 first = k == 0 ? 0 : ceilDiv(i128(2 * k - 1) * dx, 2 * dy);
    i64 last = k == dy ? dx : ceilDiv(i128(2 * k + 1) * dx, 2 * dy) - 1;
    lo = x1 + std::max<i64>(first, 0);
    hi = x1 + std::min(last, dx);
}

}  // namespace

void GrPlot(int x, int y, GrColor c) {
    GrContext &ctx = grx::started().current;
    if (!ctx.gc_frame) return;
    Box clip = clipOf(ctx);
    if (x < clip.x1 || x > clip.x2 || y < clip.y1 || y > clip.y2) return;
    Painter(ctx, c).pixel(x, y);
}

void GrLine(int x1, int y1, int x2, int y2, GrColor c) {
    GrContext &ctx = grx::started().current;
    if (!ctx.gc_frame) return;
    Painter paint(ctx, c);
    linePixels(x1, y1, x2, y2, clipOf(ctx), [&paint](i64 x, i64 y) { paint.pixel(x, y); });
}

void GrFilledBox(int x1, int y1, int x2, int y2, GrColor c) {
    GrContext &ctx = grx::started().current;
    if (!ctx.gc_frame) return;
    Box clip = clipOf(ctx);
    i64 left = std::max<i64>(std::min(x1, x2), clip.x1);
    i64 right = std::min<i64>(std::max(x1, x2), clip.x2);
    i64 top = std::max<i64>(std::min(y1, y2), clip.y1);
    i64 bottom = std::min<i64>(std::max(y1, y2), clip.y2);
    if (left > right || top > bottom) return;
    Painter paint(ctx, c);
    for (i64 y = top; y <= bottom; ++y) paint.row(y, left, right);
}

// Scan conversion, row by row: every non-horizontal edge that reaches the row contributes the
// columns its line covers there (a crossing); crossings sorted by column pair up into spans. At a
// vertex where the outline passes on in the same vertical direction (possibly after horizontal
// edges) the two edges' crossings on that row merge into one, so the vertex counts once; at a top
// or bottom vertex both count, so the vertex row is filled. Horizontal edges are filled whole.
void GrFilledPolygon(int numpts, int points[][2], GrColor c) {
    GrContext &ctx = grx::started().current;
    if (!ctx.gc_frame || numpts <= 0 || !points) return;
    struct Point {
        i64 x, y;
    };
    std::vector<Point> p;
    p.reserve(static_cast<size_t>(numpts));
    for (int i = 0; i < numpts; ++i) p.push_back({points[i][0], points[i][1]});
    if (p.size() > 1 && p.back().x == p.front().x && p.back().y == p.front().y) p.pop_back();

    Box clip = clipOf(ctx);
    Painter paint(ctx, c);
    auto fillSpan = [&](i64 y, i64 x1, i64 x2) {
        if (y < clip.y1 || y > clip.y2) return;
        paint.row(y, std::max(x1, clip.x1), std::min(x2, clip.x2));
    };

    struct Edge {
        Point a, b;
        i64 top, bottom;
        size_t next;  // the following non-horizontal edge
        bool mergeEnd = false, mergeStart = false;
    };
    std::vector<Edge> edges;
    size_t n = p.size();
    i64 ymin = p[0].y, ymax = p[0].y;
    for (size_t i = 0; i < n; ++i) {
        Point a = p[i], b = p[(i + 1) % n];
        ymin = std::min(ymin, a.y), ymax = std::max(ymax, a.y);
        if (a.y == b.y) {
            fillSpan(a.y, std::min(a.x, b.x), std::max(a.x, b.x));
        } else {
            edges.push_back({a, b, std::min(a.y, b.y), std::max(a.y, b.y), 0});
        }
    }
    for (size_t i = 0; i < edges.size(); ++i) {
        Edge &e = edges[i];
        e.next = (i + 1) % edges.size();
        Edge &f = edges[e.next];
        if ((e.b.y > e.a.y) == (f.b.y > f.a.y)) e.mergeEnd = f.mergeStart = true;
    }

    struct Crossing {
        i64 lo, hi;
        size_t key;  // crossings with the same even key are one
    };
    std::vector<Crossing> crossings;
    for (i64 y = std::max(ymin, clip.y1); y <= std::min(ymax, clip.y2) && !edges.empty(); ++y) {
        crossings.clear();
        for (size_t i = 0; i < edges.size(); ++i) {
            const Edge &e = edges[i];
            if (y < e.top || y > e.bottom) continue;
            Crossing x{0, 0, 2 * i + 1};
            lineSpanOnRow(e.a.x, e.a.y, e.b.x, e.b.y, y, x.lo, x.hi);
            if (e.mergeEnd && y == e.b.y) x.key = 2 * e.next;
            if (e.mergeStart && y == e.a.y) x.key = 2 * i;
            crossings.push_back(x);
        }
        std::sort(crossings.begin(), crossings.end(),
                  [](const Crossing &l, const Crossing &r) { return l.key < r.key; });
        size_t kept = 0;
        for (size_t i = 0; i < crossings.size(); ++i) {
            if (kept > 0 && crossings[i].key % 2 == 0 &&
                crossings[kept - 1].key == crossings[i].key) {
                crossings[kept - 1].lo = std::min(crossings[kept - 1].lo, crossings[i].lo);
                crossings[kept - 1].hi = std::max(crossings[kept - 1].hi, crossings[i].hi);
            } else {
                crossings[kept++] = crossings[i];
            }
        }
        crossings.resize(kept);
        std::sort(crossings.begin(), crossings.end(), [](const Crossing &l, const Crossing &r) {
            return l.lo != r.lo ? l.lo < r.lo : l.hi < r.hi;
        });
        for (size_t i = 0; i < crossings.size(); ++i) {
            fillSpan(y, crossings[i].lo, crossings[i].hi);
            if (i % 2 == 1) fillSpan(y, crossings[i - 1].hi + 1, crossings[i].lo - 1);
        }
    }
}

GrColor GrPixel(int x, int y) {
    const GrContext &ctx = grx::started().current;
    if (!ctx.gc_frame || x < 0 || y < 0 || x > ctx.gc_xmax || y > ctx.gc_ymax) return GrNOCOLOR;
    return static_cast<GrColor>(ctx.gc_frame->at(x + ctx.gc_xoffset, y + ctx.gc_yoffset));
}

void GrBitBlt(GrContext *dst, int x, int y, GrContext *src, int x1, int y1, int x2, int y2,
              GrColor op) {
    grx::State &s = grx::started();
    if (!dst) dst = &s.current;
    if (!src) src = &s.current;
    if (!dst->gc_frame || !src->gc_frame) return;
    i64 sx1 = std::min(x1, x2), sx2 = std::max(x1, x2);
    i64 sy1 = std::min(y1, y2), sy2 = std::max(y1, y2);
    i64 dx = x, dy = y;
    // The source is cut to its context's extent, the destination to its clip box.
    if (sx1 < 0) dx -= sx1, sx1 = 0;
    if (sy1 < 0) dy -= sy1, sy1 = 0;
    sx2 = std::min<i64>(sx2, src->gc_xmax);
    sy2 = std::min<i64>(sy2, src->gc_ymax);
    if (sx1 > sx2 || sy1 > sy2) return;
    Box clip = clipOf(*dst);
    i64 left = std::max(dx, clip.x1), right = std::min(dx + (sx2 - sx1), clip.x2);
    i64 top = std::max(dy, clip.y1), bottom = std::min(dy + (sy2 - sy1), clip.y2);
    if (left > right || top > bottom) return;
    sx1 += left - dx;
    sy1 += top - dy;
    // Through a buffer, so that overlapping boxes of one frame copy correctly.
    const grx::Frame &from = *src->gc_frame;
    std::vector<uint32_t> buffer;
    buffer.reserve(static_cast<size_t>((right - left + 1) * (bottom - top + 1)));
    for (i64 row = 0; row <= bottom - top; ++row) {
        for (i64 col = 0; col <= right - left; ++col) {
            buffer.push_back(from.at(static_cast<int>(sx1 + col + src->gc_xoffset),
                                     static_cast<int>(sy1 + row + src->gc_yoffset)));
        }
    }
    grx::Frame &to = *dst->gc_frame;
    int operation = opOf(op);
    size_t i = 0;
    for (i64 row = top; row <= bottom; ++row) {
        for (i64 col = left; col <= right; ++col) {
            uint32_t &p = to.at(static_cast<int>(col + dst->gc_xoffset),
                                static_cast<int>(row + dst->gc_yoffset));
            p = combine(p, buffer[i++] & to.mask, operation);
        }
    }
    grx::touched(to);
}
