// The check of a method's code, run once before the method first runs: instructions inside the
// code, jumps onto instruction starts, operand-stack heights within 0..max_stack, local indexes
// below max_locals, returns that match the method's descriptor, and (engine/verifier_types.h)
// every instruction applied to values of the kinds it takes.
#pragma once

#include <cstdint>
#include <vector>

#include "loader/classes.h"

// VmClassMethod::checked.
constexpr uint8_t kCodeUnchecked = 0, kCodeSound = 1, kCodeRefused = 2;

// Checks `method` of `cls` once and remembers the outcome in the method record. Returns true when
// the code may run; false after reporting "bad opcode" for a method whose code is malformed.
bool ensureCodeChecked(VmClass *cls, VmClassMethod *method);

// The check itself, without the record or the report: true when the code is sound. Also fills in
// `why` with a short reason when it is not (tests use it; the text lasts until the next check),
// and, when the code is sound and `reached` is given, marks each instruction start that some path
// reaches (1) or none does (0): code no path reaches is not checked.
bool checkMethodCode(VmClass *cls, const VmClassMethod *method, const char **why = nullptr,
                     std::vector<uint8_t> *reached = nullptr);

// Whether the check follows types (on unless switched off). The instruction loop keeps its
// run-time tests behind it; their own tests switch it off to reach them with ill-typed code.
void setCodeTypeCheck(bool on);

// True when `offset` is the instruction after a jsr in `method`: the only places a ret may go.
bool isJsrReturnPoint(const VmClassMethod *method, uint32_t offset);

// True when the argument words of a call to the native `method` (receiver first) hold what its
// descriptor declares: null or a live object of the declared class where a class is named, null
// or an array of the declared element type where an array is. Natives follow their references
// without checks of their own. The receiver is not tested here: the call that selected the
// native has tested it as a live object of the native's class or a subclass.
bool nativeArgsSound(VmClass *declaring, VmClassMethod *method, const Var *args);
// For a call nativeArgsSound refuses: the first argument word (receiver first) that `method`
// cannot take, with what it declares there (a class name, or the array types it accepts); -1
// when it takes them all.
int refusedNativeArg(VmClass *declaring, VmClassMethod *method, const Var *args,
                     UtfString &wantedClass, uint32_t &wantedArrays);

// Decoding shared with the translator. Whether `op` is a load or store with a one-byte local
// index; the length of the instruction at `pos` (0 when it runs past the end of the code); the
// local a load, store, iinc or ret names, through wide too (-1 for other instructions).
bool isLocalLoadStore(uint8_t op);
uint32_t instructionLength(const uint8_t *code, uint32_t pos, uint32_t length);
int32_t localIndexOf(const uint8_t *code, uint32_t pos);

// Forgets the return points and argument checks above; a new VM reuses the class heap.
void clearCodeChecks();
