// Reading the frames of the VM stack (their layout is described at the top of
// engine/interpreter.cpp) for stack traces and for the collector, which scans only the words of a
// frame that can hold a reference (markVmStackRoots, registered with the heap at VmInit).
#pragma once

#include <string>
#include <vector>

#include "loader/classes.h"
#include "state/types.h"

struct VmFrame {
    VmClass *cls;           // the declaring class of the running method
    VmClassMethod *method;  // the running method
    int base;               // index of the frame's first link word
    int top;                // index just above its class word
    // The words that can hold references: a native frame's arguments, or a bytecode frame's
    // locals followed by its whole operand stack area.
    int valuesBegin;
    int valuesEnd;
    int operandsBegin;  // where a bytecode frame's operand stack starts (valuesEnd for a native)
    bool native;
    // The first frame of an executeMethod invocation: its link is zero and names no caller.
    bool entry;
};

// Reads the frame whose class word lies just below `top` (vmStackPtr for the innermost one).
// False when the words there are no frame: the caller's walk ends, and whatever lies below has
// to be taken word by word.
bool readVmFrame(int top, VmFrame &frame);

// The names of the frames from the one below `top` down to the one that starts at `bottom`,
// innermost first. `innermostOffset` is the code offset the innermost frame runs at (-1 when
// unknown); a caller runs at the invoke its callee's link word returns after. A frame reads
// "pkg.Class.method(File.java:LINE)" when its class has a line table, otherwise
// "pkg/Class.method(descriptor)".
std::vector<std::string> vmStackFrameNames(int top, int bottom, int32_t innermostOffset);

// Marks, for the collector, every object that a word of the VM stack able to hold a reference
// names: the locals and operand stacks of bytecode frames and the arguments of native frames.
void markVmStackRoots();

// Trace lines from frame names, with runs of a repeated frame or of a repeated group of frames
// (a recursion) written once and followed by a line that counts the repetitions.
std::vector<std::string> collapseRepeatedFrames(const std::vector<std::string> &names);
