// What a class file says about its source, read for error reports and for the debugger: the
// source file's name, the lines of code offsets and the names of locals. Damaged tables read as
// absent (or end at the damage).
#pragma once

#include <cstdint>
#include <vector>

#include "loader/classes.h"

// The SourceFile attribute's name ("Snake.java"); length 0 when the class has none.
UtfString classSourceFile(VmClass *cls);

// The source line of the instruction at `offset` in the method's code, from its
// LineNumberTable; -1 when the method has no table or no entry covers the offset.
int32_t methodSourceLine(VmClass *cls, const VmClassMethod *method, uint32_t offset);

// Whether the method's code carries a LineNumberTable.
bool methodHasLineTable(VmClass *cls, const VmClassMethod *method);

// The LineNumberTable's entries as the file lists them.
struct LineEntry {
    uint16_t startPc;
    uint16_t line;
};
std::vector<LineEntry> methodLineEntries(VmClass *cls, const VmClassMethod *method);

// The LocalVariableTable's entries (present when the class was compiled with -g).
struct LocalEntry {
    uint16_t startPc = 0;
    uint16_t length = 0;
    uint16_t slot = 0;
    UtfString name{"", 0};
    UtfString descriptor{"", 0};
};
std::vector<LocalEntry> methodLocalEntries(VmClass *cls, const VmClassMethod *method);
