// Fuzz target: a MIVO_EVENTS script. It is parsed; every event it gives must come back the same
// through the line MIVO_RECORD writes for it; and a script without screenshots (which write
// files) is played through the memory driver as the event loop plays it, to the closing Alt+F4.
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "host/event_loop.h"
#include "platform/grx/grx_internal.h"

namespace {

std::string scriptPath;

// The event of a recorded line read back, compared with what the line was written for: the
// position only where the line states one.
void checkRecordedLine(const GrMouseEvent &event) {
    const std::string line = grx::formatEvent(event);
    std::vector<grx::ScriptItem> again;
    std::string error;
    FUZZ_CHECK(grx::parseScript(line, again, error));
    FUZZ_CHECK(again.size() == 1 && again[0].kind == grx::ScriptItem::Event);
    const GrMouseEvent &back = again[0].event;
    FUZZ_CHECK(back.flags == event.flags);
    if (event.flags & GR_M_KEYPRESS) {
        FUZZ_CHECK(back.key == event.key && back.kbstat == event.kbstat);
    }
    if (again[0].positioned) FUZZ_CHECK(back.x == event.x && back.y == event.y);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    isolateEnvironment();
    scriptPath = "/tmp/mivo-fuzz-events-" + std::to_string(getpid());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<grx::ScriptItem> items;
    std::string error;
    if (!grx::parseScript(text, items, error)) {
        FUZZ_CHECK(error.rfind("line ", 0) == 0);
        return 0;
    }
    for (const grx::ScriptItem &item : items) {
        if (item.kind == grx::ScriptItem::Screenshot) {
            // A file name, the window word taken off it, is never empty nor ends in a blank.
            const std::string &path = item.path;
            FUZZ_CHECK(!path.empty() && path.back() != ' ' && path.back() != '\t');
            return 0;
        }
        if (item.kind == grx::ScriptItem::Event) checkRecordedLine(item.event);
    }

    {
        std::ofstream out(scriptPath, std::ios::binary | std::ios::trunc);
        out << text;
    }
    setenv("MIVO_EVENTS", scriptPath.c_str(), 1);
    if (!startHeadlessGraphics("gw 64 gh 48 nc 16")) std::abort();
    GrMouseInitN(static_cast<int>(items.size() % 300));
    // Every line is used up within three waits (every third one without a time-out), so the
    // closing Alt+F4 must come after at most that many.
    for (size_t n = 0;; n++) {
        FUZZ_CHECK(n <= 3 * items.size() + 3);
        GrMouseEvent event{};
        GrMouseGetEventT(GR_M_EVENT, &event, n % 3 == 0 ? -1 : static_cast<long>(n * 37));
        FUZZ_CHECK(event.x >= 0 && event.x < 64 && event.y >= 0 && event.y < 48);
        classifyPenEvent(event.flags);
        modifierBits(event.kbstat);
        if ((event.flags & GR_M_KEYPRESS) && event.key == GrKey_Alt_F4) break;
        translateKey(event.key);
    }
    unsetenv("MIVO_EVENTS");
    GrShutdown();
    unlink(scriptPath.c_str());
    return 0;
}
