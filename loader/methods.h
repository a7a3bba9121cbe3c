// Method maps: every method of a class gets a map number, and a virtual method keeps its number
// in every subclass. Lookups by name and descriptor and by map number.
#pragma once

#include "loader/classes.h"

enum MethodScope { SCOPE_ALL = 0, SCOPE_INHERITED = 1, SCOPE_OWN = 2 };

int createVirtualMethodMap(VmClass *cls);
int getMethodMapNum(VmClass *cls, UtfString name, UtfString descriptor, int scope);
VmClassMethod *getMethodByMapNum(VmClass *cls, VmClass **declaringOut, uint32_t number);
VmClassMethod *getMethod(VmClass *cls, UtfString name, UtfString descriptor,
                         VmClass **declaringOut);
int compareMethodNameDesc(VmClass *cls, uint32_t number, UtfString name, UtfString descriptor);
int countMethodParams(UtfString descriptor);
uint16_t methodKey(UtfString name, UtfString descriptor);
