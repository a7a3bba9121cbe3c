// One debugger's session: the commands it sends, answered from the VM's class table, and the
// events the VM sends it. The socket lies outside (debug/jdwp_agent.cpp), so that the fuzz target
// and the tests drive a session with bytes alone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "debug/jdwp_wire.h"
#include "loader/classes.h"

class JdwpSession {
  public:
    using Sender = std::function<void(const std::vector<uint8_t> &packet)>;
    explicit JdwpSession(Sender send) : send_(std::move(send)) {}

    // Answers one command packet (a reply packet from the debugger is ignored).
    void handle(const JdwpPacket &packet);

    // The events the VM sends: the start (its suspend policy says whether the VM waits) and
    // the end.
    void sendVmStart(bool suspended);
    void sendVmDeath();
    // CLASS_PREPARE for the requests that match the class; true when one of them suspends the VM.
    bool classPrepared(VmClass *cls);
    // A breakpoint met at `offset` of the method, the innermost frame of the VM stack: BREAKPOINT
    // for the requests there, and the frames kept for the debugger's questions. True when the VM
    // waits.
    bool breakpointHit(VmClass *cls, VmClassMethod *method, uint32_t offset);
    // The opcode the breakpoint byte at `at` stands in for, else the breakpoint opcode itself.
    uint8_t originalOpcode(const uint8_t *at) const;
    // Puts back every instruction a breakpoint covers (the session is ending).
    void removeBreakpoints();
    // A VM error about to end the application, met at `offset` of the method (the innermost
    // frame): EXCEPTION, uncaught, of the Java class that matches the error. True when the VM
    // waits.
    bool vmFault(VmClass *cls, VmClassMethod *method, uint32_t offset, uint16_t errorCode);
    // The collector's observers (memory/heap.h): the objects the debugger keeps from collection,
    // and an object found dead, whose ID names nothing from now on.
    void markKeptObjects() const;
    void objectFreed(ObjectRef ref);
    // Forgets the breakpoints without touching the code: the VM's memory is already gone.
    void forgetBreakpoints();
    // The debugger suspended the VM at a poll of the running interpreter, `offset` into the
    // innermost frame's method: its frames are kept for the debugger's questions.
    void suspendedInInterpreter(uint32_t offset);
    // A class the VM just prepared: a step that stops at every method's entry covers it too.
    void stepCoverClass(VmClass *cls);

    // What the debugger asked for: the VM runs when resumed; disposed ends the session; an exit
    // request ends the application with `exitCode`.
    bool suspended = true;
    bool disposed = false;
    bool exitRequested = false;
    int exitCode = 0;

  private:
    struct Request {
        uint8_t kind = 0;
        uint8_t suspendPolicy = 0;
        int32_t id = 0;
        uint32_t count = 0;  // events to let pass before the first one reported, 0: none
        std::vector<std::string> classMatch;
        std::vector<std::string> classExclude;
        uint8_t *breakpoint = nullptr;  // the instruction a BREAKPOINT request covers
        uint64_t exceptionOnly = 0;     // an EXCEPTION request's type (0: any)
        bool uncaught = true;
        bool expired = false;   // its count ran out: it reports no more
        uint8_t stepSize = 1;   // a SINGLE_STEP request's size (0: instruction, 1: line)
        uint8_t stepDepth = 0;  // and depth (0: into, 1: over, 2: out)
    };
    // An instruction a breakpoint covers, with the opcode it had and the requests on it.
    struct Patch {
        uint8_t *at;
        uint8_t opcode;
        int uses;
    };
    // A frame of the stopped VM: its method, where it runs (-1: a native), its locals, where
    // it starts on the VM stack, and where it goes on when its callee returns (-1: unknown).
    struct Frame {
        VmClass *cls;
        VmClassMethod *method;
        int64_t index;
        int valuesBegin;
        int valuesEnd;
        int base;
        int64_t resume;
    };
    // The step under way (the VM has one thread, so one at a time): where it began and the
    // instructions it covers with breakpoint bytes of its own.
    struct Step {
        int32_t id = 0;  // its request, 0: none
        bool armed = false;
        bool entries = false;  // also stops at the entry of methods called (into, or after
                               // the frame returned to a native or the host)
        int frames = 0;        // frames on the VM stack where it began (0: no Java frame)
        int frameBase = -1;
        uint32_t invocation = 0;
        VmClass *cls = nullptr;
        VmClassMethod *method = nullptr;
        int32_t line = -1;
        std::vector<uint8_t *> patched;
        std::vector<VmClassMethod *> held;  // methods kept in the first tier for the step
    };

