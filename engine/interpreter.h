// The bytecode interpreter: one instruction loop entered from the host, with Java-to-Java calls
// kept inside the loop and natives called directly.
#pragma once

#include <cstdio>

#include "loader/classes.h"
#include "state/types.h"

// Runs `method` of `cls` with `numParams` argument words (receiver first). A value the method
// returns is discarded; failures are seen only through vmStatus. Leaves vmStackPtr unchanged.
void executeMethod(VmClass *cls, VmClassMethod *method, Var *params, int numParams);

// Whether `word` names a live object that an instance method of `cls` may run on: an object of
// `cls` or a subclass (any object or array for the root class), as every call passes.
bool isReceiverOf(Var word, VmClass *cls);

// Whether `word` names a live array that every array instruction on elements of the kind of
// descriptor letter `element` accepts (boolean and byte arrays share their instructions, as do
// arrays of objects and of arrays).
bool isArrayOfElement(Var word, char element);

// While Java code runs, every so many backward branches and Java calls the interpreter asks the
// poll whether to go on (none is set at first). When it answers true, the running invocations end
// as after an error: the poll records why (VmStopError), else "stopped" is recorded.
using StopPoll = bool (*)();
void setStopPoll(StopPoll poll);
// While the poll runs: the offset, in the innermost frame's method, of the instruction it was
// asked at (a debugger shows the frames of a VM suspended there).
uint32_t pollOffset();
// Makes the next backward branch or call poll.
void pollSoon();

// A debugger's breakpoint is the byte 0xCA (the breakpoint opcode, which no class file may hold)
// written over an instruction's opcode in a method that has passed its code check; such a
// method is refused by the second tier. The first tier meets the byte as a bad opcode and asks
// the hook, which stops there for the debugger and returns the opcode to run in its place; a
// hook that knows no breakpoint there returns 0xCA, and the bad opcode stands. Nothing is
// asked, and nothing costs, while no byte is written: the debugger's agent registers the hook.
constexpr uint8_t kBreakpointOpcode = 0xCA;
using BreakpointHook = uint8_t (*)(VmClass *cls, VmClassMethod *method, uint32_t offset);
void setBreakpointHook(BreakpointHook hook);

// A VM error an instruction met, told while the failing frame is still the innermost one on the
// VM stack (vmStackPtr just above it; engine/frames.h reads it), with the offset it failed at;
// the debugger's agent registers it. It runs at each invocation the error ends, innermost first.
using FaultHook = void (*)(uint32_t offset);
void setFaultHook(FaultHook hook);

// Outermost invocations begun so far: a poll that sees it change knows that a new callback of
// the application started since it last ran.
uint32_t outermostInvocations();

// Forgets what the interpreter remembers about classes; VmInit calls it, since a new VM may
// reuse the class heap's addresses.
void clearInterpreterCaches();

#ifdef MIVO_FUZZ
// Fuzzing builds end an invocation with "sanity" once this many instructions have run, so that
// malformed loops end; each harness run sets it.
extern int64_t interpreterStepBudget;
#endif

// Whether an executeMethod invocation is running. An error raised meanwhile is reported when
// the outermost invocation ends (vmFlushErrorReport), once each invocation has added its frames
// with the offsets it runs at, so that every frame can name its source line.
bool interpreterRunning();

// Writes the frames gathered from ended invocations and those still on the VM stack, innermost
// first, as "  at ..." lines; a recursion's repeated frames are written once, with a line that
// counts the repetitions.
void printVmStackTrace(FILE *out);
