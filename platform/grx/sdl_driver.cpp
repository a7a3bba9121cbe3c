// The sdl driver: the screen in an SDL2 window, scaled by a whole factor with crisp pixels and
// the cursor drawn over it, and SDL's mouse and keyboard events translated to GRX's.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/grx/grx_internal.h"
#include "platform/sdl/sdl_dynamic.h"

namespace grx {

namespace {

// Milliseconds between refreshes of the window while the program draws without waiting.
constexpr uint32_t kRefreshMs = 40;
// How often a computing program's window is looked at for close requests.
constexpr uint32_t kStopCheckMs = 50;
// The longest a wait for events goes without looking for a stop signal.
constexpr long kSignalCheckMs = 100;

// BIOS scan codes of the extended keys, with the codes they give under Shift, Ctrl and Alt
// (0: the same as alone).
struct ExtendedKey {
    SDL_Scancode scancode;
    int plain, shift, ctrl, alt;
};

constexpr ExtendedKey kExtendedKeys[] = {
    {SDL_SCANCODE_HOME, 0x47, 0, 0x77, 0x97},   {SDL_SCANCODE_UP, 0x48, 0, 0x8D, 0x98},
    {SDL_SCANCODE_PAGEUP, 0x49, 0, 0x84, 0x99}, {SDL_SCANCODE_LEFT, 0x4B, 0, 0x73, 0x9B},
    {SDL_SCANCODE_RIGHT, 0x4D, 0, 0x74, 0x9D},  {SDL_SCANCODE_END, 0x4F, 0, 0x75, 0x9F},
    {SDL_SCANCODE_DOWN, 0x50, 0, 0x91, 0xA0},   {SDL_SCANCODE_PAGEDOWN, 0x51, 0, 0x76, 0xA1},
    {SDL_SCANCODE_INSERT, 0x52, 0, 0x92, 0xA2}, {SDL_SCANCODE_DELETE, 0x53, 0, 0x93, 0xA3},
    {SDL_SCANCODE_F1, 0x3B, 0x54, 0x5E, 0x68},  {SDL_SCANCODE_F2, 0x3C, 0x55, 0x5F, 0x69},
    {SDL_SCANCODE_F3, 0x3D, 0x56, 0x60, 0x6A},  {SDL_SCANCODE_F4, 0x3E, 0x57, 0x61, 0x6B},
    {SDL_SCANCODE_F5, 0x3F, 0x58, 0x62, 0x6C},  {SDL_SCANCODE_F6, 0x40, 0x59, 0x63, 0x6D},
    {SDL_SCANCODE_F7, 0x41, 0x5A, 0x64, 0x6E},  {SDL_SCANCODE_F8, 0x42, 0x5B, 0x65, 0x6F},
    {SDL_SCANCODE_F9, 0x43, 0x5C, 0x66, 0x70},  {SDL_SCANCODE_F10, 0x44, 0x5D, 0x67, 0x71},
    {SDL_SCANCODE_F11, 0x85, 0x87, 0x89, 0x8B}, {SDL_SCANCODE_F12, 0x86, 0x88, 0x8A, 0x8C},
};

// Scan codes of the letter and digit keys by position, for Alt combinations.
int altScanCode(SDL_Scancode sc) {
    static constexpr int kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                         0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                         0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return kLetters[sc - SDL_SCANCODE_A];
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return 0x78 + (sc - SDL_SCANCODE_1);
    return 0;
}

int kbstatOf(SDL_Keymod mod) {
    int state = 0;
    if (mod & KMOD_RSHIFT) state |= GR_KB_RIGHTSHIFT;
    if (mod & KMOD_LSHIFT) state |= GR_KB_LEFTSHIFT;
    if (mod & KMOD_CTRL) state |= GR_KB_CTRL;
    if (mod & KMOD_ALT) state |= GR_KB_ALT;
    if (mod & KMOD_NUM) state |= GR_KB_NUMLOCK;
    if (mod & KMOD_CAPS) state |= GR_KB_CAPSLOCK;
    return state;
}

// The GRX code of a key press, or 0 when the key gives none here (printable characters typed
// without Ctrl or Alt arrive as text input instead).
int keyCode(const SDL_Keysym &key) {
    bool shift = key.mod & KMOD_SHIFT, ctrl = key.mod & KMOD_CTRL, alt = key.mod & KMOD_LALT;
    for (const ExtendedKey &k : kExtendedKeys) {
        if (k.scancode != key.scancode) continue;
        int code = alt && k.alt       ? k.alt
                   : ctrl && k.ctrl   ? k.ctrl
                   : shift && k.shift ? k.shift
                                      : k.plain;
        return 0x100 + code;
    }
    switch (key.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return alt ? 0x11C : ctrl ? 0x0A : 0x0D;
        case SDLK_BACKSPACE:
            return alt ? 0x10E : ctrl ? 0x7F : 0x08;
        case SDLK_TAB:
            return alt ? 0x1A5 : ctrl ? 0x194 : shift ? 0x10F : 0x09;
        case SDLK_ESCAPE:
            return alt ? 0x101 : 0x1B;
        default:
            break;
    }
    if (alt) {
        int scan = altScanCode(key.scancode);
        return scan ? 0x100 + scan : 0;
    }
    if (ctrl && key.sym >= SDLK_a && key.sym <= SDLK_z) return key.sym - SDLK_a + 1;
    return 0;
}

uint32_t monotonicMillis() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<uint32_t>(ms);
}

class SdlDriver : public Driver {
  public:
    ~SdlDriver() override {
        closeWindow();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
    }