    void reply(uint32_t id, uint16_t error, const JdwpOutput &out = JdwpOutput());
    uint16_t virtualMachine(uint8_t command, JdwpInput &in, JdwpOutput &out);
    uint16_t referenceType(uint8_t command, JdwpInput &in, JdwpOutput &out);
    uint16_t classType(uint8_t command, JdwpInput &in, JdwpOutput &out);
    uint16_t method(uint8_t command, JdwpInput &in, JdwpOutput &out);
    uint16_t objectReference(uint8_t command, JdwpInput &in, JdwpOutput &out);
    // The types the VM has no class for: the thread, its group, and arrays.
    uint16_t syntheticType(uint8_t command, const char *signature, JdwpOutput &out);
    uint16_t threadReference(uint8_t command, JdwpInput &in, JdwpOutput &out);
    uint16_t threadGroupReference(uint8_t command, JdwpInput &in, JdwpOutput &out);
    uint16_t eventRequest(uint8_t command, JdwpInput &in, JdwpOutput &out);
    uint16_t stackFrame(uint8_t command, JdwpInput &in, JdwpOutput &out);
    uint16_t stringReference(uint8_t command, JdwpInput &in, JdwpOutput &out);
    uint16_t arrayReference(uint8_t command, JdwpInput &in, JdwpOutput &out);
    uint16_t setBreakpoint(Request &request, uint64_t classId, uint64_t methodId, uint64_t index);
    void unpatch(uint8_t *at);
    // Covers the instruction at `index` of the method with a breakpoint byte (one more use when
    // it has one), keeping the method in the first tier. False when the code has no
    // instruction there or fails its check.
    bool patch(VmClass *cls, VmClassMethod *m, uint64_t index, bool forStep);
    Request *stepRequest();
    void armStep();
    void disarmStep();
    bool stepCovers(VmClass *cls) const;
    void stepPatchEntries(VmClass *cls);
    bool stepCompletes(VmClass *cls, VmClassMethod *m, uint32_t offset);
    void resume();
    void captureFrames(uint32_t offset);
    void writeLocation(JdwpOutput &out, VmClass *cls, VmClassMethod *method, int64_t index);
    // A value as the protocol tags it, read from a Var of the given descriptor's type.
    void writeValue(JdwpOutput &out, char type, Var value, bool tagged = true);
    void writeObject(JdwpOutput &out, Var ref);
    // Object IDs are handles with, above them, how often the handle was freed while the
    // debugger knew it: an ID never names a later object that reuses the handle.
    uint64_t objectId(Var ref);
    Var objectFromId(uint64_t id) const;
    // Reads a value of the descriptor's type (a tag first when `tagged`) for a field, local
    // or element; false (with the error) when it does not fit there.
    uint16_t readValue(JdwpInput &in, const std::string &descriptor, bool tagged, Var &value) const;
    // Whether a frame's local may take `value` (a live object or array): false where the method
    // holds an object or array it made there that `value` is not of the kind of, or null that
    // meets one it made further on (see localProofAt).
    bool keepsMadeLocal(const Frame &frame, int32_t slot, Var value);
    uint64_t arrayTypeId(int32_t arrayType);
    uint64_t fieldId(VmClass *cls, uint16_t index);
    VmClassField *fieldFromId(uint64_t id, VmClass **owner) const;

    // Class IDs are places in this list, filled as classes are named to the debugger, so that an
    // ID read from the wire is looked up, never followed.
    uint64_t classId(VmClass *cls);
    VmClass *classFromId(uint64_t id) const;
    void writeClass(JdwpOutput &out, VmClass *cls, bool withGeneric);

    Sender send_;
    std::vector<VmClass *> classes_;
    std::vector<Request> requests_;
    std::vector<Patch> patches_;
    std::vector<Frame> frames_;
    Step step_;
    std::unordered_map<uint32_t, uint8_t> generation_;  // per handle, once freed while known
    std::unordered_set<uint32_t> known_;                // handles the debugger was told of
    std::unordered_map<uint32_t, int> kept_;            // DisableCollection counts
    int exceptionType_ = 0;  // the synthetic exception's type while the VM stops at an error
    int32_t nextRequestId_ = 1;
    uint32_t nextEventId_ = 1;
};

// The name Java source gives a class: the library serves java/lang's Object, String and
// StringBuffer from classes of its own names.
std::string javaClassName(VmClass *cls);
