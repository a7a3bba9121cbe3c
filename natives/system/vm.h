// Natives of mivo/sys/Vm: colour mode, the millisecond clock, sleeping, platform and user names,
// program launch and automatic power-off (the array copy is in memory/arrays.h).
#pragma once

#include "state/types.h"

Var VmIsColor(Var *args);
Var VmGetTimeStamp(Var *args);
Var VmSleep(Var *args);
Var VmExec(Var *args);
Var VmSetDeviceAutoOff(Var *args);
Var VmGetUserName(Var *args);
Var VmGetPlatform(Var *args);
