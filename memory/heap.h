// The object heap: one fixed block holding objects packed upward from its start and a table of
// handle entries growing downward from its end, collected by a mark-and-compact collector.
//
// Invariants the rest of the machine relies on:
// - Host code holds objects only by handle (ObjectRef). objectPtr() gives the current address,
//   valid only until the next call that can allocate: allocation may collect, and a collection
//   slides every survivor toward the start of the block.
// - Roots are found conservatively: every word of the VM stack's frames that can hold a
//   reference (locals, operand stacks, native arguments; not the frame words), every
//   native-stack word below nmStackPtr and every static field's value that looks like a live
//   handle keeps that object. An object known only to a C++ variable is not a root: push it
//   (pushObject or the NativePin guard) before the next allocation.
// - Between collections the order list (the `order` words of entries 0, 1, ...) lists the
//   entries holding objects in increasing address order, then the free entries in index order.
// - Fresh storage reads as zero: the block starts zeroed and each collection zeroes what it frees.
#pragma once

#include <cstdint>

#include "loader/classes.h"
#include "state/types.h"
#include "state/vm_state.h"

constexpr ObjectRef kFirstHandle = 2245;

// Array type codes.
enum ArrayType : int32_t {
    ARRAY_OBJECT = 1,
    ARRAY_ARRAY = 2,
    ARRAY_BOOLEAN = 4,
    ARRAY_CHAR = 5,
    ARRAY_FLOAT = 6,
    ARRAY_DOUBLE = 7,
    ARRAY_BYTE = 8,
    ARRAY_SHORT = 9,
    ARRAY_INT = 10,
    ARRAY_LONG = 11,
};

struct HandleEntry {
    uint32_t objAddr;  // offset of the object's storage from memBlock, plus 4; 0 when free
    uint32_t order;    // bits 0-30: order-list element; bit 31: mark bit during a collection
    uint32_t scratch;  // mark stack slot while marking, live flag while sweeping
};

struct ObjectHeap {
    HandleEntry *handleTable;  // entry 0, the last 12 bytes of the block; entry i = handleTable - i
    uint32_t numHandles;
    uint32_t numFreeHandles;
    uint8_t *memBlock;
    uint32_t memSize;
    uint32_t memUsed;
};

extern ObjectHeap heap;

// Address of an object's first word (its class word). No checks: callers pass live handles.
inline Var *objectPtr(ObjectRef ref) {
    const HandleEntry *e = heap.handleTable - (ref - kFirstHandle);
    return reinterpret_cast<Var *>(heap.memBlock + e->objAddr - 4);
}

// The address of the object `word` names when it is a live handle, else null (also for null
// itself): one range compare and the entry's free mark. Code that may hold any int where a
// reference belongs (malformed bytecode, natives' arguments) follows nothing without it.
inline Var *liveObjectPtr(Var word) {
    uint32_t index = static_cast<uint32_t>(word) - kFirstHandle;
    if (index >= heap.numHandles) return nullptr;
    uint32_t addr = (heap.handleTable - index)->objAddr;
    if (addr == 0) return nullptr;
    return reinterpret_cast<Var *>(heap.memBlock + addr - 4);
}

// The word just below memBlock: what a free handle entry (objAddr 0) leads to. As a class word
// it names no class and no array, so a header test that wants an array fails on it.
constexpr uint32_t kFreeEntryGuard = 0xFFFFFFFFu;

// What handle table entry `index` (a word less kFirstHandle, below heap.numHandles) leads to: its
// object, or for a free entry the guard word.
inline Var *candidateAtHandle(uint32_t index) {
    return reinterpret_cast<Var *>(heap.memBlock + (heap.handleTable - index)->objAddr - 4);
}

// The object `word` names when it is in the handle range and its class word is `classWord`,
// else null. For a class word that names a class, a match is a live object of that class: a free
// entry leads to the guard word, which names none.
inline Var *objectOfClassWord(Var word, uint32_t classWord) {
    const uint32_t index = static_cast<uint32_t>(word) - kFirstHandle;
    if (index >= heap.numHandles) return nullptr;
    Var *obj = candidateAtHandle(index);
    return static_cast<uint32_t>(obj[0]) == classWord ? obj : nullptr;
}

