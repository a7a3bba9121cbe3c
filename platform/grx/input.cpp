// Mouse and keyboard: the event queue, the mouse calls, waiting for events with a time-out,
// recording delivered events, and the cursor's shape.
#include <algorithm>

#include "platform/grx/grx_internal.h"

namespace grx {

// Each of the 16 rows holds kCursorWidth (12) characters, one per column, so a row is indexed
// directly by x; the hot spot sits at column 1, row 1, inside the outline's tip.
const char *const kCursorShape[kCursorHeight] = {
    "BB..........",  //
    "BFB.........",  //
    "BFFB........",  //
    "BFFFB.......",  //
    "BFFFFB......",  //
    "BFFFFFB.....",  //
    "BFFFFFFB....",  //
    "BFFFFFFFB...",  //
    "BFFFFFFFFB..",  //
    "BFFFFFFFFFB.",  //
    "BFFFFFBBBBBB",  //
    "BFFBFFB.....",  //
    "BFB.BFFB....",  //
    "BB..BFFB....",  //
    ".....BFFB...",  //
    ".....BBB....",  //
};

void EventQueue::setCapacity(int capacity) {
    // Sizes outside 4 to 256 are pulled into range, e.g. 1000 becomes 256 and 0 becomes 4;
    // shrinking drops the oldest events so the newest survive.
    capacity_ = std::clamp(capacity, 4, 256);
    while (events_.size() > static_cast<size_t>(capacity_)) events_.pop_front();
}

void EventQueue::push(const GrMouseEvent &event) {
    // A motion merges into a queued motion only when it is the last event and both flags are
    // exactly GR_M_MOTION, e.g. [down, move 1 1] plus move 5 5 gives [down, move 5 5]. A burst of
    // moves then takes one slot and cannot push clicks or keys out. The merge comes before the
    // capacity check because it adds no element.
    if (event.flags == GR_M_MOTION && !events_.empty() && events_.back().flags == GR_M_MOTION) {
        events_.back() = event;
        return;
    }
    // Dropping before appending keeps the size at or below the capacity.
    if (events_.size() >= static_cast<size_t>(capacity_)) events_.pop_front();
    events_.push_back(event);
}

// Events come out in arrival order; on an empty queue `event` is left as it was.
bool EventQueue::pop(GrMouseEvent &event) {
    if (events_.empty()) return false;
    event = events_.front();
    events_.pop_front();
    return true;
}

namespace {

// The uninit hook of GrMouseInfo: it forgets queued events and, if the cursor was shown, hides it
// and has the driver redraw so it leaves the screen.
void uninitMouse() {
    State &s = state();
    s.queue.clear();
    s.mouseStarted = false;
    if (s.cursorShown) {
        s.cursorShown = false;
        GrMouseInfo->displayed = 0;
        if (s.driver) s.driver->screenTouched();
    }
}

GrMouseInfoRecord mouseInfo = {uninitMouse, 0};

// Writes a wait line for the driver time since the last recorded event, then the event, e.g.
// events at 1000 and 1250 ms give "wait 250" before the second. The unsigned subtraction stays
// right across a clock wrap, and the flush keeps the file complete if the program ends abruptly.
void recordEvent(State &s, const GrMouseEvent &event) {
    if (!s.record) return;
    uint32_t now = s.driver->nowMillis();
    if (now != s.lastRecordTime) std::fprintf(s.record, "wait %u\n", now - s.lastRecordTime);
    s.lastRecordTime = now;
    std::fprintf(s.record, "%s\n", formatEvent(event).c_str());
    std::fflush(s.record);
}

}  // namespace

}  // namespace grx

GrMouseInfoRecord *const GrMouseInfo = &grx::mouseInfo;

// Does not start the layer; it only reports what the last Alt+F4 delivered set.
bool GrCloseRequested() {
    return grx::state().closeRequested;
}

// Passing true takes the request, so a second call gives false until the driver raises it again.
bool GrSuspendRequested() {
    grx::State &s = grx::started();
    return s.driver->suspendRequested(true);
}

