// What a class file says about its source, read only when an error report is written: the
// source file's name and the line of a code offset. Damaged tables read as absent.
#pragma once

#include <cstdint>

#include "loader/classes.h"

// The SourceFile attribute's name ("Snake.java"); length 0 when the class has none.
UtfString classSourceFile(VmClass *cls);

// The source line of the instruction at `offset` in the method's code, from its
// LineNumberTable; -1 when the method has no table or no entry covers the offset.
int32_t methodSourceLine(VmClass *cls, const VmClassMethod *method, uint32_t offset);

// Whether the method's code carries a LineNumberTable.
bool methodHasLineTable(VmClass *cls, const VmClassMethod *method);
