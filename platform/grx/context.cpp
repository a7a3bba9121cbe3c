// The layer's state, start-up and shutdown, GRX20DRV, modes, the palette and colours, and
// drawing contexts.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/grx/grx_internal.h"

namespace grx {

// A function-local static, built on first use; every function here reaches the one State through
// this, and GrShutdown resets it in place instead of destroying it.
State &state() {
    static State s;
    return s;
}

namespace {

#ifndef __EMSCRIPTEN__
// A variable that is set but empty counts as no display.
bool hasDisplay() {
    const char *x11 = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}
#endif

// "memory" always gets the memory driver; an unknown name is reported and then treated like an
// empty one.
std::unique_ptr<Driver> chooseDriver(const std::string &name) {
    if (name == "memory") return makeMemoryDriver();
#ifdef __EMSCRIPTEN__
    // In a browser the page is the display.
    if (!name.empty() && name != "web") {
        std::fprintf(stderr, "grx: GRX20DRV names an unknown driver '%s' (web or memory)\n",
                     name.c_str());
    }
    return makeWebDriver();
#else
    if (!name.empty() && name != "sdl") {
        std::fprintf(stderr, "grx: GRX20DRV names an unknown driver '%s' (sdl or memory)\n",
                     name.c_str());
    }
    // SDL is tried when named or when a display seems present; if makeSdlDriver gives null, the
    // memory driver is used, with a warning only when sdl was asked for by name.
    if (name == "sdl" || hasDisplay()) {
        if (auto sdl = makeSdlDriver()) return sdl;
        if (name == "sdl") {
            std::fprintf(stderr, "grx: the sdl driver cannot open a display; using memory\n");
        }
    }
    return makeMemoryDriver();
#endif
}

// Needs s.driver, whose name goes in the header and whose clock sets the reference time, so
// started calls this after choosing the driver. An unset or empty MIVO_RECORD, or a file that
// cannot be opened, leaves s.record null.
void openRecord(State &s) {
    const char *path = std::getenv("MIVO_RECORD");
    if (!path || !*path) return;
    s.record = std::fopen(path, "w");
    if (!s.record) {
        std::fprintf(stderr, "grx: cannot write MIVO_RECORD file '%s': %s\n", path,
                     std::strerror(errno));
        return;
    }
    std::fprintf(s.record, "# Events recorded by the %s driver; replay with MIVO_EVENTS.\n",
                 s.driver->name());
    std::fflush(s.record);
    s.lastRecordTime = s.driver->nowMillis();
}

// Fills a context record for the box (x, y, w, h) of `frame`.
void describe(GrContext &c, std::shared_ptr<Frame> frame, int x, int y, int w, int h) {
    c.gc_frame = std::move(frame);
    c.gc_xoffset = x;
    c.gc_yoffset = y;
    // Maxima and clip limits are inclusive: w = 320 gives gc_xmax and gc_xcliphi 319, so the clip
    // box starts as the whole box.
    c.gc_xmax = w - 1;
    c.gc_ymax = h - 1;
    c.gc_xcliplo = 0;
    c.gc_ycliplo = 0;
    c.gc_xcliphi = w - 1;
    c.gc_ycliphi = h - 1;
}

// Null for a side below 1 or above kMaxFrameSide, for too many pixels (the product is taken in
// long long so it cannot overflow int), or when allocation fails; resize value-initialises every
// pixel to 0.
std::shared_ptr<Frame> newFrame(PixelKind kind, uint32_t mask, int w, int h) {
    if (w < 1 || h < 1 || w > kMaxFrameSide || h > kMaxFrameSide ||
        static_cast<long long>(w) * h > kMaxFramePixels) {
        return nullptr;
    }
    try {
        auto frame = std::make_shared<Frame>();
        frame->width = w;
        frame->height = h;
        frame->kind = kind;
        frame->mask = mask;
        frame->pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        return frame;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

void writeOwedScreenshot(State &s) {
    if (!s.screenshotOwed) return;
    // The flag is cleared before the variables are read, so each graphics mode owes at most one
    // screenshot even when MIVO_SCREENSHOT is unset.
    s.screenshotOwed = false;
    const char *path = std::getenv("MIVO_SCREENSHOT");
    if (!path || !*path) return;
    const char *area = std::getenv("MIVO_SCREENSHOT_AREA");
    const std::string areaText = area ? area : "";
    if (!areaText.empty() && areaText != "screen" && areaText != "window") {
        std::fprintf(stderr,
                     "grx: MIVO_SCREENSHOT_AREA=%s is neither screen nor window: '%s' is of the "
                     "whole screen\n",
                     area, path);
    }
    // Only the exact text "window" restricts the image to the window area; anything else gives the
    // whole screen.
    screenshot(path, areaText == "window");
}

// The 16 standard EGA colours in 6-bit DAC steps.
constexpr uint8_t kEga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                 {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                 {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                 {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

// Spreads a 6-bit DAC step over 8 bits by repeating its top bits: 63 gives 252 | 3 = 255, 42 gives
// 168 | 2 = 170.
uint8_t expand6(uint8_t v) {
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}

// Same idea for 5 or 6 bits (bits must be at least 4 for the right shift): a 5-bit 31 gives 248 |
// 7 = 255, and 16 gives 128 | 4 = 132.
uint8_t expandBits(uint32_t v, int bits) {
    v &= (1u << bits) - 1;
    return static_cast<uint8_t>((v << (8 - bits)) | (v >> (2 * bits - 8)));
}

}  // namespace

State &started() {
    State &s = state();
    if (s.started) return s;
    // Set first: the GrSetMode call below calls started() again, and must get this state back
    // instead of starting over.
    s.started = true;
    s.spec = ModeSpec{};
    if (const char *env = std::getenv("GRX20DRV")) {
        std::string problem = parseDriverSpec(env, s.spec);
        if (!problem.empty()) std::fprintf(stderr, "grx: GRX20DRV: %s\n", problem.c_str());
    }
    s.driver = chooseDriver(s.spec.driver);
    s.lastEventTime = s.driver->nowMillis();
    // The static outlives GrShutdown's reset of State, so a layer started again after shutdown
    // does not register GrShutdown a second time.
    static bool exitHook = false;
    if (!exitHook) {
        exitHook = true;
        std::atexit(GrShutdown);
    }
    openRecord(s);
    // Every start ends in the default text mode, so width, height, palette and the screen context
    // are valid before any caller uses them.
    GrSetMode(GR_default_text);
    return s;
}

void touched(const Frame &frame) {
    State &s = state();
    // Only a frame that is currently the screen reaches the driver; images and screens left behind
    // by a mode change are not reported.
    if (frame.isScreen && s.driver) s.driver->screenTouched();
}

bool screenshot(const std::string &path, bool windowOnly) {
    State &s = started();
    // In text mode the last graphics screen that GrSetMode kept is written instead.
    const Frame *frame = s.graphics ? s.screen.gc_frame.get() : s.lastGraphicsScreen.get();
    if (!frame) {
        std::fprintf(stderr, "grx: no graphics screen to write to '%s'\n", path.c_str());
        return false;
    }
    Box box{0, 0, frame->width, frame->height};
    if (windowOnly) {
        // The window's area, cut to the screen (a window wider than the mode hangs over).
        const Box &w = s.windowArea;
        // Cut in long long so x + width cannot overflow: a window at x = -10 of width 100 on a
        // 640-wide screen gives x1 0 and x2 90, a box 90 wide.
        const long long x1 = std::max<long long>(w.x, 0);
        const long long y1 = std::max<long long>(w.y, 0);
        const long long x2 = std::min<long long>(static_cast<long long>(w.x) + w.width, box.width);
        const long long y2 =
            std::min<long long>(static_cast<long long>(w.y) + w.height, box.height);
        if (x1 < x2 && y1 < y2) {
            box = Box{static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2 - x1),
                      static_cast<int>(y2 - y1)};
        } else {
            std::fprintf(stderr, "grx: no window on the screen: '%s' is of the whole screen\n",
                         path.c_str());
        }
    }
    return writePng(path, *frame, s.palette, box);
}

// Words are split on whitespace and lowercased; a word that is not a key becomes the driver name
// (the last such word wins). A key consumes the next word as its number even when that word is
// bad, so "gw foo" never names a driver "foo". Only the first problem is returned, and a rejected
// value leaves its field unchanged.
std::string parseDriverSpec(const char *text, ModeSpec &spec) {
    std::string problem;
    const char *p = text;
    auto nextWord = [&p]() {
        while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
        const char *start = p;
        while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
        std::string word(start, p);
        for (char &c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return word;
    };
    for (std::string word = nextWord(); !word.empty(); word = nextWord()) {
        int *intField = nullptr;
        if (word == "gw") intField = &spec.gw;
        if (word == "gh") intField = &spec.gh;
        if (word == "tw") intField = &spec.tw;
        if (word == "th") intField = &spec.th;
        bool colours = word == "nc" || word == "tc";
        if (!intField && !colours) {
            spec.driver = word;
            continue;
        }
        std::string number = nextWord();
        char *end = nullptr;
        errno = 0;
        long value = std::strtol(number.c_str(), &end, 10);
        long scale = 1;
        // The suffix check uses the same end pointer, so "nc 64k" scales by 1024 and "nc 16m" by
        // 1048576.
        if (colours && end && *end == 'k') scale = 1024, ++end;
        if (colours && end && *end == 'm') scale = 1048576, ++end;
        long limit = colours ? 16777216 : kMaxModeSide;
        // Comparing with limit / scale avoids multiplying first: "nc 16m" passes as 16777216,
        // while "nc 17m" fails. A key at the end of the text gets an empty number and fails.
        bool bad = number.empty() || end == number.c_str() || *end != '\0' || errno != 0 ||
                   value < 1 || value > limit / scale;
        if (bad) {
            if (problem.empty()) {
                problem = "'" + word + "' needs a number from 1 to " + std::to_string(limit) +
                          ", not '" + number + "'";
            }
            continue;
        }
        if (intField) *intField = static_cast<int>(value);
        if (word == "nc") spec.nc = value * scale;
    }
    return problem;
}

// For example 256 gives Palette, 65536 gives Rgb565 and 65537 gives Rgb888.
PixelKind kindForColours(long nc) {
    if (nc <= 256) return PixelKind::Palette;
    if (nc <= 32768) return PixelKind::Rgb555;
    if (nc <= 65536) return PixelKind::Rgb565;
    return PixelKind::Rgb888;
}

long coloursOfKind(PixelKind kind) {
    switch (kind) {
        case PixelKind::Palette:
            return 256;
        case PixelKind::Rgb555:
            return 32768;
        case PixelKind::Rgb565:
            return 65536;
        case PixelKind::Rgb888:
            return 16777216;
    }
    return 0;
}

// The largest value of the kind, all of its bits set: 0x7FFF for Rgb555, 0xFFFF for Rgb565,
// 0xFFFFFF for Rgb888.
uint32_t maskOfKind(PixelKind kind) {
    return static_cast<uint32_t>(coloursOfKind(kind) - 1);
}

void Palette::reset(int newSize) {
    size = newSize;
    // All 256 entries are cleared whatever the size; the first 16 get the EGA colours with a use
    // count of 0.
    for (int i = 0; i < 256; ++i) {
        PaletteEntry &e = entries[i];
        e = PaletteEntry{};
        if (i < 16) e.r = kEga[i][0], e.g = kEga[i][1], e.b = kEga[i][2];
    }
    // Drawing in black and white must always draw black and white: they are never handed out
    // as free entries nor redefined.
    if (size > 15) entries[0].owned = entries[15].owned = true;
}

// A palette value is masked to 0xFF to index the entries; an Rgb565 value 0xF800 gives red 31,
// expanded to 255, with green and blue 0.
void pixelToRgb(PixelKind kind, uint32_t v, const Palette &palette, uint8_t rgb[3]) {
    switch (kind) {
        case PixelKind::Palette: {
            const PaletteEntry &e = palette.entries[v & 0xFF];
            rgb[0] = expand6(e.r), rgb[1] = expand6(e.g), rgb[2] = expand6(e.b);
            return;
        }
        case PixelKind::Rgb555:
            rgb[0] = expandBits(v >> 10, 5), rgb[1] = expandBits(v >> 5, 5);
            rgb[2] = expandBits(v, 5);
            return;
        case PixelKind::Rgb565:
            rgb[0] = expandBits(v >> 11, 5), rgb[1] = expandBits(v >> 5, 6);
            rgb[2] = expandBits(v, 5);
            return;
        case PixelKind::Rgb888:
            rgb[0] = static_cast<uint8_t>(v >> 16), rgb[1] = static_cast<uint8_t>(v >> 8);
            rgb[2] = static_cast<uint8_t>(v);
            return;
    }
}

}  // namespace grx

using grx::PixelKind;
using grx::started;

void GrShutdown() {
    grx::State &s = grx::state();
    if (!s.started) return;
    // The owed screenshot is written while the driver and screen still exist.
    if (s.graphics) grx::writeOwedScreenshot(s);
    if (s.record) {
        std::fprintf(s.record, "end\n");
        std::fclose(s.record);
    }
    s.driver.reset();
    // Replacing the State clears started, so the next call to started() begins afresh.
    s = grx::State{};
}

void GrSetWindowArea(int x, int y, int width, int height) {
    // A zero or negative width or height stores Box{} instead of the given box.
    grx::state().windowArea = width > 0 && height > 0 ? grx::Box{x, y, width, height} : grx::Box{};
}

int GrSetMode(int mode) {
    grx::State &s = started();
    // Only the two default modes exist; any other value returns 0 and changes nothing.
    if (mode != GR_default_text && mode != GR_default_graphics) return 0;
    bool graphics = mode == GR_default_graphics;
    if (s.graphics && s.screen.gc_frame) {
        s.screen.gc_frame->isScreen = false;
        // The outgoing graphics screen is kept so screenshot still has an image after a return to
        // text mode, and a screenshot still owed is written only on that return.
        s.lastGraphicsScreen = s.screen.gc_frame;
        if (!graphics) grx::writeOwedScreenshot(s);
    }
    PixelKind kind = graphics ? grx::kindForColours(s.spec.nc) : PixelKind::Palette;
    // A palette mode has 256 entries when more than 16 colours were asked for, else 16; text mode
    // always gets 16. With nc = 65536 the kind is Rgb565, the mask 65535 and the palette size 0.
    int colours = graphics && s.spec.nc > 16 ? 256 : 16;
    uint32_t mask =
        kind == PixelKind::Palette ? static_cast<uint32_t>(colours - 1) : grx::maskOfKind(kind);
    int w = graphics ? s.spec.gw : s.spec.tw;
    int h = graphics ? s.spec.gh : s.spec.th;
    auto frame = grx::newFrame(kind, mask, w, h);
    // When the frame cannot be made, the mode fields stay as they were.
    if (!frame) return 0;
    frame->isScreen = true;
    s.graphics = graphics;
    s.screenshotOwed = graphics;
    s.kind = kind;
    s.width = w;
    s.height = h;
    s.palette.reset(kind == PixelKind::Palette ? colours : 0);
    grx::describe(s.screen, frame, 0, 0, w, h);
    // The current context becomes the whole new screen; any context set before is dropped.
    s.current = s.screen;
    s.driver->modeSet(graphics, frame);
    return 1;
}

int GrScreenX() {
    return started().width;
}
int GrScreenY() {
    return started().height;
}

// ---- Colours -------------------------------------------------------------------------------

GrColor GrAllocColor(int r, int g, int b) {
    grx::State &s = started();
    // Direct kinds drop the low bits of each channel: (255, 128, 0) in Rgb565 gives (31 << 11) |
    // (32 << 5) | 0 = 64512.
    r = std::clamp(r, 0, 255), g = std::clamp(g, 0, 255), b = std::clamp(b, 0, 255);
    switch (s.kind) {
        case PixelKind::Rgb555:
            return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        case PixelKind::Rgb565:
            return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
        case PixelKind::Rgb888:
            return (r << 16) | (g << 8) | b;
        case PixelKind::Palette:
            break;
    }
    grx::Palette &pal = s.palette;
    // Palette matching is done at 6-bit precision, so (255, 255, 255) and (252, 252, 252) both
    // become 63, 63, 63.
    const uint8_t r6 = static_cast<uint8_t>(r >> 2), g6 = static_cast<uint8_t>(g >> 2),
                  b6 = static_cast<uint8_t>(b >> 2);
    for (int i = 0; i < pal.size; ++i) {
        grx::PaletteEntry &e = pal.entries[i];
        if (e.inUse() && e.r == r6 && e.g == g6 && e.b == b6) {
            ++e.used;
            return i;
        }
    }
    for (int i = 0; i < pal.size; ++i) {
        grx::PaletteEntry &e = pal.entries[i];
        if (!e.inUse()) {
            e.r = r6, e.g = g6, e.b = b6, e.used = 1;
            // A newly defined entry changes how the screen looks, so the driver is told.
            if (s.screen.gc_frame) grx::touched(*s.screen.gc_frame);
            return i;
        }
    }
    // No entry is free: the nearest colour in use, however far, so that drawing never silently
    // disappears (black and white are always in use).
    int best = 0;
    long bestError = -1;
    for (int i = 0; i < pal.size; ++i) {
        if (!pal.entries[i].inUse()) continue;
        uint8_t rgb[3];
        grx::pixelToRgb(PixelKind::Palette, static_cast<uint32_t>(i), pal, rgb);
        long dr = rgb[0] - r, dg = rgb[1] - g, db = rgb[2] - b;
        long error = dr * dr + dg * dg + db * db;
        // Distance is the squared RGB difference after 8-bit expansion; on a tie the lowest index
        // is kept.
        if (bestError < 0 || error < bestError) bestError = error, best = i;
    }
    ++pal.entries[best].used;
    return best;
}

void GrFreeColor(GrColor c) {
    grx::State &s = started();
    // Only palette indices within the size are counted down, and a count never goes below 0.
    if (s.kind != PixelKind::Palette || c < 0 || c >= s.palette.size) return;
    grx::PaletteEntry &e = s.palette.entries[c];
    if (e.used > 0) --e.used;
}

GrColor GrBlack() {
    started();
    return 0;
}

GrColor GrWhite() {
    grx::State &s = started();
    // Entry 15 even in a 256-entry palette; in direct kinds the mask has every bit set.
    return s.kind == PixelKind::Palette ? 15 : static_cast<GrColor>(grx::maskOfKind(s.kind));
}

void GrQueryColor(GrColor c, int *r, int *g, int *b) {
    grx::State &s = started();
    uint8_t rgb[3];
    // The mask also removes the write-operation bits (24 and 25) that draw.cpp reads from a
    // colour; in a 16-entry palette, 17 reads as entry 1.
    uint32_t mask = s.kind == PixelKind::Palette ? static_cast<uint32_t>(s.palette.size - 1)
                                                 : grx::maskOfKind(s.kind);
    grx::pixelToRgb(s.kind, static_cast<uint32_t>(c) & mask, s.palette, rgb);
    if (r) *r = rgb[0];
    if (g) *g = rgb[1];
    if (b) *b = rgb[2];
}

long GrNumColors() {
    grx::State &s = started();
    return s.kind == PixelKind::Palette ? s.palette.size : grx::coloursOfKind(s.kind);
}

// ---- Contexts ------------------------------------------------------------------------------

GrFrameMode GrCoreFrameMode() {
    grx::State &s = started();
    switch (s.kind) {
        case PixelKind::Palette:
            // A 16-entry palette is the 4-bit frame mode, a 256-entry one the 8-bit mode.
            return s.palette.size > 16 ? GR_frameRAM8 : GR_frameRAM4;
        case PixelKind::Rgb555:
        case PixelKind::Rgb565:
            return GR_frameRAM16;
        case PixelKind::Rgb888:
            return GR_frameRAM32L;
    }
    return GR_frameUndef;
}

GrContext *GrCreateFrameContext(GrFrameMode md, int w, int h, char *memory[4], GrContext *where) {
    grx::State &s = started();
    if (md != GrCoreFrameMode() || memory) return nullptr;
    // The format comes from the mode, not from the screen: a mode too large to allocate leaves
    // no screen frame, and images are still made in the format the mode names.
    const uint32_t mask = s.kind == PixelKind::Palette ? static_cast<uint32_t>(s.palette.size - 1)
                                                       : grx::maskOfKind(s.kind);
    auto frame = grx::newFrame(s.kind, mask, w, h);
    if (!frame) return nullptr;
    // With `where`, the record given is filled and gc_onheap stays false; otherwise a heap record
    // is made, which GrDestroyContext later deletes.
    GrContext *c = where ? where : new (std::nothrow) GrContext;
    if (!c) return nullptr;
    grx::describe(*c, std::move(frame), 0, 0, w, h);
    c->gc_onheap = !where;
    return c;
}

GrContext *GrCreateSubContext(int x1, int y1, int x2, int y2, const GrContext *parent,
                              GrContext *where) {
    grx::State &s = started();
    if (!parent) parent = &s.screen;
    const grx::Frame *frame = parent->gc_frame.get();
    if (!frame) return nullptr;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Relative to the parent, then trimmed to the whole frame (the root's extent).
    long long fx1 = std::max<long long>(0LL + x1 + parent->gc_xoffset, 0);
    long long fy1 = std::max<long long>(0LL + y1 + parent->gc_yoffset, 0);
    long long fx2 = std::min<long long>(0LL + x2 + parent->gc_xoffset, frame->width - 1);
    long long fy2 = std::min<long long>(0LL + y2 + parent->gc_yoffset, frame->height - 1);
    if (fx1 > fx2 || fy1 > fy2) return nullptr;
    GrContext *c = where ? where : new (std::nothrow) GrContext;
    if (!c) return nullptr;
    // The new context shares the parent's frame through the shared pointer, so the pixels stay
    // alive while either context refers to them.
    grx::describe(*c, parent->gc_frame, static_cast<int>(fx1), static_cast<int>(fy1),
                  static_cast<int>(fx2 - fx1 + 1), static_cast<int>(fy2 - fy1 + 1));
    c->gc_onheap = !where;
    return c;
}

void GrDestroyContext(GrContext *context) {
    grx::State &s = grx::state();
    // The screen and current records belong to the state and are never destroyed; a caller's
    // record is reset to empty, which drops its reference to the frame.
    if (!context || context == &s.screen || context == &s.current) return;
    if (context->gc_onheap) {
        delete context;
    } else {
        *context = GrContext{};
    }
}

void GrSetContext(const GrContext *context) {
    grx::State &s = started();
    if (!context) context = &s.screen;
    if (context == &s.current) return;
    // The context is copied, so later changes to the original do not reach the current context;
    // gc_onheap is cleared so the copy is never deleted.
    s.current = *context;
    s.current.gc_onheap = false;
}

GrContext *GrCurrentContext() {
    return &started().current;
}
const GrContext *GrScreenContext() {
    return &started().screen;
}

void GrSetClipBox(int x1, int y1, int x2, int y2) {
    GrContext &c = started().current;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Only the current context's clip changes, clamped to its box: on a 320 by 200 context, (-5,
    // 10, 400, 300) becomes (0, 10, 319, 199).
    c.gc_xcliplo = std::max(x1, 0);
    c.gc_ycliplo = std::max(y1, 0);
    c.gc_xcliphi = std::min(x2, c.gc_xmax);
    c.gc_ycliphi = std::min(y2, c.gc_ymax);
}

void GrGetClipBox(int *x1, int *y1, int *x2, int *y2) {
    const GrContext &c = started().current;
    if (x1) *x1 = c.gc_xcliplo;
    if (y1) *y1 = c.gc_ycliplo;
    if (x2) *x2 = c.gc_xcliphi;
    if (y2) *y2 = c.gc_ycliphi;
}

// ---- Keeping the screen's state across runs ------------------------------------------------

std::vector<GrPaletteSlot> GrGetPalette() {
    const grx::State &s = started();
    std::vector<GrPaletteSlot> slots;
    // Direct-colour modes have no palette and give an empty list.
    if (s.kind != PixelKind::Palette) return slots;
    for (int i = 0; i < s.palette.size; ++i) {
        const grx::PaletteEntry &e = s.palette.entries[i];
        slots.push_back({e.r, e.g, e.b, e.used});
    }
    return slots;
}

bool GrSetPalette(const std::vector<GrPaletteSlot> &slots) {
    grx::State &s = started();
    const size_t size = s.kind == PixelKind::Palette ? static_cast<size_t>(s.palette.size) : 0;
    // The slot count must equal the palette size exactly; a direct-colour mode accepts only an
    // empty list.
    if (slots.size() != size) return false;
    for (size_t i = 0; i < size; ++i) {
        grx::PaletteEntry &e = s.palette.entries[i];
        // Owned entries still take the saved use count; negative counts become 0 and channels are
        // cut to 6 bits.
        e.used = slots[i].used < 0 ? 0 : slots[i].used;
        // The mode's own black and white keep their colours.
        if (e.owned) continue;
        e.r = slots[i].r & 63, e.g = slots[i].g & 63, e.b = slots[i].b & 63;
    }
    if (s.screen.gc_frame) grx::touched(*s.screen.gc_frame);
    return true;
}

std::vector<uint32_t> GrReadPixels(const GrContext *context) {
    const grx::State &s = started();
    if (!context) context = &s.screen;
    std::vector<uint32_t> pixels;
    const grx::Frame *frame = context->gc_frame.get();
    if (!frame) return pixels;
    pixels.reserve(static_cast<size_t>(context->gc_xmax + 1) *
                   static_cast<size_t>(context->gc_ymax + 1));
    // Row by row over the context's box, read through its offsets into the frame.
    for (int y = 0; y <= context->gc_ymax; ++y) {
        for (int x = 0; x <= context->gc_xmax; ++x) {
            pixels.push_back(frame->at(x + context->gc_xoffset, y + context->gc_yoffset));
        }
    }
    return pixels;
}

bool GrWritePixels(GrContext *context, const std::vector<uint32_t> &pixels) {
    grx::State &s = started();
    if (!context) context = &s.screen;
    grx::Frame *frame = context->gc_frame.get();
    // Without a frame only an empty list succeeds.
    if (!frame) return pixels.empty();
    const size_t width = static_cast<size_t>(context->gc_xmax + 1);
    if (pixels.size() != width * static_cast<size_t>(context->gc_ymax + 1)) return false;
    const uint32_t mask = frame->mask;
    for (int y = 0; y <= context->gc_ymax; ++y) {
        const uint32_t *from = pixels.data() + static_cast<size_t>(y) * width;
        uint32_t *to = &frame->at(context->gc_xoffset, y + context->gc_yoffset);
        // Each value is masked to the frame's format, so stray high bits are never stored.
        for (size_t x = 0; x < width; ++x) to[x] = from[x] & mask;
    }
    grx::touched(*frame);
    return true;
}

// ---- Clock ---------------------------------------------------------------------------------

uint32_t grxNowMillis() {
    // Starts the layer if needed, so the clock comes from the chosen driver.
    return started().driver->nowMillis();
}
void grxSleepMillis(uint32_t ms) {
    started().driver->sleepMillis(ms);
}
