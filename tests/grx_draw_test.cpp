// Tests of the graphics layer's modes, GRX20DRV, colours, contexts and drawing primitives, on
// the memory driver.
#include <set>
#include <utility>

#include "grx_test_support.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

// The screen pixels that are not 0.
Pixels litPixels() {
    // Collects every nonzero screen pixel as an (x, y) pair. The ordered set lets a result be
    // compared whole with boxPixels or a literal set, whatever order the pixels were drawn in.
    Pixels lit;
    // Reads the screen's frame directly rather than through GrPixel, so the current context and
    // its clip box never change what is seen.
    const GrContext *s = GrScreenContext();
    for (int y = 0; y <= s->gc_ymax; ++y) {
        for (int x = 0; x <= s->gc_xmax; ++x) {
            if (s->gc_frame->at(x, y) != 0) lit.insert({x, y});
        }
    }
    return lit;
}

// Makes the screen current and blackens all of it. The checks that follow a narrowed clip rely on
// this reset: the box and polygon tests expect full, unclipped fills afterwards.
void clearScreen() {
    GrSetContext(nullptr);
    GrFilledBox(0, 0, GrScreenX() - 1, GrScreenY() - 1, 0);
}

// The inclusive box (x1, y1)-(x2, y2) as a pixel set. It is empty when x2 < x1 or y2 < y1, because
// the corners are not sorted here.
Pixels boxPixels(int x1, int y1, int x2, int y2) {
    Pixels p;
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) p.insert({x, y});
    }
    return p;
}

}  // namespace

// ---- Modes and GRX20DRV --------------------------------------------------------------------

TEST_F(GrxTest, GraphicsModeFollowsGrx20drv) {
    // One GRX20DRV text and what the mode it selects must report. white is the expected GrWhite
    // value: entry 15 in the 16-colour palette mode, and all colour bits set in the packed RGB
    // modes.
    struct Case {
        const char *words;
        int width, height;
        long colours;
        GrFrameMode frameMode;
        GrColor white;
    } cases[] = {
        {"", 640, 480, 16, GR_frameRAM4, 15},
        {"gw 800 gh 600 nc 256", 800, 600, 256, GR_frameRAM8, 15},
        {"GW 320 Gh 200 NC 32k", 320, 200, 32768, GR_frameRAM16, 0x7FFF},
        {"nc 64K gw 100 gh 50", 100, 50, 65536, GR_frameRAM16, 0xFFFF},
        {"nc 16M", 640, 480, 16777216, GR_frameRAM32L, 0xFFFFFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words);
        graphics(c.words);
        EXPECT_EQ(GrScreenX(), c.width);
        EXPECT_EQ(GrScreenY(), c.height);
        EXPECT_EQ(GrNumColors(), c.colours);
        EXPECT_EQ(GrCoreFrameMode(), c.frameMode);
        // Black is pixel value 0 in every mode. The queries below check that white and black
        // really read back as full and zero intensity.
        EXPECT_EQ(GrBlack(), 0);
        EXPECT_EQ(GrWhite(), c.white);
        int r, g, b;
        GrQueryColor(GrWhite(), &r, &g, &b);
        EXPECT_EQ(r + g + b, 3 * 255);
        GrQueryColor(GrBlack(), &r, &g, &b);
        EXPECT_EQ(r + g + b, 0);
        // A new graphics mode is black, and the screen is the current context.
        EXPECT_EQ(countScreen(0), c.width * c.height);
        EXPECT_EQ(GrCurrentContext()->gc_frame, GrScreenContext()->gc_frame);
        EXPECT_EQ(GrCurrentContext()->gc_xcliphi, c.width - 1);
    }
}

TEST_F(GrxTest, TextModeSizeAndUnknownModes) {
    // tw and th set the text screen size, which GrScreenX and GrScreenY report once the text mode
    // is set.
    setenv("GRX20DRV", "memory tw 100 th 40", 1);
    EXPECT_EQ(GrSetMode(GR_default_text), 1);
    EXPECT_EQ(GrScreenX(), 100);
    EXPECT_EQ(GrScreenY(), 40);
    // The layer rejects mode numbers it does not know by returning 0.
    EXPECT_EQ(GrSetMode(2), 0);
    EXPECT_EQ(GrSetMode(0), 0);
}

