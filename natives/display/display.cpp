// The emulated screen: display start-up and shut-down, the shared drawing routines (window edge
// rule, clipping to a context, the cursor, surface types) and the window and main-window natives.
#include "natives/display/display.h"

#include <cstdio>
#include <cstring>

#include "natives/system/clock.h"
#include "platform/system/sleep.h"
#include "state/settings.h"

int nXltOffX = 0;
int nXltOffY = 0;
GrContext *pCurContext = nullptr;
GrFont *pfntPlain = nullptr;
GrFont *pfntBold = nullptr;
GrFont *pfntCurrent = nullptr;
int nCurrentFontID = 0;
char szError[32];
ObjectRef globalMainWin = 0;
int globalTimerInterval = 0;
int globalTimerStart = 0;
int nRunning = 0;
VmClass *mainWinClass = nullptr;
VmClass *imageClass = nullptr;

namespace {

// The cursor colour, chosen on the first cursor drawing and kept from then on.
GrColor clrCursor = 0;
bool cursorColourChosen = false;

// The window context exists and the screen is in graphics mode.
bool windowUp = false;

void unloadFonts() {
    if (pfntBold) GrUnloadFont(pfntBold);
    if (pfntPlain) GrUnloadFont(pfntPlain);
    pfntBold = pfntPlain = pfntCurrent = nullptr;
    nCurrentFontID = 0;
}

const char *fail(const char *text) {
    std::snprintf(szError, sizeof szError, "%s", text);
    return szError;
}

}  // namespace

void applyWindowEdge(int32_t &x2, int32_t &y2) {
    if (x2 == g_mainWinWidth - 1) x2 = g_mainWinWidth;
    if (y2 == g_mainWinHeight - 1) y2 = g_mainWinHeight;
}

const char *initPalmEmul() {
    // From here on the display layer's clock is the VM's, going on from the stamp reached so
    // far: with the headless driver its virtual time then drives timers and sleeps alike.
    continueClockWith(grxNowMillis);
    setSleepFunction(grxSleepMillis);

    const int w = g_mainWinWidth;
    const int h = g_mainWinHeight;
    GrSetMode(GR_default_graphics);
    GrSetContext(nullptr);
    nXltOffX = wrapSub(GrScreenX(), w) >> 1;
    nXltOffY = wrapSub(GrScreenY(), h) >> 1;
    // Screenshots of the window alone take this rectangle.
    GrSetWindowArea(nXltOffX, nXltOffY, w, h);

    // A second start-up replaces what the first one made instead of leaking it.
    if (pCurContext) GrDestroyContext(pCurContext);
    unloadFonts();
    pCurContext = GrCreateSubContext(nXltOffX, nXltOffY, wrapAdd(nXltOffX, w), wrapAdd(nXltOffY, h),
                                     GrScreenContext(), nullptr);
    windowUp = pCurContext != nullptr;
    if (!pCurContext) return fail("Couldn't create window.");
    GrSetContext(pCurContext);
    GrSetClipBox(0, 0, w, h);

    pfntPlain = GrLoadFont("helv11.fnt");
    if (!pfntPlain) return fail("Couldn't load plain font.");
    pfntBold = GrLoadFont("helv11b.fnt");
    if (!pfntBold) return fail("Couldn't load bold font.");
    pfntCurrent = pfntPlain;
    nCurrentFontID = 0;

    GrFilledBox(0, 0, w, h, GrWhite());
    return nullptr;
}

void WinEraseWindow() {
    GrFilledBox(0, 0, g_mainWinWidth, g_mainWinHeight, GrWhite());
}

void WinClipRectangleC(const GrContext *context, int32_t rect[4]) {
    const int32_t limitX = context->gc_xcliphi;
    const int32_t limitY = context->gc_ycliphi;
    int32_t right = satAdd(rect[0], rect[2]);
    int32_t bottom = satAdd(rect[1], rect[3]);
    rect[2] = satSub(right < limitX ? right : limitX, rect[0]);
    rect[3] = satSub(bottom < limitY ? bottom : limitY, rect[1]);
}

void DrawCursor(const int32_t rect[4]) {
    const int32_t x1 = rect[0];
    const int32_t y1 = rect[1];
    int32_t x2 = lastOf(rect[0], rect[2]);
    int32_t y2 = lastOf(rect[1], rect[3]);
    applyWindowEdge(x2, y2);
    if (!cursorColourChosen) {
        clrCursor = nGetVMIsColor ? GrAllocColor(0, 0, 255) : GrBlack();
        cursorColourChosen = true;
    }
    GrColor colour = GrPixel(x1, y1) != clrCursor ? clrCursor : GrWhite();
    GrFilledBox(x1, y1, x2, y2, colour);
}

int SurfaceGetType(ObjectRef object) {
    if (object == 0) return kSurfaceNone;
    if (!mainWinClass) mainWinClass = getClass(createUtfString("mivo/ui/MainWindow"));
    if (!imageClass) imageClass = getClass(createUtfString("mivo/fx/Image"));
    // The lookups may have loaded classes, so the object is reached only now. The surface field
    // may hold anything that malformed code stored there.
    Var *obj = liveObjectPtr(static_cast<Var>(object));
    if (!obj) return kSurfaceNone;
    VmClass *cls = objectClass(obj);
    if (!cls) return kSurfaceNone;
    if (mainWinClass && compatible(cls, mainWinClass)) return kSurfaceMainWindow;
    if (imageClass && compatible(cls, imageClass)) return kSurfaceImage;
    return kSurfaceNone;
}

// ---- Natives of the window and main-window classes -----------------------------------------

Var WindowCreate(Var *args) {
    const ObjectRef self = static_cast<ObjectRef>(args[0]);
    objectField(self, 0) = 0;
    objectField(self, 1) = 0;
    objectField(self, 2) = g_mainWinWidth;
    objectField(self, 3) = g_mainWinHeight;
    return 0;
}

Var MainWinCreate(Var *args) {
    if (const char *error = initPalmEmul()) {
        std::fprintf(stderr, "mivo: %s\n", error);
        return 0;
    }
    globalMainWin = static_cast<ObjectRef>(args[0]);
    return 0;
}

bool windowDrawable() {
    return windowUp;
}

Var MainWinExit(Var *args) {
    windowUp = false;
    unloadFonts();
    GrSetMode(GR_default_text);
    nExitCode = args[1];
    nRunning = 0;
    return 0;
}

Var MainWinSetTimerInterval(Var *args) {
    globalTimerInterval = args[1];
    globalTimerStart = currentTimeStamp();
    return 0;
}

bool cursorColourOf(GrColor *colour) {
    *colour = clrCursor;
    return cursorColourChosen;
}

void setCursorColour(bool chosen, GrColor colour) {
    cursorColourChosen = chosen;
    clrCursor = colour;
}

void resetDisplayState() {
    if (pCurContext) GrDestroyContext(pCurContext);
    pCurContext = nullptr;
    windowUp = false;
    unloadFonts();
    nXltOffX = nXltOffY = 0;
    GrSetWindowArea(0, 0, 0, 0);
    szError[0] = '\0';
    globalMainWin = 0;
    globalTimerInterval = globalTimerStart = 0;
    nRunning = 0;
    mainWinClass = imageClass = nullptr;
    clrCursor = 0;
    cursorColourChosen = false;
}
