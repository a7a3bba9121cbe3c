// Test support for the display suites: a VM on the display fixture archive with the headless
// graphics driver, its main window started, and readers of window, screen and image pixels.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "archive_support.h"
#include "natives/display/display.h"
#include "natives/display/image.h"
#include "state/settings.h"
#include "vm_fixture.h"

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};
inline std::ostream &operator<<(std::ostream &out, const Rgb &c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};

inline Rgb colourOf(GrColor c) {
    Rgb rgb{};
    GrQueryColor(c, &rgb.r, &rgb.g, &rgb.b);
    return rgb;
}

// A pixel of the window context (the margin at column W and row H included).
inline Rgb windowPixel(int x, int y) {
    GrSetContext(pCurContext);
    return colourOf(GrPixel(x, y));
}

// A pixel of the whole screen.
inline Rgb screenPixel(int x, int y) {
    GrSetContext(nullptr);
    Rgb c = colourOf(GrPixel(x, y));
    GrSetContext(pCurContext);
    return c;
}

// A pixel of an image's frame.
inline Rgb imagePixel(ObjectRef image, int x, int y) {
    GrSetContext(imageContextOf(image));
    Rgb c = colourOf(GrPixel(x, y));
    GrSetContext(pCurContext);
    return c;
}

// The display tests' VM: GRX20DRV selects the headless driver (16M colours unless a test asks
// for another mode), the fonts come from the build tree, and every test starts from a fresh
// graphics layer and display state. start() runs DrawTest.start, which creates the main window.
class DisplayTest : public testing::Test {
  public:
    void SetUp() override { restart("memory nc 16M"); }

    void TearDown() override {
        vm_.reset();
        resetDisplayState();
        GrShutdown();
        nGetVMIsColor = savedColour_;
        g_mainWinWidth = savedWidth_;
        g_mainWinHeight = savedHeight_;
    }

    // Starts over with another GRX20DRV text (and whatever settings the caller changed).
    void restart(const char *driver) {
        vm_.reset();
        resetDisplayState();
        GrShutdown();
        driver_.reset();  // restores the variable before the new value is set
        driver_ = std::make_unique<ScopedEnv>("GRX20DRV", driver);
        vm_ = std::make_unique<TestVm>(std::vector<std::string>{fixturePath("display.tsk")});
    }

    void start() { run("start"); }

    // Runs a static method of DrawTest with int arguments and expects no VM error.
    void run(const char *method, const char *descriptor = "()V", std::vector<Var> args = {}) {
        ASSERT_TRUE(vm_->runStatic("DrawTest", method, descriptor, args)) << method;
        ASSERT_STREQ(vm_->errorMessage(), "") << method;
    }
    void run4(const char *method, int a, int b, int c, int d) {
        run(method, "(IIII)V", {a, b, c, d});
    }
    void run3(const char *method, int a, int b, int c) { run(method, "(III)V", {a, b, c}); }
    void run2(const char *method, int a, int b) { run(method, "(II)V", {a, b}); }

    Var staticVar(const char *field, const char *descriptor) {
        return vm_->staticVar("DrawTest", field, descriptor);
    }
    ObjectRef staticRef(const char *field, const char *descriptor) {
        return static_cast<ObjectRef>(staticVar(field, descriptor));
    }
    ObjectRef image() { return staticRef("img", "Lmivo/fx/Image;"); }
    int staticInt(const char *field) { return staticVar(field, "I"); }
    // Element k of the static int array DrawTest.ints.
    int intsAt(int k) {
        Var *arr = objectPtr(staticRef("ints", "[I"));
        return reinterpret_cast<const int32_t *>(arrayElements(arr))[k];
    }

    // Fills the whole window, margin included, with one colour.
    void clearWindow(Rgb c) {
        GrSetContext(pCurContext);
        GrFilledBox(0, 0, g_mainWinWidth, g_mainWinHeight, GrAllocColor(c.r, c.g, c.b));
    }

    // Number of pixels of colour `c` in the window box (x1, y1)-(x2, y2), inclusive.
    int countPixels(int x1, int y1, int x2, int y2, Rgb c) {
        int n = 0;
        for (int y = y1; y <= y2; y++) {
            for (int x = x1; x <= x2; x++) n += windowPixel(x, y) == c;
        }
        return n;
    }

    std::unique_ptr<TestVm> vm_;
    std::unique_ptr<ScopedEnv> driver_;
    ScopedEnv fonts_{"GRXFONT", MIVO_BUILD_DIR};
    ScopedEnv events_{"MIVO_EVENTS", nullptr};
    ScopedEnv screenshot_{"MIVO_SCREENSHOT", nullptr};
    int savedColour_ = nGetVMIsColor;
    int savedWidth_ = g_mainWinWidth;
    int savedHeight_ = g_mainWinHeight;
};