// parseDriverSpec fills spec with the words it accepts and returns a description of the first
// problem, empty when there is none. A word with a bad or missing number keeps its default while
// the other words still apply, as in "gw abc gh 10". The k and M suffixes multiply by 1024 and
// 1024 * 1024, so "nc 2k" is 2048.
TEST_F(GrxTest, DriverSpecWords) {
    struct Case {
        const char *text;
        const char *driver;
        int gw, gh;
        long nc;
        bool problem;
    } cases[] = {
        {"memory gw 800 gh 600 nc 256", "memory", 800, 600, 256, false},
        {"SDL Memory", "memory", 640, 480, 16, false},  // the last name wins, in lower case
        {"nc 16M", "", 640, 480, 16777216, false},
        {"nc 2k", "", 640, 480, 2048, false},
        {"gw", "", 640, 480, 16, true},           // no number
        {"gw abc gh 10", "", 640, 10, 16, true},  // the bad pair is skipped
        {"gh 0", "", 640, 480, 16, true},
        {"nc 17M", "", 640, 480, 16, true},
        {"gw 99999", "", 640, 480, 16, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        grx::ModeSpec spec;
        std::string problem = grx::parseDriverSpec(c.text, spec);
        EXPECT_EQ(spec.driver, c.driver);
        EXPECT_EQ(spec.gw, c.gw);
        EXPECT_EQ(spec.gh, c.gh);
        EXPECT_EQ(spec.nc, c.nc);
        EXPECT_EQ(!problem.empty(), c.problem) << problem;
    }
}

// ---- Colours -------------------------------------------------------------------------------

TEST_F(GrxTest, PaletteAllocationSharesRoundsAndFillsFreeEntriesFirst) {
    // The default mode is the 16-colour palette mode, with black at entry 0 and white at entry 15.
    graphics();
    // Black and white belong to the mode: asking for them finds entries 0 and 15, also after
    // rounding to 6 bits.
    EXPECT_EQ(GrAllocColor(0, 0, 0), GrBlack());
    EXPECT_EQ(GrAllocColor(255, 255, 255), GrWhite());
    EXPECT_EQ(GrAllocColor(253, 254, 252), GrWhite());
    // Another colour takes the first free entry; the same colour after rounding shares it.
    GrColor orange = GrAllocColor(200, 100, 50);
    // Entry 1 is the first free entry. (201, 101, 49) rounds to the same 6-bit colour, so it
    // shares entry 1 rather than taking a new one.
    EXPECT_EQ(orange, 1);
    EXPECT_EQ(GrAllocColor(201, 101, 49), 1);
    int r, g, b;
    GrQueryColor(orange, &r, &g, &b);
    // A 6-bit component steps by about 4 in 8-bit terms, so a component read back can differ from
    // the request by up to 3.
    EXPECT_NEAR(r, 200, 3);
    EXPECT_NEAR(g, 100, 3);
    EXPECT_NEAR(b, 50, 3);
    // Distinct colours fill entries 2 to 14.
    for (int i = 2; i < 15; ++i) EXPECT_EQ(GrAllocColor(i * 16, 0, 0), i);
    // Full: the nearest colour in use, however far; never GrNOCOLOR, never a redefined black or
    // white.
    const struct {
        int r, g, b;
        GrColor expected;
    } full[] = {
        {34, 10, 10, 2},      // entry 2 is (32, 0, 0)
        {0, 200, 0, 0},       // far from everything: black is the nearest
        {250, 250, 240, 15},  // white
        {0, 0, 200, 0},
    };
    // With no entry free, every request is answered by the nearest colour in use, never GrNOCOLOR.
    // Afterwards, black and white must still hold their original colours.
    for (const auto &c : full) {
        EXPECT_EQ(GrAllocColor(c.r, c.g, c.b), c.expected) << c.r << "," << c.g << "," << c.b;
    }
    GrQueryColor(GrBlack(), &r, &g, &b);
    EXPECT_EQ(r + g + b, 0);
    GrQueryColor(GrWhite(), &r, &g, &b);
    EXPECT_EQ(r + g + b, 3 * 255);
}

TEST_F(GrxTest, FreedPaletteEntriesAreReused) {
    graphics();
    GrColor a = GrAllocColor(10, 20, 30);
    GrColor b = GrAllocColor(200, 100, 0);
    ASSERT_NE(a, b);
    // Entries are counted: after this second request for the same colour, one free of a leaves it
    // in use.
    GrAllocColor(10, 20, 30);  // a is used twice
    GrFreeColor(a);
    GrFreeColor(b);
    // b is free again, a still in use once: a new colour takes b's entry.
    EXPECT_EQ(GrAllocColor(1, 2, 3 * 4), b);
    EXPECT_EQ(GrAllocColor(10, 20, 30), a);
    // Freeing values that are not entries changes nothing, and black and white are never free.
    GrFreeColor(GrNOCOLOR);
    GrFreeColor(-1);
    GrFreeColor(999);
    for (int k = 0; k < 3; ++k) {
        GrFreeColor(GrBlack());
        GrFreeColor(GrWhite());
    }
    // These colours are distinct after rounding. None may land on entry 0 or 15, which shows the
    // repeated frees of black and white released nothing.
    for (int i = 0; i < 11; ++i) {
        GrColor c = GrAllocColor(40 + i * 10, 255, 0);
        EXPECT_NE(c, GrBlack()) << i;
        EXPECT_NE(c, GrWhite()) << i;
    }
    // Now full: magenta gets the nearest colour in use.
    EXPECT_NE(GrAllocColor(255, 0, 255), GrNOCOLOR);
}

TEST_F(GrxTest, TwoHundredFiftySixColourPaletteAndRgbModes) {
    graphics("nc 256");
    // New colours take entries 1 to 255 in order, passing over white's entry 15.
    for (int i = 1; i < 256; ++i) {
        if (i != 15) {
            ASSERT_EQ(GrAllocColor((i % 16) * 16, (i / 16) * 16, 0), i);
        }
    }
    // Full: blue's nearest colour in use is black.
    EXPECT_EQ(GrAllocColor(0, 0, 255), 0);

    // In the 32K, 64K and 16M modes, GrAllocColor packs the components into the pixel value:
    // 5-5-5, 5-6-5 and 8-8-8 bits, with red highest.
    struct Case {
        const char *nc;
        GrColor red, green, blue;
    } cases[] = {
        {"nc 32K", 0x7C00, 0x03E0, 0x001F},
        {"nc 64K", 0xF800, 0x07E0, 0x001F},
        {"nc 16M", 0xFF0000, 0x00FF00, 0x0000FF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nc);
        graphics(c.nc);
        EXPECT_EQ(GrAllocColor(255, 0, 0), c.red);
        EXPECT_EQ(GrAllocColor(0, 255, 0), c.green);
        EXPECT_EQ(GrAllocColor(0, 0, 255), c.blue);
        int r, g, b;
        // With 5-bit components the value steps by 8, hence the tolerance of 8 on each component
        // read back.
        GrQueryColor(GrAllocColor(0x80, 0x40, 0xC0), &r, &g, &b);
        EXPECT_NEAR(r, 0x80, 8);
        EXPECT_NEAR(g, 0x40, 8);
        EXPECT_NEAR(b, 0xC0, 8);
    }
}

// ---- Drawing -------------------------------------------------------------------------------

TEST_F(GrxTest, BoxesIncludeBothCornersInAnyOrderAndClip) {
    graphics();
    // Corners given as (5, 3) and (2, 1) still fill columns 2 to 5 and rows 1 to 3, both corners
    // included.
    GrFilledBox(5, 3, 2, 1, 7);
    EXPECT_EQ(litPixels(), boxPixels(2, 1, 5, 3));
    clearScreen();
    GrSetClipBox(20, 10, 10, 15);  // sorted
    int x1, y1, x2, y2;
    GrGetClipBox(&x1, &y1, &x2, &y2);
    EXPECT_EQ(x1, 10);
    EXPECT_EQ(y1, 10);
    EXPECT_EQ(x2, 20);
    EXPECT_EQ(y2, 15);
    // The fill reaches far past the screen, yet only the 11 x 6 clip box is lit.
    GrFilledBox(-100, -100, 1000, 1000, 7);
    EXPECT_EQ(litPixels(), boxPixels(10, 10, 20, 15));
    // The clip box is cut to the context; a box wholly outside it leaves nothing to draw in.
    GrSetClipBox(-5, 470, 700, 900);
    GrGetClipBox(&x1, &y1, &x2, &y2);
    EXPECT_EQ(x1, 0);
    EXPECT_EQ(y1, 470);
    EXPECT_EQ(x2, 639);
    EXPECT_EQ(y2, 479);
    // clearScreen also widens the clip back to the whole screen. Without that, the earlier box at
    // rows 10 to 15 would survive and the emptiness check below would fail.
    clearScreen();
    GrSetClipBox(1000, 1000, 2000, 2000);
    // With the clip box wholly off the screen, all three primitives must draw nothing, even at the
    // screen's last pixel.
    GrFilledBox(0, 0, 639, 479, 7);
    GrPlot(639, 479, 7);
    GrLine(0, 0, 639, 479, 7);
    EXPECT_TRUE(litPixels().empty());
}

// The pixel starts at 10 and is then drawn with 6 under each operation: XOR gives 12, OR gives 14,
// AND gives 2. GrNOCOLOR leaves it at 10. In the 16-colour mode, 0xFF is cut to 4 bits, 15, so XOR
// gives 5. In the 256-colour mode, XOR gives 0xF5.
TEST_F(GrxTest, ColourOperationsCombineWithThePixel) {
    struct Case {
        const char *mode;
        GrColor colour;
        uint32_t expected;
    } cases[] = {
        {"", 6 | GrWRITE, 6},
        {"", 6 | GrXOR, 12},
        {"", 6 | GrOR, 14},
        {"", 6 | GrAND, 2},
        {"", GrNOCOLOR, 10},
        {"", 0xFF | GrXOR, 5},  // 4 bits
        {"nc 256", 0xFF | GrXOR, 0xF5},
        {"nc 16M", 0x123456, 0x123456},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.colour);
        graphics(c.mode);
        // The unary + turns each captureless lambda into a plain function pointer, so the braced
        // list has one element type. A plot, a one-point line and a one-pixel box must combine
        // with the pixel alike.
        for (auto draw :
             {+[](GrColor k) { GrPlot(3, 4, k); }, +[](GrColor k) { GrLine(3, 4, 3, 4, k); },
              +[](GrColor k) { GrFilledBox(3, 4, 3, 4, k); }}) {
            GrPlot(3, 4, 10);
            draw(c.colour);
            EXPECT_EQ(static_cast<uint32_t>(GrPixel(3, 4)), c.expected);
        }
    }
}

