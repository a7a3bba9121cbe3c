// Ovals, arcs and rounded rectangles of mivo.fx.Graphics (drawn in Java over lines), read back
// pixel by pixel from the headless window: against the rule Graphics documents, recomputed here
// in 64-bit integers, and for the properties the rule promises (symmetric, touching the box,
// outline closed and equal to the fill's edge, arcs that split the oval without gaps).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "display_support.h"

namespace {

constexpr int kSide = 161;  // the window with its margin column and row

// A set of window pixels, [y][x].
using Pixels = std::vector<std::vector<bool>>;

Pixels noPixels() {
    return Pixels(kSide, std::vector<bool>(kSide, false));
}

int count(const Pixels &p) {
    int n = 0;
    for (const auto &row : p) {
        for (bool b : row) n += b;
    }
    return n;
}

// The pixels of `box` (x, y, w, h) for which inBox(column, row) holds, where they fall in the
// window.
struct Box {
    int x, y, w, h;
};
Pixels pixelsOf(const Box &b, const std::function<bool(int64_t, int64_t)> &inBox) {
    Pixels p = noPixels();
    for (int wy = 0; wy < kSide; wy++) {
        for (int wx = 0; wx < kSide; wx++) {
            const int64_t c = int64_t{wx} - b.x, r = int64_t{wy} - b.y;
            if (c >= 0 && c < b.w && r >= 0 && r < b.h) p[wy][wx] = inBox(c, r);
        }
    }
    return p;
}

// The documented oval: pixel centres inside the ellipse inscribed in the box, plus the middle
// row(s) and column(s). Doubled coordinates keep everything whole.
bool inOval(int64_t w, int64_t h, int64_t c, int64_t r) {
    const int64_t u = 2 * c + 1 - w, v = 2 * r + 1 - h;
    return std::abs(u) <= 1 || std::abs(v) <= 1 || u * u * h * h + v * v * w * w <= w * w * h * h;
}

// How far row r of a w-wide shape made of a corner oval aw x ah (rows 0 .. ah/2 - 1 on top,
// mirrored at the bottom, straight rows between) lies in from each side.
int64_t roundRectInset(int64_t h, int64_t aw, int64_t ah, int64_t r) {
    int64_t ovalRow = r < ah / 2 ? r : (r >= h - ah / 2 ? r - (h - ah) : -1);
    if (ovalRow < 0) return 0;
    int64_t inset = 0;
    while (!inOval(aw, ah, inset, ovalRow)) inset++;
    return inset;
}

Pixels referenceRoundRect(const Box &b, int arcW, int arcH) {
    const int64_t aw = std::clamp(arcW, 1, b.w), ah = std::clamp(arcH, 1, b.h);
    return pixelsOf(b, [&](int64_t c, int64_t r) {
        const int64_t inset = roundRectInset(b.h, aw, ah, r);
        return c >= inset && c <= b.w - 1 - inset;
    });
}

Pixels referenceOval(const Box &b) {
    return pixelsOf(b, [&](int64_t c, int64_t r) { return inOval(b.w, b.h, c, r); });
}

// The pixels of the fill inBox that have a left, right, upper or lower neighbour outside it;
// the fill is asked for every neighbour, also those beyond the window.
Pixels edgeOf(const Box &b, const std::function<bool(int64_t, int64_t)> &inBox) {
    auto filled = [&](int64_t c, int64_t r) {
        return c >= 0 && c < b.w && r >= 0 && r < b.h && inBox(c, r);
    };
    return pixelsOf(b, [&](int64_t c, int64_t r) {
        return filled(c, r) &&
               (!filled(c - 1, r) || !filled(c + 1, r) || !filled(c, r - 1) || !filled(c, r + 1));
    });
}

Pixels referenceOvalOutline(const Box &b) {
    return edgeOf(b, [&](int64_t c, int64_t r) { return inOval(b.w, b.h, c, r); });
}

Pixels referenceRoundRectOutline(const Box &b, int arcW, int arcH) {
    const int64_t aw = std::clamp(arcW, 1, b.w), ah = std::clamp(arcH, 1, b.h);
    return edgeOf(b, [&](int64_t c, int64_t r) {
        const int64_t inset = roundRectInset(b.h, aw, ah, r);
        return c >= inset && c <= b.w - 1 - inset;
    });
}

// The pixels of a box as text, '#' for set, for failure messages.
std::string picture(const Pixels &p, const Box &b) {
    std::ostringstream out;
    for (int y = std::max(b.y - 1, 0); y <= std::min(b.y + b.h, kSide - 1); y++) {
        for (int x = std::max(b.x - 1, 0); x <= std::min(b.x + b.w, kSide - 1); x++) {
            out << (p[y][x] ? '#' : '.');
        }
        out << '\n';
    }
    return out.str();
}

Pixels mirroredLeftRight(const Pixels &p, const Box &b) {
    Pixels m = noPixels();
    for (int y = 0; y < kSide; y++) {
        for (int x = b.x; x < b.x + b.w; x++) m[y][2 * b.x + b.w - 1 - x] = p[y][x];
    }
    return m;
}

Pixels mirroredTopBottom(const Pixels &p, const Box &b) {
    Pixels m = noPixels();
    for (int y = b.y; y < b.y + b.h; y++) m[2 * b.y + b.h - 1 - y] = p[y];
    return m;
}

// Whether the set pixels form one piece, neighbours counted in all eight directions.
bool connected(const Pixels &p) {
    Pixels seen = noPixels();
    std::vector<std::pair<int, int>> todo;
    for (int y = 0; y < kSide && todo.empty(); y++) {
        for (int x = 0; x < kSide && todo.empty(); x++) {
            if (p[y][x]) todo.emplace_back(x, y);
        }
    }
    int reached = 0;
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        if (x < 0 || y < 0 || x >= kSide || y >= kSide || !p[y][x] || seen[y][x]) continue;
        seen[y][x] = true;
        reached++;
        for (int dy = -1; dy <= 1; dy++) {
            for (int dx = -1; dx <= 1; dx++) todo.emplace_back(x + dx, y + dy);
        }
    }
    return reached == count(p);
}

