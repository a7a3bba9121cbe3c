// The graphics and input layer that stands in for the GRX 2 library: modes, drawing contexts,
// colours, drawing, bitmap fonts and mouse/keyboard events, with GRX's names and meanings.
//
// Two drivers show the screen: "sdl" (an SDL2 window) and "memory" (no window; input from a
// script); the WebAssembly build has "web" (the page's canvas, web_driver.cpp) in place of sdl.
// GRX20DRV picks the driver and the graphics mode ("DRIVER gw W gh H nc COLOURS", the default mode
// being 640 x 480 with 16 colours); without a driver name the layer takes sdl when a display is
// there (DISPLAY or WAYLAND_DISPLAY) and SDL2 can open it, else memory. A colour count up to 16
// gives 16 palette colours, up to 256 gives 256, then 32K (5-5-5), 64K (5-6-5) and 16M (8-8-8)
// packed RGB. Mode widths and heights go up to 16384.
//
// Environment of the memory driver:
//   MIVO_EVENTS=FILE      the input script, one event a line (see below); without it, or at its
//                         end, every wait for an event returns Alt+F4 (key 0x16B).
//   MIVO_SCREENSHOT=FILE  a PNG that receives the last graphics screen when the program leaves
//                         graphics mode (GrSetMode(GR_default_text)) or ends (GrShutdown).
//   MIVO_SCREENSHOT_AREA=window   that PNG holds only the window's pixels (the rectangle the
//                         program gave GrSetWindowArea, cut to the screen); `screen`, the
//                         default, the whole screen. Any other value is reported and taken as
//                         screen, as is window when no window area is on the screen.
// Environment of the sdl driver:
//   MIVO_RECORD=FILE      every event delivered is written there, with the waits between events,
//                         in the MIVO_EVENTS format, so a session played by hand replays headless.
//   MIVO_SCREENSHOT=FILE, MIVO_SCREENSHOT_AREA   as for the memory driver.
//
// MIVO_EVENTS script format. Blank lines and text from '#' on are ignored; numbers are decimal
// or 0x-prefixed hexadecimal; X and Y are screen pixels.
//   wait MS                   let MS milliseconds pass (virtual time: nothing sleeps)
//   move X Y                  the mouse moves to (X, Y)
//   down X Y [left|right|middle]   a button goes down at (X, Y) (left unless named)
//   up X Y [left|right|middle]     a button goes up at (X, Y)
//   key CODE [KBSTAT]         a key press: CODE is the GRX key code (ASCII, or 0x100 + scan code
//                             for extended keys) or a quoted character such as 'a'; KBSTAT the
//                             shift state bits (GR_KB_*), 0 unless given
//   text CHARACTERS           one key press per character of the rest of the line
//   event FLAGS X Y [KEY [KBSTAT]]  one raw event with any combination of GR_M_* flags
//   screenshot FILE           write the screen (or, in text mode, the last graphics screen) to
//                             the PNG file FILE (the rest of the line, blanks included)
//   screenshot FILE window    the same, of the window's pixels alone (see MIVO_SCREENSHOT_AREA);
//                             the last word of the line, after a blank, says so
//   suspend                   a request to close, as the window's close button gives: Alt+F4,
//                             which a VM keeping its state in a file takes as the moment to
//                             write it
//   end                       the script ends here; Alt+F4 follows
// Each event line is one event, taken when the program next asks for one. A bad line is
// reported on stderr with its line number, and the script is then not used at all.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// ---- Colours -------------------------------------------------------------------------------

// A colour value: the pixel value in the low 24 bits and the write operation in bits 24 to 27.
using GrColor = int32_t;

constexpr GrColor GrWRITE = 0;
constexpr GrColor GrXOR = 0x01000000;
constexpr GrColor GrOR = 0x02000000;
constexpr GrColor GrAND = 0x03000000;
// XOR with 0: drawing with it changes nothing (a text background that is left untouched).
constexpr GrColor GrNOCOLOR = GrXOR | 0;
constexpr GrColor GrCVALUEMASK = 0x00FFFFFF;

// Palette modes (16 and 256 colours): rounds each component to the DAC's 6 bits; returns an entry
// already in use with exactly that colour (raising its use count), else a free entry set to it,
// else the nearest entry in use, whatever its error. Black (entry 0) and white (entry 15) belong
// to the mode: they are found like any colour in use but never handed out as free or redefined.
// RGB modes: the packed colour. Never GrNOCOLOR.
GrColor GrAllocColor(int r, int g, int b);
// Lowers the use count of a palette entry; entries reaching 0 are free again (black and white
// never are). Ignores anything that is not an entry of the current palette, and does nothing in
// RGB modes.
void GrFreeColor(GrColor c);
// (0, 0, 0) and (255, 255, 255): entries 0 and 15 in palette modes.
GrColor GrBlack();
GrColor GrWhite();
// The red, green and blue (0 to 255) that the colour shows as.
void GrQueryColor(GrColor c, int *r, int *g, int *b);
// Number of colours of the current mode.
long GrNumColors();

