// Internals of the graphics layer shared by its sources and its tests: pixel frames, the mode
// and palette, the GRX20DRV reader, the event queue, the drivers and the layer's global state.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/grx/grx.h"

namespace grx {

// How a frame's pixel values map to colours.
enum class PixelKind { Palette, Rgb555, Rgb565, Rgb888 };

// Pixel storage: one 32-bit cell per pixel holding a value of at most `mask`'s bits.
// Storage that starts zero without a zero-filling pass: calloc takes fresh pages that are already
// zero, and the kernel maps them only when they are first written. A new screen (black is pixel
// value 0 in every mode) then costs nothing until it is drawn on.
template <typename T>
struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <typename U>
    ZeroedAllocator(const ZeroedAllocator<U> &) {}
    T *allocate(size_t n) {
        void *p = std::calloc(n, sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T *>(p);
    }
    void deallocate(T *p, size_t) { std::free(p); }
    // Elements made without a value keep the zero the storage already holds.
    template <typename U>
    void construct(U *) noexcept {}
    template <typename U, typename... Args>
    void construct(U *p, Args &&...args) {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
    bool operator==(const ZeroedAllocator &) const { return true; }
};

struct Frame {
    int width = 0;
    int height = 0;
    PixelKind kind = PixelKind::Palette;
    uint32_t mask = 0xF;
    bool isScreen = false;
    std::vector<uint32_t, ZeroedAllocator<uint32_t>> pixels;

    uint32_t &at(int x, int y) {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
    uint32_t at(int x, int y) const {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

// Limits of modes and frames: GRX's sizes are 16-bit, and a frame larger than 2^26 pixels
// (256 MB) is refused like an allocation that fails, rather than asking for gigabytes.
constexpr int kMaxModeSide = 16384;
constexpr int kMaxFrameSide = 65535;
constexpr long long kMaxFramePixels = 1LL << 26;

// What GRX20DRV asks for.
struct ModeSpec {
    std::string driver;  // lower case; empty: choose by the display
    int gw = 640, gh = 480;
    long nc = 16;
    int tw = 80, th = 25;
};

// Reads GRX20DRV text into `spec` (fields not named keep their values). Returns an empty string,
// or a description of the first word it could not use (that word is then skipped).
std::string parseDriverSpec(const char *text, ModeSpec &spec);

// The mode that a colour count selects: 16 or 256 colours with a palette, else packed RGB.
PixelKind kindForColours(long nc);
long coloursOfKind(PixelKind kind);
uint32_t maskOfKind(PixelKind kind);

// The palette of the palette modes: 6-bit DAC components and use counts.
struct PaletteEntry {
    uint8_t r = 0, g = 0, b = 0;  // 0 to 63
    int used = 0;                 // 0: free
    bool owned = false;           // black and white: in use for the life of the mode
    bool inUse() const { return owned || used > 0; }
};

struct Palette {
    int size = 16;
    PaletteEntry entries[256];
    // Sets the standard EGA colours in entries 0 to 15, black elsewhere; black (entry 0) and
    // white (entry 15) are owned by the mode, everything else is free.
    void reset(int size);
};

// The colour (0 to 255 each) that pixel value `v` of a frame of `kind` shows.
void pixelToRgb(PixelKind kind, uint32_t v, const Palette &palette, uint8_t rgb[3]);

// A rectangle of a frame: its top-left corner and its size.
struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

// Writes the pixels of `box` (which lies inside `frame`) as an 8-bit RGB PNG; false (and a
// message on stderr) on failure.
bool writePng(const std::string &path, const Frame &frame, const Palette &palette, const Box &box);

// Builds a font from the bytes of a font file as GrLoadFont does; null when they are not a
// well-formed font. GrUnloadFont releases it.
GrFont *fontFromBytes(const std::vector<unsigned char> &data);

// The mouse event queue: a ring of at most `capacity` events; pushing onto a full queue drops
// the oldest one, and a motion following a queued motion only updates it.
class EventQueue {
  public:
    void setCapacity(int capacity);
    int capacity() const { return capacity_; }
    void push(const GrMouseEvent &event);
    bool pop(GrMouseEvent &event);
    void clear() { events_.clear(); }
    size_t size() const { return events_.size(); }

  private:
    int capacity_ = 128;
    std::deque<GrMouseEvent> events_;
};

// One parsed line of an input script.
struct ScriptItem {
    enum Kind { Wait, Event, Screenshot, Suspend, End } kind = Wait;
    long waitMs = 0;
    GrMouseEvent event{};     // for Event: flags, x, y, key, kbstat
    bool positioned = false;  // the event names x and y; else it happens where the mouse is
    std::string path;         // for Screenshot
    bool windowOnly = false;  // for Screenshot: the window's pixels alone
    int line = 0;
};

// Parses a whole script; on failure returns false and sets `error` to "line N: message".
bool parseScript(const std::string &text, std::vector<ScriptItem> &items, std::string &error);

// The clock of scripted runs (the memory driver, the web page's test mode): it moves only by the
// script's waits and by sleeps. A poll consumes the pending wait up to its time-out.
struct VirtualClock {
    uint32_t now = 0;
    long pendingWait = 0;
    // Moves the clock through the pending wait, within `timeoutMs` (negative: no limit), and
    // takes what it used from the time-out. False when the time-out ended first: the rest of the
    // wait stays pending.
    bool consumeWait(long &timeoutMs) {
        if (pendingWait <= 0) return true;
        if (timeoutMs >= 0 && timeoutMs < pendingWait) {
            now += static_cast<uint32_t>(timeoutMs);
            pendingWait -= timeoutMs;
            return false;
        }
        now += static_cast<uint32_t>(pendingWait);
        if (timeoutMs >= 0) timeoutMs -= pendingWait;
        pendingWait = 0;
        return true;
    }
};
// The script line that reproduces a delivered event (without its newline).
std::string formatEvent(const GrMouseEvent &event);

// A display driver: shows the screen and produces input events.
class Driver {
  public:
    virtual ~Driver() = default;
    virtual const char *name() const = 0;
    // The mode changed: `screen` is the new screen frame; `graphics` false for text mode.
    virtual void modeSet(bool graphics, const std::shared_ptr<Frame> &screen) = 0;
    // Something was drawn into the screen frame, or the palette or cursor changed.
    virtual void screenTouched() {}
    // Adds the events that arrive within `timeoutMs` (negative: without limit) to the queue;
    // may return earlier, with or without an event.
    virtual void poll(EventQueue &queue, long timeoutMs) = 0;
    virtual uint32_t nowMillis() = 0;
    virtual void sleepMillis(uint32_t ms) = 0;
    // While the program computes: whether the user asked it to stop (see GrStopRequested).
    virtual bool stopRequested() { return false; }
    // Whether a snapshot is asked for (GrSuspendRequested); `take` clears the request.
    virtual bool suspendRequested(bool /*take*/) { return false; }
    // No input will come any more but the Alt+F4 that poll gives every time.
    virtual bool exhausted() const = 0;
};

// A SIGINT or SIGTERM caught since the last call (its number, then taken), else 0.
int takeStopSignal();

std::unique_ptr<Driver> makeMemoryDriver();
// Null when SDL2 cannot open a display.
std::unique_ptr<Driver> makeSdlDriver();
// The web driver (WebAssembly build only): the screen in the page's canvas.
std::unique_ptr<Driver> makeWebDriver();
// With the sdl driver: the window's picture as 0xRRGGBB values, its size and the scale factor.
bool sdlReadWindow(std::vector<uint32_t> &pixels, int &width, int &height, int &scale);

// The arrow cursor: 'B' outline, 'F' interior, '.' transparent.
constexpr int kCursorWidth = 12, kCursorHeight = 16, kCursorHotX = 1, kCursorHotY = 1;
extern const char *const kCursorShape[kCursorHeight];

// The layer's process-wide state.
struct State {
    bool started = false;
    ModeSpec spec;
    std::unique_ptr<Driver> driver;

    bool graphics = false;
    PixelKind kind = PixelKind::Palette;
    int width = 80, height = 25;
    Palette palette;
    GrContext screen;
    GrContext current;
    // The screen of the last graphics mode and whether it still owes MIVO_SCREENSHOT a picture.
    std::shared_ptr<Frame> lastGraphicsScreen;
    bool screenshotOwed = false;
    // Where the program shows its window on the screen (GrSetWindowArea); empty when unknown.
    Box windowArea;

    EventQueue queue;
    bool mouseStarted = false;
    bool cursorShown = false;
    GrColor cursorFg = 0, cursorBg = 15;
    int mouseX = 0, mouseY = 0;  // last position delivered
    uint32_t lastEventTime = 0;
    // The memory driver has queued the Alt+F4 that ends its script; the last Alt+F4 delivered
    // was a close request (GrCloseRequested).
    bool inputEndQueued = false;
    bool closeRequested = false;
    FILE *record = nullptr;  // MIVO_RECORD
    uint32_t lastRecordTime = 0;
};

State &state();
// Starts the layer on first use: reads GRX20DRV, picks the driver, sets text mode.
State &started();
// Marks a frame as changed, so the driver shows it when it is the screen.
void touched(const Frame &frame);
// Writes the screen (text mode: the last graphics screen) to `path`: all of it, or with
// `windowOnly` the window's area (the whole screen, said on stderr, when there is none on it).
bool screenshot(const std::string &path, bool windowOnly = false);

}  // namespace grx
