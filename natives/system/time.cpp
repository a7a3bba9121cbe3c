// Native of mivo/sys/Time.
#include "natives/system/time.h"

#include <ctime>

#include "memory/heap.h"
#include "natives/system/clock.h"

// Fields 0 to 5 from one reading of the local time; field 6 from a second reading, of the
// millisecond stamp, reduced modulo 1000 (a counter, not the millisecond of field 5's second).
Var TimeCreate(Var *args) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    bool haveLocal = localtime_r(&now, &local) != nullptr;
    Var *slots = objectSlots(objectPtr(static_cast<ObjectRef>(args[0])));
    if (haveLocal) {
        slots[kTimeYear] = local.tm_year + 1900;
        slots[kTimeMonth] = local.tm_mon + 1;
        slots[kTimeDay] = local.tm_mday;
        slots[kTimeHour] = local.tm_hour;
        slots[kTimeMinute] = local.tm_min;
        slots[kTimeSecond] = local.tm_sec;
    }
    slots[kTimeMillis] = currentTimeStamp() % 1000;
    return 0;
}
