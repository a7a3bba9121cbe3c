// The VM's memory areas, its single error record and its lifecycle: VmInit, VmStartApp,
// VmStopApp, VmFree, and VmError, which records the first failure of a run.
#pragma once

#include <cstdint>

#include "engine/types.h"

// Error codes; the message of code n is errorMessages[n - 1].
#define MIVO_ERRORS(X)                                           \
    X(ERR_Sanity, 1, "sanity")                                   \
    X(ERR_IncompatibleDevice, 2, "incompatible device")          \
    X(ERR_CantAccessMivoClasses, 3, "can't access mivo classes") \
    X(ERR_CantAccessAppClasses, 4, "can't access app classes")   \
    X(ERR_CantAllocateMemory, 5, "can't allocate memory")        \
    X(ERR_OutOfClassMemory, 6, "out of class memory")            \
    X(ERR_OutOfObjectMemory, 7, "out of object memory")          \
    X(ERR_NativeStackOverflow, 8, "native stack overflow")       \
    X(ERR_NativeStackUnderflow, 9, "native stack underflow")     \
    X(ERR_StackOverflow, 10, "stack overflow")                   \
    X(ERR_BadClass, 11, "bad class")                             \
    X(ERR_BadOpcode, 12, "bad opcode")                           \
    X(ERR_CantFindClass, 13, "can't find class")                 \
    X(ERR_CantFindMethod, 14, "can't find method")               \
    X(ERR_CantFindField, 15, "can't find field")                 \
    X(ERR_NullObjectAccess, 16, "null object access")            \
    X(ERR_NullArrayAccess, 17, "null array access")              \
    X(ERR_IndexOutOfRange, 18, "index out of range")             \
    X(ERR_DivideByZero, 19, "divide by zero")                    \
    X(ERR_BadClassCast, 20, "bad class cast")                    \
    X(ERR_ClassTooLarge, 21, "class too large")

enum ErrorCode : uint16_t {
#define MIVO_ERROR_ENUM(name, code, text) name = code,
    MIVO_ERRORS(MIVO_ERROR_ENUM)
#undef MIVO_ERROR_ENUM
};

extern const char *const errorMessages[21];

struct VmStatus {
    uint16_t errorCode;
    char frameClass[40];
    char frameMethod[40];
    char subjectClass[40];
    char detail[40];
};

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
extern VmStatus vmStatus;

// Cells allocated past the end of the VM stack so that a local index of malformed code
// (at most 16 bits, relative to a base inside the stack) never leaves the block.
constexpr int kVmStackGuardCells = 65536 + 16;

void VmInit(uint32_t vmStackBytes, uint32_t nativeStackBytes, uint32_t classHeapBytes,
            uint32_t objectHeapBytes);
ObjectRef VmStartApp(const char *className);
void VmStopApp(ObjectRef object);
void VmFree();
void VmError(uint16_t code, VmClass *cls, const UtfString *detail1, const UtfString *detail2);
void VmQuickError(uint16_t code);

// When set (the default), the first recorded error is reported on standard error with the
// frames of the VM stack. Tests that provoke errors on purpose may switch it off.
extern bool vmReportErrors;

// An error raised while executeMethod runs is reported when its outermost invocation ends:
// whether such a report waits, and writing it (nothing when none waits).
bool vmErrorReportPending();
void vmFlushErrorReport();
