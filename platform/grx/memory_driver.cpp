// The memory driver: no window; input comes from the MIVO_EVENTS script and time is virtual,
// moving only through the script's waits, time-outs and sleeps.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/grx/grx_internal.h"

namespace grx {

namespace {

class MemoryDriver : public Driver {
  public:
    MemoryDriver() {
        const char *path = std::getenv("MIVO_EVENTS");
        if (!path || !*path) return;
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "grx: cannot read MIVO_EVENTS file '%s'\n", path);
            return;
        }
        std::ostringstream text;
        text << in.rdbuf();
        std::string error;
        if (!parseScript(text.str(), items_, error)) {
            std::fprintf(stderr, "grx: MIVO_EVENTS file '%s' %s; the script is not used\n", path,
                         error.c_str());
            items_.clear();
        }
    }

    const char *name() const override { return "memory"; }

    void modeSet(bool, const std::shared_ptr<Frame> &screen) override {
        width_ = screen->width, height_ = screen->height;
        x_ = std::clamp(x_, 0, width_ - 1);
        y_ = std::clamp(y_, 0, height_ - 1);
    }

    // Takes script lines until an event is queued or the time-out has passed: a wait longer
    // than what is left of the time-out is only partly consumed.
    void poll(EventQueue &queue, long timeoutMs) override {
        for (;;) {
            if (!clock_.consumeWait(timeoutMs)) return;
            if (next_ >= items_.size() || items_[next_].kind == ScriptItem::End) {
                GrMouseEvent ev = current();
                ev.flags = GR_M_KEYPRESS;
                ev.key = GrKey_Alt_F4;
                ev.kbstat = GR_KB_ALT;
                queue.push(ev);
                state().inputEndQueued = true;
                return;
            }
            const ScriptItem &item = items_[next_++];
            switch (item.kind) {
                case ScriptItem::Wait:
                    clock_.pendingWait = item.waitMs;
                    break;
                case ScriptItem::Screenshot:
                    screenshot(item.path, item.windowOnly);
                    break;
                case ScriptItem::Event:
                    queue.push(apply(item));
                    return;
                case ScriptItem::Suspend: {
                    GrMouseEvent ev = current();
                    ev.flags = GR_M_KEYPRESS;
                    ev.key = GrKey_Alt_F4;
                    ev.kbstat = GR_KB_ALT;
                    queue.push(ev);
                    return;
                }
                case ScriptItem::End:
                    break;
            }
        }
    }

    bool exhausted() const override {
        return clock_.pendingWait == 0 &&
               (next_ >= items_.size() || items_[next_].kind == ScriptItem::End);
    }

    uint32_t nowMillis() override { return clock_.now; }
    void sleepMillis(uint32_t ms) override { clock_.now += ms; }

  private:
    GrMouseEvent current() const {
        GrMouseEvent ev{};
        ev.x = x_, ev.y = y_, ev.buttons = buttons_;
        return ev;
    }

    // The event of a script line, with the mouse moved and the buttons changed by it. The mouse
    // stays on the screen, as a real one does.
    GrMouseEvent apply(const ScriptItem &item) {
        const GrMouseEvent &e = item.event;
        if (item.positioned) {
            x_ = static_cast<int>(std::clamp<long>(e.x, 0, width_ - 1));
            y_ = static_cast<int>(std::clamp<long>(e.y, 0, height_ - 1));
        }
        if (e.flags & GR_M_LEFT_DOWN) buttons_ |= GR_M_LEFT;
        if (e.flags & GR_M_RIGHT_DOWN) buttons_ |= GR_M_RIGHT;
        if (e.flags & GR_M_MIDDLE_DOWN) buttons_ |= GR_M_MIDDLE;
        if (e.flags & GR_M_LEFT_UP) buttons_ &= ~GR_M_LEFT;
        if (e.flags & GR_M_RIGHT_UP) buttons_ &= ~GR_M_RIGHT;
        if (e.flags & GR_M_MIDDLE_UP) buttons_ &= ~GR_M_MIDDLE;
        GrMouseEvent ev = current();
        ev.flags = e.flags, ev.key = e.key, ev.kbstat = e.kbstat;
        return ev;
    }

    std::vector<ScriptItem> items_;
    size_t next_ = 0;
    VirtualClock clock_;
    int width_ = 1, height_ = 1;
    int x_ = 0, y_ = 0, buttons_ = 0;
};

}  // namespace

std::unique_ptr<Driver> makeMemoryDriver() {
    return std::make_unique<MemoryDriver>();
}

}  // namespace grx