// For the array instructions: the object `word` names when it is in the handle range, without
// the free-entry test. A free entry leads to the guard word, whose header no array test accepts,
// so the caller's header test stands for the free test. Null for words outside the range.
inline Var *arrayCandidatePtr(Var word) {
    uint32_t index = static_cast<uint32_t>(word) - kFirstHandle;
    if (index >= heap.numHandles) return nullptr;
    return candidateAtHandle(index);
}

// Object layout helpers. Word 0 is the class word (class-heap offset, 0 for arrays).
inline Var *objectSlots(Var *obj) {
    return obj + 1;
}
inline int32_t &arrayTypeOf(Var *arr) {
    return arr[1];
}
inline int32_t &arrayLengthOf(Var *arr) {
    return arr[2];
}
inline uint8_t *arrayElements(Var *arr) {
    return reinterpret_cast<uint8_t *>(arr + 3);
}
VmClass *objectClass(Var *obj);  // null for arrays

// Element size in bytes of an array type code (0 for unknown codes).
int arrayElementSize(int32_t type);
// Byte size of an array of `length` elements, or -1 when it cannot be represented.
int64_t arrayByteSize(int32_t type, int32_t length);

// One row of the class hook table: a library class whose objects get hidden native slots after
// their declared fields and, optionally, a function the collector calls when such an object dies.
// The table ends with a row whose className is null.
//
// The destroy functions live with their classes' natives and are referenced from the table as
// weak symbols, so the heap links without them and a destroy function that is not linked in
// acts as none. Define them with exactly this signature and C++ linkage:
//   void ImageDestroy(ObjectRef);  void CatalogDestroy(ObjectRef);  void FileDestroy(ObjectRef);
//   void SocketDestroy(ObjectRef); void SerialPortDestroy(ObjectRef);
// They are linked in because the native table references the files that define them.
// A destroy function runs inside a collection or at shutdown: it may read its own object through
// objectPtr, but must not allocate, run Java code or touch other objects.
struct ClassHook {
    const char *className;
    DestroyFunc destroyFunc;
    uint16_t numHiddenSlots;
};
extern const ClassHook classHooks[];

// The collector's roots on the VM stack: only the engine knows the frames' layout, so it
// registers at VmInit a marker that calls markObject for every word of the VM stack that can
// hold a reference. Until one is registered, every word below vmStackPtr is marked.
using VmStackMarker = void (*)();
void setVmStackMarker(VmStackMarker marker);

// A debugger's view of the collector: `roots` marks the objects it keeps from collection, and
// `freed` hears of every object a collection finds dead (its handle may then name a new object).
// Both are null unless a debugger is attached.
using CollectorRoots = void (*)();
using ObjectFreed = void (*)(ObjectRef ref);
void setCollectorObservers(CollectorRoots roots, ObjectFreed freed);

int initObjectHeap(int byteSize);
void freeObjectHeap();
ObjectRef allocObject(int byteSize);
ObjectRef createObject(VmClass *cls);
void gc();
void markObject(ObjectRef ref);
void sweep();
int pushObject(ObjectRef ref);
ObjectRef popObject();
void setClassHooks(VmClass *cls);

// Size in bytes of the object at `obj`, recomputed from its header as the collector does.
uint32_t objectByteSize(const Var *obj);

// True when `word` names a live object (handle range and a non-free entry).
bool isLiveHandle(uint32_t word);

// Keeps one object reachable for a scope through the native stack; pops in LIFO order.
class NativePin {
  public:
    explicit NativePin(ObjectRef ref) : ok_(pushObject(ref) == 0) {}
    ~NativePin() {
        if (ok_) popObject();
    }
    NativePin(const NativePin &) = delete;
    NativePin &operator=(const NativePin &) = delete;
    bool ok() const { return ok_; }

  private:
    bool ok_;
};

// Test support: checks the heap's invariants (order list, handle entries, sizes); returns an empty
// string when they hold, else a description of the first violation.
const char *checkHeapInvariants();