// ---- Modes ---------------------------------------------------------------------------------

enum GrGraphicsMode {
    GR_default_text = 1,      // text mode (tw x th from GRX20DRV, 80 x 25 by default)
    GR_default_graphics = 5,  // the graphics mode of GRX20DRV, 640 x 480 x 16 by default
};

// Sets a mode; a graphics mode starts black, with the standard palette and the screen as the
// current context. Returns 1 on success, 0 for a mode value other than the two above.
int GrSetMode(int mode);
// Width and height of the mode in force.
int GrScreenX();
int GrScreenY();

// The rectangle of the screen, (x, y) its top-left corner, that the program shows its window
// in: screenshots of the window alone take these pixels. The display code above this layer
// sets it when it places its window; it stays through mode changes (the picture written on
// leaving graphics mode still has its window) until it is set again or GrShutdown. A width or
// height of 0 or less forgets it.
void GrSetWindowArea(int x, int y, int width, int height);

// Writes the MIVO_SCREENSHOT picture if the program is still in graphics mode, closes the
// window and forgets all state, so that the next call starts afresh and reads the environment
// again. Registered with atexit when the layer starts; safe to call more than once.
void GrShutdown();

// ---- Contexts ------------------------------------------------------------------------------

namespace grx {
struct Frame;  // pixel storage shared by the contexts that draw into it
}

// Frame modes; only the one matching the screen mode (GrCoreFrameMode) can be created.
enum GrFrameMode {
    GR_frameUndef = 0,
    GR_frameRAM4 = 1,    // 16 colours
    GR_frameRAM8 = 2,    // 256 colours
    GR_frameRAM16 = 3,   // 32K and 64K colours
    GR_frameRAM32L = 4,  // 16M colours
};

// A drawing target: a rectangle of a frame. All limits are inclusive and in the context's own
// coordinates, whose origin is the rectangle's top-left corner.
struct GrContext {
    std::shared_ptr<grx::Frame> gc_frame;
    int gc_xoffset = 0, gc_yoffset = 0;  // position of the origin in the frame
    int gc_xmax = -1, gc_ymax = -1;      // width - 1 and height - 1
    int gc_xcliplo = 0, gc_ycliplo = 0;  // clip box
    int gc_xcliphi = -1, gc_ycliphi = -1;
    bool gc_onheap = false;  // allocated by the layer, so GrDestroyContext deletes it
};

GrFrameMode GrCoreFrameMode();
// An off-screen frame of w x h pixels in the screen's memory format; its pixels are not
// cleared. `memory` must be null (the layer always allocates the pixels itself). Fills and
// returns `where` when given, else a new context. Null on failure, for a side above 65535 and
// for more than 2^26 pixels.
GrContext *GrCreateFrameContext(GrFrameMode md, int w, int h, char *memory[4], GrContext *where);
// The context of the inclusive box (x1, y1)-(x2, y2) of `parent` (null: the screen), corners
// sorted, trimmed to the extent of the parent's frame. Null when the box lies wholly outside.
GrContext *GrCreateSubContext(int x1, int y1, int x2, int y2, const GrContext *parent,
                              GrContext *where);
// Releases a context made by the two calls above. The screen and current contexts are kept.
void GrDestroyContext(GrContext *context);
// Copies `context` (null: the screen) into the current context: later clip changes affect the
// copy only.
void GrSetContext(const GrContext *context);
GrContext *GrCurrentContext();
const GrContext *GrScreenContext();
// Clip box of the current context: corners sorted and cut to the context (it may end up empty).
void GrSetClipBox(int x1, int y1, int x2, int y2);
void GrGetClipBox(int *x1, int *y1, int *x2, int *y2);

// ---- Drawing (current context; corners and end points included, clipped to the clip box) ----

void GrPlot(int x, int y, GrColor c);
void GrLine(int x1, int y1, int x2, int y2, GrColor c);
void GrFilledBox(int x1, int y1, int x2, int y2, GrColor c);
// Even-odd fill; the pixels of the outline's lines belong to the polygon; horizontal edges are
// filled whole and a closing point equal to the first is dropped.
void GrFilledPolygon(int numpts, int points[][2], GrColor c);
// The pixel value at (x, y), or GrNOCOLOR outside the context (the clip box does not matter).
GrColor GrPixel(int x, int y);
// Combines the source box (sorted, cut to the source's extent) into `dst` at (x, y), cut to the
// destination's clip box, with the operation of `op` (its low 24 bits are ignored). Null means
// the current context on either side; overlapping boxes of one frame are copied safely.
void GrBitBlt(GrContext *dst, int x, int y, GrContext *src, int x1, int y1, int x2, int y2,
              GrColor op);

