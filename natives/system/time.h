// Native of mivo/sys/Time: fills a Time object with the local date and time.
#pragma once

#include "state/types.h"

// Slots of a Time object that TimeCreate writes, inherited fields counted first.
enum TimeSlot { kTimeYear, kTimeMonth, kTimeDay, kTimeHour, kTimeMinute, kTimeSecond, kTimeMillis };

Var TimeCreate(Var *args);
