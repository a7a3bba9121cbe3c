// The window and graphics natives driven from Java (tests/java/display/DrawTest.java) on the
// headless driver, checked against the window's pixels: the window and its margin, the edge
// rule, colours, clip and translation, lines, dots, text, polygons, copies and the cursor.
#include <cstring>
#include <functional>
#include <string>

#include "display_support.h"
#include "host/event_loop.h"
#include "natives/display/font_metrics.h"
#include "natives/display/graphics.h"
#include "natives/system/clock.h"
#include "platform/grx/grx_internal.h"
#include "platform/system/sleep.h"

namespace {

using DisplayWindow = DisplayTest;

TEST_F(DisplayWindow, StartsCentredAndWhiteWithItsMargin) {
    start();
    EXPECT_EQ(nXltOffX, 240);
    EXPECT_EQ(nXltOffY, 160);
    EXPECT_NE(globalMainWin, 0u);
    EXPECT_EQ(globalMainWin, staticRef("win", "LTestWindow;"));
    // The window and its margin column and row are white; the screen around it stays black.
    EXPECT_EQ(countPixels(0, 0, 160, 160, kWhite), 161 * 161);
    EXPECT_EQ(screenPixel(240 + 160, 160 + 160), kWhite);
    EXPECT_EQ(screenPixel(239, 160), kBlack);
    EXPECT_EQ(screenPixel(240, 159), kBlack);
    EXPECT_EQ(screenPixel(240 + 161, 160), kBlack);
    EXPECT_EQ(screenPixel(240, 160 + 161), kBlack);

    run("windowBounds");
    EXPECT_EQ(intsAt(0), 0);
    EXPECT_EQ(intsAt(1), 0);
    EXPECT_EQ(intsAt(2), 160);
    EXPECT_EQ(intsAt(3), 160);
}

TEST_F(DisplayWindow, ClockGoesOnWhenTheWindowOpens) {
    // Before the window the system clock runs; the driver's (virtual time from 0 here) takes
    // over from the stamp it had reached.
    setTimeSource(nullptr);
    const int32_t before = currentTimeStamp();
    start();
    const int32_t after = currentTimeStamp();
    sleepMillis(1000);  // virtual time: the clock advances, nothing waits
    const int32_t later = currentTimeStamp();
    EXPECT_GE(elapsedMillis(before, after), 0);
    EXPECT_LT(elapsedMillis(before, after), 5000);
    EXPECT_EQ(elapsedMillis(after, later), 1000);
}

TEST_F(DisplayWindow, OffsetsFollowTheModeAndTheWindowSize) {
    const struct {
        const char *driver;
        int width, height, offX, offY;
    } cases[] = {
        {"memory nc 16M", 161, 100, 239, 190},  // odd difference: extra pixel right
        {"memory gw 800 gh 600 nc 16M", 160, 160, 320, 220},
        {"memory gw 100 gh 100 nc 16M", 160, 120, -30, -10},  // wider than the mode
    };
    for (const auto &c : cases) {
        g_mainWinWidth = c.width;
        g_mainWinHeight = c.height;
        restart(c.driver);
        start();
        EXPECT_EQ(nXltOffX, c.offX) << c.driver;
        EXPECT_EQ(nXltOffY, c.offY) << c.driver;
        EXPECT_NE(globalMainWin, 0u);
    }
}

TEST_F(DisplayWindow, MissingFontsLeaveTheWindowUnregistered) {
    ScopedEnv noFonts("GRXFONT", "/nonexistent");
    // The executable's own folder is searched last; the test executables live in tests/.
    start();
    EXPECT_EQ(globalMainWin, 0u);
    EXPECT_STREQ(szError, "Couldn't load plain font.");
}

TEST_F(DisplayWindow, ExitReturnsToTextModeAndIgnoresLaterDrawing) {
    start();
    run("color", "(III)V", {255, 0, 0});
    nRunning = 1;
    // exit(5) through the native: fonts released, text mode, the loop asked to stop.
    Var args[2] = {static_cast<Var>(globalMainWin), 5};
    MainWinExit(args);
    EXPECT_EQ(nExitCode, 5);
    EXPECT_EQ(nRunning, 0);
    EXPECT_EQ(pfntPlain, nullptr);
    EXPECT_EQ(GrScreenX(), 80);
    // Drawing before control returns to the loop is ignored, also text without fonts.
    run4("fillRect", 0, 0, 10, 10);
    run("drawString", "(III)V", {5, 0, 0});
    // The old graphics screen keeps the window white.
    const grx::Frame &old = *pCurContext->gc_frame;
    EXPECT_EQ(old.at(240 + 5, 160 + 5), old.at(240 + 159, 160 + 159));
    EXPECT_EQ(old.at(240 + 5, 160 + 5), static_cast<uint32_t>(0xFFFFFF));
    nExitCode = 0;
}

TEST_F(DisplayWindow, FillsFollowTheWindowEdgeRule) {
    start();
    run3("color", 255, 0, 0);
    const struct {
        int x, y, w, h;
        int redCount;  // red pixels in the window with its margin afterwards
        Rgb corner;    // the margin corner (160, 160)
    } cases[] = {
        {0, 0, 160, 160, 161 * 161, kRed},  // reaches the last column: the margin too
        {0, 0, 159, 159, 159 * 159, kWhite}, {150, 155, 10, 5, 11 * 6, kRed},
        {10, 10, 0, 5, 0, kWhite},           {10, 10, 5, -1, 0, kWhite},
    };
    for (const auto &c : cases) {
        clearWindow(kWhite);
        run4("fillRect", c.x, c.y, c.w, c.h);
        EXPECT_EQ(countPixels(0, 0, 160, 160, kRed), c.redCount) << c.x << "," << c.w;
        EXPECT_EQ(windowPixel(160, 160), c.corner) << c.x << "," << c.w;
    }
}

TEST_F(DisplayWindow, BlackAndWhiteDisplaysDrawOnlyBlackOrWhite) {
    nGetVMIsColor = 0;
    restart("memory");
    start();
    const struct {
        int r, g, b;
        Rgb drawn;
    } cases[] = {
        {127, 127, 127, kWhite}, {255, 255, 255, kWhite},
        {126, 255, 255, kBlack}, {0, 0, 0, kBlack},
        {255, 0, 255, kBlack},   {383, 383, 383, kWhite},  // 383 = 256 + 127
    };
    for (const auto &c : cases) {
        clearWindow(c.drawn == kWhite ? kBlack : kWhite);
        run3("color", c.r, c.g, c.b);
        run4("fillRect", 5, 5, 3, 3);
        EXPECT_EQ(windowPixel(6, 6), c.drawn) << c.r << "," << c.g << "," << c.b;
    }
}

TEST_F(DisplayWindow, ColoursKeepTheLowEightBitsOfEachComponent) {
    start();
    run3("color", 256 + 10, 512 + 20, -256 + 30);
    run4("fillRect", 0, 0, 4, 4);
    EXPECT_EQ(windowPixel(1, 1), (Rgb{10, 20, 30}));
}

// In the default 16-colour mode every drawing call allocates its colour and never frees it, so
// the palette fills after a few colours; black and white must stay black and white (the screen
// around the window, the window's background) and drawing must still show.
TEST_F(DisplayWindow, SixteenColourModeKeepsBlackAndWhiteWhateverIsDrawn) {
    struct Case {
        const char *what;
        std::function<void()> draw;
        int lastX, lastY;  // a window pixel the last drawing covered
    };
    const Case cases[] = {
        {"fifteen colours once each",
         [this] {
             for (int i = 0; i < 15; i++) {
                 run3("color", 8 + 16 * i, 250 - 16 * i, 60);
                 run4("fillRect", 10 * i, 0, 8, 8);
             }
         },
         140, 4},
        {"a bar faded through 64 colours",
         [this] {
             for (int step = 0; step < 64; step++) {
                 run3("color", 4 * step, 0, 252 - 4 * step);
                 run4("fillRect", 0, 20, 160, 4);
             }
         },
         80, 22},
        {"a picture with a 256-colour map",
         [this] {
             run2("newImage", 10, 4);
             run("setPixels", "(IIIIII)V", {8, 256, 10, 4, 0, 40});
             run("copyImageToWindow", "(IIIIII)V", {0, 0, 10, 4, 50, 50});
         },
         52, 52},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        restart("memory");
        ASSERT_EQ(GrNumColors(), 16);
        start();
        c.draw();
        EXPECT_EQ(screenPixel(10, 10), kBlack);
        EXPECT_EQ(screenPixel(239, 200), kBlack);
        EXPECT_EQ(windowPixel(100, 150), kWhite);
        EXPECT_EQ(windowPixel(160, 160), kWhite);
        EXPECT_NE(windowPixel(c.lastX, c.lastY), kWhite);
    }
}

// A corner plus a size past the int range stays on its side: the drawing reaches the window's
// right edge (and its margin) instead of wrapping round to the left.
TEST_F(DisplayWindow, SumsPastTheIntRangeSaturate) {
    constexpr int kMax = 2147483647;
    struct Case {
        const char *what;
        std::function<void()> draw;
        int y;       // the row checked
        int firstX;  // the first red (or cursor blue) column on it; -1 for none
        Rgb colour;
    };
    const Case cases[] = {
        {"fillRect", [this] { run4("fillRect", 100, 10, kMax, 5); }, 12, 100, kRed},
        {"setClip",
         [this] {
             run4("setClip", 100, 0, kMax, 160);
             run4("fillRect", 0, 20, 160, 5);
             run("clearClip");
         },
         22, 100, kRed},
        {"drawCursor", [this] { run4("drawCursor", 100, 30, kMax, 5); }, 32, 100, kBlue},
        {"a translated line end",
         [this] {
             run2("translate", 10, 0);
             run4("drawLine", 0, 40, kMax - 5, 40);
             run2("translate", -10, 0);
         },
         40, 10, kRed},
        {"text far to the right",
         [this] {
             run("drawString", "(III)V", {5, kMax - 3, 50});
         },
         52, -1, kRed},
        {"text far above",
         [this] {
             run("drawString", "(III)V", {5, 0, -kMax - 1});
         },
         0, -1, kRed},
    };
    start();
    run3("color", 255, 0, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clearWindow(kWhite);
        c.draw();
        int first = -1, count = 0;
        for (int x = 0; x <= 160; x++) {
            if (windowPixel(x, c.y) != c.colour) continue;
            if (first < 0) first = x;
            count++;
        }
        EXPECT_EQ(first, c.firstX);
        EXPECT_EQ(count, c.firstX < 0 ? 0 : 161 - c.firstX);
        if (c.firstX < 0) {
            EXPECT_EQ(countPixels(0, 0, 160, 160, kWhite), 161 * 161);
        }
    }
}

TEST_F(DisplayWindow, ClipIsStoredWithTheTranslationOfItsTime) {
    start();
    run("getClip");
    EXPECT_EQ(staticRef("got", "Lmivo/fx/Rect;"), 0u);
    // The rectangle passed in is left untouched.
    ObjectRef rect = staticRef("rect", "Lmivo/fx/Rect;");
    EXPECT_EQ(objectField(rect, 0), -1);

    run2("translate", 10, 5);
    run4("setClip", 0, 0, 20, 20);
    ObjectRef g = staticRef("g", "Lmivo/fx/Graphics;");
    EXPECT_EQ(objectField(g, 4), 10);
    EXPECT_EQ(objectField(g, 5), 5);
    run("getClip");
    rect = staticRef("rect", "Lmivo/fx/Rect;");
    EXPECT_EQ(staticRef("got", "Lmivo/fx/Rect;"), rect);
    EXPECT_EQ(objectField(rect, 0), 0);
    EXPECT_EQ(objectField(rect, 1), 0);
    EXPECT_EQ(objectField(rect, 2), 20);
    EXPECT_EQ(objectField(rect, 3), 20);

    run2("translate", -10, -5);
    run("getClip");
    rect = staticRef("rect", "Lmivo/fx/Rect;");
    EXPECT_EQ(objectField(rect, 0), 10);
    EXPECT_EQ(objectField(rect, 1), 5);

    run("getClipNull");
    EXPECT_EQ(staticRef("got", "Lmivo/fx/Rect;"), 0u);
    run("clearClip");
    run("getClip");
    EXPECT_EQ(staticRef("got", "Lmivo/fx/Rect;"), 0u);
}

TEST_F(DisplayWindow, ClipRectangleLimitsDrawing) {
    start();
    run3("color", 255, 0, 0);
    const struct {
        const char *setter;
        int tx, ty;          // translation before the clip is set
        int x, y, w, h;      // the clip
        int x1, y1, x2, y2;  // the box that gets red; x1 > x2 for none
    } cases[] = {
        {"setClip", 10, 5, 0, 0, 20, 20, 10, 5, 29, 24},
        {"setClipRect", 10, 5, 0, 0, 20, 20, 10, 5, 29, 24},
        {"setClip", 0, 0, 150, 150, 10, 10, 150, 150, 160, 160},  // edge rule: the margin too
        {"setClip", 0, 0, 150, 0, 100, 10, 150, 0, 160, 9},       // cut at the window's edge
        {"setClip", 0, 0, -5, -5, 10, 10, 0, 0, 4, 4},            // left and top kept
        {"setClip", 0, 0, 10, 10, 0, 10, 1, 1, 0, 0},             // empty: nothing at all
        {"setClip", 0, 0, 170, 10, 10, 10, 1, 1, 0, 0},           // right of the window
    };
    for (const auto &c : cases) {
        restart("memory nc 16M");
        start();
        run3("color", 255, 0, 0);
        run2("translate", c.tx, c.ty);
        run4(c.setter, c.x, c.y, c.w, c.h);
        run4("fillRect", -1000, -1000, 3000, 3000);
        const int expected = c.x1 > c.x2 ? 0 : (c.x2 - c.x1 + 1) * (c.y2 - c.y1 + 1);
        EXPECT_EQ(countPixels(0, 0, 160, 160, kRed), expected) << c.x << "," << c.y;
        if (expected) {
            EXPECT_EQ(windowPixel(c.x1, c.y1), kRed);
            EXPECT_EQ(windowPixel(c.x2, c.y2), kRed);
        }
    }
}

TEST_F(DisplayWindow, ClipLastsOneDrawingCall) {
    start();
    run3("color", 255, 0, 0);
    run4("setClip", 0, 0, 10, 10);
    run4("fillRect", 0, 0, 160, 160);
    EXPECT_EQ(countPixels(0, 0, 160, 160, kRed), 100);
    // Direct drawing in the window context afterwards reaches the whole window again.
    GrSetContext(pCurContext);
    int x1, y1, x2, y2;
    GrGetClipBox(&x1, &y1, &x2, &y2);
    EXPECT_EQ(x2, 160);
    EXPECT_EQ(y2, 160);
    run("clearClip");
    run4("fillRect", 0, 0, 160, 160);
    EXPECT_EQ(countPixels(0, 0, 160, 160, kRed), 161 * 161);
}

TEST_F(DisplayWindow, LinesAndDots) {
    start();
    run3("color", 255, 0, 0);
    const struct {
        const char *method;
        int x1, y1, x2, y2;
        std::vector<std::pair<int, int>> red;  // every red pixel, in row order
    } cases[] = {
        {"drawLine", 0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"drawDots", 0, 0, 0, 5, {{0, 0}, {0, 2}, {0, 4}}},
        {"drawDots", 5, 0, 0, 0, {{0, 0}, {2, 0}, {4, 0}}},
        {"drawDots", 3, 3, 3, 3, {{3, 3}}},
        {"drawDots", 0, 0, 5, 5, {}},
        {"drawDots", 4, -3, 4, 3, {{4, 1}, {4, 3}}},  // dots keep their step from the start
        // Ends far outside the window: the dots that fall inside are still every second pixel.
        {"drawDots", 2, -2147483647 - 1, 2, 2147483647, {{2, 0}, {2, 2}, {2, 4}}},
    };
    for (const auto &c : cases) {
        clearWindow(kWhite);
        run4(c.method, c.x1, c.y1, c.x2, c.y2);
        std::vector<std::pair<int, int>> red;
        for (int y = 0; y <= 5; y++) {
            for (int x = 0; x <= 5; x++) {
                if (windowPixel(x, y) == kRed) red.emplace_back(x, y);
            }
        }
        if (c.y2 == 2147483647) {
            EXPECT_EQ(countPixels(0, 0, 160, 160, kRed), 81);
        }
        EXPECT_EQ(red, c.red) << c.method << " " << c.x1 << "," << c.y1 << "," << c.x2 << ","
                              << c.y2;
    }
    // Translation moves both ends.
    clearWindow(kWhite);
    run2("translate", 10, 20);
    run4("drawDots", 0, 0, 4, 0);
    EXPECT_EQ(countPixels(0, 0, 160, 160, kRed), 3);
    EXPECT_EQ(windowPixel(14, 20), kRed);
}

// Draws text straight through GRX in the window context, as the reference for the natives.
void referenceText(const std::string &text, int x, int y, GrFont *font, Rgb colour) {
    GrSetContext(pCurContext);
    GrTextOption options{font,          GrAllocColor(colour.r, colour.g, colour.b),
                         GrNOCOLOR,     GR_BYTE_TEXT,
                         GR_TEXT_RIGHT, GR_ALIGN_LEFT,
                         GR_ALIGN_TOP};
    GrDrawString(text.data(), static_cast<int>(text.size()), x, y, &options);
}

std::string letters(int n) {
    std::string s;
    for (int k = 0; k < n; k++) s.push_back(static_cast<char>('A' + k % 26));
    return s;
}

// True when rows y1 .. y1 + h - 1 and y2 .. y2 + h - 1 of the window hold the same pixels.
bool sameRows(int y1, int y2, int h) {
    for (int dy = 0; dy < h; dy++) {
        for (int x = 0; x <= 160; x++) {
            if (!(windowPixel(x, y1 + dy) == windowPixel(x, y2 + dy))) return false;
        }
    }
    return true;
}

TEST_F(DisplayWindow, LongTextIsDrawnInChunksThatJoinUp) {
    start();
    ASSERT_NE(pfntPlain, nullptr) << "fonts not built";
    const std::string text = letters(100);
    const int cell = static_cast<int>(pfntPlain->h.height);
    // Each chunk of 40 is placed where the previous one ended: shifted left so that the
    // characters from `first` on start at x = 0, the drawing matches them drawn on their own.
    for (int first : {0, 35, 40, 80, 95}) {
        clearWindow(kWhite);
        const int shift = GrProportionalTextWidth(pfntPlain, text.data(), first, GR_BYTE_TEXT);
        run("drawString", "(III)V", {100, -shift, 10});
        referenceText(text.substr(first), 0, 40, pfntPlain, kBlack);
        EXPECT_GT(countPixels(0, 10, 160, 10 + cell - 1, kBlack), 0);
        EXPECT_TRUE(sameRows(10, 40, cell)) << "from character " << first;
    }
}

TEST_F(DisplayWindow, TextArgumentsAndFonts) {
    start();
    ASSERT_NE(pfntPlain, nullptr) << "fonts not built";
    const int cell = static_cast<int>(pfntPlain->h.height);
    struct Case {
        const char *what;
        void (*draw)(DisplayWindow *);
        std::string reference;  // drawn plain at (2, 40); empty: nothing drawn
        bool bold;
    };
    const Case cases[] = {
        {"chars to the end",
         [](DisplayWindow *t) {
             t->run("drawChars", "(IIIII)V", {5, 2, 3, 2, 10});
         },
         "CDE", false},
        {"chars past the end",
         [](DisplayWindow *t) {
             t->run("drawChars", "(IIIII)V", {5, 3, 3, 2, 10});
         },
         "", false},
        {"negative start",
         [](DisplayWindow *t) {
             t->run("drawChars", "(IIIII)V", {5, -1, 2, 2, 10});
         },
         "", false},
        {"negative count",
         [](DisplayWindow *t) {
             t->run("drawChars", "(IIIII)V", {5, 0, -1, 2, 10});
         },
         "", false},
        {"no characters",
         [](DisplayWindow *t) {
             t->run("drawChars", "(IIIII)V", {5, 0, 0, 2, 10});
         },
         "", false},
        {"null string", [](DisplayWindow *t) { t->run("drawNullString"); }, "", false},
        {"high byte dropped", [](DisplayWindow *t) { t->run2("drawWideChar", 2, 10); }, "A", false},
        {"bold style",
         [](DisplayWindow *t) {
             t->run("font", "(I)V", {1});
             t->run("drawString", "(III)V", {4, 2, 10});
         },
         "ABCD", true},
        {"style 2 is plain",
         [](DisplayWindow *t) {
             t->run("font", "(I)V", {2});
             t->run("drawString", "(III)V", {4, 2, 10});
         },
         "ABCD", false},
        {"null font keeps bold",
         [](DisplayWindow *t) {
             t->run("font", "(I)V", {1});
             t->run("nullFont");
             t->run("drawString", "(III)V", {4, 2, 10});
         },
         "ABCD", true},
        {"translated",
         [](DisplayWindow *t) {
             t->run2("translate", 2, 10);
             t->run("drawString", "(III)V", {4, 0, 0});
         },
         "ABCD", false},
    };
    for (const Case &c : cases) {
        restart("memory nc 16M");
        start();
        c.draw(this);
        if (!c.reference.empty())
            referenceText(c.reference, 2, 40, c.bold ? pfntBold : pfntPlain, kBlack);
        EXPECT_TRUE(sameRows(10, 40, cell)) << c.what;
        if (c.reference.empty()) {
            EXPECT_EQ(countPixels(0, 0, 160, 60, kBlack), 0) << c.what;
        } else {
            EXPECT_GT(countPixels(0, 10, 160, 10 + cell, kBlack), 0) << c.what;
        }
        // Drawing leaves the plain font current.
        EXPECT_EQ(pfntCurrent, pfntPlain) << c.what;
        EXPECT_EQ(nCurrentFontID, 0) << c.what;
    }
}

TEST_F(DisplayWindow, Polygons) {
    start();
    run3("color", 255, 0, 0);
    const struct {
        int count, xLength, yLength;
        bool drawn;
    } cases[] = {
        {3, 3, 3, true},  {4, 4, 4, true},  {2, 3, 3, false},
        {4, 3, 4, false}, {4, 4, 3, false}, {0, 0, 0, false},
    };
    for (const auto &c : cases) {
        clearWindow(kWhite);
        run("polygon", "(III)V", {c.count, c.xLength, c.yLength});
        if (c.drawn) {
            // The triangle (10, 10), (30, 10), (10, 30) with its outline.
            EXPECT_EQ(windowPixel(10, 10), kRed);
            EXPECT_EQ(windowPixel(30, 10), kRed);
            EXPECT_EQ(windowPixel(10, 30), kRed);
            EXPECT_EQ(windowPixel(15, 15), kRed);
            EXPECT_EQ(windowPixel(25, 25), kWhite);
            EXPECT_EQ(windowPixel(9, 10), kWhite);
        } else {
            EXPECT_EQ(countPixels(0, 0, 40, 40, kRed), 0) << c.count << " " << c.xLength;
        }
    }
    clearWindow(kWhite);
    run("polygonNull");
    EXPECT_EQ(countPixels(0, 0, 40, 40, kRed), 0);
    // Translation moves every point.
    run2("translate", 100, 50);
    run("polygon", "(III)V", {3, 3, 3});
    EXPECT_EQ(windowPixel(110, 60), kRed);
    EXPECT_EQ(windowPixel(10, 10), kWhite);
}

TEST_F(DisplayWindow, CopiesCombineWithTheDrawOperation) {
    start();
    const Rgb window{0x30, 0x0F, 0xF0};
    const Rgb source{0x5A, 0xF0, 0x3C};
    const struct {
        int op;
        Rgb result;
    } cases[] = {
        {1, source},
        {2, {0x30 & 0x5A, 0x0F & 0xF0, 0xF0 & 0x3C}},
        {3, {0x30 | 0x5A, 0x0F | 0xF0, 0xF0 | 0x3C}},
        {4, {0x30 ^ 0x5A, 0x0F ^ 0xF0, 0xF0 ^ 0x3C}},
        {7, source},  // no operation of its own: overwrite
    };
    run2("newImage", 20, 20);
    run3("imageColor", source.r, source.g, source.b);
    run4("imageFill", 0, 0, 20, 20);
    for (const auto &c : cases) {
        clearWindow(window);
        run("drawOp", "(I)V", {c.op});
        run("copyImageToWindow", "(IIIIII)V", {0, 0, 5, 5, 50, 60});
        EXPECT_EQ(windowPixel(50, 60), c.result) << "op " << c.op;
        EXPECT_EQ(windowPixel(54, 64), c.result) << "op " << c.op;
        EXPECT_EQ(windowPixel(55, 64), window) << "op " << c.op;
        EXPECT_EQ(windowPixel(54, 65), window) << "op " << c.op;
    }
}

TEST_F(DisplayWindow, CopiesBetweenSurfaces) {
    start();
    run2("newImage", 20, 20);
    run3("imageColor", 0, 0, 0);
    run4("imageFill", 0, 0, 20, 20);

    // From the window into the image: the image gets the window's pixels.
    clearWindow(kWhite);
    GrSetContext(pCurContext);
    GrPlot(3, 4, GrAllocColor(255, 0, 0));
    run("copyWindowToImage", "(IIIIII)V", {0, 0, 10, 10, 5, 5});
    EXPECT_EQ(imagePixel(image(), 8, 9), kRed);
    EXPECT_EQ(imagePixel(image(), 5, 5), kWhite);
    EXPECT_EQ(imagePixel(image(), 4, 5), kBlack);
    EXPECT_EQ(imagePixel(image(), 15, 15), kBlack);

    // Within the window, overlapping: the source rectangle is read before it is overwritten.
    clearWindow(kWhite);
    run3("color", 255, 0, 0);
    run4("fillRect", 0, 0, 4, 1);
    run("copyWithinWindow", "(IIIIII)V", {0, 0, 8, 1, 2, 0});
    EXPECT_EQ(countPixels(0, 0, 10, 0, kRed), 6);
    EXPECT_EQ(windowPixel(1, 0), kRed);
    EXPECT_EQ(windowPixel(5, 0), kRed);
    EXPECT_EQ(windowPixel(6, 0), kWhite);

    // The destination is translated, the source rectangle is not.
    clearWindow(kWhite);
    run4("fillRect", 0, 0, 1, 1);
    run2("translate", 100, 100);
    run("copyWithinWindow", "(IIIIII)V", {0, 0, 1, 1, 0, 0});
    EXPECT_EQ(windowPixel(100, 100), kRed);

    // A copy of the whole window takes the margin along (edge rule on the source).
    run2("translate", -100, -100);
    clearWindow(kWhite);
    GrSetContext(pCurContext);
    GrPlot(160, 160, GrAllocColor(255, 0, 0));
    run2("newImage", 200, 200);
    run("copyWindowToImage", "(IIIIII)V", {0, 0, 160, 160, 0, 0});
    EXPECT_EQ(imagePixel(image(), 160, 160), kRed);

    // No source: nothing happens.
    clearWindow(kWhite);
    run("copyNull");
    EXPECT_EQ(countPixels(0, 0, 40, 40, kWhite), 41 * 41);
}

TEST_F(DisplayWindow, CopiesHonourTheClipRectangle) {
    start();
    run2("newImage", 20, 20);
    run3("imageColor", 255, 0, 0);
    run4("imageFill", 0, 0, 20, 20);
    run4("setClip", 0, 0, 5, 5);
    run("copyImageToWindow", "(IIIIII)V", {0, 0, 20, 20, 0, 0});
    EXPECT_EQ(countPixels(0, 0, 30, 30, kRed), 25);
}

TEST_F(DisplayWindow, ImageClipStopsOnePixelShortOfItsSize) {
    start();
    run2("newImage", 20, 20);
    run3("imageColor", 0, 0, 0);
    run4("imageFill", 0, 0, 20, 20);
    run3("imageColor", 255, 0, 0);
    run4("imageClip", 0, 0, 20, 20);
    run4("imageFill", 0, 0, 20, 20);
    EXPECT_EQ(imagePixel(image(), 18, 18), kRed);
    EXPECT_EQ(imagePixel(image(), 19, 0), kBlack);
    EXPECT_EQ(imagePixel(image(), 0, 19), kBlack);

    // The same rectangle on the window reaches columns and rows 0 to 19.
    run3("color", 255, 0, 0);
    run4("setClip", 0, 0, 20, 20);
    run4("fillRect", 0, 0, 100, 100);
    EXPECT_EQ(countPixels(0, 0, 40, 40, kRed), 400);
}

TEST_F(DisplayWindow, CursorToggles) {
    start();
    // Colour display: blue over anything else, white over blue.
    run4("drawCursor", 10, 10, 4, 6);
    EXPECT_EQ(countPixels(0, 0, 40, 40, kBlue), 24);
    EXPECT_EQ(windowPixel(13, 15), kBlue);
    run4("drawCursor", 10, 10, 4, 6);
    EXPECT_EQ(countPixels(0, 0, 40, 40, kWhite), 41 * 41);

    // Over a box whose top-left pixel the application painted blue: white.
    run3("color", 0, 0, 255);
    run4("fillRect", 20, 20, 1, 1);
    run3("color", 255, 0, 0);
    run4("fillRect", 21, 20, 3, 3);
    run4("drawCursor", 20, 20, 4, 4);
    EXPECT_EQ(countPixels(20, 20, 23, 23, kWhite), 16);

    // A box reaching the last column and row also covers the margin; translation applies.
    run2("translate", 100, 100);
    run4("drawCursor", 50, 50, 10, 10);
    EXPECT_EQ(windowPixel(160, 160), kBlue);
    EXPECT_EQ(windowPixel(150, 150), kBlue);
    EXPECT_EQ(windowPixel(149, 150), kWhite);
}

TEST_F(DisplayWindow, CursorIsBlackOnBlackAndWhiteDisplays) {
    nGetVMIsColor = 0;
    restart("memory");
    start();
    run4("drawCursor", 0, 0, 3, 3);
    EXPECT_EQ(countPixels(0, 0, 10, 10, kBlack), 9);
    run4("drawCursor", 0, 0, 3, 3);
    EXPECT_EQ(countPixels(0, 0, 10, 10, kBlack), 0);
}

TEST_F(DisplayWindow, OnlyTheMainWindowAndImagesAreSurfaces) {
    start();
    EXPECT_EQ(SurfaceGetType(0), kSurfaceNone);
    EXPECT_EQ(SurfaceGetType(globalMainWin), kSurfaceMainWindow);
    run2("newImage", 4, 4);
    EXPECT_EQ(SurfaceGetType(image()), kSurfaceImage);
    EXPECT_EQ(SurfaceGetType(staticRef("g", "Lmivo/fx/Graphics;")), kSurfaceNone);

    // A graphics object on a plain window draws nothing.
    run("plainWindowGraphics");
    EXPECT_EQ(objectField(staticRef("g", "Lmivo/fx/Graphics;"), 1), kSurfaceNone);
    EXPECT_EQ(SurfaceGetType(
                  static_cast<ObjectRef>(objectField(staticRef("g", "Lmivo/fx/Graphics;"), 0))),
              kSurfaceNone);
    run3("color", 255, 0, 0);
    run4("fillRect", 0, 0, 160, 160);
    run4("drawCursor", 0, 0, 10, 10);
    EXPECT_EQ(countPixels(0, 0, 160, 160, kWhite), 161 * 161);
    run("free");  // the native that only returns 0
}

TEST_F(DisplayWindow, NewGraphicsStartsInItsDefaultState) {
    start();
    ObjectRef g = staticRef("g", "Lmivo/fx/Graphics;");
    const int expected[12] = {0, kSurfaceMainWindow, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
    for (int slot = 1; slot < 12; slot++) {
        EXPECT_EQ(objectField(g, slot), expected[slot]) << "slot " << slot;
    }
    run3("color", 1, 2, 3);
    run("font", "(I)V", {1});
    run("drawOp", "(I)V", {4});
    run2("translate", 3, 4);
    run2("translate", 3, 4);
    g = staticRef("g", "Lmivo/fx/Graphics;");
    EXPECT_EQ(objectField(g, kGraphicsColor), 0x010203);
    EXPECT_EQ(objectField(g, kGraphicsFontBold), 1);
    EXPECT_EQ(objectField(g, kGraphicsDrawOp), 4);
    EXPECT_EQ(objectField(g, kGraphicsTransX), 6);
    EXPECT_EQ(objectField(g, kGraphicsTransY), 8);
}

}  // namespace
