// Method maps: every method of a class gets a map number, and a virtual method keeps its number
// in every subclass. Lookups by name and descriptor and by map number.
#pragma once

#include "loader/classes.h"

enum MethodScope { SCOPE_ALL = 0, SCOPE_INHERITED = 1, SCOPE_OWN = 2 };

int createVirtualMethodMap(VmClass *cls);
int getMethodMapNum(VmClass *cls, UtfString name, UtfString descriptor, int scope);
VmClassMethod *getMethod(VmClass *cls, UtfString name, UtfString descriptor,
                         VmClass **declaringOut);
int compareMethodNameDesc(VmClass *cls, uint32_t number, UtfString name, UtfString descriptor);
int countMethodParams(UtfString descriptor);
uint16_t methodKey(UtfString name, UtfString descriptor);

// The method of map number `number` and, in *declaringOut when given, the class that declares it.
// The number is not checked: callers pass numbers that a lookup in this class returned.
inline VmClassMethod *getMethodByMapNum(VmClass *cls, VmClass **declaringOut, uint32_t number) {
    VmClass *declaring = cls;
    uint32_t position;
    if (number < cls->methodMap.slotCount) {
        uint16_t slot = cls->methodMap.mapSlots[number];
        uint32_t ancestor = slot & 0x3Fu;
        if (ancestor < cls->ancestorCount) declaring = cls->ancestors[ancestor];
        position = slot >> 6;
    } else {
        position = number - cls->methodMap.slotCount;
    }
    if (declaringOut) *declaringOut = declaring;
    return &declaring->methodTable[position];
}
