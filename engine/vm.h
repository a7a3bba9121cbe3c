// The VM's lifecycle: VmInit, VmStartApp, VmStopApp and VmFree. The memory areas they manage
// and the error record live in state/.
#pragma once

#include <cstdint>

#include "state/errors.h"
#include "state/types.h"
#include "state/vm_state.h"

// Allocates the VM stack, the native stack, the class heap and the object heap, clears the
// class table and the error record, and registers the engine's hooks with the layers below
// (the error record, the collector's scan of the VM stack, the loader's class initialisers).
// Does nothing when a VM is already running; "can't allocate memory" when an area cannot be had.
void VmInit(uint32_t vmStackBytes, uint32_t nativeStackBytes, uint32_t classHeapBytes,
            uint32_t objectHeapBytes);
ObjectRef VmStartApp(const char *className);
void VmStopApp(ObjectRef object);

// The application's callback that runs or ran last, as its writer knows it ("constructor",
// "onStart", "onKey"...), for the messages of a run that had to be stopped. VmStartApp and
// VmStopApp set it for theirs, the event loop for the others.
extern const char *runningCallback;
void VmFree();
