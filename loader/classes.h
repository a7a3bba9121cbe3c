// Class records carved from the class heap, the class loader that fills them from class files,
// and the small lookups built on them (class and field references, compatibility, names).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "state/errors.h"
#include "state/types.h"
#include "state/vm_state.h"

constexpr uint16_t ACC_PUBLIC = 0x0001;
constexpr uint16_t ACC_PRIVATE = 0x0002;
constexpr uint16_t ACC_STATIC = 0x0008;
constexpr uint16_t ACC_NATIVE = 0x0100;
constexpr uint16_t ACC_INTERFACE = 0x0200;
constexpr uint16_t ACC_ABSTRACT = 0x0400;

constexpr uint8_t CONSTANT_Utf8 = 1, CONSTANT_Integer = 3, CONSTANT_Float = 4, CONSTANT_Long = 5,
                  CONSTANT_Double = 6, CONSTANT_Class = 7, CONSTANT_String = 8,
                  CONSTANT_Fieldref = 9, CONSTANT_Methodref = 10, CONSTANT_InterfaceMethodref = 11,
                  CONSTANT_NameAndType = 12;

struct MethodMap {
    uint16_t *mapSlots;  // bits 0-5 ancestor index, bits 6-15 position in that class's methodTable
    uint16_t slotCount;
    uint16_t newMethodCount;
    uint16_t overrideCount;
};

using DestroyFunc = void (*)(ObjectRef);

// VmClass::loaded: a class is entered in the class table while it is still loading, and a class
// whose loading failed stays there, refused to every later request.
constexpr uint8_t kLoading = 0, kLoaded = 1, kFailed = 2;

struct VmClass {
    VmClass **ancestors;  // root first, direct superclass last
    uint16_t ancestorCount;
    uint16_t nameIndex;
    const uint8_t *classBytes;
    const uint8_t *classInfo;  // access_flags after the constant pool
    uint16_t constantCount;
    uint16_t *constantTable;
    // The tag of each constant (entry i - 1 for constant i; 0 for the slot after a Long or a
    // Double). A cached entry no longer leads to its tag, so cached paths check the kind here.
    uint8_t *constantTags;
    uint16_t fieldCount;
    VmClassField *fieldTable;
    uint16_t methodCount;
    VmClassMethod *methodTable;
    MethodMap methodMap;
    uint16_t instanceSlotCount;
    DestroyFunc destroyHook;
    VmClass *hashNext;
    // Not in the class file: the size of the block classBytes lies in, so that every offset read
    // from the file can be checked, and whether loading finished.
    uint32_t classSize;
    uint8_t loaded;  // 1 once getClass has completed every step; a half-built class is never used
};

struct VmClassField {
    const uint8_t *fieldInfo;
    union {
        uint32_t slot;    // instance field: index of its Var in an object
        Var staticValue;  // static field: its value
    };
    uint8_t isStatic;  // which member of the union is meant; instructions of the other kind fail
};

struct VmClassMethod {
    const uint8_t *methodInfo;
    union {
        const uint8_t *code;  // the Code attribute, from its attribute_name_index
        NativeFunc native;    // for an ACC_NATIVE method; null when unbound
    } body;
    uint16_t bits;    // paramSlots in bits 0-13, hasResult bit 14, isConstructor bit 15
    uint8_t checked;  // whether the code has passed the check that runs before its first call
    uint8_t heat;     // calls and backward branches counted towards translation
    union {
        uint32_t argRules;  // a native's argument checks: 0x80000000 + their index, 0 until first
                            // called
        uint32_t tier;      // a bytecode method's translation (see engine/threaded.h)
    };
};

// The flags fit the records' padding: the class heap's use per field and method stays the same
// (on 64-bit hosts; 32-bit pointers, as in WebAssembly, make both smaller).
static_assert(sizeof(void *) != 8 || (sizeof(VmClassField) == 16 && sizeof(VmClassMethod) == 24));

inline uint16_t methodParamSlots(const VmClassMethod *m) {
    return m->bits & 0x3FFF;
}
inline bool methodHasResult(const VmClassMethod *m) {
    return (m->bits & 0x4000) != 0;
}
inline bool methodIsConstructor(const VmClassMethod *m) {
    return (m->bits & 0x8000) != 0;
}
inline uint16_t methodAccess(const VmClassMethod *m) {
    return readU16(m->methodInfo);
}
inline uint16_t fieldAccess(const VmClassField *f) {
    return readU16(f->fieldInfo);
}
inline uint16_t classAccess(const VmClass *c) {
    return readU16(c->classInfo);
}

// 32-bit words that name class-heap records (object class words, frame words) hold the record's
// offset in the class heap. The heap's first word is reserved, so offset 0 never names a record
// and an object class word of 0 still means "array".
inline uint32_t classHeapOffset(const void *record) {
    return static_cast<uint32_t>(static_cast<const uint8_t *>(record) - classHeap);
}
template <typename T>
inline T *classHeapRecord(uint32_t offset) {
    return reinterpret_cast<T *>(classHeap + offset);
}