    const char *name() const override { return "sdl"; }

    void modeSet(bool graphics, const std::shared_ptr<Frame> &screen) override {
        screen_ = graphics ? screen : nullptr;
        if (!graphics) {
            closeWindow();
            return;
        }
        if (!openWindow(screen->width, screen->height)) {
            std::fprintf(stderr, "grx: cannot open the window: %s\n", SDL_GetError());
            closeWindow();
            return;
        }
        present();
    }

    void screenTouched() override {
        dirty_ = true;
        if (window_ && monotonicMillis() - lastPresent_ >= kRefreshMs) {
            SDL_PumpEvents();
            present();
        }
    }

    void poll(EventQueue &queue, long timeoutMs) override {
        if (!window_) {
            // No window to take input from: the program is asked to end.
            GrMouseEvent ev{};
            ev.flags = GR_M_KEYPRESS, ev.key = GrKey_Alt_F4, ev.kbstat = GR_KB_ALT;
            queue.push(ev);
            return;
        }
        if (dirty_) present();
        SDL_Event e;
        // SDL's wait goes on through signals: waking now and then lets the caller see a stop
        // signal (GrMouseGetEventT polls again until its own time-out).
        const long wait = timeoutMs < 0 ? kSignalCheckMs : std::min(timeoutMs, kSignalCheckMs);
        int got = SDL_WaitEventTimeout(&e, static_cast<int>(wait));
        while (got) {
            translate(e, queue);
            got = SDL_PollEvent(&e);
        }
        if (dirty_) present();
    }

    bool exhausted() const override { return !window_; }

    // Looks at the window's queue a few times a second: takes a close request or Alt+F4 out of
    // it and leaves the rest for the next wait, keeping the window drawn meanwhile.
    bool stopRequested() override {
        if (!window_) return false;
        const uint32_t now = monotonicMillis();
        if (now - lastStopCheck_ < kStopCheckMs) return false;
        lastStopCheck_ = now;
        SDL_PumpEvents();
        bool found = false;
        SDL_FilterEvents(takeCloseRequest, &found);
        if (dirty_) present();
        return found;
    }

    uint32_t nowMillis() override { return monotonicMillis(); }

    void sleepMillis(uint32_t ms) override {
        if (dirty_ && window_) present();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

    // The window's current picture as 0xRRGGBB values, for tests.
    bool readWindow(std::vector<uint32_t> &pixels, int &width, int &height) {
        if (!renderer_) return false;
        present();
        if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return false;
        pixels.resize(static_cast<size_t>(width) * height);
        if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                                 width * 4) != 0) {
            return false;
        }
        for (uint32_t &p : pixels) p &= 0xFFFFFF;
        return true;
    }

