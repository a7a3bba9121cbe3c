// The instruction loop. One executeMethod invocation runs a method and every Java method it
// calls; calls push frames on the VM stack and returns pop them, so the host stack grows only
// when a native or the class loader re-enters the loop.
//
// A bytecode frame, from low to high words of vmStack:
//   link[3]   resume offset in the caller's code, caller's locals and stack top as byte offsets
//             from vmStack (three zeros for the first frame of an invocation)
//   locals[max_locals], operand stack[max_stack]
//   method, class   (class-heap offsets of the running VmClassMethod and VmClass)
// vmStackPtr stays just above the class word while the frame runs. A native frame is
//   link[3], args[n], n, method, class.
// Frame words hold offsets and indexes rather than addresses, so they fit a 32-bit Var.
//
// Register discipline: pc, sp, locals, cls and method live in locals of executeMethod. Anything
// that can allocate, load a class or re-enter the loop may move objects but never moves the VM
// stack, so the registers stay valid; only object addresses must be fetched again afterwards.
#include "engine/interpreter.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "engine/faults.h"
#include "engine/frames.h"
#include "engine/opcodes.h"
#include "engine/threaded.h"
#include "engine/verifier.h"
#include "engine/vm.h"
#include "loader/classes.h"
#include "loader/methods.h"
#include "memory/arrays.h"
#include "memory/heap.h"

namespace {

inline int16_t readS16(const uint8_t *p) {
    return static_cast<int16_t>(readU16(p));
}

// A resolved field reference straight from the constant table's cache, else the full lookup.
// The code check has made sure that a field instruction names a field reference. A lookup that
// loads a class may run its initialiser: when that fails, the instruction fails too.
inline VmClassField *fieldAt(VmClass *cls, uint16_t index) {
    uint16_t entry = cls->constantTable[index - 1];
    if (entry & 0x8000) return classHeapRecord<VmClassField>(resolvedOffset(entry));
    const uint16_t before = vmStatus.errorCode;
    VmClassField *f = getFieldByIndex(cls, index);
    return before == 0 && vmStatus.errorCode != 0 ? nullptr : f;
}

// The same for a class reference.
inline VmClass *classAt(VmClass *cls, uint16_t index) {
    if (constantTag(cls, index) == CONSTANT_Class) {
        uint16_t entry = cls->constantTable[index - 1];
        if (entry & 0x8000) return classHeapRecord<VmClass>(resolvedOffset(entry));
    }
    const uint16_t before = vmStatus.errorCode;
    VmClass *c = getClassByIndex(cls, index);
    return before == 0 && vmStatus.errorCode != 0 ? nullptr : c;
}

static_assert(ARRAY_OBJECT == 1 && ARRAY_ARRAY == 2 && ARRAY_BOOLEAN == 4 && ARRAY_BYTE == 8,
              "the array instructions test these codes as bit patterns");

inline VmClass *classOfObject(const Var *obj) {
    return obj[0] ? classHeapRecord<VmClass>(static_cast<uint32_t>(obj[0])) : nullptr;
}

// An instance field that lies inside `obj`: without a verifier, the object on the stack may be of
// any class, or an array.
inline bool fieldInObject(const VmClassField *f, const Var *obj) {
    return !f->isStatic && obj[0] != 0 && f->slot < classOfObject(obj)->instanceSlotCount;
}

// Interface calls find their method by name in the receiver's class. The outcome depends only on
// the calling class, the constant and the receiver's class, none of which change while the VM
// runs, so two small direct-mapped caches remember it: the argument count of each call site, and
// the method selected for each receiver class seen there (sites are often polymorphic).
struct InterfaceSite {
    VmClass *caller;
    uint16_t index;
    uint16_t argWords;
};
struct InterfaceTarget {
    VmClass *caller;
    VmClass *receiverClass;
    VmClass *declaring;
    VmClassMethod *target;
    uint16_t index;
};
InterfaceSite interfaceSites[256];
InterfaceTarget interfaceTargets[1024];

inline uint32_t interfaceSiteHash(VmClass *caller, uint16_t index) {
    return (classHeapOffset(caller) >> 3) * 31u + index;
}

inline InterfaceSite &interfaceSiteSlot(VmClass *caller, uint16_t index) {
    uint32_t h = interfaceSiteHash(caller, index);
    return interfaceSites[(h ^ (h >> 8)) & 255u];
}

inline InterfaceTarget &interfaceTargetSlot(VmClass *caller, uint16_t index, VmClass *receiver) {
    uint32_t h = interfaceSiteHash(caller, index) * 17u + (classHeapOffset(receiver) >> 3);
    return interfaceTargets[(h ^ (h >> 10)) & 1023u];
}

// Result of resolving a method reference at an invoke instruction.
struct MethodRef {
    VmClass *refClass;
    uint32_t number;
    UtfString name;
    UtfString descriptor;
};

// Resolves the Methodref or InterfaceMethodref `index` of `cls`. invokevirtual searches every map
// number of the referenced class, the other instructions only its own methods. A number is
// cached only when both kinds of search would run the same method through it, so that one
// constant used by invokevirtual and by invokespecial or invokestatic behaves as if resolved
// afresh each time.
bool resolveMethodRef(VmClass *cls, uint16_t index, bool virtualSearch, MethodRef &ref) {
    // The code check has made sure that an invoke names a method reference, and only Methodref
    // entries are ever cached, so a cached entry needs no tag test here.
    uint16_t entry = cls->constantTable[index - 1];
    if (entry & 0x8000) {
        ref.refClass = classAt(cls, static_cast<uint16_t>(entry & 0xFFu));
        ref.number = (entry >> 8) & 0x7Fu;
        if (!ref.refClass) {
            faultCallClass(cls, index);
            return false;
        }
        return true;
    }
    const uint8_t *p = constantPtr(cls, index);
    uint16_t classIndex = 0;
    ref.name = UtfString{"", 0};
    ref.descriptor = UtfString{"", 0};
    if (p && (p[0] == CONSTANT_Methodref || p[0] == CONSTANT_InterfaceMethodref)) {
        classIndex = readU16(p + 1);
        const uint8_t *nat = constantPtr(cls, readU16(p + 3));
        if (nat && nat[0] == CONSTANT_NameAndType) {
            ref.name = getUtfString(cls, readU16(nat + 1));
            ref.descriptor = getUtfString(cls, readU16(nat + 3));
        }
    }
    const uint16_t before = vmStatus.errorCode;
    ref.refClass = getClassByIndex(cls, classIndex);
    if (!ref.refClass || (before == 0 && vmStatus.errorCode != 0)) {
        faultCallClass(cls, index);
        return false;
    }
    VmClass *rc = ref.refClass;
    int all = getMethodMapNum(rc, ref.name, ref.descriptor, SCOPE_ALL);
    int own = getMethodMapNum(rc, ref.name, ref.descriptor, SCOPE_OWN);
    int number = virtualSearch ? all : own;
    if (number < 0) {
        faultNoSuchMethod(rc, ref.name, ref.descriptor, !virtualSearch);
        return false;
    }
    ref.number = static_cast<uint32_t>(number);
    bool agree = own < 0 || getMethodByMapNum(rc, nullptr, static_cast<uint32_t>(all)) ==
                                getMethodByMapNum(rc, nullptr, static_cast<uint32_t>(own));
    if (p && number == all && agree && !(classAccess(rc) & ACC_INTERFACE) && number <= 127 &&
        classIndex <= 255) {
        cls->constantTable[index - 1] =
            static_cast<uint16_t>(0x8000u | (static_cast<uint32_t>(number) << 8) | classIndex);
    }
    return true;
}

// checkcast / instanceof: 1 when `ref` (not null) may be used as the class of constant `index`,
// 0 when not, -1 when the class cannot be resolved (an error has been reported).
int instanceOf(VmClass *cls, uint16_t index, Var *obj) {
    const uint16_t before = vmStatus.errorCode;
    VmClass *target = getClassByIndex(cls, index);
    if (before == 0 && vmStatus.errorCode != 0) return -1;
    if (target) return compatible(objectClass(obj), target);
    const uint8_t *p = constantPtr(cls, index);
    UtfString name{"", 0};
    if (p && p[0] == CONSTANT_Class) name = getUtfString(cls, readU16(p + 1));
    if (name.length >= 2 && name.bytes[0] == '[') {
        return obj[0] == 0 && arrayTypeOf(obj) == arrayTypeOfLetter(name.bytes[1]);
    }
    return -1;
}

// 1 when the reference `word` (not null) may be used as the class of constant `index`, 0 when
// not, -1 after an error (a word that is no live object, or a class that cannot be resolved).
// `op` is the instruction that asks.
int referenceInstanceOf(VmClass *cls, uint8_t op, uint16_t index, Var word) {
    Var *obj = liveObjectPtr(word);
    if (!obj) {
        faultCastOperand(cls, op, index, word);
        return -1;
    }
    return instanceOf(cls, index, obj);
}

// checkcast of the reference on top of the stack against constant `index`; false after an error.
bool checkCast(VmClass *cls, uint16_t index, const Var *sp) {
    if (sp[-1] == 0) return true;
    int ok = referenceInstanceOf(cls, OP_checkcast, index, sp[-1]);
    if (ok < 0) return false;
    if (ok) return true;
    const uint8_t *p = constantPtr(cls, index);
    UtfString target{"", 0};
    if (p && p[0] == CONSTANT_Class) target = getUtfString(cls, readU16(p + 1));
    if (!p) {
        VmClass *t = getClassByIndex(cls, index);
        if (t) target = className(t);
    }
    VmError(ERR_BadClassCast, objectClass(liveObjectPtr(sp[-1])), &target, nullptr);
    return false;
}

// instanceof: replaces the reference on top of the stack by 1 or 0; false after an error.
bool instanceOfTop(VmClass *cls, uint16_t index, Var *sp) {
    if (sp[-1] == 0) return true;
    int ok = referenceInstanceOf(cls, OP_instanceof, index, sp[-1]);
    if (ok < 0) return false;
    sp[-1] = ok;
    return true;
}

// multianewarray: pops `dims` counts and pushes the new array; returns the new stack top, or
// null after an error. (The stack top is passed by value so that the loop keeps it in a
// register.)
Var *multiNewArray(VmClass *cls, uint16_t index, int dims, Var *sp) {
    const uint16_t before = vmStatus.errorCode;
    const uint8_t *p = constantPtr(cls, index);
    UtfString desc{"", 0};
    if (p && p[0] == CONSTANT_Class) desc = getUtfString(cls, readU16(p + 1));
    if (dims < 1) dims = 1;
    // A zero-terminated copy: the class file's text is not terminated.
    char buffer[260];
    uint32_t n = desc.length < sizeof buffer - 1 ? desc.length : sizeof buffer - 1;
    std::memcpy(buffer, desc.bytes, n);
    buffer[n] = 0;
    sp -= dims;
    ObjectRef ref = createMultiArray(dims, n > 0 ? buffer + 1 : buffer, sp);
    if (before == 0 && vmStatus.errorCode != 0) return nullptr;
    *sp++ = static_cast<Var>(ref);
    return sp;
}

// Whether an object of class `rc` may receive a virtual call through the class `named`: it is
// that class or a subclass, which holds `named` at the depth of `named` among its ancestors (root
// first). An interface named there is looked up among the interfaces the class implements.
inline bool receiverFits(VmClass *rc, VmClass *named) {
    if (rc == named) return true;
    const uint16_t depth = named->ancestorCount;
    if (depth < rc->ancestorCount && rc->ancestors[depth] == named) return true;
    return (classAccess(named) & ACC_INTERFACE) && compatible(rc, named);
}

// The class whose methods a virtual or interface call on `receiver` selects from: an array has
// none of its own, and the root class supplies its methods.
inline VmClass *receiverClass(Var *receiver, VmClass *refClass) {
    VmClass *rc = classOfObject(receiver);
    if (rc) return rc;
    return refClass->ancestorCount ? refClass->ancestors[0] : refClass;
}

}  // namespace