// GrPixel ignores the clip box but answers GrNOCOLOR for any point outside the context, even very
// far outside.
TEST_F(GrxTest, PixelReadsTheWholeContextButNothingOutside) {
    graphics();
    GrPlot(0, 0, 9);
    GrPlot(639, 479, 4);
    GrSetClipBox(100, 100, 110, 110);
    EXPECT_EQ(GrPixel(0, 0), 9);
    EXPECT_EQ(GrPixel(639, 479), 4);
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {640, 0}, {0, 480}, {-100000, 100000}}) {
        EXPECT_EQ(GrPixel(x, y), GrNOCOLOR) << x << "," << y;
    }
}

// Each case lists the exact pixels, both ends included. In the 4 x 1 slope, columns 0 and 1 stay
// on row 0 and column 2 steps down. Drawing the line from its other end must give the same set.
TEST_F(GrxTest, LinesIncludeBothEndsAndAreTheSameFromEitherEnd) {
    graphics();
    struct Case {
        int x1, y1, x2, y2;
        Pixels expected;
    } cases[] = {
        {2, 5, 6, 5, boxPixels(2, 5, 6, 5)},
        {4, 9, 4, 6, boxPixels(4, 6, 4, 9)},
        {1, 1, 4, 4, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
        {0, 0, 1, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}}},
        {7, 7, 7, 7, {{7, 7}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2);
        clearScreen();
        GrLine(c.x1, c.y1, c.x2, c.y2, 3);
        EXPECT_EQ(litPixels(), c.expected);
        clearScreen();
        GrLine(c.x2, c.y2, c.x1, c.y1, 3);
        EXPECT_EQ(litPixels(), c.expected);
    }
    // Arbitrary slopes: drawing back over the line with XOR clears every pixel.
    clearScreen();
    // Each line is toggled once from each end. The screen ends empty only if both directions
    // toggle the same pixels; crossings between the lines cancel too, since every line is drawn
    // twice.
    for (auto [x1, y1, x2, y2] :
         {std::tuple{3, 90, 200, 17}, {10, 10, 13, 300}, {600, 3, 5, 470}}) {
        GrLine(x1, y1, x2, y2, 5 | GrXOR);
        GrLine(x2, y2, x1, y1, 5 | GrXOR);
    }
    EXPECT_TRUE(litPixels().empty());
}