// ---- Fonts ---------------------------------------------------------------------------------

struct GrFontHeader {
    char *name;
    char *family;
    char proportional;      // characters have widths of their own
    char scalable;          // always 0
    char preloaded;         // always 0
    char modified;          // always 0
    unsigned int width;     // nominal width: the average for proportional fonts
    unsigned int height;    // cell height
    unsigned int baseline;  // rows from the top of the cell to the baseline
    unsigned int ulpos;     // row of the underline
    unsigned int ulheight;  // underline thickness
    unsigned int minchar;   // first character
    unsigned int numchars;  // number of characters
};

struct GrFontChrInfo {
    unsigned int width;
    unsigned int offset;  // of the glyph in the font's bitmap
};

// A loaded font; character c is in it when (unsigned)(c - h.minchar) < h.numchars, and then
// chrinfo[c - h.minchar] describes it.
struct GrFont {
    GrFontHeader h;
    GrFontChrInfo *chrinfo;
    const unsigned char *bitmap;  // glyph rows, ceil(width / 8) bytes each, MSB leftmost
    unsigned int minwidth, maxwidth;
};

// Loads a font file in GRX's format: the name as given, then (unless absolute) in each directory
// of GRXFONT (separated by ';', ':' or blanks) and finally the executable's own directory, each
// time also with ".fnt" appended. Null when no file is found or the file is malformed.
GrFont *GrLoadFont(const char *name);
void GrUnloadFont(GrFont *font);

enum { GR_BYTE_TEXT = 0 };                     // one byte per character
enum { GR_TEXT_RIGHT = 0 };                    // left to right
enum { GR_ALIGN_LEFT = 0, GR_ALIGN_TOP = 0 };  // the only alignment supported

// Sum of the characters' widths; a character outside the font has the nominal width.
int GrProportionalTextWidth(const GrFont *font, const void *text, int length, int type);

struct GrTextOption {
    GrFont *txo_font;
    GrColor txo_fgcolor;  // set glyph bits
    GrColor txo_bgcolor;  // clear glyph bits; GrNOCOLOR leaves them untouched
    int txo_chrtype;      // GR_BYTE_TEXT
    int txo_direct;       // GR_TEXT_RIGHT
    int txo_xalign;       // GR_ALIGN_LEFT
    int txo_yalign;       // GR_ALIGN_TOP
};

// Draws `length` characters with the top-left corner of the first cell at (x, y) in the current
// context, each cell clipped to the clip box. A character outside the font is a box of the
// nominal width in the background colour.
void GrDrawString(const void *text, int length, int x, int y, const GrTextOption *options);

// ---- Mouse and keyboard --------------------------------------------------------------------

enum {
    GR_M_MOTION = 0x001,
    GR_M_LEFT_DOWN = 0x002,
    GR_M_LEFT_UP = 0x004,
    GR_M_RIGHT_DOWN = 0x008,
    GR_M_RIGHT_UP = 0x010,
    GR_M_MIDDLE_DOWN = 0x020,
    GR_M_MIDDLE_UP = 0x040,
    GR_M_BUTTON_DOWN = GR_M_LEFT_DOWN | GR_M_RIGHT_DOWN | GR_M_MIDDLE_DOWN,
    GR_M_BUTTON_UP = GR_M_LEFT_UP | GR_M_RIGHT_UP | GR_M_MIDDLE_UP,
    GR_M_BUTTON_CHANGE = GR_M_BUTTON_UP | GR_M_BUTTON_DOWN,
    GR_M_KEYPRESS = 0x080,
    GR_M_EVENT = GR_M_MOTION | GR_M_KEYPRESS | GR_M_BUTTON_CHANGE,
};

// Buttons held (GrMouseEvent::buttons).
enum { GR_M_LEFT = 1, GR_M_RIGHT = 2, GR_M_MIDDLE = 4 };

// Keyboard state bits (GrMouseEvent::kbstat).
enum {
    GR_KB_RIGHTSHIFT = 0x01,
    GR_KB_LEFTSHIFT = 0x02,
    GR_KB_CTRL = 0x04,
    GR_KB_ALT = 0x08,
    GR_KB_NUMLOCK = 0x20,
    GR_KB_CAPSLOCK = 0x40,
    GR_KB_SHIFT = GR_KB_LEFTSHIFT | GR_KB_RIGHTSHIFT,
};

// Key code of Alt+F4, which the layer also delivers when the window is closed or the input
// script has ended.
constexpr int GrKey_Alt_F4 = 0x16B;

