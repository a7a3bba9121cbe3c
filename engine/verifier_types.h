// The typed half of the code check: what kind of value each local and operand-stack slot holds
// on every path (int, float, null, a reference of a named class or array type, an object not yet
// initialised), and whether every instruction is given the kinds it takes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "loader/classes.h"

// Runs over code that the structural check has passed (instruction boundaries, jump targets,
// stack heights, local indexes and call descriptors are known to be sound) and has no
// subroutines. True when every instruction is applied to values it takes; otherwise false with
// `why` naming the instruction, what it was given and its offset.
//
// Classes are never loaded here: the check runs when a method is first called, and loading runs
// static initialisers, whose order the program may see. A class that has not loaded yet is known
// only by name; a question that needs it (is an object of class A one of class B?) is left to the
// run-time tests of the instruction loop, which stay in place. Refusals rest only on what is
// certain: kinds, array element types and the hierarchy of classes already loaded.
bool checkMethodTypes(VmClass *cls, const VmClassMethod *method, std::string &why);

// The same walk, for code about to run in the second tier: for each instruction offset, what
// the object of a getfield or putfield, or the receiver of an invoke, is on every path there:
// the receiver the method was called with (kReceiverUse); for a field instruction, an object
// this method made (with `new`, its constructor run) of a class that is or extends the field's
// class, or null (kMadeUse); for an array load or store, an array the method made
// (with newarray, anewarray or multianewarray), or null (kMadeUse: the instruction's own check
// holds its type to the element kind); anything else (kOtherUse). 0 for other instructions and
// unreached code. The answer holds whatever the check's switch says, because the walk runs here;
// false (and `uses` empty) when the walk refuses the code or it has subroutines.
//
// What makes a receiver use worth knowing: every entry into an instance method (a call of either
// tier, a host's call, a debugger's change of local 0) passes a live object of the method's
// class or a subclass as local 0, and the collector keeps it while a frame's local or stack word
// holds it. The receiver is followed only in local 0 and on the operand stack; a copy stored in
// another local counts as some object of the class.
//
// A made object or array depends on nothing outside the method: only its own locals and operand
// stack carry it, and the collector keeps it there. A debugger that changes such a local must
// keep it to what the proofs allow (localProofAt).
constexpr uint8_t kReceiverUse = 1, kMadeUse = 2, kOtherUse = 3;
bool proveObjectUses(VmClass *cls, const VmClassMethod *method, std::vector<uint8_t> &uses);

// For a debugger about to change local `slot` of a frame of `method` that stands at `offset`,
// what the walk relies on there:
// - kMadeObjectLocal: the local holds an object the method made (or null); only null or an
//   object of class `made` or a subclass keeps the proofs (`made` is null while that class has
//   not loaded, when no object can be of it);
// - kMadeArrayLocal: it holds an array the method made (or null), whose element descriptor
//   starts with `element`; only null or an array of that element kind keeps them;
// - kOnlyNullLocal: only null keeps them. The local holds an object whose constructor has not
//   run yet (which becomes a made object once it has), or it holds null, which further on meets
//   an object or array the method made in a merge that stays made, and a value of type
//   `valueType` there (a class name or an array descriptor; empty for a reference of unknown
//   type) would lose a proof;
// - kNoLocalProof: no proof rests on the local here, or none that such a value loses.
enum LocalProof { kNoLocalProof, kMadeObjectLocal, kMadeArrayLocal, kOnlyNullLocal };
LocalProof localProofAt(VmClass *cls, const VmClassMethod *method, uint32_t offset, uint32_t slot,
                        std::string_view valueType, VmClass *&made, char &element);