bool isReceiverOf(Var word, VmClass *cls) {
    Var *obj = liveObjectPtr(word);
    return obj && receiverFits(receiverClass(obj, cls), cls);
}

bool isArrayOfElement(Var word, char element) {
    Var *obj = liveObjectPtr(word);
    if (!obj || obj[0] != 0) return false;
    // The pairs of types that share their instructions (ARRAY_OF_REFERENCES, ARRAY_OF_BYTES).
    auto group = [](int32_t type) {
        return type == ARRAY_ARRAY ? ARRAY_OBJECT : type == ARRAY_BOOLEAN ? ARRAY_BYTE : type;
    };
    const int32_t wanted = arrayTypeOfLetter(element);
    return wanted != 0 && group(arrayTypeOf(obj)) == group(wanted);
}

namespace {

// What an invoke runs, found as at each execution of a call the first tier has not cached:
// kCallRun with the method and its argument words, kCallSkip for a call that constructors drop,
// kCallFailed after an error.
enum CallOutcome { kCallFailed, kCallSkip, kCallRun };
struct CallTarget {
    VmClassMethod *target;
    VmClass *declaring;
    int argWords;
    MethodRef ref;
};

CallOutcome resolveCall(VmClass *cls, const VmClassMethod *caller, uint8_t op, uint16_t index,
                        const Var *sp, CallTarget &out) {
    MethodRef &ref = out.ref;
    if (!resolveMethodRef(cls, index, op == OP_invokevirtual, ref)) return kCallFailed;
    VmClass *declaring = nullptr;
    VmClassMethod *target = getMethodByMapNum(ref.refClass, &declaring, ref.number);
    const int n = methodParamSlots(target) + (op == OP_invokestatic ? 0 : 1);
    out.argWords = n;
    Var *receiver = nullptr;
    if (op != OP_invokestatic) {
        receiver = liveObjectPtr(sp[-n]);
        if (!receiver) {
            faultReceiver(cls, op, index, sp[-n]);
            return kCallFailed;
        }
    }
    // Constructors never run the root class's constructor (nor any other call they make
    // through a reference to the root class).
    if (ref.refClass->ancestorCount == 0 && methodIsConstructor(caller)) return kCallSkip;
    VmClass *selectedIn = ref.refClass;
    if (op == OP_invokevirtual) {
        VmClass *rc = receiverClass(receiver, ref.refClass);
        selectedIn = rc;
        // Code the check could not type may pass an object of an unrelated class, whose
        // method of that number may have another name, or whose map is shorter: only the
        // named class and its subclasses have the named method there.
        if (!receiverFits(rc, ref.refClass) ||
            ref.number >= static_cast<uint32_t>(rc->methodMap.slotCount) + rc->methodCount) {
            faultUnrelatedReceiver(rc, className(ref.refClass), methodName(declaring, target),
                                   methodDescriptor(declaring, target));
            return kCallFailed;
        }
        const uint16_t shape = target->bits & 0x7FFF;
        VmClass *referencedIn = declaring;
        VmClassMethod *referenced = target;
        target = getMethodByMapNum(rc, &declaring, ref.number);
        // An unrelated receiver's method of that number may take other arguments.
        if ((target->bits & 0x7FFF) != shape) {
            faultUnrelatedReceiver(rc, className(ref.refClass),
                                   methodName(referencedIn, referenced),
                                   methodDescriptor(referencedIn, referenced));
            return kCallFailed;
        }
    } else if (op == OP_invokeinterface) {
        VmClass *rc = classOfObject(receiver);
        if (!rc) rc = ref.refClass->ancestorCount ? ref.refClass->ancestors[0] : ref.refClass;
        selectedIn = rc;
        int number = getMethodMapNum(rc, ref.name, ref.descriptor, SCOPE_ALL);
        if (number < 0) {
            faultUnrelatedReceiver(rc, className(ref.refClass), ref.name, ref.descriptor);
            return kCallFailed;
        }
        target = getMethodByMapNum(rc, &declaring, static_cast<uint32_t>(number));
        if (methodAccess(target) & ACC_STATIC) {
            faultCallKind(op, declaring, target);
            return kCallFailed;
        }
        if ((methodAccess(target) & ACC_NATIVE) ? target->body.native != nullptr
                                                : target->body.code != nullptr) {
            interfaceSiteSlot(cls, index) = InterfaceSite{cls, index, static_cast<uint16_t>(n)};
            interfaceTargetSlot(cls, index, rc) =
                InterfaceTarget{cls, rc, declaring, target, index};
        }
    } else if (op == OP_invokespecial) {
        // The method runs on the receiver as an object of its class (the second tier relies on
        // that for its receiver's fields): unrelated code must not pass another object.
        VmClass *rc = receiverClass(receiver, ref.refClass);
        if (!receiverFits(rc, declaring)) {
            faultUnrelatedReceiver(rc, className(declaring), methodName(declaring, target),
                                   methodDescriptor(declaring, target));
            return kCallFailed;
        }
    }
    // A static method has no receiver and an instance method needs one: the callee's locals
    // would otherwise not hold what its descriptor says.
    if (((methodAccess(target) & ACC_STATIC) != 0) != (op == OP_invokestatic)) {
        faultCallKind(op, declaring, target);
        return kCallFailed;
    }
    if ((methodAccess(target) & ACC_NATIVE) ? !target->body.native : !target->body.code) {
        faultNoCode(selectedIn, declaring, target);
        return kCallFailed;
    }
    out.target = target;
    out.declaring = declaring;
    return kCallRun;
}

// Whether the constant table keeps the resolution of constant `index` (it does once the record
// belongs to a class that finished loading); the second tier keeps it too from then on.
inline bool resolutionKept(const VmClass *cls, uint16_t index) {
    return (cls->constantTable[index - 1] & 0x8000) != 0;
}

// A call site's selection for a receiver class it has not seen: the map number for a virtual
// call, the name and descriptor for an interface call, with the first tier's tests and errors.
// The site remembers the outcome in one of its ways, round robin.
bool selectAtSiteSlow(CallSite *site, VmClass *rc, bool interfaceCall, VmClassMethod *&target,
                      VmClass *&declaring) {
    if (interfaceCall) {
        int number = getMethodMapNum(rc, site->name, site->descriptor, SCOPE_ALL);
        if (number < 0) {
            faultUnrelatedReceiver(rc, className(site->refClass), site->name, site->descriptor);
            return false;
        }
        target = getMethodByMapNum(rc, &declaring, static_cast<uint32_t>(number));
    } else {
        // As on the first call: only the named class and its subclasses have the named method
        // at that number. A class the site has seen passed this test when it was seen.
        const bool related =
            receiverFits(rc, site->refClass) &&
            site->number < static_cast<uint32_t>(rc->methodMap.slotCount) + rc->methodCount;
        if (related) target = getMethodByMapNum(rc, &declaring, site->number);
        // An unrelated receiver's method of that number may take other arguments.
        if (!related || (target->bits & 0x7FFF) != site->shape) {
            VmClass *referencedIn = nullptr;
            VmClassMethod *referenced =
                getMethodByMapNum(site->refClass, &referencedIn, site->number);
            faultUnrelatedReceiver(rc, className(site->refClass),
                                   methodName(referencedIn, referenced),
                                   methodDescriptor(referencedIn, referenced));
            return false;
        }
    }
    if (methodAccess(target) & ACC_STATIC) {
        faultCallKind(interfaceCall ? OP_invokeinterface : OP_invokevirtual, declaring, target);
        return false;
    }
    if ((methodAccess(target) & ACC_NATIVE) ? !target->body.native : !target->body.code) {
        faultNoCode(rc, declaring, target);
        return false;
    }
    const uint32_t way = site->nextWay++ % kCallSiteWays;
    site->seen[way] = rc;
    site->targets[way] = target;
    site->declarings[way] = declaring;
    return true;
}

// What a site selected for receiver class `rc`, when one of its ways has seen it.
inline bool seenAtSite(const CallSite *site, const VmClass *rc, VmClassMethod *&target,
                       VmClass *&declaring) {
#pragma GCC unroll 4
    for (int way = 0; way < kCallSiteWays; way++) {
        if (site->seen[way] == rc) {
            target = site->targets[way];
            declaring = site->declarings[way];
            return true;
        }
    }
    return false;
}

inline bool selectAtSite(CallSite *site, VmClass *rc, bool interfaceCall, VmClassMethod *&target,
                         VmClass *&declaring) {
    return seenAtSite(site, rc, target, declaring) ||
           selectAtSiteSlow(site, rc, interfaceCall, target, declaring);
}

// The class named by the class word of the object `word` names, for comparing with the classes a
// call site has seen (none of which is null), without liveObjectPtr's free-entry test or
// receiverClass's array case: a free entry leads to the guard word below the heap, which is not
// 4-aligned, an array's class word is the reserved offset 0 and a word outside the handle range
// gives 0 too, so none of them names a class record and such a receiver matches no seen class.
// A match is a live object of that class.
inline VmClass *seenClassOf(Var word) {
    const uint32_t index = static_cast<uint32_t>(word) - kFirstHandle;
    uint32_t classWord = 0;
    if (index < heap.numHandles) [[likely]] {
        std::memcpy(&classWord, heap.memBlock + (heap.handleTable - index)->objAddr - 4, 4);
    }
    return classHeapRecord<VmClass>(classWord);
}

float floatRemainder(float a, float b) {
    float q = a / b;
    if (std::isnan(q)) return std::numeric_limits<float>::quiet_NaN();
    if (std::fabs(q) < 2147483648.0f) {
        double t = std::trunc(static_cast<double>(q));
        return static_cast<float>(static_cast<double>(a) - static_cast<double>(b) * t);
    }
    return std::fmod(a, b);
}

// fcmpl and fcmpg alike: 1, -1 or 0, which a comparison with NaN gives too.
inline Var floatCompare(float a, float b) {
    return a > b ? 1 : (a < b ? -1 : 0);
}

Var floatToInt(float f) {
    if (std::isnan(f)) return 0;
    if (f >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (f <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<Var>(f);
}

}  // namespace

#ifdef MIVO_FUZZ
int64_t interpreterStepBudget = INT64_MAX;
#endif

namespace {

int invocationDepth = 0;
uint32_t invocationsBegun = 0;

// Backward branches and calls between two polls: few enough that a poll comes every fraction of
// a millisecond, many enough that its cost vanishes.
constexpr int32_t kPollInterval = 1 << 14;
int32_t pollCountdown = kPollInterval;
StopPoll stopPoll = nullptr;
BreakpointHook breakpointHook = nullptr;
FaultHook faultHook = nullptr;

uint32_t polledAt = 0;

// The countdown ran out at offset `at` of the innermost frame's method: true when the
// application must stop where it runs, with the reason recorded.
[[gnu::noinline, gnu::cold]] bool pollSaysStop(uint32_t at) {
    pollCountdown = kPollInterval;
    polledAt = at;
    if (!stopPoll || !stopPoll()) return false;
    if (vmStatus.errorCode == 0) VmQuickError(ERR_Stopped);
    return true;
}

// A whole number from 0 to `most` in environment variable `name`, else `fallback`; a value that
// is set but unusable is reported.
size_t settingFromEnvironment(const char *name, size_t fallback, size_t most) {
    const char *text = std::getenv(name);
    if (!text || !*text) return fallback;
    char *end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(text, &end, 10);
    if (*end != 0 || errno != 0 || value > most || text[0] == '-' || text[0] == '+') {
        std::fprintf(stderr, "mivo: %s must be a whole number from 0 to %zu; using %zu\n", name,
                     most, fallback);
        return fallback;
    }
    return static_cast<size_t>(value);
}
// Frame names of invocations that ended with an error whose report waits for the outermost one.
std::vector<std::string> pendingTrace;

}  // namespace

bool interpreterRunning() {
    return invocationDepth > 0;
}

void setBreakpointHook(BreakpointHook hook) {
    breakpointHook = hook;
}

void setFaultHook(FaultHook hook) {
    faultHook = hook;
}

uint32_t pollOffset() {
    return polledAt;
}

void pollSoon() {
    pollCountdown = 0;
}

void setStopPoll(StopPoll poll) {
    stopPoll = poll;
    pollCountdown = kPollInterval;
}

uint32_t outermostInvocations() {
    return invocationsBegun;
}

void clearInterpreterCaches() {
    pendingTrace.clear();
    std::memset(interfaceSites, 0, sizeof interfaceSites);
    std::memset(interfaceTargets, 0, sizeof interfaceTargets);
    clearCodeChecks();
    clearFarResolutions();
    resetThreadedTier();
    setThreadedTier(settingFromEnvironment("MIVO_HOT_THRESHOLD", kDefaultHotThreshold, 255),
                    settingFromEnvironment("MIVO_CODE_AREA", kDefaultCodeArea, kTierOffsetLimit));
}

void printVmStackTrace(FILE *out) {
    std::vector<std::string> names = std::move(pendingTrace);
    pendingTrace.clear();
    std::vector<std::string> rest = vmStackFrameNames(vmStackPtr, 0, -1);
    names.insert(names.end(), rest.begin(), rest.end());
    for (const std::string &line : collapseRepeatedFrames(names))
        std::fprintf(out, "%s\n", line.c_str());
}

namespace {

// Copies a call's argument words into the new frame's locals. Up to four go as two fixed 8-byte
// moves: the words past the arguments that come along are read from the VM stack (or its guard
// cells) and land in the new frame's locals, operand stack or record words, which are all
// written before they are read, or above the frame, which is free.
inline void copyArguments(Var *to, const Var *from, int n) {
    if (n <= 4) [[likely]] {
        uint64_t w[2];
        std::memcpy(w, from, 16);
        std::memcpy(to, w, 16);
        return;
    }
    for (int i = 0; i < n; i++) to[i] = from[i];
}

// The three link words of a frame that starts at `link`: the offset the caller resumes at, and
// the caller's locals and stack top as byte offsets into the VM stack (`stack`), which a call
// writes and a return reads without scaling.
inline Var stackByteOffset(const Var *stack, const Var *at) {
    return static_cast<Var>(reinterpret_cast<const uint8_t *>(at) -
                            reinterpret_cast<const uint8_t *>(stack));
}
inline Var *atStackByteOffset(Var *stack, Var offset) {
    return reinterpret_cast<Var *>(reinterpret_cast<uint8_t *>(stack) + offset);
}
inline void writeLink(Var *link, uint32_t resume, const Var *stack, const Var *callerLocals,
                      const Var *callerSp) {
    link[0] = static_cast<Var>(resume);
    link[1] = stackByteOffset(stack, callerLocals);
    link[2] = stackByteOffset(stack, callerSp);
}

// Translates `m` and turns its operation numbers into the handler addresses in `labels` (null
// when dispatch is a switch, which takes the numbers as they are). Only the outermost invocation
// may flush the code area: an invocation further out still runs operations from it.
ThreadedMethod *promote(VmClass *c, VmClassMethod *m, const void *const *labels) {
    ThreadedMethod *t = translateMethod(c, m, invocationDepth == 1);
    if (t && labels) {
        for (uint32_t i = 0; i < t->opCount; i++)
            t->ops[i].handler = reinterpret_cast<uintptr_t>(labels[t->ops[i].handler]);
    }
    return t;
}

// Settles the quick shape of `tm`, the translation of `m`, which the translator found small
// enough for one: true once settled (tm->quick is then a shape or kQuickNone), false while one of
// its operations still waits to be resolved and rewritten. Shapes are read from the quickened
// operations, so every field they touch has been resolved and proved a slot of the receiver.
bool settleQuickShape(ThreadedMethod *tm, const VmClassMethod *m, const void *const *labels) {
    auto is = [labels](const ThreadedOp &op, ThreadedOpCode code) {
        return op.handler ==
               (labels ? reinterpret_cast<uintptr_t>(labels[code]) : static_cast<uintptr_t>(code));
    };
    const ThreadedOp *ops = tm->ops;
    const uint32_t count = tm->opCount - 1;  // without the final "bad" operation
    for (uint32_t i = 0; i < count; i++) {
        if (is(ops[i], TOP_getfield_r) || is(ops[i], TOP_putfield_r) ||
            is(ops[i], TOP_l_getfield_r) || is(ops[i], TOP_invoke_r)) {
            if (--tm->quickTries == 0) tm->quick = kQuickNone;
            return tm->quick == kQuickNone;
        }
    }
    tm->quick = kQuickNone;
    if (count == 2 && is(ops[0], TOP_push) && is(ops[1], TOP_return_value)) {
        tm->quick = kQuickConstant;
        tm->quickValue = ops[0].u.i.a;
        return true;
    }
    const bool instance = !(methodAccess(m) & ACC_STATIC);
    const int32_t argWords = methodParamSlots(m) + (instance ? 1 : 0);
    // The forms of each QuickIntOp: of two locals, of a local and a constant, of two stack
    // values, of a stack value and a local, of a stack value and a constant.
#define MIVO_QUICK_ROW(op) \
    { TOP_ll_##op, TOP_lk_##op, TOP_##op, TOP_##op##_l, TOP_##op##_k }
    static constexpr ThreadedOpCode kIntOps[][5] = {
        MIVO_QUICK_ROW(iadd), MIVO_QUICK_ROW(isub), MIVO_QUICK_ROW(imul),
        MIVO_QUICK_ROW(iand), MIVO_QUICK_ROW(ior),  MIVO_QUICK_ROW(ixor),
        MIVO_QUICK_ROW(ishl), MIVO_QUICK_ROW(ishr), MIVO_QUICK_ROW(iushr)};
#undef MIVO_QUICK_ROW
    const bool returnsThird = count == 3 && is(ops[2], TOP_return_value);
    const bool returnsFourth = count == 4 && is(ops[3], TOP_return_value);
    for (uint8_t row = 0; row < std::size(kIntOps); row++) {
        const ThreadedOp &o = ops[0];
        if (count == 2 && is(ops[1], TOP_return_value) &&
            (is(o, kIntOps[row][0]) || is(o, kIntOps[row][1])) && o.u.i.a < argWords) {
            // An argument and an argument or a constant.
            const bool local = is(o, kIntOps[row][0]);
            if (local && o.u.i.b >= argWords) continue;
            tm->quick = kQuickIntOp;
            tm->quickValue = row;
            tm->quickStores[0] = QuickStore{o.u.i.b, static_cast<uint16_t>(o.u.i.a), local};
            return true;
        }
        if (!instance) continue;
        if (returnsFourth && is(o, TOP_load2) && o.u.i.a < argWords && o.u.i.b == 0 &&
            is(ops[1], TOP_getfield_self) && is(ops[2], kIntOps[row][2])) {
            // An argument and a field of the receiver (x + this.f).
            tm->quick = kQuickFieldOp;
            tm->quickValue = row;
            tm->quickStoreCount = 0;
            tm->quickStores[0] = QuickStore{o.u.i.a, static_cast<uint16_t>(ops[1].u.i.a), 1};
            return true;
        }
        if (returnsThird && is(o, TOP_l_getfield_self) && o.u.i.a == 0 &&
            (is(ops[1], kIntOps[row][3]) || is(ops[1], kIntOps[row][4]))) {
            // A field of the receiver and an argument or a constant (this.f + x, this.f + 1).
            const bool local = is(ops[1], kIntOps[row][3]);
            if (local && ops[1].u.i.b >= argWords) continue;
            tm->quick = kQuickFieldOp;
            tm->quickValue = row;
            tm->quickStoreCount = 1;
            tm->quickStores[0] = QuickStore{ops[1].u.i.b, static_cast<uint16_t>(o.u.i.b), local};
            return true;
        }
    }
    if (instance && count == 2 && is(ops[0], TOP_l_getfield_self) && ops[0].u.i.a == 0 &&
        is(ops[1], TOP_return_value)) {
        tm->quick = kQuickGetter;
        tm->quickValue = ops[0].u.i.b;
        return true;
    }
    uint32_t i = 0;
    if (instance && count > 2 && is(ops[0], TOP_load) && ops[0].u.i.a == 0 &&
        is(ops[1], TOP_skip_call) && ops[1].u.i.a == 1) {
        i = 2;  // the root class's constructor, which constructors never run
    }
    uint8_t stores = 0;
    while (instance && stores < kQuickStoreMax && i + 2 < count) {
        QuickStore &s = tm->quickStores[stores];
        if (is(ops[i], TOP_load2) && ops[i].u.i.a == 0 && ops[i].u.i.b < argWords &&
            is(ops[i + 1], TOP_putfield_self)) {
            s = QuickStore{ops[i].u.i.b, static_cast<uint16_t>(ops[i + 1].u.i.a), 1};
            i += 2;
        } else if (is(ops[i], TOP_load) && ops[i].u.i.a == 0 && is(ops[i + 1], TOP_push) &&
                   is(ops[i + 2], TOP_putfield_self)) {
            s = QuickStore{ops[i + 1].u.i.a, static_cast<uint16_t>(ops[i + 2].u.i.a), 0};
            i += 3;
        } else {
            break;
        }
        stores++;
    }
    if (i == count - 1 && is(ops[i], TOP_return_void)) {
        tm->quick = kQuickStores;
        tm->quickStoreCount = stores;
    }
    return true;
}

// The translation `m` runs from, made once it has been counted hot often enough; null while it
// stays in the first tier.
inline ThreadedMethod *hotMethod(VmClass *c, VmClassMethod *m, const void *const *labels) {
    const uint32_t tier = m->tier;
    if (isTranslated(tier)) return threadedMethodAt(tier);
    if (tier == 0 && m->heat++ >= hotThreshold) return promote(c, m, labels);
    return nullptr;
}

// The instruction loop of one invocation (see executeMethod). Frames of the first tier run with
// pc in their class bytes, frames of the second with ip in their operations (tm is their
// translation, null in the first tier).
void runInvocation(VmClass *entryClass, VmClassMethod *entryMethod, Var *params, int numParams) {
    if (entryMethod->checked != kCodeSound && !ensureCodeChecked(entryClass, entryMethod)) return;
    // A host's call of an instance method passes a live object of its class as the calls of
    // the instruction loop do (the second tier relies on that for the receiver's fields).
    if (!(methodAccess(entryMethod) & ACC_STATIC) &&
        (numParams == 0 || !isReceiverOf(params[0], entryClass))) {
        VmQuickError(numParams > 0 && params[0] != 0 ? ERR_BadOpcode : ERR_NullObjectAccess);
        return;
    }
    const uint8_t *attr = entryMethod->body.code;
    if (numParams > codeMaxLocals(attr)) {
        VmQuickError(ERR_BadOpcode);
        return;
    }
    if (vmStackPtr + codeMaxLocals(attr) + codeMaxStack(attr) + 5 >= vmStackSize) {
        VmQuickError(ERR_StackOverflow);
        return;
    }
    const int entry = vmStackPtr;
    vmStack[vmStackPtr++] = 0;
    vmStack[vmStackPtr++] = 0;
    vmStack[vmStackPtr++] = 0;
    for (int i = 0; i < numParams; i++) vmStack[vmStackPtr + i] = params[i];

    VmClass *cls = entryClass;
    VmClassMethod *method = entryMethod;
    const uint8_t *code = codeStart(attr);
    const uint8_t *pc = code;
    Var *locals = &vmStack[vmStackPtr];
    vmStackPtr += codeMaxLocals(attr);
    Var *sp = &vmStack[vmStackPtr];
    vmStackPtr += codeMaxStack(attr);
    vmStack[vmStackPtr++] = static_cast<Var>(classHeapOffset(method));
    vmStack[vmStackPtr++] = static_cast<Var>(classHeapOffset(cls));

    // The VM stack never moves while the VM runs.
    Var *const stackBase = vmStack;
    // Values kept across handlers.
    Var returnValue = 0;
    bool hasReturnValue = false;
    ThreadedMethod *tm = nullptr;
    ThreadedOp *ip = nullptr;
    // The call being made (see push_call).
    VmClassMethod *callTarget = nullptr;
    VmClass *callDeclaring = nullptr;
    int callWords = 0;
    ThreadedMethod *quickCallee = nullptr;  // a method of a quick shape a site calls
    uint8_t callOp = 0;
    uint32_t callResume = 0;

#ifndef MIVO_SWITCH_DISPATCH
    // 256 entries: the 202 opcodes in order, then every byte above 0xC9, which is a bad opcode.
    static const void *const dispatchTable[256] = {
#define MIVO_OPCODE_LABEL(mnemonic, handler) &&L_##handler,
        MIVO_OPCODES(MIVO_OPCODE_LABEL)
#undef MIVO_OPCODE_LABEL
#define BAD4 &&L_unsupported, &&L_unsupported, &&L_unsupported, &&L_unsupported
#define BAD16 BAD4, BAD4, BAD4, BAD4
            BAD16,
        BAD16,
        BAD16,
        BAD4,
        &&L_unsupported,
        &&L_unsupported
#undef BAD16
#undef BAD4
    };
    static const void *const threadedLabels[kThreadedOpCount] = {
#define MIVO_THREADED_LABEL(name) &&T_##name,
        MIVO_THREADED_OPS(MIVO_THREADED_LABEL)
#undef MIVO_THREADED_LABEL
    };
    const void *const *const labels = threadedLabels;
#define HANDLER(name) reinterpret_cast<uintptr_t>(&&T_##name)
#define CASE(handler) L_##handler:
#ifdef MIVO_FUZZ
#define NEXT()                                              \
    do {                                                    \
        if (--interpreterStepBudget < 0) THROW(ERR_Sanity); \
        goto *dispatchTable[*pc];                           \
    } while (0)
#define NEXT2()                                             \
    do {                                                    \
        if (--interpreterStepBudget < 0) THROW(ERR_Sanity); \
        goto *reinterpret_cast<const void *>(ip->handler);  \
    } while (0)
#else
#define NEXT() goto *dispatchTable[*pc]
#define NEXT2() goto *reinterpret_cast<const void *>(ip->handler)
#endif
#else
    const void *const *const labels = nullptr;
    // The opcode the switch runs: the byte at pc, or the one a breakpoint stands in for.
    uint8_t dispatchOpcode = 0;
#define HANDLER(name) static_cast<uintptr_t>(TOP_##name)
#define CASE(handler) L_##handler:
#ifdef MIVO_FUZZ
#define NEXT()                                              \
    do {                                                    \
        if (--interpreterStepBudget < 0) THROW(ERR_Sanity); \
        goto dispatch;                                      \
    } while (0)
#define NEXT2()                                             \
    do {                                                    \
        if (--interpreterStepBudget < 0) THROW(ERR_Sanity); \
        goto dispatch2;                                     \
    } while (0)
#else
#define NEXT() goto dispatch
#define NEXT2() goto dispatch2
#endif
#endif

// A backward branch of the first tier counts towards translation and moves a translated
// method's frame to the second tier at the branch target.
#define BACK_EDGE()                                               \
    do {                                                          \
        POLL_STOP();                                              \
        if (method->tier != kTierRefused) {                       \
            ThreadedMethod *hot = hotMethod(cls, method, labels); \
            if (hot) {                                            \
                tm = hot;                                         \
                ip = hot->ops + hot->opAt[pc - code];             \
                NEXT2();                                          \
            }                                                     \
        }                                                         \
    } while (0)

// Where the application may have to stop: backward branches and calls count down to a poll.
#define POLL_STOP()                                                                   \
    do {                                                                              \
        if (--pollCountdown < 0 && pollSaysStop(FAULT_OFFSET())) goto end_invocation; \
    } while (0)

#define THROW(code)          \
    do {                     \
        VmQuickError(code);  \
        goto end_invocation; \
    } while (0)
// A fault that engine/faults.h explains, recorded by `call`. FAULT_OFFSET is where the running
// instruction lies in its method's code, in either tier, and FAULT_INSN its opcode byte.
#define FAULT(call)          \
    do {                     \
        call;                \
        goto end_invocation; \
    } while (0)
#define FAULT_OFFSET() (tm ? ip->at : static_cast<uint32_t>(pc - code))
#define FAULT_INSN() (codeStart(method->body.code) + FAULT_OFFSET())
// After work that can fail on its own (making objects, loading a class and running its
// initialiser), given the error code from before it: a new error stops the instruction where
// it happened. Code that runs after an earlier error goes on as before.
#define STOP_IF_FAILED(before)                                             \
    do {                                                                   \
        if ((before) == 0 && vmStatus.errorCode != 0) goto end_invocation; \
    } while (0)

    {
        ThreadedMethod *hot = hotMethod(cls, method, labels);
        if (hot) {
            tm = hot;
            ip = hot->ops;
            NEXT2();
        }
    }
    NEXT();

#ifdef MIVO_SWITCH_DISPATCH
dispatch:
    dispatchOpcode = *pc;
dispatch_opcode:
    switch (dispatchOpcode) {
#define MIVO_OPCODE_CASE(mnemonic, handler) \
    case OP_##mnemonic:                     \
        goto L_##handler;
        MIVO_OPCODES(MIVO_OPCODE_CASE)
#undef MIVO_OPCODE_CASE
        default:
            goto L_unsupported;
    }
dispatch2:
    switch (ip->handler) {
#define MIVO_THREADED_CASE(name) \
    case TOP_##name:             \
        goto T_##name;
        MIVO_THREADED_OPS(MIVO_THREADED_CASE)
#undef MIVO_THREADED_CASE
        default:
            goto T_bad;
    }
#endif

    CASE(nop) {
        pc++;
        NEXT();
    }
    CASE(aconst_null) {
        *sp++ = 0;
        pc++;
        NEXT();
    }
    CASE(iconst) {
        *sp++ = static_cast<Var>(*pc) - 3;
        pc++;
        NEXT();
    }
    CASE(fconst_0) {
        *sp++ = floatToVar(0.0f);
        pc++;
        NEXT();
    }
    CASE(fconst_1) {
        *sp++ = floatToVar(1.0f);
        pc++;
        NEXT();
    }
    CASE(fconst_2) {
        *sp++ = floatToVar(2.0f);
        pc++;
        NEXT();
    }
    CASE(bipush) {
        *sp++ = static_cast<int8_t>(pc[1]);
        pc += 2;
        NEXT();
    }
    CASE(sipush) {
        *sp++ = readS16(pc + 1);
        pc += 3;
        NEXT();
    }
    CASE(ldc) {
        uint8_t tag = constantTag(cls, pc[1]);
        if (tag == CONSTANT_Integer || tag == CONSTANT_Float) {
            *sp++ = static_cast<Var>(readU32(cls->classBytes + cls->constantTable[pc[1] - 1] + 1));
            pc += 2;
            NEXT();
        }
        const uint16_t before = vmStatus.errorCode;
        Var v = constantToVar(cls, pc[1]);
        STOP_IF_FAILED(before);
        *sp++ = v;
        pc += 2;
        NEXT();
    }
    CASE(ldc_w) {
        const uint16_t before = vmStatus.errorCode;
        Var v = constantToVar(cls, readU16(pc + 1));
        STOP_IF_FAILED(before);
        *sp++ = v;
        pc += 3;
        NEXT();
    }
    CASE(load) {
        *sp++ = locals[pc[1]];
        pc += 2;
        NEXT();
    }
    CASE(load_0) {
        *sp++ = locals[0];
        pc++;
        NEXT();
    }
    CASE(load_1) {
        *sp++ = locals[1];
        pc++;
        NEXT();
    }
    CASE(load_2) {
        *sp++ = locals[2];
        pc++;
        NEXT();
    }
    CASE(load_3) {
        *sp++ = locals[3];
        pc++;
        NEXT();
    }
    CASE(store) {
        locals[pc[1]] = *--sp;
        pc += 2;
        NEXT();
    }
    CASE(store_0) {
        locals[0] = *--sp;
        pc++;
        NEXT();
    }
    CASE(store_1) {
        locals[1] = *--sp;
        pc++;
        NEXT();
    }
    CASE(store_2) {
        locals[2] = *--sp;
        pc++;
        NEXT();
    }
    CASE(store_3) {
        locals[3] = *--sp;
        pc++;
        NEXT();
    }

    // Array access: a handle first (a free one leads to a guard that fails the next test), then
    // the array's type, then the index against the length. The class word and the type code are
    // read as one 64-bit header: an array has class word 0 and its type code above it, and each
    // instruction accepts only the types of its element size, so malformed code cannot read past
    // an array or into an ordinary object.
// (The range test comes first, apart from arrayCandidatePtr's null, so that it is the only
// branch before the handle is followed.) Where the code check proves the array one the method
// made, headerOk is true: such an array is live and of the element kind the instruction takes.
#define ARRAY_AT(arrayWord, indexWord, headerOk)                                               \
    const uint32_t arrayHandle = static_cast<uint32_t>(arrayWord) - kFirstHandle;              \
    if (arrayHandle >= heap.numHandles) FAULT(faultArray(FAULT_INSN(), arrayWord, indexWord)); \
    Var *array = candidateAtHandle(arrayHandle);                                               \
    uint64_t header;                                                                           \
    std::memcpy(&header, array, 8);                                                            \
    if (!(headerOk)) FAULT(faultArray(FAULT_INSN(), arrayWord, indexWord));                    \
    /* A length is never negative, so one unsigned compare also catches index < 0. */          \
    int32_t index = (indexWord);                                                               \
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(arrayLengthOf(array)))           \
        FAULT(faultArray(FAULT_INSN(), arrayWord, index));                                     \
    uint8_t *elements = arrayElements(array);
#define ARRAY_ACCESS(depth, headerOk) ARRAY_AT(sp[-(depth)], sp[-(depth) + 1], headerOk)
#define ARRAY_OF(type) (header == static_cast<uint64_t>(type) << 32)
    // Object and array-of-array elements (types 1 and 2); boolean and byte elements (4 and 8).
#define ARRAY_OF_REFERENCES ((header & ~(3ull << 32)) == 0)
#define ARRAY_OF_BYTES ((header & ~(12ull << 32)) == 0)
#define LOAD32(handler, headerOk)                                      \
    CASE(handler) {                                                    \
        ARRAY_ACCESS(2, headerOk)                                      \
        int32_t v;                                                     \
        std::memcpy(&v, elements + 4 * static_cast<size_t>(index), 4); \
        sp[-2] = v;                                                    \
        sp--;                                                          \
        pc++;                                                          \
        NEXT();                                                        \
    }
#define STORE32(handler, headerOk)                                     \
    CASE(handler) {                                                    \
        ARRAY_ACCESS(3, headerOk)                                      \
        int32_t v = sp[-1];                                            \
        std::memcpy(elements + 4 * static_cast<size_t>(index), &v, 4); \
        sp -= 3;                                                       \
        pc++;                                                          \
        NEXT();                                                        \
    }
#define LOAD16(handler, headerOk, type)                                \
    CASE(handler) {                                                    \
        ARRAY_ACCESS(2, headerOk)                                      \
        type v;                                                        \
        std::memcpy(&v, elements + 2 * static_cast<size_t>(index), 2); \
        sp[-2] = v;                                                    \
        sp--;                                                          \
        pc++;                                                          \
        NEXT();                                                        \
    }
#define STORE16(handler, headerOk)                                     \
    CASE(handler) {                                                    \
        ARRAY_ACCESS(3, headerOk)                                      \
        uint16_t v = static_cast<uint16_t>(sp[-1]);                    \
        std::memcpy(elements + 2 * static_cast<size_t>(index), &v, 2); \
        sp -= 3;                                                       \
        pc++;                                                          \
        NEXT();                                                        \
    }
    LOAD32(iaload, ARRAY_OF(ARRAY_INT))
    LOAD32(faload, ARRAY_OF(ARRAY_FLOAT))
    LOAD32(aaload, ARRAY_OF_REFERENCES)
    STORE32(iastore, ARRAY_OF(ARRAY_INT))
    STORE32(fastore, ARRAY_OF(ARRAY_FLOAT))
    STORE32(aastore, ARRAY_OF_REFERENCES)
    LOAD16(caload, ARRAY_OF(ARRAY_CHAR), uint16_t)
    LOAD16(saload, ARRAY_OF(ARRAY_SHORT), int16_t)
    STORE16(castore, ARRAY_OF(ARRAY_CHAR))
    STORE16(sastore, ARRAY_OF(ARRAY_SHORT))
    CASE(baload) {
        ARRAY_ACCESS(2, ARRAY_OF_BYTES)
        sp[-2] = static_cast<int8_t>(elements[index]);
        sp--;
        pc++;
        NEXT();
    }
    CASE(bastore) {
        ARRAY_ACCESS(3, ARRAY_OF_BYTES)
        elements[index] = static_cast<uint8_t>(sp[-1]);
        sp -= 3;
        pc++;
        NEXT();
    }
#undef LOAD32
#undef STORE32
#undef LOAD16
#undef STORE16

    CASE(pop) {
        sp--;
        pc++;
        NEXT();
    }
    CASE(pop2) {
        sp -= 2;
        pc++;
        NEXT();
    }
    CASE(dup) {
        sp[0] = sp[-1];
        sp++;
        pc++;
        NEXT();
    }
    CASE(dup_x1) {
        Var a = sp[-1], b = sp[-2];
        sp[-2] = a;
        sp[-1] = b;
        sp[0] = a;
        sp++;
        pc++;
        NEXT();
    }
    CASE(dup_x2) {
        Var a = sp[-1], b = sp[-2], c = sp[-3];
        sp[-3] = a;
        sp[-2] = c;
        sp[-1] = b;
        sp[0] = a;
        sp++;
        pc++;
        NEXT();
    }
    CASE(dup2) {
        sp[0] = sp[-2];
        sp[1] = sp[-1];
        sp += 2;
        pc++;
        NEXT();
    }
    CASE(dup2_x1) {
        Var a = sp[-1], b = sp[-2], c = sp[-3];
        sp[-3] = b;
        sp[-2] = a;
        sp[-1] = c;
        sp[0] = b;
        sp[1] = a;
        sp += 2;
        pc++;
        NEXT();
    }
    CASE(dup2_x2) {
        Var a = sp[-1], b = sp[-2], c = sp[-3], d = sp[-4];
        sp[-4] = b;
        sp[-3] = a;
        sp[-2] = d;
        sp[-1] = c;
        sp[0] = b;
        sp[1] = a;
        sp += 2;
        pc++;
        NEXT();
    }
    CASE(swap) {
        Var a = sp[-1];
        sp[-1] = sp[-2];
        sp[-2] = a;
        pc++;
        NEXT();
    }

#define INT_BINARY(expr)                            \
    {                                               \
        uint32_t a = static_cast<uint32_t>(sp[-2]); \
        uint32_t b = static_cast<uint32_t>(sp[-1]); \
        sp[-2] = static_cast<Var>(expr);            \
        sp--;                                       \
        pc++;                                       \
        NEXT();                                     \
    }
    CASE(iadd)
    INT_BINARY(a + b)
    CASE(isub)
    INT_BINARY(a - b)
    CASE(imul)
    INT_BINARY(a * b)
    CASE(iand)
    INT_BINARY(a & b)
    CASE(ior)
    INT_BINARY(a | b)
    CASE(ixor)
    INT_BINARY(a ^ b)
    CASE(ishl)
    INT_BINARY(a << (b & 31))
    CASE(iushr)
    INT_BINARY(a >> (b & 31))
#undef INT_BINARY
    CASE(ishr) {
        sp[-2] = sp[-2] >> (sp[-1] & 31);
        sp--;
        pc++;
        NEXT();
    }
    CASE(idiv) {
        int32_t b = sp[-1];
        if (b == 0) THROW(ERR_DivideByZero);
        int32_t a = sp[-2];
        sp[-2] = (b == -1) ? static_cast<Var>(0u - static_cast<uint32_t>(a)) : a / b;
        sp--;
        pc++;
        NEXT();
    }
    CASE(irem) {
        int32_t b = sp[-1];
        if (b == 0) THROW(ERR_DivideByZero);
        sp[-2] = (b == -1) ? 0 : sp[-2] % b;
        sp--;
        pc++;
        NEXT();
    }
    CASE(ineg) {
        sp[-1] = static_cast<Var>(0u - static_cast<uint32_t>(sp[-1]));
        pc++;
        NEXT();
    }

#define FLOAT_BINARY(expr)            \
    {                                 \
        float a = varToFloat(sp[-2]); \
        float b = varToFloat(sp[-1]); \
        sp[-2] = floatToVar(expr);    \
        sp--;                         \
        pc++;                         \
        NEXT();                       \
    }
    CASE(fadd)
    FLOAT_BINARY(a + b)
    CASE(fsub)
    FLOAT_BINARY(a - b)
    CASE(fmul)
    FLOAT_BINARY(a * b)
#undef FLOAT_BINARY
    CASE(fdiv) {
        float b = varToFloat(sp[-1]);
        if (b == 0.0f) THROW(ERR_DivideByZero);
        sp[-2] = floatToVar(varToFloat(sp[-2]) / b);
        sp--;
        pc++;
        NEXT();
    }
    CASE(frem) {
        float b = varToFloat(sp[-1]);
        if (b == 0.0f) THROW(ERR_DivideByZero);
        sp[-2] = floatToVar(floatRemainder(varToFloat(sp[-2]), b));
        sp--;
        pc++;
        NEXT();
    }
    CASE(fneg) {
        sp[-1] = static_cast<Var>(static_cast<uint32_t>(sp[-1]) ^ 0x80000000u);
        pc++;
        NEXT();
    }
    CASE(iinc) {
        uint32_t v = static_cast<uint32_t>(locals[pc[1]]) +
                     static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(pc[2])));
        locals[pc[1]] = static_cast<Var>(v);
        pc += 3;
        NEXT();
    }
    CASE(i2f) {
        sp[-1] = floatToVar(static_cast<float>(sp[-1]));
        pc++;
        NEXT();
    }
    CASE(f2i) {
        sp[-1] = floatToInt(varToFloat(sp[-1]));
        pc++;
        NEXT();
    }
    CASE(i2b) {
        sp[-1] = static_cast<int8_t>(sp[-1]);
        pc++;
        NEXT();
    }
    CASE(i2c) {
        sp[-1] = static_cast<uint16_t>(sp[-1]);
        pc++;
        NEXT();
    }
    CASE(i2s) {
        sp[-1] = static_cast<int16_t>(sp[-1]);
        pc++;
        NEXT();
    }
    CASE(fcmp) {
        float a = varToFloat(sp[-2]), b = varToFloat(sp[-1]);
        sp[-2] = a > b ? 1 : (a < b ? -1 : 0);
        sp--;
        pc++;
        NEXT();
    }

#define BRANCH_IF(cond)                             \
    {                                               \
        if (cond) {                                 \
            const int16_t offset = readS16(pc + 1); \
            pc += offset;                           \
            if (offset <= 0) BACK_EDGE();           \
        } else {                                    \
            pc += 3;                                \
        }                                           \
        NEXT();                                     \
    }
    CASE(ifeq)
    BRANCH_IF((*--sp) == 0)
    CASE(ifne)
    BRANCH_IF((*--sp) != 0)
    CASE(iflt)
    BRANCH_IF((*--sp) < 0)
    CASE(ifge)
    BRANCH_IF((*--sp) >= 0)
    CASE(ifgt)
    BRANCH_IF((*--sp) > 0)
    CASE(ifle)
    BRANCH_IF((*--sp) <= 0)
    CASE(if_icmpeq)
    BRANCH_IF((sp -= 2, sp[0] == sp[1]))
    CASE(if_icmpne)
    BRANCH_IF((sp -= 2, sp[0] != sp[1]))
    CASE(if_icmplt)
    BRANCH_IF((sp -= 2, sp[0] < sp[1]))
    CASE(if_icmpge)
    BRANCH_IF((sp -= 2, sp[0] >= sp[1]))
    CASE(if_icmpgt)
    BRANCH_IF((sp -= 2, sp[0] > sp[1]))
    CASE(if_icmple)
    BRANCH_IF((sp -= 2, sp[0] <= sp[1])) CASE(ifnull) BRANCH_IF((*--sp) == 0) CASE(ifnonnull)
        BRANCH_IF((*--sp) != 0)
#undef BRANCH_IF
            CASE(goto16) {
        const int16_t offset = readS16(pc + 1);
        pc += offset;
        if (offset <= 0) BACK_EDGE();
        NEXT();
    }
    CASE(goto32) {
        const int32_t offset = readS32(pc + 1);
        pc += offset;
        if (offset <= 0) BACK_EDGE();
        NEXT();
    }
    CASE(jsr) {
        *sp++ = static_cast<Var>(pc + 3 - code);
        const int16_t offset = readS16(pc + 1);
        pc += offset;
        if (offset <= 0) POLL_STOP();
        NEXT();
    }
    CASE(jsr_w) {
        *sp++ = static_cast<Var>(pc + 5 - code);
        const int32_t offset = readS32(pc + 1);
        pc += offset;
        if (offset <= 0) POLL_STOP();
        NEXT();
    }
    CASE(ret) {
        uint32_t target = static_cast<uint32_t>(locals[pc[1]]);
        if (!isJsrReturnPoint(method, target)) FAULT(faultRet(target));
        pc = code + target;
        NEXT();
    }
    CASE(tableswitch) {
        const uint8_t *operands = code + ((pc - code + 4) & ~3);
        int32_t defaultOffset = readS32(operands);
        int32_t low = readS32(operands + 4);
        int32_t high = readS32(operands + 8);
        int32_t key = *--sp;
        const int32_t offset = key < low || key > high
                                   ? defaultOffset
                                   : readS32(operands + 12 + 4 * (static_cast<int64_t>(key) - low));
        pc += offset;
        if (offset <= 0) POLL_STOP();
        NEXT();
    }
    CASE(lookupswitch) {
        const uint8_t *operands = code + ((pc - code + 4) & ~3);
        int32_t defaultOffset = readS32(operands);
        int32_t pairs = readS32(operands + 4);
        int32_t key = *--sp;
        int32_t offset = defaultOffset;
        if (pairs > 0) {
            uint32_t lo = 0, hi = static_cast<uint32_t>(pairs);
            for (;;) {
                uint32_t mid = (lo + hi) / 2;
                int32_t match = readS32(operands + 8 + 8 * static_cast<size_t>(mid));
                if (key == match) {
                    offset = readS32(operands + 12 + 8 * static_cast<size_t>(mid));
                    break;
                }
                if (mid == lo) break;
                if (key < match) {
                    hi = mid;
                } else {
                    lo = mid;
                }
            }
        }
        pc += offset;
        if (offset <= 0) POLL_STOP();
        NEXT();
    }

    CASE(getstatic) {
        VmClassField *f = fieldAt(cls, readU16(pc + 1));
        if (!f) goto end_invocation;
        if (!f->isStatic) FAULT(faultField(cls, pc, 0));
        *sp++ = f->staticValue;
        pc += 3;
        NEXT();
    }
    CASE(putstatic) {
        VmClassField *f = fieldAt(cls, readU16(pc + 1));
        if (!f) goto end_invocation;
        if (!f->isStatic) FAULT(faultField(cls, pc, 0));
        f->staticValue = *--sp;
        pc += 3;
        NEXT();
    }
    CASE(getfield) {
        VmClassField *f = fieldAt(cls, readU16(pc + 1));
        if (!f) goto end_invocation;
        Var *obj = liveObjectPtr(sp[-1]);
        if (!obj || !fieldInObject(f, obj)) FAULT(faultField(cls, pc, sp[-1]));
        sp[-1] = obj[1 + f->slot];
        pc += 3;
        NEXT();
    }
    CASE(putfield) {
        VmClassField *f = fieldAt(cls, readU16(pc + 1));
        if (!f) goto end_invocation;
        Var *obj = liveObjectPtr(sp[-2]);
        if (!obj || !fieldInObject(f, obj)) FAULT(faultField(cls, pc, sp[-2]));
        obj[1 + f->slot] = sp[-1];
        sp -= 2;
        pc += 3;
        NEXT();
    }

    CASE(new_) {
        const uint16_t before = vmStatus.errorCode;
        VmClass *c = classAt(cls, readU16(pc + 1));
        ObjectRef ref = 0;
        // A class still loading (its superclass's initialiser creating it) has not counted its
        // fields yet, so no instance can be sized: new gives null then.
        if (c && c->loaded == kLoaded && !(classAccess(c) & ACC_ABSTRACT)) ref = createObject(c);
        STOP_IF_FAILED(before);
        *sp++ = static_cast<Var>(ref);
        pc += 3;
        NEXT();
    }
    CASE(newarray) {
        const uint16_t before = vmStatus.errorCode;
        int32_t type = pc[1];
        // Only the element types of the instruction set; any other code makes no array.
        sp[-1] = (type >= ARRAY_BOOLEAN && type <= ARRAY_LONG)
                     ? static_cast<Var>(createArray(type, sp[-1]))
                     : 0;
        STOP_IF_FAILED(before);
        pc += 2;
        NEXT();
    }
    CASE(anewarray) {
        const uint16_t before = vmStatus.errorCode;
        sp[-1] = static_cast<Var>(createArray(ARRAY_OBJECT, sp[-1]));
        STOP_IF_FAILED(before);
        pc += 3;
        NEXT();
    }
    CASE(multianewarray) {
        Var *top = multiNewArray(cls, readU16(pc + 1), pc[3], sp);
        if (!top) goto end_invocation;
        sp = top;
        pc += 4;
        NEXT();
    }
    CASE(arraylength) {
        // A free handle leads to the guard word, which is no array's class word.
        Var *array = arrayCandidatePtr(sp[-1]);
        if (!array || array[0] != 0) FAULT(faultArray(pc, sp[-1], 0));
        sp[-1] = arrayLengthOf(array);
        pc++;
        NEXT();
    }
    CASE(checkcast) {
        if (!checkCast(cls, readU16(pc + 1), sp)) goto end_invocation;
        pc += 3;
        NEXT();
    }
    CASE(instanceof) {
        if (!instanceOfTop(cls, readU16(pc + 1), sp)) goto end_invocation;
        pc += 3;
        NEXT();
    }
    CASE(wide) {
        pc++;
        uint16_t index = readU16(pc + 1);
        switch (*pc) {
            case OP_iload:
            case OP_fload:
            case OP_aload:
                *sp++ = locals[index];
                pc += 3;
                NEXT();
            case OP_istore:
            case OP_fstore:
            case OP_astore:
                locals[index] = *--sp;
                pc += 3;
                NEXT();
            case OP_iinc:
                locals[index] =
                    static_cast<Var>(static_cast<uint32_t>(locals[index]) +
                                     static_cast<uint32_t>(static_cast<int32_t>(readS16(pc + 3))));
                pc += 5;
                NEXT();
            case OP_ret: {
                uint32_t target = static_cast<uint32_t>(locals[index]);
                if (!isJsrReturnPoint(method, target)) FAULT(faultRet(target));
                pc = code + target;
                NEXT();
            }
            default:
                FAULT(faultUnsupported(method, static_cast<uint32_t>(pc - 1 - code)));
        }
    }

    CASE(invoke) {
        callOp = *pc;
    invoke_op:
        const uint16_t index = readU16(pc + 1);
        callResume = static_cast<uint32_t>(pc - code) + (callOp == OP_invokeinterface ? 5 : 3);
        if (callOp == OP_invokeinterface) {
            const InterfaceSite &site = interfaceSiteSlot(cls, index);
            if (site.caller == cls && site.index == index) {
                callWords = site.argWords;
                Var *receiver = liveObjectPtr(sp[-callWords]);
                if (!receiver) FAULT(faultReceiver(cls, callOp, index, sp[-callWords]));
                VmClass *rc = classOfObject(receiver);
                const InterfaceTarget &seen = interfaceTargetSlot(cls, index, rc);
                if (seen.caller == cls && seen.index == index && seen.receiverClass == rc && rc) {
                    callTarget = seen.target;
                    callDeclaring = seen.declaring;
                    goto push_call;
                }
            }
        }
        CallTarget ct;
        const CallOutcome outcome = resolveCall(cls, method, callOp, index, sp, ct);
        if (outcome == kCallFailed) goto end_invocation;
        callWords = ct.argWords;
        if (outcome == kCallSkip) {
            sp -= callWords;
            pc = code + callResume;
            NEXT();
        }
        callTarget = ct.target;
        callDeclaring = ct.declaring;
        goto push_call;
    }

    // A call from either tier: callTarget of callDeclaring with callWords argument words on top
    // of the stack, made by callOp; the caller resumes at callResume.
push_call : {
    sp -= callWords;
    const uint16_t access = methodAccess(callTarget);
    if (!(access & ACC_NATIVE)) goto enter_method;
    // Natives trust their arguments, so malformed callers are stopped here.
    if (((access & ACC_STATIC) != 0) != (callOp == OP_invokestatic) ||
        !nativeArgsSound(callDeclaring, callTarget, sp)) {
        FAULT(faultNativeCall(callOp, callDeclaring, callTarget, sp));
    }
    if (vmStackPtr + callWords + 6 >= vmStackSize) THROW(ERR_StackOverflow);
    const int base = vmStackPtr;
    writeLink(&vmStack[base], callResume, vmStack, locals, sp);
    Var *args = &vmStack[base + 3];
    for (int i = 0; i < callWords; i++) args[i] = sp[i];
    vmStackPtr = base + 3 + callWords;
    vmStack[vmStackPtr++] = callWords;
    vmStack[vmStackPtr++] = static_cast<Var>(classHeapOffset(callTarget));
    vmStack[vmStackPtr++] = static_cast<Var>(classHeapOffset(callDeclaring));
    Var result = callTarget->body.native(args);
    if (vmStatus.errorCode != 0) goto end_invocation;
    vmStackPtr = base;
    if (methodHasResult(callTarget)) *sp++ = result;
    if (tm) {
        ip++;
        NEXT2();
    }
    pc = code + callResume;
    NEXT();
}

    // Pushes the frame of the Java method callTarget, whose arguments lie at sp, and runs it in
    // the tier it has reached.
enter_method : {
    POLL_STOP();
    if (callTarget->checked != kCodeSound && !ensureCodeChecked(callDeclaring, callTarget)) {
        goto end_invocation;
    }
    ThreadedMethod *callee = nullptr;
    const uint32_t tier = callTarget->tier;
    if (isTranslated(tier)) {
        callee = threadedMethodAt(tier);
    } else if (tier == 0 && callTarget->heat++ >= hotThreshold) {
        // Translating may flush the code area, so the caller's place is kept as an offset.
        if (tm) {
            code = codeStart(method->body.code);
            pc = code + ip->at;
            tm = nullptr;
        }
        callee = promote(callDeclaring, callTarget, labels);
    }
    int maxLocals, frameWords;
    if (callee) {
        maxLocals = callee->maxLocals;
        frameWords = static_cast<int>(callee->frameWords);
    } else {
        const uint8_t *targetAttr = callTarget->body.code;
        maxLocals = codeMaxLocals(targetAttr);
        frameWords = maxLocals + codeMaxStack(targetAttr);
    }
    if (callWords > maxLocals) THROW(ERR_BadOpcode);
    if (vmStackPtr + frameWords + 5 >= vmStackSize) THROW(ERR_StackOverflow);
    const int base = vmStackPtr;
    writeLink(&vmStack[base], callResume, vmStack, locals, sp);
    Var *newLocals = &vmStack[base + 3];
    for (int i = 0; i < callWords; i++) newLocals[i] = sp[i];
    locals = newLocals;
    sp = newLocals + maxLocals;
    vmStackPtr = base + 3 + frameWords;
    method = callTarget;
    cls = callDeclaring;
    vmStack[vmStackPtr++] = static_cast<Var>(classHeapOffset(method));
    vmStack[vmStackPtr++] = static_cast<Var>(classHeapOffset(cls));
    if (callee) {
        tm = callee;
        ip = callee->ops;
        NEXT2();
    }
    tm = nullptr;
    code = codeStart(callTarget->body.code);
    pc = code;
    NEXT();
}

    CASE(return_value) {
        returnValue = sp[-1];
        hasReturnValue = true;
        goto do_return;
    }
    CASE(return_void) {
        hasReturnValue = false;
        goto do_return;
    }

    // A frame's link lies just below its locals, and the caller's record words just below the
    // link.
do_return : {
    Var *link = locals - 3;
    if (link == stackBase + entry) {
        vmStackPtr = entry;
        return;
    }
    vmStackPtr = static_cast<int>(link - stackBase);
    const Var resume = link[0];
    locals = atStackByteOffset(stackBase, link[1]);
    sp = atStackByteOffset(stackBase, link[2]);
    method = classHeapRecord<VmClassMethod>(static_cast<uint32_t>(link[-2]));
    cls = classHeapRecord<VmClass>(static_cast<uint32_t>(link[-1]));
    if (hasReturnValue) *sp++ = returnValue;
    const uint32_t tier = method->tier;
    if (isTranslated(tier)) {
        tm = threadedMethodAt(tier);
        ip = tm->ops + tm->opAt[resume];
        NEXT2();
    }
    tm = nullptr;
    code = codeStart(method->body.code);
    pc = code + resume;
    NEXT();
}

#include "engine/threaded_handlers.inc"

    CASE(unsupported) {
        // Only the first tier runs from the class bytes, where breakpoints lie.
        if (!tm && *pc == kBreakpointOpcode && breakpointHook) goto breakpoint;
        FAULT(faultUnsupported(method, static_cast<uint32_t>(pc - code)));
    }

    // Out of the loop's way: marked cold, the block leaves the common paths' registers and
    // layout as they were (measured: without the mark the loop runs more instructions).
breakpoint:
#if defined(__GNUC__) && !defined(__clang__)
    __attribute__((cold));
#endif
    {
        const uint8_t opcode = breakpointHook(cls, method, static_cast<uint32_t>(pc - code));
        // The handlers that read their opcode from the code get it here.
        if (opcode >= OP_iconst_m1 && opcode <= OP_iconst_5) {
            *sp++ = static_cast<Var>(opcode) - 3;
            pc++;
            NEXT();
        }
        if (opcode >= OP_invokevirtual && opcode <= OP_invokeinterface) {
            callOp = opcode;
            goto invoke_op;
        }
        if (opcode != kBreakpointOpcode) {
#ifdef MIVO_SWITCH_DISPATCH
            dispatchOpcode = opcode;
            goto dispatch_opcode;
#else
            goto *dispatchTable[opcode];
#endif
        }
        FAULT(faultUnsupported(method, static_cast<uint32_t>(pc - code)));
    }

    // A backward branch of the second tier polled and found its method sent back to the first
    // tier (a debugger's breakpoint): the loop goes on from the branch's target in the first tier.
    // The target operation's `at` names the instruction its errors are reported at, which in a
    // fused group is not the first: the group starts at the first offset that leads to it.
leave_second_tier:
#if defined(__GNUC__) && !defined(__clang__)
    __attribute__((cold));
#endif
    {
        code = codeStart(method->body.code);
        const auto target = static_cast<uint16_t>(ip - tm->ops);
        uint32_t start = ip->at;
        for (uint32_t offset = 0; offset < start; offset++) {
            if (tm->opAt[offset] == target) {
                start = offset;
                break;
            }
        }
        pc = code + start;
        tm = nullptr;
        NEXT();
    }

end_invocation:
    // The frames of this invocation, while they are still on the stack and pc is known.
    if (vmErrorReportPending()) {
        const int32_t at = tm ? static_cast<int32_t>(ip->at) : static_cast<int32_t>(pc - code);
        if (faultHook) faultHook(static_cast<uint32_t>(at));
        std::vector<std::string> names = vmStackFrameNames(vmStackPtr, entry, at);
        pendingTrace.insert(pendingTrace.end(), names.begin(), names.end());
    }
    vmStackPtr = entry;
#undef ARRAY_OF
#undef ARRAY_OF_REFERENCES
#undef ARRAY_OF_BYTES
#undef ARRAY_ACCESS
#undef ARRAY_AT
#undef CASE
#undef NEXT
#undef NEXT2
#undef HANDLER
#undef BACK_EDGE
#undef POLL_STOP
#undef THROW
#undef FAULT
#undef FAULT_OFFSET
#undef FAULT_INSN
#undef STOP_IF_FAILED
}

}  // namespace

void executeMethod(VmClass *entryClass, VmClassMethod *entryMethod, Var *params, int numParams) {
    if ((methodAccess(entryMethod) & ACC_NATIVE) || !entryMethod->body.code) return;
    // The outermost invocation writes a report that waits, once every invocation has added its
    // frames.
    if (invocationDepth++ == 0) invocationsBegun++;
    runInvocation(entryClass, entryMethod, params, numParams);
    if (--invocationDepth == 0) vmFlushErrorReport();
}