struct GrMouseEvent {
    int flags;    // GR_M_* of what happened; 0 for a time-out
    int x, y;     // mouse position in screen pixels
    int buttons;  // GR_M_LEFT | GR_M_RIGHT | GR_M_MIDDLE held after the event
    int key;      // with GR_M_KEYPRESS: ASCII, or 0x100 + the PC scan code for extended keys
    int kbstat;   // GR_KB_* state at the event
    long dtime;   // milliseconds since the previous event delivered
};

// 1 when there is a mouse: always, with a window or with the memory driver's script.
int GrMouseDetect();
// Starts the mouse with an event queue of `queueSize` entries (4 to 256); when the queue is full
// the oldest event is dropped.
void GrMouseInitN(int queueSize);
// Builds the arrow cursor (12 x 16, hot spot (1, 1)) with interior fg and outline bg.
void GrMouseSetColors(GrColor fg, GrColor bg);
// Shows or hides the cursor. It is drawn over the window only, never into the screen's pixels.
void GrMouseDisplayCursor();
void GrMouseEraseCursor();
// Waits for the next event whose flags share a bit with `flags` (other events are dropped) at
// most `timeoutMs` milliseconds: a negative time-out waits without limit, 0 returns at once. On
// a time-out the event's flags are 0. Once the input has ended (the script is over, or the
// window is gone) and only Alt+F4 is left, a wait that does not take key presses lets its
// time-out pass, or returns at once when it has none, instead of waiting for ever.
void GrMouseGetEventT(int flags, GrMouseEvent *event, long timeoutMs);

// Called every so often while the program computes rather than waits for events: takes the
// window system's close requests (the window's close button, Alt+F4) from its queue, leaving
// other input queued, and in a web page gives the browser its turn once a few milliseconds of
// computing have passed, so the page stays usable. True once the user has asked the program to
// stop (a close request, the page's Stop button, or SIGINT or SIGTERM once GrCatchStopSignals
// has run); the request is then taken, not queued.
bool GrStopRequested();
// From now on SIGINT and SIGTERM (unless the process was started to ignore them) no longer end
// the process: while the program computes they are
// stop requests (GrStopRequested), and a wait for events that one interrupts returns Alt+F4, as
// when the window is closed. Nothing in the WebAssembly build, which has no signals.
void GrCatchStopSignals();
// The signal of the last stop request taken by GrStopRequested or a wait, 0 when that request
// came from the window or the page.
int GrStopSignal();
// The name of the driver in use ("sdl", "memory", "web"), starting the layer when needed.
const char *GrDriverName();

// The mouse record through which programs reach the shutdown routine.
struct GrMouseInfoRecord {
    void (*uninit)();  // stops the mouse: hides the cursor and empties the queue
    int displayed;     // the cursor is shown
};
extern GrMouseInfoRecord *const GrMouseInfo;

// ---- Keeping the screen's state across runs ------------------------------------------------

// One palette entry as a suspended run keeps it: its colour (DAC components, 0 to 63) and how
// many allocations hold it.
struct GrPaletteSlot {
    uint8_t r, g, b;
    int used;
};
// The palette of the current mode, entry by entry; empty in the RGB modes, which have none.
std::vector<GrPaletteSlot> GrGetPalette();
// Gives the palette of the current mode the entries `slots` describes (black and white stay the
// mode's own). False, changing nothing, when the count is not the palette's size.
bool GrSetPalette(const std::vector<GrPaletteSlot> &slots);
// The pixel values of the whole area of `context` (null: the screen), row by row.
std::vector<uint32_t> GrReadPixels(const GrContext *context);
// Writes pixel values over the whole area of `context` (null: the screen), row by row, each
// cut to the frame's pixel mask. False, writing nothing, when the count does not match.
bool GrWritePixels(GrContext *context, const std::vector<uint32_t> &pixels);
// Whether the Alt+F4 that GrMouseGetEventT delivered last was the user's request to close
// (the window's close button, Alt+F4, SIGINT or SIGTERM while waiting, the script's `suspend`
// line) rather than the memory driver's sign that its script has ended.
bool GrCloseRequested();
// Whether the program should keep a snapshot of itself and carry on (a web page was hidden or
// left); the request is taken. GrMouseGetEventT returns without an event when one comes while it
// waits, so that the program can take it where it waits.
bool GrSuspendRequested();

// ---- Clock ---------------------------------------------------------------------------------

// Milliseconds of the layer's clock, wrapping modulo 2^32 (a multiple of 2^30, so a stamp kept
// to its low 30 bits stays consistent across the wrap). With the sdl driver this is real
// monotonic time; with the memory driver it is virtual time that starts at 0 and moves only
// through the script's waits, time-outs and grxSleepMillis, so the same script gives the same
// run. The VM's millisecond clock reads it.
uint32_t grxNowMillis();
// Lets `ms` milliseconds pass: sleeps with the sdl driver (keeping the window drawn), advances
// the virtual clock with the memory driver.
void grxSleepMillis(uint32_t ms);
