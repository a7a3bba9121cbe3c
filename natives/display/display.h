// The emulated handheld screen: a W x H window centred in the GRX graphics mode, the shared
// display state that the drawing natives use, the small routines they share (surface types, the
// window edge rule, clipping a rectangle to a context, the text cursor) and the natives of the
// window and main-window classes.
#pragma once

#include <cstdint>

#include "loader/classes.h"
#include "memory/heap.h"
#include "platform/grx/grx.h"
#include "state/types.h"

// Screen position of the window's pixel (0, 0); the event loop subtracts it from mouse positions.
extern int nXltOffX;
extern int nXltOffY;
// The window's drawing context (a sub-context of the screen, W + 1 by H + 1 pixels: column W and
// row H are a margin no application coordinate names). Null until the main window is created.
// Drawing into an image replaces it for the length of one native call.
extern GrContext *pCurContext;
// The two fonts of all text, and the one that drawing and measuring use at the moment.
extern GrFont *pfntPlain;
extern GrFont *pfntBold;
extern GrFont *pfntCurrent;
extern int nCurrentFontID;  // 0: pfntCurrent is the plain font, 1: the bold one
// Text of the last display start-up failure.
extern char szError[32];
// The main window object, 0 until MainWinCreate succeeds.
extern ObjectRef globalMainWin;
// The application's timer interval in milliseconds, and the stamp at which it last began.
extern int globalTimerInterval;
extern int globalTimerStart;
// 1 while the event loop runs; MainWinExit clears it.
extern int nRunning;
// The classes of the two drawing surfaces, looked up on first use.
extern VmClass *mainWinClass;
extern VmClass *imageClass;

// Surface types of an object that a graphics object draws on.
enum SurfaceType { kSurfaceNone = 0, kSurfaceMainWindow = 1, kSurfaceImage = 2 };

// Starts the display: graphics mode, the window context, the fonts, a white window. Null on
// success, else the failure text (in szError).
const char *initPalmEmul();
// True from a display start-up that made the window context until MainWinExit: drawing into
// the window is ignored outside that time.
bool windowDrawable();
// Fills the whole window, margin included, with white in the current context.
void WinEraseWindow();
// Cuts the right and bottom edges of the rectangle {x, y, width, height} to the high clip limits
// that `context` was created with; the left and top edges stay.
void WinClipRectangleC(const GrContext *context, int32_t rect[4]);
// Toggles the cursor box {x, y, width, height} in the current context: the cursor colour over
// anything else, white over the cursor colour.
void DrawCursor(const int32_t rect[4]);
// 1 for a main window (or subclass), 2 for an image, 0 for anything else and for null.
int SurfaceGetType(ObjectRef object);

// The window edge rule: a right edge at W - 1 becomes W and a bottom edge at H - 1 becomes H, so
// boxes that reach the last column or row of the screen also cover the margin.
void applyWindowEdge(int32_t &x2, int32_t &y2);

// 32-bit wrapping arithmetic, as the Java side computes: for state that must read back as it
// was set (a translation, a clip origin).
inline int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Saturating arithmetic for the coordinates given to GRX: a sum past the int range stays at its
// end instead of wrapping to the other side, so a rectangle with a huge width reaches the right
// edge rather than having its corners swapped.
inline int32_t saturate(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}
inline int32_t satAdd(int32_t a, int32_t b) {
    return saturate(int64_t{a} + b);
}
inline int32_t satSub(int32_t a, int32_t b) {
    return saturate(int64_t{a} - b);
}
// The inclusive far edge of a span that starts at `start` and is `size` long.
inline int32_t lastOf(int32_t start, int32_t size) {
    return saturate(int64_t{start} + size - 1);
}

// Makes an image's context the target of drawing for the life of the object: pCurContext
// points at it and it is current. Afterwards pCurContext is the window context again, and that
// is current (the screen while the window is not up).
class ContextSwap {
  public:
    explicit ContextSwap(GrContext *target) : saved_(pCurContext) {
        pCurContext = target;
        GrSetContext(target);
    }
    ~ContextSwap() {
        pCurContext = saved_;
        GrSetContext(windowDrawable() ? saved_ : nullptr);
    }
    ContextSwap(const ContextSwap &) = delete;
    ContextSwap &operator=(const ContextSwap &) = delete;
    // The window context that was in pCurContext before.
    GrContext *windowContext() const { return saved_; }

  private:
    GrContext *saved_;
};

// Slot `n` (counted from 0) of the object `ref`; valid until the next allocation.
inline Var &objectField(ObjectRef ref, int n) {
    return objectPtr(ref)[1 + n];
}

Var WindowCreate(Var *args);
Var MainWinCreate(Var *args);
Var MainWinExit(Var *args);
Var MainWinSetTimerInterval(Var *args);

// The cursor colour and whether it has been chosen yet, which a suspended run keeps.
bool cursorColourOf(GrColor *colour);
void setCursorColour(bool chosen, GrColor colour);

// Forgets the display state (classes, cursor colour, fonts, contexts, the main window) so that
// another VM can start the display afresh in the same process, as the test suites do.
void resetDisplayState();
