// The event loop: the main window's callbacks by map number, the first paint, then GRX events
// classified into pen and key events, and timer ticks, until the application ends.
#include "host/event_loop.h"

#include <cstdio>
#include <initializer_list>

#include "debug/jdwp_agent.h"
#include "engine/interpreter.h"
#include "engine/vm.h"
#include "host/settings.h"
#include "host/stop_control.h"
#include "host/suspend.h"
#include "loader/archive.h"
#include "loader/methods.h"
#include "memory/heap.h"
#include "natives/display/display.h"
#include "natives/system/clock.h"
#include "state/settings.h"

bool closedOnRequest = false;
int postPaintMethodMapNum = -1;
int postEventMethodMapNum = -1;
int onTimerTickMethodMapNum = -1;

namespace {

constexpr int kMouseQueueSize = 128;
// With a debugger attached, the wait for events ends this often so that its commands are served.
constexpr long kDebuggerWaitMillis = 50;

long debuggerWait(long timeout) {
    if (!jdwpEnabled()) return timeout;
    return timeout < 0 || timeout > kDebuggerWaitMillis ? kDebuggerWaitMillis : timeout;
}

struct KeyTranslation {
    int grxKey;
    int32_t appKey;
};

// The PC's special keys and the codes the class library knows them by.
constexpr KeyTranslation kKeyTable[] = {
    {0x149, 75000},  // Page Up
    {0x151, 75001},  // Page Down
    {0x147, 75002},  // Home
    {0x14F, 75003},  // End
    {0x148, 75004},  // Up arrow
    {0x150, 75005},  // Down arrow
    {0x14B, 75006},  // Left arrow
    {0x14D, 75007},  // Right arrow
    {0x152, 75008},  // Insert
    {0x0D, 75009},   // Enter
    {0x09, 75010},   // Tab
    {0x08, 75011},   // Backspace
    {0x1B, 75012},   // Escape
    {0x153, 75013},  // Delete
};

// Runs the callback of map number `number` on `object` with `ints` after the object, when the
// object's class has a method of that number. Once a VM error is recorded the application is
// over: nothing more runs, and the loop ends.
void callback(ObjectRef object, int number, const char *name, std::initializer_list<Var> ints) {
    if (number < 0 || vmStatus.errorCode != 0) return;
    runningCallback = name;
    VmClass *cls = objectClass(objectPtr(object));
    if (!cls) return;
    if (static_cast<uint32_t>(number) >=
        static_cast<uint32_t>(cls->methodMap.slotCount) + cls->methodCount) {
        return;
    }
    VmClass *declaring = nullptr;
    VmClassMethod *method = getMethodByMapNum(cls, &declaring, static_cast<uint32_t>(number));
    if (!method) return;
    Var params[8];
    int n = 0;
    params[n++] = static_cast<Var>(object);
    for (Var v : ints) params[n++] = v;
    executeMethod(declaring, method, params, n);
    if (vmStatus.errorCode != 0) nRunning = 0;
}

// The application cannot go on: the report of the error or the stop that ended it is on
// standard error.
int endedByError() {
    if (const int status = stoppedExitStatus()) {
        std::fprintf(stderr, "mivo: the application was stopped (exit status %d)\n", status);
        return status;
    }
    std::fprintf(stderr, "mivo: the application was ended by this error (exit status 1)\n");
    return 1;
}

// The registered main window, when it is still an object (a window that registered itself and
// was then dropped by the application may have been collected).
ObjectRef registeredMainWindow() {
    return globalMainWin != 0 && isLiveHandle(globalMainWin) ? globalMainWin : 0;
}

int lookUp(VmClass *cls, const char *name, const char *descriptor) {
    return getMethodMapNum(cls, createUtfString(name), createUtfString(descriptor), SCOPE_ALL);
}

}  // namespace

int32_t elapsedMillis(int32_t from, int32_t to) {
    int32_t elapsed = to - from;
    if (elapsed < 0) elapsed += static_cast<int32_t>(maxStamp);
    return elapsed;
}

long eventTimeout() {
    if (globalTimerInterval <= 0) return -1;
    const int32_t elapsed = elapsedMillis(globalTimerStart, currentTimeStamp());
    const long wait = static_cast<long>(globalTimerInterval) - elapsed;
    return wait < 1 ? 1 : wait;
}

