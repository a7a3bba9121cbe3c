// The VM's error codes and messages, its single error record and VmError, which records the
// first failure of a run and reports it on standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "state/types.h"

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
    X(ERR_ClassTooLarge, 21, "class too large")                  \
    X(ERR_Stopped, 22, "stopped")

enum ErrorCode : uint16_t {
#define MIVO_ERROR_ENUM(name, code, text) name = code,
    MIVO_ERRORS(MIVO_ERROR_ENUM)
#undef MIVO_ERROR_ENUM
};

extern const char *const errorMessages[22];

// The error record: the first error of a run and, each cut to 39 characters, the running
// frame's class and method, the class the error concerns and its detail. VmInit clears it.
struct VmStatus {
    uint16_t errorCode;
    char frameClass[40];
    char frameMethod[40];
    char subjectClass[40];
    char detail[40];
};

extern VmStatus vmStatus;

// Forgets the recorded error and any report still waiting; VmInit starts every VM with it.
void clearErrorRecord();

void VmError(uint16_t code, VmClass *cls, const UtfString *detail1, const UtfString *detail2);
void VmQuickError(uint16_t code);
// Ends the application from outside its code (a stop request, the watchdog): records
// ERR_Stopped, reported as "mivo: " and `headline` (at most 199 characters kept) in place of the
// code's message.
void VmStopError(const char *headline);

// VmError with a sentence that says in full what went wrong (the instruction, what it expected
// and what it found), written as the report's detail line instead of the record's 39 characters.
// When neither detail text is given, the record's detail holds the sentence's start.
__attribute__((format(printf, 5, 6))) void VmErrorExplained(uint16_t code, VmClass *cls,
                                                            const UtfString *detail1,
                                                            const UtfString *detail2,
                                                            const char *format, ...);
// The sentence of the recorded error ("" when it has none).
const char *vmErrorExplanation();

// Appends `length` bytes of `text` to the record field `field` (which holds `used` characters),
// keeping at most 39 and a terminating zero; returns the characters it then holds.
size_t appendToStatusField(char *field, size_t used, const char *text, size_t length);

// When set (the default), the first recorded error is reported on standard error with the
// frames of the VM stack. Tests that provoke errors on purpose may switch it off.
extern bool vmReportErrors;

// An error raised while executeMethod runs is reported when its outermost invocation ends:
// whether such a report waits, and writing it (nothing when none waits).
bool vmErrorReportPending();
void vmFlushErrorReport();

// What the record and its report need from the layers above: the class records belong to the
// loader, the frames of the VM stack to the engine and the object heap to memory. The engine
// registers these at VmInit. Until then, as for an archive that cannot be mapped before the VM
// starts, none is set: the record names no classes and the report, written at once, no frames.
struct ErrorHooks {
    // Writes into the record the names of the running frame's class and method and, when
    // `subject` is not null, its name.
    void (*nameClasses)(VmStatus &record, VmClass *subject);
    // Whether an executeMethod invocation runs: the report then waits until the outermost one
    // ends (vmFlushErrorReport), so that every frame can name its source line.
    bool (*interpreterRunning)();
    // Writes the frames of the VM stack, innermost first, as "  at ..." lines.
    void (*printStackTrace)(FILE *out);
    // The object heap's size in bytes, for the line that names the option raising it.
    uint32_t (*objectHeapBytes)();
};
void setErrorHooks(const ErrorHooks &hooks);