class DisplayShapes : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        start();
        run3("color", 255, 0, 0);
    }

    // The red pixels after `method` of DrawTest draws on a white window with the arguments.
    Pixels drawn(const char *method, std::vector<Var> args) {
        clearWindow(kWhite);
        run(method, args.size() == 4 ? "(IIII)V" : "(IIIIII)V", args);
        Pixels p = noPixels();
        for (int y = 0; y < kSide; y++) {
            for (int x = 0; x < kSide; x++) p[y][x] = windowPixel(x, y) == kRed;
        }
        return p;
    }

    // What a shape in a box that fits the window must be: symmetric both ways, touching all
    // four sides and nothing outside, one run per row of the fill, and a closed outline.
    static void expectWellFormed(const Pixels &fill, const Pixels &outline, const Box &b) {
        for (const Pixels *p : {&fill, &outline}) {
            EXPECT_EQ(mirroredLeftRight(*p, b), *p) << picture(*p, b);
            EXPECT_EQ(mirroredTopBottom(*p, b), *p) << picture(*p, b);
            bool top = false, bottom = false, left = false, right = false;
            for (int k = 0; k < b.w; k++)
                top |= (*p)[b.y][b.x + k], bottom |= (*p)[b.y + b.h - 1][b.x + k];
            for (int k = 0; k < b.h; k++)
                left |= (*p)[b.y + k][b.x], right |= (*p)[b.y + k][b.x + b.w - 1];
            EXPECT_TRUE(top && bottom && left && right) << picture(*p, b);
            Pixels box = pixelsOf(b, [](int64_t, int64_t) { return true; });
            for (int y = 0; y < kSide; y++) {
                for (int x = 0; x < kSide; x++) {
                    if ((*p)[y][x] && !box[y][x])
                        ADD_FAILURE() << "outside the box at " << x << "," << y;
                }
            }
        }
        for (int y = b.y; y < b.y + b.h; y++) {
            int runs = 0;
            for (int x = b.x; x < b.x + b.w; x++) runs += fill[y][x] && !fill[y][x - 1];
            EXPECT_EQ(runs, 1) << "row " << y << "\n" << picture(fill, b);
        }
        EXPECT_TRUE(connected(outline)) << picture(outline, b);
    }
};

