// The run-time faults of the instruction loop, explained: each function records the error that
// ends an instruction with a sentence naming the instruction, the member it uses, what it needed
// and what it found. Both tiers call them only once a test has failed, and pass the instruction
// as it stands in the class bytes, so a fault reads the same in either tier.
#pragma once

#include <cstdint>

#include "loader/classes.h"
#include "state/types.h"

// An instruction the VM does not run (athrow, long and double instructions, unused opcodes, a
// wide before an instruction without a wide form), at `offset` in the code of `method`.
void faultUnsupported(const VmClassMethod *method, uint32_t offset);

// An array instruction (`insn`, its opcode byte) that refused the array word `arrayWord` (null,
// no object, no array, an array of another type) or the index `index` (not used by
// arraylength).
void faultArray(const uint8_t *insn, Var arrayWord, int32_t index);

// A field instruction of `cls` that refused its object word `objectWord` (null, no object, an
// array, an object without the field) or its field (static for getfield and putfield, an
// instance field for getstatic and putstatic; objectWord is not used then).
void faultField(VmClass *cls, const uint8_t *insn, Var objectWord);

// An invoke `op` of Methodref `index` of `cls` whose receiver word `receiverWord` is null or
// no object.
void faultReceiver(VmClass *cls, uint8_t op, uint16_t index, Var receiverWord);

// checkcast or instanceof (`op`) of Class constant `index` on a word that is no object.
void faultCastOperand(VmClass *cls, uint8_t op, uint16_t index, Var word);

// A call `op` of the native method `m` of `declaring` that does not match it: an invokestatic of
// an instance method or the other way round, or an argument word in `args` (receiver first) that
// is not of the declared type.
void faultNativeCall(uint8_t op, VmClass *declaring, VmClassMethod *m, const Var *args);

// An invoke `op` of the method `m` of `declaring` that does not match it: an invokestatic of an
// instance method, or an invoke with a receiver of a static method.
void faultCallKind(uint8_t op, VmClass *declaring, const VmClassMethod *m);

// A ret whose local holds `target`, which is no return point of a jsr.
void faultRet(uint32_t target);

// "can't find method", always with the method's name and descriptor:
// - the class of Methodref `index` of `cls` cannot be used (an array class, or one that did not
//   load);
void faultCallClass(VmClass *cls, uint16_t index);
// - `searched` has no method of that name and descriptor (its own ones only when `ownOnly`);
void faultNoSuchMethod(VmClass *searched, UtfString name, UtfString descriptor, bool ownOnly);
// - the receiver's class `receiverClass` has no method for the call of `name` `descriptor`
//   through class `refClassName`;
void faultUnrelatedReceiver(VmClass *receiverClass, UtfString refClassName, UtfString name,
                            UtfString descriptor);
// - the method `m` of `declaring`, selected in `selectedIn`, has no code (abstract) or no native
//   implementation.
void faultNoCode(VmClass *selectedIn, VmClass *declaring, const VmClassMethod *m);