int classifyPenEvent(int flags) {
    int code = 0;
    if (flags & GR_M_MOTION) code = kPenMove;
    if (flags & GR_M_LEFT_DOWN) code = kPenDown;
    if (flags & GR_M_LEFT_UP) code = kPenUp;
    return code;
}

int32_t translateKey(int grxKey) {
    for (const KeyTranslation &k : kKeyTable) {
        if (k.grxKey == grxKey) return k.appKey;
    }
    return grxKey;
}

int32_t modifierBits(int kbstat) {
    int32_t bits = 0;
    if (kbstat & GR_KB_CTRL) bits |= 2;
    if (kbstat & GR_KB_SHIFT) bits |= 4;
    return bits;
}

void keypress(ObjectRef mainWindow, const GrMouseEvent &event) {
    if (event.key == GrKey_Alt_F4) {
        // A tick just before may have ended the application itself.
        if (nRunning) closedOnRequest = GrCloseRequested();
        nRunning = 0;
        return;
    }
    callback(mainWindow, postEventMethodMapNum, "onKey",
             {kKeyPress, translateKey(event.key), 0, 0, modifierBits(event.kbstat), 0});
}

void timerCheck() {
    const ObjectRef window = registeredMainWindow();
    if (window == 0) return;
    const int32_t now = currentTimeStamp();
    if (elapsedMillis(globalTimerStart, now) < globalTimerInterval) return;
    callback(window, onTimerTickMethodMapNum, "onTimer", {});
    globalTimerStart = now;
}

int runEventLoop(ObjectRef mainWindow, bool resumed) {
    closedOnRequest = false;
    if (mainWindow == 0) return 1;
    VmClass *cls = objectClass(objectPtr(mainWindow));
    if (!cls) return 1;
    postPaintMethodMapNum = lookUp(cls, "_doPaint", "(IIII)V");
    postEventMethodMapNum = lookUp(cls, "_postEvent", "(IIIIII)V");
    onTimerTickMethodMapNum = lookUp(cls, "_onTimerTick", "()V");
    if (postPaintMethodMapNum < 0 || postEventMethodMapNum < 0 || onTimerTickMethodMapNum < 0) {
        UtfString name = className(cls);
        std::fprintf(stderr,
                     "mivo: class %.*s lacks the main window's _doPaint, _postEvent or "
                     "_onTimerTick method: the class library does not match this machine\n",
                     static_cast<int>(name.length), name.bytes);
        return 1;
    }
    if (vmStatus.errorCode != 0) return endedByError();

    bool mouse = false;
    if (GrMouseDetect()) {
        GrMouseInitN(kMouseQueueSize);
        GrMouseSetColors(GrBlack(), GrWhite());
        GrMouseDisplayCursor();
        mouse = true;
    }

    const ObjectRef window = resumed ? 0 : registeredMainWindow();
    if (window != 0) {
        WinEraseWindow();
        callback(window, postPaintMethodMapNum, "onPaint", {0, 0, g_mainWinWidth, g_mainWinHeight});
        if (vmStatus.errorCode != 0) return endedByError();
    }

    nRunning = 1;
    while (nRunning) {
        // The page was hidden or left: the application is kept as it waits here, and goes on.
        if (GrSuspendRequested()) keepSnapshot(mainWindow);
        const long timeout = eventTimeout();
        GrMouseEvent event{};
        GrMouseGetEventT(GR_M_EVENT, &event, debuggerWait(timeout));
        // A debugger's commands are served while the application waits, too.
        if (jdwpEnabled()) jdwpPoll(false);
        const int pen = classifyPenEvent(event.flags);
        if (timeout != -1) timerCheck();
        if (pen != 0) {
            callback(mainWindow, postEventMethodMapNum, "onPen",
                     {pen, 0, event.x - nXltOffX, event.y - nXltOffY, 0, 0});
        } else if (event.flags & GR_M_KEYPRESS) {
            keypress(mainWindow, event);
        }
    }

    if (mouse && GrMouseInfo->uninit) GrMouseInfo->uninit();
    return vmStatus.errorCode != 0 ? endedByError() : 0;
}

int stopApplication(ObjectRef mainWindow) {
    VmStopApp(mainWindow);
    const bool failed = vmStatus.errorCode != 0;
    VmFree();
    releaseMemFiles();
    return failed ? endedByError() : nExitCode;
}