TEST_F(DisplayShapes, OvalsFollowTheInscribedEllipse) {
    const Box boxes[] = {{10, 10, 1, 1},   {10, 10, 1, 6},   {10, 10, 6, 1},   {10, 10, 2, 2},
                         {10, 10, 2, 9},   {10, 10, 9, 2},   {10, 10, 3, 3},   {10, 10, 4, 4},
                         {10, 10, 5, 5},   {10, 10, 6, 6},   {10, 10, 7, 7},   {10, 10, 8, 8},
                         {10, 10, 3, 7},   {10, 10, 10, 5},  {10, 10, 13, 9},  {10, 10, 30, 20},
                         {10, 10, 31, 31}, {10, 10, 40, 41}, {10, 10, 100, 3}, {5, 5, 150, 150}};
    for (const Box &b : boxes) {
        SCOPED_TRACE(testing::Message() << b.w << " x " << b.h);
        const Pixels fill = drawn("fillOval", {b.x, b.y, b.w, b.h});
        const Pixels outline = drawn("drawOval", {b.x, b.y, b.w, b.h});
        EXPECT_EQ(fill, referenceOval(b)) << picture(fill, b);
        EXPECT_EQ(outline, referenceOvalOutline(b)) << picture(outline, b);
        expectWellFormed(fill, outline, b);
        if (b.w == b.h) {
            // A circle looks the same turned a quarter: its rows are its columns.
            for (int r = 0; r < b.h; r++) {
                for (int c = 0; c < b.w; c++) {
                    EXPECT_EQ(fill[b.y + r][b.x + c], fill[b.y + c][b.x + r]) << c << "," << r;
                    EXPECT_EQ(outline[b.y + r][b.x + c], outline[b.y + c][b.x + r]);
                }
            }
        }
    }
    // The small ones drawn out, as a reader would check them.
    EXPECT_EQ(picture(drawn("drawOval", {10, 10, 7, 7}), {10, 10, 7, 7}),
              ".........\n"
              "...###...\n"
              "..#...#..\n"
              ".#.....#.\n"
              ".#.....#.\n"
              ".#.....#.\n"
              "..#...#..\n"
              "...###...\n"
              ".........\n");
    EXPECT_EQ(picture(drawn("fillOval", {10, 10, 4, 4}), {10, 10, 4, 4}),
              "......\n"
              "..##..\n"
              ".####.\n"
              ".####.\n"
              "..##..\n"
              "......\n");
}

// Past 181 pixels the products of the ellipse test no longer fit an int and are compared in
// two halves: big ovals, seen in part, must still match the 64-bit reference exactly.
TEST_F(DisplayShapes, LargeOvalsAreExactWhereTheyShow) {
    const Box boxes[] = {
        {-300, -100, 400, 300}, {-1420, -1900, 3001, 2000}, {-16300, -8110, 16384, 16384}};
    for (const Box &b : boxes) {
        SCOPED_TRACE(testing::Message() << b.w << " x " << b.h);
        const Pixels fill = drawn("fillOval", {b.x, b.y, b.w, b.h});
        const Pixels outline = drawn("drawOval", {b.x, b.y, b.w, b.h});
        EXPECT_GT(count(outline), 100);
        EXPECT_EQ(fill, referenceOval(b));
        EXPECT_EQ(outline, referenceOvalOutline(b));
    }
}

TEST_F(DisplayShapes, EmptyOversizedAndOutOfRangeBoxesDrawNothing) {
    constexpr int kMax = 2147483647;
    const Box boxes[] = {{10, 10, 0, 5},        {10, 10, 5, 0},         {10, 10, -3, 5},
                         {10, 10, 5, -3},       {10, 10, -5, -5},       {-100, 10, 16385, 10},
                         {10, -100, 10, 16385}, {kMax - 3, 10, 10, 10}, {10, kMax - 3, 10, 10}};
    for (const Box &b : boxes) {
        SCOPED_TRACE(testing::Message() << b.x << "," << b.y << " " << b.w << " x " << b.h);
        for (const char *method : {"drawOval", "fillOval"}) {
            EXPECT_EQ(count(drawn(method, {b.x, b.y, b.w, b.h})), 0) << method;
        }
        for (const char *method : {"drawArc", "fillArc", "drawRoundRect", "fillRoundRect"}) {
            EXPECT_EQ(count(drawn(method, {b.x, b.y, b.w, b.h, 30, 90})), 0) << method;
        }
    }
}

