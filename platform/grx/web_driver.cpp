// The web driver (WebAssembly build): the screen in the page's canvas, the pointer (mouse, touch
// or pen) and the keyboard as GRX events, and waits that give the page back to the browser
// through Asyncify. The page's side is web_driver.js (the object Mivo.screen and Mivo.input).
//
// While the program computes, stopRequested gives the browser its turn every few milliseconds
// and reports the page's Stop button. A page that is hidden or left ends the current wait and
// asks for a snapshot (suspendRequested), which the event loop takes where the program waits.
//
// The clock is real time (milliseconds since the page started) unless the page asks for virtual
// time (Mivo.input.virtualClock, for tests): time then moves only through the waits that the
// page queues among the events, exactly as the memory driver's script waits, so the same events
// give the same screens as a headless run.
#include <emscripten.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "platform/grx/grx_internal.h"

namespace grx {

namespace {

// The page's side. An input item is written as seven ints: kind (0 none, 1 event, 2 wait), then
// for an event flags, x, y, buttons, key, kbstat, for a wait its milliseconds.
// clang-format off
EM_JS(void, webShow, (const uint8_t *rgba, int width, int height, int app), {
    Mivo.screen.show(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, app);
});
EM_JS(int, webVirtualClock, (), { return Mivo.input.virtualClock ? 1 : 0; });
EM_JS(double, webNow, (), { return performance.now(); });
EM_JS(void, webTake, (int32_t *out), {
    Mivo.input.take(HEAP32.subarray(out >> 2, (out >> 2) + 7));
});
EM_ASYNC_JS(void, webWait, (int timeoutMs), { await Mivo.input.wait(timeoutMs); });
EM_ASYNC_JS(void, webTurn, (), { await Mivo.input.browserTurn(); });
EM_JS(int, webTakeStop, (), { return Mivo.input.takeStop() ? 1 : 0; });
EM_JS(int, webSuspendRequested, (int take), {
    return Mivo.input.suspendRequested(take !== 0) ? 1 : 0;
});
EM_ASYNC_JS(void, webSleep, (int ms), {
    await new Promise(function(resolve) { setTimeout(resolve, ms); });
});
// clang-format on

enum { kNone = 0, kEvent = 1, kWait = 2 };

// Real milliseconds of computing after which the browser gets its turn: short enough that the
// page, its console and the developer tools stay responsive, long enough that the turns cost
// little.
constexpr double kTurnAfterMs = 10;

class WebDriver : public Driver {
  public:
    WebDriver() : virtual_(webVirtualClock() != 0) {}

    const char *name() const override { return "web"; }

    void modeSet(bool graphics, const std::shared_ptr<Frame> &screen) override {
        // Text mode keeps the last picture on the page: the application has ended.
        if (!graphics) {
            present(true);
            screen_ = nullptr;
            return;
        }
        screen_ = screen;
        dirty_ = true;
        present(false);
    }

    void screenTouched() override { dirty_ = true; }

    void poll(EventQueue &queue, long timeoutMs) override {
        present(true);
        if (virtual_) {
            pollVirtual(queue, timeoutMs);
        } else {
            if (takeEvents(queue)) return;
            webWait(static_cast<int>(std::min<long>(timeoutMs, INT_MAX)));
            lastTurn_ = webNow();
            takeEvents(queue);
        }
    }

    // A page can always send more input.
    bool exhausted() const override { return false; }

    uint32_t nowMillis() override {
        return virtual_ ? clock_.now : static_cast<uint32_t>(static_cast<uint64_t>(webNow()));
    }

    void sleepMillis(uint32_t ms) override {
        if (virtual_) {
            clock_.now += ms;
            return;
        }
        present(true);
        webSleep(static_cast<int>(std::min<uint32_t>(ms, INT_MAX)));
        lastTurn_ = webNow();
    }

    // The browser's turn comes in real time, even with the virtual clock; the Stop button's
    // request is taken here. Pressed while the program waited for events instead, the page
    // queued a close (Alt+F4), which ends it in order.
    bool stopRequested() override {
        if (webNow() - lastTurn_ >= kTurnAfterMs) {
            webTurn();
            lastTurn_ = webNow();
        }
        return webTakeStop() != 0;
    }

    // The page was hidden or left: it wants a snapshot where the program waits next.
    bool suspendRequested(bool take) override { return webSuspendRequested(take ? 1 : 0) != 0; }

  private:
    // Takes the page's queued items: events go to the queue, waits are ignored (only virtual
    // time has them). True when an event was queued.
    bool takeEvents(EventQueue &queue) {
        bool any = false;
        for (;;) {
            int32_t item[7];
            webTake(item);
            if (item[0] == kNone) return any;
            if (item[0] == kEvent) {
                queue.push(eventOf(item));
                any = true;
            }
        }
    }

    // As the memory driver takes its script: items until an event is queued or the time-out
    // has passed, a wait longer than what is left of the time-out only partly consumed. Without
    // items the page is idle: with no time-out left it returns, else it waits for the page
    // (virtual time does not move meanwhile).
    void pollVirtual(EventQueue &queue, long timeoutMs) {
        for (;;) {
            if (!clock_.consumeWait(timeoutMs)) return;
            int32_t item[7];
            webTake(item);
            if (item[0] == kWait) {
                clock_.pendingWait = std::max(0, item[1]);
                continue;
            }
            if (item[0] == kEvent) {
                queue.push(eventOf(item));
                return;
            }
            if (timeoutMs == 0 || webSuspendRequested(0) != 0) return;
            present(true);
            webWait(-1);
            lastTurn_ = webNow();
        }
    }

    static GrMouseEvent eventOf(const int32_t item[7]) {
        GrMouseEvent ev{};
        ev.flags = item[1];
        ev.x = item[2], ev.y = item[3];
        ev.buttons = item[4];
        ev.key = item[5];
        ev.kbstat = item[6];
        return ev;
    }

    // Shows the screen when it changed since it was last shown; `app` false for the blank
    // screen of a mode change, before the application has drawn.
    void present(bool app) {
        if (!dirty_ || !screen_) return;
        dirty_ = false;
        const Frame &f = *screen_;
        const State &s = state();
        rgba_.resize(f.pixels.size() * 4);
        uint8_t table[256][3];
        const bool palette = f.kind == PixelKind::Palette;
        if (palette) {
            for (uint32_t i = 0; i < 256; ++i) pixelToRgb(f.kind, i, s.palette, table[i]);
        }
        uint8_t *out = rgba_.data();
        for (uint32_t v : f.pixels) {
            if (palette) {
                out[0] = table[v & 0xFF][0], out[1] = table[v & 0xFF][1],
                out[2] = table[v & 0xFF][2];
            } else {
                pixelToRgb(f.kind, v, s.palette, out);
            }
            out[3] = 255;
            out += 4;
        }
        webShow(rgba_.data(), f.width, f.height, app ? 1 : 0);
    }

    const bool virtual_;
    std::shared_ptr<Frame> screen_;
    std::vector<uint8_t> rgba_;
    bool dirty_ = false;
    VirtualClock clock_;
    double lastTurn_ = webNow();  // when the browser last had its turn
};

}  // namespace

std::unique_ptr<Driver> makeWebDriver() {
    return std::make_unique<WebDriver>();
}

// The page shows the screen itself; there is no file to write a picture to.
bool writePng(const std::string &path, const Frame &, const Palette &, const Box &) {
    std::fprintf(stderr, "grx: screenshots are not written in the web build ('%s')\n",
                 path.c_str());
    return false;
}

}  // namespace grx
