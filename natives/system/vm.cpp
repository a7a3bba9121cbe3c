// Natives of mivo/sys/Vm.
#include "natives/system/vm.h"

#include <cstdlib>
#include <cstring>

#include "memory/arrays.h"
#include "natives/system/clock.h"
#include "platform/system/sleep.h"
#include "state/settings.h"

namespace {

ObjectRef stringOf(const char *text) {
    return createStringFromUtf(text, static_cast<int>(std::strlen(text)));
}

}  // namespace

Var VmIsColor(Var *) {
    return nGetVMIsColor;
}

Var VmGetTimeStamp(Var *) {
    return currentTimeStamp();
}

Var VmSleep(Var *args) {
    sleepMillis(args[0]);
    return 0;
}

// Launching other programs is not offered by this machine.
Var VmExec(Var *) {
    return -1;
}

Var VmSetDeviceAutoOff(Var *) {
    return 0;
}

// The first of USER, USERNAME and USERID that is set, even to an empty value; else "USER".
Var VmGetUserName(Var *) {
    const char *name = std::getenv("USER");
    if (!name) name = std::getenv("USERNAME");
    if (!name) name = std::getenv("USERID");
    if (!name) name = "USER";
    return static_cast<Var>(stringOf(name));
}

Var VmGetPlatform(Var *) {
    return static_cast<Var>(stringOf("DOS/GRX"));
}