TEST_F(DisplayShapes, TranslationAndClipApply) {
    const Box at{20, 30, 15, 11};
    run2("translate", 20, 30);
    EXPECT_EQ(drawn("fillOval", {0, 0, 15, 11}), referenceOval(at));
    run4("setClip", 0, 0, 7, 160);  // window columns 20 .. 26
    Pixels clipped = referenceOvalOutline(at);
    for (auto &row : clipped) {
        for (int x = 27; x < kSide; x++) row[x] = false;
    }
    EXPECT_EQ(drawn("drawOval", {0, 0, 15, 11}), clipped);
}

TEST_F(DisplayShapes, RoundRectsUseQuartersOfTheirCornerOval) {
    const struct {
        Box b;
        int arcW, arcH;
    } cases[] = {
        {{10, 10, 60, 30}, 16, 10}, {{10, 10, 60, 30}, 15, 9}, {{10, 10, 20, 40}, 7, 12},
        {{10, 10, 25, 3}, 6, 6},    {{10, 10, 1, 10}, 4, 4},   {{10, 10, 9, 9}, 2, 2},
        {{10, 10, 30, 20}, 30, 1},  {{10, 10, 30, 20}, 1, 20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.b.w << " x " << c.b.h << " arcs " << c.arcW << " x " << c.arcH);
        const Box &b = c.b;
        const Pixels fill = drawn("fillRoundRect", {b.x, b.y, b.w, b.h, c.arcW, c.arcH});
        const Pixels outline = drawn("drawRoundRect", {b.x, b.y, b.w, b.h, c.arcW, c.arcH});
        EXPECT_EQ(fill, referenceRoundRect(b, c.arcW, c.arcH)) << picture(fill, b);
        EXPECT_EQ(outline, referenceRoundRectOutline(b, c.arcW, c.arcH)) << picture(outline, b);
        expectWellFormed(fill, outline, b);
    }
}

TEST_F(DisplayShapes, RoundRectsReachTheOvalAndTheRectangle) {
    const Box b{10, 10, 50, 30};
    const Pixels oval = drawn("drawOval", {b.x, b.y, b.w, b.h});
    const Pixels filledOval = drawn("fillOval", {b.x, b.y, b.w, b.h});
    // Arcs as large as the box, or larger, give the oval.
    for (int arc : {50, 51, 1000}) {
        EXPECT_EQ(drawn("drawRoundRect", {b.x, b.y, b.w, b.h, arc, arc * 3 / 5}), oval) << arc;
        EXPECT_EQ(drawn("fillRoundRect", {b.x, b.y, b.w, b.h, arc, arc * 3 / 5}), filledOval);
    }
    // Arcs of 0 or less give the rectangle of drawRect and fillRect.
    clearWindow(kWhite);
    run4("fillRect", b.x, b.y, b.w, b.h);
    Pixels box = pixelsOf(b, [](int64_t, int64_t) { return true; });
    Pixels frame = pixelsOf(
        b, [&](int64_t c, int64_t r) { return c == 0 || r == 0 || c == b.w - 1 || r == b.h - 1; });
    for (auto [arcW, arcH] : {std::pair{0, 0}, {-5, 8}, {8, 0}, {1, 1}}) {
        EXPECT_EQ(drawn("drawRoundRect", {b.x, b.y, b.w, b.h, arcW, arcH}), frame) << arcW;
        EXPECT_EQ(drawn("fillRoundRect", {b.x, b.y, b.w, b.h, arcW, arcH}), box) << arcW;
    }
}

// The angle in degrees, from 0 to 360, of a pixel seen from the box centre, with the box
// scaled to a square (so that 45 degrees lies on the top-right diagonal).
double angleOf(const Box &b, int x, int y) {
    const double u = (2.0 * (x - b.x) + 1 - b.w) / b.w;
    const double v = (2.0 * (y - b.y) + 1 - b.h) / b.h;
    double a = std::atan2(-v, u) * 180 / std::numbers::pi;
    return a < 0 ? a + 360 : a;
}

// How far apart two angles lie, in degrees, the short way round.
double degreesApart(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360 - d);
}