    int scale() const { return scale_; }

  private:
    bool openWindow(int w, int h) {
        SDL_Rect usable;
        scale_ = 1;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
            scale_ = std::max(1, std::min(usable.w / w, usable.h / h));
        }
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
        if (!window_) {
            window_ = SDL_CreateWindow("Mivo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       w * scale_, h * scale_, SDL_WINDOW_RESIZABLE);
            if (!window_) return false;
            renderer_ = SDL_CreateRenderer(window_, -1, 0);
            if (!renderer_) return false;
        } else {
            SDL_SetWindowSize(window_, w * scale_, h * scale_);
        }
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!texture_) return false;
        SDL_RenderSetLogicalSize(renderer_, w, h);
        SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
        SDL_ShowWindow(window_);
        SDL_StartTextInput();
        argb_.assign(static_cast<size_t>(w) * h, 0);
        buttons_ = 0;
        return true;
    }

    void closeWindow() {
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        texture_ = nullptr, renderer_ = nullptr, window_ = nullptr;
    }

    // Shows the screen with the cursor drawn over it; the screen's pixels stay untouched.
    void present() {
        dirty_ = false;
        lastPresent_ = monotonicMillis();
        if (!window_ || !screen_) return;
        const State &s = state();
        const Frame &f = *screen_;
        uint32_t table[256];
        bool palette = f.kind == PixelKind::Palette;
        auto toArgb = [&](uint32_t v) {
            uint8_t rgb[3];
            pixelToRgb(f.kind, v, s.palette, rgb);
            return 0xFF000000u | (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
        };
        if (palette) {
            for (uint32_t i = 0; i < 256; ++i) table[i] = toArgb(i);
        }
        for (size_t i = 0; i < f.pixels.size(); ++i) {
            argb_[i] = palette ? table[f.pixels[i] & 0xFF] : toArgb(f.pixels[i]);
        }
        SDL_ShowCursor(s.cursorShown ? SDL_DISABLE : SDL_ENABLE);
        if (s.cursorShown && pointerInside_) {
            uint32_t fg = toArgb(static_cast<uint32_t>(s.cursorFg) & f.mask);
            uint32_t bg = toArgb(static_cast<uint32_t>(s.cursorBg) & f.mask);
            for (int row = 0; row < kCursorHeight; ++row) {
                for (int col = 0; col < kCursorWidth; ++col) {
                    char c = kCursorShape[row][col];
                    int x = mouseX_ - kCursorHotX + col, y = mouseY_ - kCursorHotY + row;
                    if (c == '.' || x < 0 || y < 0 || x >= f.width || y >= f.height) continue;
                    argb_[static_cast<size_t>(y) * f.width + x] = c == 'F' ? fg : bg;
                }
            }
        }
        SDL_UpdateTexture(texture_, nullptr, argb_.data(), f.width * 4);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

    GrMouseEvent event(int flags) const {
        GrMouseEvent ev{};
        ev.flags = flags;
        ev.x = mouseX_, ev.y = mouseY_;
        ev.buttons = buttons_;
        ev.kbstat = kbstatOf(SDL_GetModState());
        return ev;
    }

    void moveTo(int x, int y) {
        if (!screen_) return;
        mouseX_ = std::clamp(x, 0, screen_->width - 1);
        mouseY_ = std::clamp(y, 0, screen_->height - 1);
        pointerInside_ = true;
        if (state().cursorShown) dirty_ = true;
    }

    void translate(const SDL_Event &e, EventQueue &queue) {
        switch (e.type) {
            case SDL_MOUSEMOTION:
                moveTo(e.motion.x, e.motion.y);
                queue.push(event(GR_M_MOTION));
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                bool down = e.type == SDL_MOUSEBUTTONDOWN;
                int bit = 0, flags = 0;
                switch (e.button.button) {
                    case SDL_BUTTON_LEFT:
                        bit = GR_M_LEFT, flags = down ? GR_M_LEFT_DOWN : GR_M_LEFT_UP;
                        break;
                    case SDL_BUTTON_RIGHT:
                        bit = GR_M_RIGHT, flags = down ? GR_M_RIGHT_DOWN : GR_M_RIGHT_UP;
                        break;
                    case SDL_BUTTON_MIDDLE:
                        bit = GR_M_MIDDLE, flags = down ? GR_M_MIDDLE_DOWN : GR_M_MIDDLE_UP;
                        break;
                    default:
                        return;
                }
                moveTo(e.button.x, e.button.y);
                buttons_ = down ? buttons_ | bit : buttons_ & ~bit;
                queue.push(event(flags));
                break;
            }
            case SDL_KEYDOWN:
                if (int code = keyCode(e.key.keysym)) {
                    GrMouseEvent ev = event(GR_M_KEYPRESS);
                    ev.key = code;
                    queue.push(ev);
                }
                break;
            case SDL_TEXTINPUT: {
                if (SDL_GetModState() & (KMOD_CTRL | KMOD_LALT)) break;  // taken from SDL_KEYDOWN
                std::string latin1;
                const unsigned char *t = reinterpret_cast<const unsigned char *>(e.text.text);
                for (size_t i = 0; t[i]; ++i) {
                    int ch = t[i];
                    if (ch >= 0x80) {
                        if ((ch != 0xC2 && ch != 0xC3) || (t[i + 1] & 0xC0) != 0x80) continue;
                        ch = ((ch & 0x03) << 6) | (t[++i] & 0x3F);
                    }
                    GrMouseEvent ev = event(GR_M_KEYPRESS);
                    ev.key = ch;
                    queue.push(ev);
                }
                break;
            }
            case SDL_QUIT: {
                // Closing the window is Alt+F4.
                GrMouseEvent ev = event(GR_M_KEYPRESS);
                ev.key = GrKey_Alt_F4;
                ev.kbstat |= GR_KB_ALT;
                queue.push(ev);
                break;
            }
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_LEAVE) pointerInside_ = false;
                dirty_ = true;
                break;
            default:
                break;
        }
    }

    // SDL_FilterEvents's filter: drops (returns 0 for) a close request or an Alt+F4 key press
    // and notes it in *found.
    static int takeCloseRequest(void *found, SDL_Event *e) {
        const bool close = e->type == SDL_QUIT ||
                           (e->type == SDL_KEYDOWN && keyCode(e->key.keysym) == GrKey_Alt_F4);
        if (close) *static_cast<bool *>(found) = true;
        return close ? 0 : 1;
    }

    SDL_Window *window_ = nullptr;
    SDL_Renderer *renderer_ = nullptr;
    SDL_Texture *texture_ = nullptr;
    std::shared_ptr<Frame> screen_;
    std::vector<uint32_t> argb_;
    int scale_ = 1;
    bool dirty_ = false;
    uint32_t lastPresent_ = 0;
    uint32_t lastStopCheck_ = 0;
    int mouseX_ = 0, mouseY_ = 0, buttons_ = 0;
    bool pointerInside_ = false;
};

}  // namespace

std::unique_ptr<Driver> makeSdlDriver() {
    if (!sdlLoad()) return nullptr;
    // Ctrl+C ends the program as usual instead of becoming a quit event. The window needs no
    // OpenGL: SDL's software renderer scales a picture this small easily and works everywhere.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // SDL looks for input methods on the D-Bus session bus. Without a session bus libdbus would
    // try to start one for the X display (leaving a daemon behind, and leaking on failure).
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    return std::make_unique<SdlDriver>();
}

bool sdlReadWindow(std::vector<uint32_t> &pixels, int &width, int &height, int &scale) {
    auto *sdl = dynamic_cast<SdlDriver *>(state().driver.get());
    if (!sdl) return false;
    scale = sdl->scale();
    return sdl->readWindow(pixels, width, height);
}

}  // namespace grx