TEST_F(GrxTest, LinesFarOutsideAreClipped) {
    graphics();
    // The ends lie far outside the screen, but the clipped line must still be exactly row 5 across
    // its whole width.
    GrLine(-1000000000, 5, 2000000000, 5, 1);
    EXPECT_EQ(litPixels(), boxPixels(0, 5, 639, 5));
    clearScreen();
    GrSetClipBox(10, 10, 20, 20);
    // From corner to corner the span is 4294967294 in each direction, which does not fit an int.
    // The part inside the clip must still be the exact diagonal from (10, 10) to (20, 20).
    GrLine(-2147483647, -2147483647, 2147483647, 2147483647, 1);
    Pixels diagonal;
    for (int i = 10; i <= 20; ++i) diagonal.insert({i, i});
    EXPECT_EQ(litPixels(), diagonal);
}

// ---- Contexts ------------------------------------------------------------------------------

TEST_F(GrxTest, SubContextsAreSortedTrimmedToTheScreenAndDrawAtTheirOffset) {
    // Corners are sorted, then cut to the screen. xmax and ymax are the last local coordinates:
    // (10, 20)-(5, 8) becomes (5, 8)-(10, 20), so xmax is 5 and ymax is 12. A box wholly off the
    // screen gives no context.
    graphics();
    struct Case {
        int x1, y1, x2, y2;
        bool exists;
        int xoffset, yoffset, xmax, ymax;
    } cases[] = {
        {10, 20, 5, 8, true, 5, 8, 5, 12},          {-10, -20, 20, 30, true, 0, 0, 20, 30},
        {630, 470, 700, 500, true, 630, 470, 9, 9}, {640, 0, 700, 10, false, 0, 0, 0, 0},
        {-50, -50, -1, 100, false, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2);
        GrContext *sub = GrCreateSubContext(c.x1, c.y1, c.x2, c.y2, GrScreenContext(), nullptr);
        ASSERT_EQ(sub != nullptr, c.exists);
        if (!sub) continue;
        EXPECT_EQ(sub->gc_xoffset, c.xoffset);
        EXPECT_EQ(sub->gc_yoffset, c.yoffset);
        EXPECT_EQ(sub->gc_xmax, c.xmax);
        EXPECT_EQ(sub->gc_ymax, c.ymax);
        EXPECT_EQ(sub->gc_xcliplo, 0);
        EXPECT_EQ(sub->gc_xcliphi, c.xmax);
        EXPECT_EQ(sub->gc_ycliphi, c.ymax);
        clearScreen();
        GrSetContext(sub);
        // Drawing in the sub-context is clipped to its own extent, and local (0, 0) lands at its
        // offset on the screen.
        GrFilledBox(-1000, -1000, 1000, 1000, 2);
        GrPlot(0, 0, 4);
        // The screen must be current again before GrPixel, which reads in screen coordinates.
        GrSetContext(nullptr);
        Pixels expected = boxPixels(c.xoffset, c.yoffset, c.xoffset + c.xmax, c.yoffset + c.ymax);
        EXPECT_EQ(litPixels(), expected);
        EXPECT_EQ(GrPixel(c.xoffset, c.yoffset), 4);
        GrDestroyContext(sub);
    }
}

