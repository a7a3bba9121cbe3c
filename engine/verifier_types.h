// The typed half of the code check: what kind of value each local and operand-stack slot holds
// on every path (int, float, null, a reference of a named class or array type, an object not yet
// initialised), and whether every instruction is given the kinds it takes.
#pragma once

#include <string>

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
