// The event loop: the main window's callbacks by map number, then events until the application
// ends.
#include "host/event_loop.h"

#include "engine/vm.h"
#include "loader/methods.h"
#include "memory/heap.h"

int postPaintMethodMapNum = -1;
int postEventMethodMapNum = -1;
int onTimerTickMethodMapNum = -1;

int runEventLoop(ObjectRef mainWindow) {
    VmClass *cls = objectClass(objectPtr(mainWindow));
    postPaintMethodMapNum =
        getMethodMapNum(cls, createUtfString("_doPaint"), createUtfString("(IIII)V"), SCOPE_ALL);
    postEventMethodMapNum = getMethodMapNum(cls, createUtfString("_postEvent"),
                                            createUtfString("(IIIIII)V"), SCOPE_ALL);
    onTimerTickMethodMapNum =
        getMethodMapNum(cls, createUtfString("_onTimerTick"), createUtfString("()V"), SCOPE_ALL);
    if (postPaintMethodMapNum < 0 || postEventMethodMapNum < 0 || onTimerTickMethodMapNum < 0) {
        return 1;
    }
    if (vmStatus.errorCode != 0) return 1;
    // Events are delivered here once the display and input layer is in place.
    return 0;
}