TEST_F(GrxTest, NestedSubContextIsTrimmedToTheRootNotTheParent) {
    graphics();
    GrContext *parent = GrCreateSubContext(100, 100, 109, 109, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    // The child's coordinates start from the parent's offset, (105, 105). Its far corner is cut
    // only to the screen, not to the parent: it keeps columns up to 150 and reaches the screen's
    // last row.
    GrContext *child = GrCreateSubContext(5, 5, 50, 800, parent, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->gc_xoffset, 105);
    EXPECT_EQ(child->gc_yoffset, 105);
    EXPECT_EQ(child->gc_xmax, 45);
    EXPECT_EQ(child->gc_ymax, 479 - 105);
    GrDestroyContext(child);
    GrDestroyContext(parent);
}

TEST_F(GrxTest, SetContextCopiesTheRecord) {
    graphics();
    GrContext *window = GrCreateSubContext(240, 160, 400, 320, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    GrSetContext(window);
    // The current context is a copy of window's record. Changing its clip box leaves the record's
    // clip at its full 161 x 161 extent. Setting the context again copies the record afresh.
    GrSetClipBox(0, 0, 10, 10);
    // The copy's clip box changed, the record it came from kept its own.
    EXPECT_EQ(GrCurrentContext()->gc_xcliphi, 10);
    EXPECT_EQ(window->gc_xcliphi, 160);
    EXPECT_EQ(window->gc_ycliphi, 160);
    GrSetContext(window);
    EXPECT_EQ(GrCurrentContext()->gc_xcliphi, 160);
    // Destroying the context that was copied leaves the current copy usable.
    GrDestroyContext(window);
    // The copy still draws after its record is destroyed: local (0, 0) is screen (240, 160).
    GrFilledBox(0, 0, 0, 0, 5);
    GrSetContext(nullptr);
    EXPECT_EQ(GrPixel(240, 160), 5);
}

TEST_F(GrxTest, FrameContextsAreOffScreenInTheScreenFormat) {
    graphics("nc 256");
    // A frame context must use the screen's frame mode. Caller memory given as null pointers is
    // refused, as are zero or negative sizes, a width of 65536 and a 10000 x 10000 frame.
    EXPECT_EQ(GrCreateFrameContext(GR_frameRAM4, 20, 10, nullptr, nullptr), nullptr);
    char *memory[4] = {nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(GrCreateFrameContext(GrCoreFrameMode(), 20, 10, memory, nullptr), nullptr);
    EXPECT_EQ(GrCreateFrameContext(GrCoreFrameMode(), 0, 10, nullptr, nullptr), nullptr);
    EXPECT_EQ(GrCreateFrameContext(GrCoreFrameMode(), 20, -1, nullptr, nullptr), nullptr);
    EXPECT_EQ(GrCreateFrameContext(GrCoreFrameMode(), 65536, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(GrCreateFrameContext(GrCoreFrameMode(), 10000, 10000, nullptr, nullptr), nullptr);
    GrContext *wide = GrCreateFrameContext(GrCoreFrameMode(), 65535, 2, nullptr, nullptr);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->gc_xmax, 65534);
    GrDestroyContext(wide);

    // A 20 x 10 frame, off the screen, with its clip box covering it whole.
    GrContext *frame = GrCreateFrameContext(GrCoreFrameMode(), 20, 10, nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->gc_xmax, 19);
    EXPECT_EQ(frame->gc_ymax, 9);
    EXPECT_EQ(frame->gc_xcliphi, 19);
    EXPECT_EQ(frame->gc_ycliphi, 9);
    GrSetContext(frame);
    // The fill is cut to the frame. Reading one pixel past it gives GrNOCOLOR, and the screen
    // stays black.
    GrFilledBox(0, 0, 100, 100, 200);
    EXPECT_EQ(GrPixel(19, 9), 200);
    EXPECT_EQ(GrPixel(20, 9), GrNOCOLOR);
    GrSetContext(nullptr);
    EXPECT_TRUE(litPixels().empty());
    GrDestroyContext(frame);

    // A caller-supplied record is used and returned as it is, marked as not on the heap.
    // Destroying it releases the frame and clears gc_frame.
    GrContext mine;
    ASSERT_EQ(GrCreateFrameContext(GrCoreFrameMode(), 4, 4, nullptr, &mine), &mine);
    EXPECT_FALSE(mine.gc_onheap);
    GrDestroyContext(&mine);
    EXPECT_EQ(mine.gc_frame, nullptr);
}

TEST_F(GrxTest, ModesTooLargeToAllocateLeaveNoScreenButFramesStillWork) {
    // Neither the text screen the layer starts in nor the graphics screen can be allocated.
    setenv("GRX20DRV", "memory tw 16384 th 16384 gw 16384 gh 16384 nc 256", 1);
    // Setting the mode fails and leaves no screen frame, so sub-contexts of the screen cannot be
    // made. Frame contexts do not depend on the screen and still draw.
    EXPECT_EQ(GrSetMode(GR_default_graphics), 0);
    EXPECT_EQ(GrScreenContext()->gc_frame, nullptr);
    EXPECT_EQ(GrCreateSubContext(0, 0, 9, 9, nullptr, nullptr), nullptr);
    GrContext *frame = GrCreateFrameContext(GrCoreFrameMode(), 4, 3, nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    GrSetContext(frame);
    GrFilledBox(0, 0, 9, 9, 15);
    EXPECT_EQ(GrPixel(3, 2), 15);
    GrSetContext(nullptr);
    GrDestroyContext(frame);
}

// ---- Polygons ------------------------------------------------------------------------------

namespace {

// The pixels of a polygon drawn on a black screen, clipped to `clip` when given.
Pixels polygonPixels(std::vector<std::pair<int, int>> points, std::vector<int> clip = {}) {
    // clearScreen resets the clip first, so a clip applies only to the polygon of this call.
    clearScreen();
    if (!clip.empty()) GrSetClipBox(clip[0], clip[1], clip[2], clip[3]);
    std::vector<int> flat;
    for (auto [x, y] : points) flat.push_back(x), flat.push_back(y);
    // The flat x, y list is viewed as the array of int[2] points that GrFilledPolygon takes.
    GrFilledPolygon(static_cast<int>(points.size()), reinterpret_cast<int(*)[2]>(flat.data()), 1);
    return litPixels();
}

Pixels outlinePixels(const std::vector<std::pair<int, int>> &points) {
    clearScreen();
    for (size_t i = 0; i < points.size(); ++i) {
        auto [x1, y1] = points[i];
        // The modulo wraps the last point back to the first, closing the outline.
        auto [x2, y2] = points[(i + 1) % points.size()];
        GrLine(x1, y1, x2, y2, 1);
    }
    return litPixels();
}

}  // namespace

TEST_F(GrxTest, PolygonRectangleEqualsTheBox) {
    graphics();
    Pixels box = boxPixels(2, 3, 11, 7);
    EXPECT_EQ(polygonPixels({{2, 3}, {11, 3}, {11, 7}, {2, 7}}), box);
    // Repeating the first point at the end, or starting from another corner, gives the same
    // inclusive box.
    EXPECT_EQ(polygonPixels({{2, 3}, {11, 3}, {11, 7}, {2, 7}, {2, 3}}), box);
    EXPECT_EQ(polygonPixels({{11, 7}, {2, 7}, {2, 3}, {11, 3}}), box);
}

// Each fill must contain every pixel of the lines between its successive vertices, the closing
// edge included. The shapes cover shallow edges, a concave vertex and self-crossing.
TEST_F(GrxTest, PolygonCoversItsOutlineAndTopAndBottomVertices) {
    graphics();
    std::vector<std::vector<std::pair<int, int>>> shapes = {
        {{5, 0}, {10, 10}, {0, 10}},                           // top vertex
        {{0, 0}, {30, 3}, {12, 9}},                            // shallow edges
        {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {3, 5}},          // concave notch
        {{20, 0}, {40, 20}, {20, 40}, {0, 20}},                // diamond
        {{50, 0}, {79, 90}, {2, 34}, {98, 34}, {21, 90}},      // pentagram
        {{0, 0}, {5, 0}, {5, 5}, {10, 5}, {10, 10}, {0, 10}},  // staircase
    };
    for (const auto &shape : shapes) {
        Pixels filled = polygonPixels(shape);
        Pixels outline = outlinePixels(shape);
        for (const auto &p : outline) {
            EXPECT_TRUE(filled.count(p)) << "outline pixel " << p.first << "," << p.second
                                         << " of a " << shape.size() << "-point shape";
        }
    }
    // Vertices count too: the triangle keeps its single top pixel and its whole bottom row, (0,
    // 10) to (10, 10).
    Pixels triangle = polygonPixels({{5, 0}, {10, 10}, {0, 10}});
    EXPECT_TRUE(triangle.count({5, 0}));
    Pixels bottomRow = boxPixels(0, 10, 10, 10);
    for (const auto &p : bottomRow) EXPECT_TRUE(triangle.count(p));
}

TEST_F(GrxTest, PolygonSpansFollowTheEvenOddRule) {
    graphics();
    // A vertex where the outline passes on in the same direction counts once: the notch's row
    // is filled from the notch to the right side, and not left of it.
    Pixels notch = polygonPixels({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {3, 5}});
    // The notch vertex (3, 5) has one edge arriving from above and one leaving downward. It counts
    // as a single crossing, so row 5 is filled from column 3 to 10.
    for (int x = 0; x <= 10; ++x) EXPECT_EQ(notch.count({x, 5}) == 1, x >= 3) << x;
    // Horizontal edges are filled whole and the staircase keeps its shape.
    Pixels stairs = polygonPixels({{0, 0}, {5, 0}, {5, 5}, {10, 5}, {10, 10}, {0, 10}});
    Pixels expected = boxPixels(0, 0, 5, 10);
    for (const auto &p : boxPixels(5, 5, 10, 10)) expected.insert(p);
    EXPECT_EQ(stairs, expected);
    // The pentagram's centre is covered twice: even-odd leaves it empty, its points are filled.
    Pixels star = polygonPixels({{50, 0}, {79, 90}, {2, 34}, {98, 34}, {21, 90}});
    EXPECT_FALSE(star.count({50, 50}));
    EXPECT_TRUE(star.count({50, 20}));
    EXPECT_TRUE(star.count({10, 36}));
    // Two points are the line between them, one point is that pixel.
    EXPECT_EQ(polygonPixels({{0, 0}, {4, 1}}), (Pixels{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}));
    // Degenerate polygons still draw: two points give exactly GrLine's pixels, and one point,
    // alone or repeated, gives that pixel.
    EXPECT_EQ(polygonPixels({{7, 8}}), (Pixels{{7, 8}}));
    EXPECT_EQ(polygonPixels({{7, 8}, {7, 8}}), (Pixels{{7, 8}}));
}

TEST_F(GrxTest, PolygonIsClippedAndHugeCoordinatesStayCheap) {
    graphics();
    Pixels big = polygonPixels({{-1000000000, -1000000000},
                                {1000000000, -1000000000},
                                {1000000000, 1000000000},
                                {-1000000000, 1000000000}},
                               {100, 100, 199, 149});
    // A square a billion pixels out on each side, clipped, must fill exactly the 100 x 50 clip
    // box.
    EXPECT_EQ(big, boxPixels(100, 100, 199, 149));
}

// ---- Bit blits -----------------------------------------------------------------------------

TEST_F(GrxTest, BitBltOperations) {
    // The source is filled with 6 and the destination with 10, so each operation gives the same
    // value as for plotting. The operation is taken from the high bits only, so OR-ing in colour
    // bits changes nothing.
    struct Case {
        GrColor op;
        uint32_t expected;
    } cases[] = {
        {GrWRITE, 6},
        {GrXOR, 12},
        {GrOR, 14},
        {GrAND, 2},
        {GrXOR | 0x123456, 12},  // the low bits of the operation are ignored
        {GrWRITE | 0xFFFFFF, 6},
    };
    graphics();
    GrContext *src = GrCreateFrameContext(GrCoreFrameMode(), 4, 4, nullptr, nullptr);
    ASSERT_NE(src, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op);
        GrSetContext(src);
        GrFilledBox(0, 0, 3, 3, 6);
        GrSetContext(nullptr);
        GrFilledBox(10, 10, 13, 13, 10);
        GrBitBlt(nullptr, 10, 10, src, 0, 0, 3, 3, c.op);
        EXPECT_EQ(static_cast<uint32_t>(GrPixel(10, 10)), c.expected);
        EXPECT_EQ(static_cast<uint32_t>(GrPixel(13, 13)), c.expected);
        // Only the 4 x 4 block at (10, 10) is written; the pixel just right of it stays black.
        EXPECT_EQ(GrPixel(14, 13), 0);
    }
    GrDestroyContext(src);
}

TEST_F(GrxTest, BitBltClipsSourceToItsExtentAndDestinationToItsClipBox) {
    graphics();
    GrContext *src = GrCreateFrameContext(GrCoreFrameMode(), 10, 10, nullptr, nullptr);
    ASSERT_NE(src, nullptr);
    GrSetContext(src);
    GrFilledBox(0, 0, 9, 9, 3);
    GrSetContext(nullptr);
    // Source corners reversed and reaching outside: only its 10 x 10 pixels are copied, shifted
    // as the part left of and above the source is cut off.
    GrBitBlt(nullptr, 100, 100, src, 15, 15, -5, -5, GrWRITE);
    // The source corners are sorted to (-5, -5)-(15, 15) and then cut to the frame's 10 x 10
    // pixels. Cutting off the five columns and rows before 0 moves the copy to (105, 105).
    EXPECT_EQ(litPixels(), boxPixels(105, 105, 114, 114));
    clearScreen();
    GrSetClipBox(0, 0, 107, 106);
    GrBitBlt(nullptr, 100, 100, src, 0, 0, 9, 9, GrWRITE);
    // The destination is cut to the clip box: columns 100 to 107 and rows 100 to 106.
    EXPECT_EQ(litPixels(), boxPixels(100, 100, 107, 106));
    clearScreen();
    GrSetClipBox(103, 104, 639, 479);
    GrBitBlt(nullptr, 100, 100, src, 0, 0, 9, 9, GrWRITE);
    // A clip box starting at (103, 104) keeps only the lower right of the copy. The copy is not
    // moved, unlike when the source is cut.
    EXPECT_EQ(litPixels(), boxPixels(103, 104, 109, 109));
    GrDestroyContext(src);
}

TEST_F(GrxTest, BitBltWithinOneContextHandlesOverlap) {
    graphics();
    for (int x = 0; x < 10; ++x) GrPlot(x, 0, x + 1);
    // Source and destination overlap. The expected row 1, 2, 3, 1, ..., 10 shows every source
    // pixel is read before any is overwritten.
    GrBitBlt(nullptr, 3, 0, nullptr, 0, 0, 9, 0, GrWRITE);  // right by 3
    int expectedRight[] = {1, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (int x = 0; x < 13; ++x) EXPECT_EQ(GrPixel(x, 0), expectedRight[x]) << x;
    // Copying columns 3 to 12 back to 0 to 9 overlaps the other way and restores the original row.
    GrBitBlt(nullptr, 0, 0, nullptr, 3, 0, 12, 0, GrWRITE);  // and back
    for (int x = 0; x < 10; ++x) EXPECT_EQ(GrPixel(x, 0), x + 1) << x;
}

TEST_F(GrxTest, BitBltBetweenSubContextsUsesTheirOffsets) {
    graphics();
    GrContext *a = GrCreateSubContext(200, 100, 299, 199, nullptr, nullptr);
    GrContext *b = GrCreateSubContext(400, 300, 499, 399, nullptr, nullptr);
    ASSERT_TRUE(a && b);
    GrPlot(205, 107, 9);
    // Both points are local: a's (5, 7) is screen (205, 107) and b's (1, 2) is screen (401, 302).
    // Only that one pixel is copied.
    GrBitBlt(b, 1, 2, a, 5, 7, 5, 7, GrWRITE);
    EXPECT_EQ(GrPixel(401, 302), 9);
    EXPECT_EQ(litPixels(), (Pixels{{205, 107}, {401, 302}}));
    GrDestroyContext(a);
    GrDestroyContext(b);
}