// A constant-table entry with bit 15 set keeps a resolution. For class and field references
// its low 15 bits are the record's class-heap offset when that lies below 32 KiB (records are
// 4-aligned, so the two low bits are 0); otherwise the low bits are 1 to 3 and the entry names
// a slot of the far table, which holds the offsets of records further up.
constexpr uint32_t kFarResolutions = 3 * 8192;
extern uint32_t *farResolutions;
extern uint32_t farResolutionCount;
void clearFarResolutions();  // a new VM starts with an empty far table

inline uint32_t resolvedOffset(uint16_t entry) {
    const uint32_t e = entry & 0x7FFFu;
    if ((e & 3u) == 0) return e;
    return farResolutions[(e >> 2) * 3 + (e & 3u) - 1];
}

// Class table bucket of a name: signed byte sum * 64 + length, modulo 63.
uint32_t classBucket(UtfString name);

void *classHeapAlloc(uint32_t bytes);  // rounds up to 4; null after "out of class memory"

// Runs a class's static initialiser once the class has loaded. The interpreter lies above the
// loader, so the engine registers this at VmInit (before any class can load); getClass calls it
// for a class that declares <clinit>.
using ClassInitializerRunner = void (*)(VmClass *cls, VmClassMethod *clinit);
void setClassInitializerRunner(ClassInitializerRunner runner);
ClassInitializerRunner classInitializerRunnerInUse();

// Told of each class once it has loaded, before its static initialiser runs: the debugger's
// agent registers it when a debugger is attached (none is set otherwise).
using ClassPreparedHook = void (*)(VmClass *cls);
void setClassPreparedHook(ClassPreparedHook hook);

// The order in which the VM made its class records: each record's requested name as it was
// made, and the end of each static initialiser's run. Loading the same names in this order, the
// loads an initialiser made at its end mark, lays the class heap out the same way again, so a
// suspended VM's class-heap offsets hold in the VM that resumes it. VmInit clears it.
struct ClassLoadStep {
    std::string name;  // empty for the end of a static initialiser
};
const std::vector<ClassLoadStep> &classLoadLog();
void clearClassLoadLog();

VmClass *getClass(UtfString name);
VmClass *getClassByIndex(VmClass *cls, uint16_t index);
VmClassField *getField(VmClass *cls, UtfString name, UtfString descriptor);
VmClassField *getFieldByIndex(VmClass *cls, uint16_t index);
int compatible(VmClass *source, VmClass *target);
UtfString getUtfString(VmClass *cls, uint16_t index);
UtfString createUtfString(const char *text);
Var constantToVar(VmClass *cls, uint16_t index);

// The class's own name (through nameIndex), and a method's name and descriptor.
UtfString className(VmClass *cls);
UtfString methodName(VmClass *declaring, const VmClassMethod *m);
UtfString methodDescriptor(VmClass *declaring, const VmClassMethod *m);

// The tag of constant `index`, or 0 when the index is out of range.
inline uint8_t constantTag(const VmClass *cls, uint16_t index) {
    return (index != 0 && index < cls->constantCount && cls->constantTags)
               ? cls->constantTags[index - 1]
               : 0;
}
// Address of constant `index` (its tag byte) when the entry still holds an offset, else null.
const uint8_t *constantPtr(VmClass *cls, uint16_t index);
// The same for any constant, also once its entry keeps a resolution (the pool is then walked
// again, so this is for error reports); null when the index names no constant.
const uint8_t *constantEntry(VmClass *cls, uint16_t index);
// Where each constant starts in the class bytes, by index (0 for index 0 and for the second
// slot of a Long or Double): one walk over the pool for code that asks for many entries.
std::vector<uint32_t> constantOffsets(VmClass *cls);
// The names a Fieldref, Methodref or InterfaceMethodref constant gives: its class, the member
// and the member's descriptor; empty texts for what it does not name.
struct MemberRefNames {
    UtfString className;
    UtfString name;
    UtfString descriptor;
};
MemberRefNames memberRefNames(VmClass *cls, uint16_t index);
// The name a Class constant gives, empty when it is none.
UtfString classRefName(VmClass *cls, uint16_t index);

// Code attribute accessors (layout from attribute_name_index).
inline uint16_t codeMaxStack(const uint8_t *codeAttr) {
    return readU16(codeAttr + 6);
}
inline uint16_t codeMaxLocals(const uint8_t *codeAttr) {
    return readU16(codeAttr + 8);
}
inline uint32_t codeLength(const uint8_t *codeAttr) {
    return readU32(codeAttr + 10);
}
inline const uint8_t *codeStart(const uint8_t *codeAttr) {
    return codeAttr + 14;
}
