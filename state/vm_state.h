// The VM's shared state, which every layer above reads: the VM stack, the native stack, the
// class heap, the class table and the String class. VmInit allocates the areas and VmFree
// releases them.
#pragma once

#include <cstdint>

#include "state/types.h"

extern int vmInitialized;
extern Var *vmStack;
extern int vmStackSize;  // in cells
extern int vmStackPtr;   // first free cell
extern ObjectRef *nmStack;
extern int nmStackSize;
extern int nmStackPtr;
extern uint8_t *classHeap;
extern uint32_t classHeapSize;
extern uint32_t classHeapUsed;
extern VmClass *classHashList[63];
extern VmClass *stringClass;

// Cells allocated past the end of the VM stack so that a local index of malformed code
// (at most 16 bits, relative to a base inside the stack) never leaves the block.
constexpr int kVmStackGuardCells = 65536 + 16;
