// The VM's shared state: the memory areas and the class table.
#include "state/vm_state.h"

int vmInitialized = 0;
Var *vmStack = nullptr;
int vmStackSize = 0;
int vmStackPtr = 0;
ObjectRef *nmStack = nullptr;
int nmStackSize = 0;
int nmStackPtr = 0;
uint8_t *classHeap = nullptr;
uint32_t classHeapSize = 0;
uint32_t classHeapUsed = 0;
VmClass *classHashList[63];
VmClass *stringClass = nullptr;