TEST_F(DisplayShapes, ArcsKeepThePixelsOfTheirSector) {
    const Box boxes[] = {{10, 10, 41, 41}, {10, 10, 40, 25}, {10, 10, 9, 9}, {10, 10, 61, 30}};
    const struct {
        int start, extent;
    } sectors[] = {{0, 90}, {30, 100}, {45, 200}, {300, 120}, {10, 181}, {0, 180}, {359, 2}};
    for (const Box &b : boxes) {
        const Pixels oval = drawn("drawOval", {b.x, b.y, b.w, b.h});
        const Pixels filled = drawn("fillOval", {b.x, b.y, b.w, b.h});
        for (const auto &s : sectors) {
            SCOPED_TRACE(testing::Message()
                         << b.w << " x " << b.h << " from " << s.start << " over " << s.extent);
            const int rest = 360 - s.extent;
            const Pixels arc = drawn("drawArc", {b.x, b.y, b.w, b.h, s.start, s.extent});
            const Pixels other = drawn("drawArc", {b.x, b.y, b.w, b.h, s.start + s.extent, rest});
            const Pixels pie = drawn("fillArc", {b.x, b.y, b.w, b.h, s.start, s.extent});
            const Pixels otherPie =
                drawn("fillArc", {b.x, b.y, b.w, b.h, s.start + s.extent, rest});
            for (int y = 0; y < kSide; y++) {
                for (int x = 0; x < kSide; x++) {
                    // A sector and the rest of the turn make up the whole oval.
                    EXPECT_EQ(arc[y][x] || other[y][x], oval[y][x]) << x << "," << y;
                    EXPECT_EQ(pie[y][x] || otherPie[y][x], filled[y][x]) << x << "," << y;
                    if (!filled[y][x]) continue;
                    // Away from the sector's edges a pixel's angle decides alone (the centre
                    // pixel of an odd box belongs to every sector).
                    const double a = angleOf(b, x, y);
                    const double middle = s.start + s.extent / 2.0;
                    const bool inside = degreesApart(a, middle) < s.extent / 2.0;
                    const double edge =
                        std::min(degreesApart(a, s.start), degreesApart(a, s.start + s.extent));
                    const bool centre = 2 * (x - b.x) + 1 == b.w && 2 * (y - b.y) + 1 == b.h;
                    if (edge > 0.05 && !centre) {
                        EXPECT_EQ(pie[y][x], inside) << x << "," << y << " at " << a;
                        if (oval[y][x]) {
                            EXPECT_EQ(arc[y][x], inside) << x << "," << y;
                        }
                    }
                }
            }
        }
    }
}

TEST_F(DisplayShapes, ArcAnglesMirrorTurnAndRunBothWays) {
    for (const Box &b : {Box{10, 10, 41, 41}, Box{10, 10, 40, 25}}) {
        SCOPED_TRACE(testing::Message() << b.w << " x " << b.h);
        for (const char *method : {"drawArc", "fillArc"}) {
            SCOPED_TRACE(method);
            auto arc = [&](int start, int extent) {
                return drawn(method, {b.x, b.y, b.w, b.h, start, extent});
            };
            const Pixels first = arc(0, 90);
            EXPECT_GT(count(first), 0);
            EXPECT_EQ(mirroredLeftRight(first, b), arc(90, 90));
            EXPECT_EQ(mirroredTopBottom(first, b), arc(270, 90));
            const Pixels slice = arc(20, 50);
            EXPECT_EQ(mirroredLeftRight(slice, b), arc(110, 50));
            // Clockwise extents and whole turns added to the start name the same sector.
            EXPECT_EQ(arc(70, -50), slice);
            EXPECT_EQ(arc(20 + 720, 50), slice);
            EXPECT_EQ(arc(20 - 360, 50), slice);
            // -2^31 lies 128 degrees short of a whole number of turns: -2^31 + 88 is 320.
            EXPECT_EQ(arc(-2147483647 - 1 + 88, 50), arc(320, 50));
            // A zero extent draws nothing; a whole turn or more draws the oval.
            EXPECT_EQ(count(arc(40, 0)), 0);
            const Pixels whole =
                drawn(method[0] == 'd' ? "drawOval" : "fillOval", {b.x, b.y, b.w, b.h});
            for (auto [start, extent] : {std::pair{0, 360}, {77, 400}, {-45, -360}, {5, 100000}}) {
                EXPECT_EQ(arc(start, extent), whole) << start << " " << extent;
            }
        }
    }
}

}  // namespace