int GrMouseDetect() {
    grx::started();
    return 1;
}

// Clearing after the resize discards events queued before the mouse was started.
void GrMouseInitN(int queueSize) {
    grx::State &s = grx::started();
    s.queue.setCapacity(queueSize);
    s.queue.clear();
    s.mouseStarted = true;
}

// The driver redraws only when the new colours are visible.
void GrMouseSetColors(GrColor fg, GrColor bg) {
    grx::State &s = grx::started();
    s.cursorFg = fg;
    s.cursorBg = bg;
    if (s.cursorShown) s.driver->screenTouched();
}

void GrMouseDisplayCursor() {
    grx::State &s = grx::started();
    s.cursorShown = true;
    GrMouseInfo->displayed = 1;
    s.driver->screenTouched();
}

void GrMouseEraseCursor() {
    grx::State &s = grx::started();
    s.cursorShown = false;
    GrMouseInfo->displayed = 0;
    s.driver->screenTouched();
}

// Delivers the first queued event whose flags share a bit with `flags`, polling the driver until
// one comes, the time-out (negative: none) passes, the driver is exhausted, or a snapshot is asked
// for; otherwise an empty event at the last delivered position. Unwanted events are discarded.
void GrMouseGetEventT(int flags, GrMouseEvent *event, long timeoutMs) {
    grx::State &s = grx::started();
    GrMouseEvent ev{};
    uint32_t start = s.driver->nowMillis();
    // Makes the loop drain the queue and poll at least once, even with a time-out of 0.
    bool polled = false;
    for (;;) {
        // A stop signal ends a waiting program as a close does.
        if ((flags & GR_M_KEYPRESS) && grx::takeStopSignal() != 0) {
            ev = GrMouseEvent{};
            ev.flags = GR_M_KEYPRESS, ev.key = GrKey_Alt_F4, ev.kbstat = GR_KB_ALT;
            ev.x = s.mouseX, ev.y = s.mouseY;
            s.closeRequested = true;
            if (event) *event = ev;
            return;
        }
        while (s.queue.pop(ev)) {
            // The close state is updated before the flag filter, so an Alt+F4 the caller did not
            // ask for still marks the close request.
            const bool close = (ev.flags & GR_M_KEYPRESS) && ev.key == GrKey_Alt_F4;
            if (close) {
                // Only the Alt+F4 the memory driver queues at its script's end is no request.
                s.closeRequested = !s.inputEndQueued;
                s.inputEndQueued = false;
            }
            if (!(ev.flags & flags)) continue;
            uint32_t now = s.driver->nowMillis();
            // Time since the previous delivered event, e.g. last at 1000 ms and now 1040 ms give
            // dtime 40.
            ev.dtime = static_cast<long>(now - s.lastEventTime);
            s.lastEventTime = now;
            s.mouseX = ev.x, s.mouseY = ev.y;
            grx::recordEvent(s, ev);
            if (event) *event = ev;
            return;
        }
        // Example: time-out 500 with 620 ms elapsed gives remaining 0; -1 tells poll there is no
        // limit.
        long remaining = -1;
        if (timeoutMs >= 0) {
            long elapsed = static_cast<long>(s.driver->nowMillis() - start);
            remaining = std::max(0L, timeoutMs - elapsed);
        }
        if (polled && remaining == 0) break;
        if (polled && s.driver->exhausted()) {
            // Only Alt+F4 is left, and it was not asked for: let the time-out pass.
            if (remaining > 0) s.driver->sleepMillis(static_cast<uint32_t>(remaining));
            break;
        }
        s.driver->poll(s.queue, remaining);
        polled = true;
        // The program takes the request where it waits; queued events stay for its next wait.
        if (s.queue.size() == 0 && s.driver->suspendRequested(false)) break;
    }
    if (event) {
        *event = GrMouseEvent{};
        event->x = s.mouseX, event->y = s.mouseY;
    }
}
