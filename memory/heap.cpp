// The object heap: the single allocation function, the mark-and-compact collector, the native
// stack and the class hook table.
#include "memory/heap.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "state/errors.h"
#include "state/vm_state.h"

ObjectHeap heap;

// Defined with the natives of their classes; a destroy function that is not linked in is null.
__attribute__((weak)) void ImageDestroy(ObjectRef);
__attribute__((weak)) void CatalogDestroy(ObjectRef);
__attribute__((weak)) void FileDestroy(ObjectRef);
__attribute__((weak)) void SocketDestroy(ObjectRef);
__attribute__((weak)) void SerialPortDestroy(ObjectRef);

const ClassHook classHooks[] = {
    {"mivo/fx/Graphics", nullptr, 11},
    {"mivo/fx/Image", ImageDestroy, 2},
    {"mivo/io/Catalog", CatalogDestroy, 7},
    {"mivo/io/File", FileDestroy, 1},
    {"mivo/io/Socket", SocketDestroy, 2},
    {"mivo/io/SerialPort", SerialPortDestroy, 2},
    {nullptr, nullptr, 0},
};

namespace {

constexpr uint32_t kEntryBytes = sizeof(HandleEntry);
constexpr uint32_t kMarkBit = 0x80000000u;
constexpr uint32_t kOrderMask = 0x7FFFFFFFu;
constexpr uint32_t kGuardBytes = 8;  // before memBlock: the free-entry guard in its last word

static_assert(kEntryBytes == 12, "a handle entry is three 32-bit words");

HandleEntry &entryAt(uint32_t index) {
    return *(heap.handleTable - index);
}

// Element k of the order list lives in the order word of entry k, beside that entry's mark bit.
uint32_t orderAt(uint32_t k) {
    return entryAt(k).order & kOrderMask;
}
void setOrderAt(uint32_t k, uint32_t index) {
    HandleEntry &e = entryAt(k);
    e.order = (e.order & kMarkBit) | index;
}

bool inHandleRange(uint32_t word) {
    return word - kFirstHandle < heap.numHandles;
}

Var *storageOf(const HandleEntry &e) {
    return reinterpret_cast<Var *>(heap.memBlock + e.objAddr - 4);
}

VmClass *classOfWord(Var classWord) {
    return classWord == 0 ? nullptr : classHeapRecord<VmClass>(static_cast<uint32_t>(classWord));
}

bool fits(int byteSize) {
    uint64_t need = static_cast<uint64_t>(byteSize) + (heap.numFreeHandles == 0 ? kEntryBytes : 0);
    return need + uint64_t{kEntryBytes} * heap.numHandles + heap.memUsed <= heap.memSize;
}

// Sets the mark bit of a word that names a live, unmarked object; false for any other word.
bool tryMark(uint32_t word) {
    if (!inHandleRange(word)) return false;
    HandleEntry &e = entryAt(word - kFirstHandle);
    if (e.objAddr == 0 || (e.order & kMarkBit) != 0) return false;
    e.order |= kMarkBit;
    return true;
}

void callDestroyHook(const Var *obj, ObjectRef ref) {
    VmClass *cls = classOfWord(obj[0]);
    if (cls != nullptr && cls->destroyHook != nullptr) cls->destroyHook(ref);
}

}  // namespace

VmClass *objectClass(Var *obj) {
    return classOfWord(obj[0]);
}

int arrayElementSize(int32_t type) {
    switch (type) {
        case ARRAY_OBJECT:
        case ARRAY_ARRAY:
        case ARRAY_FLOAT:
        case ARRAY_INT:
            return 4;
        case ARRAY_BOOLEAN:
        case ARRAY_BYTE:
            return 1;
        case ARRAY_CHAR:
        case ARRAY_SHORT:
            return 2;
        case ARRAY_DOUBLE:
        case ARRAY_LONG:
            return 8;
        default:
            return 0;
    }
}

int64_t arrayByteSize(int32_t type, int32_t length) {
    if (length < 0) return -1;
    int64_t size = (int64_t{length} * arrayElementSize(type) + 15) & ~int64_t{3};
    return size > INT32_MAX ? -1 : size;
}

uint32_t objectByteSize(const Var *obj) {
    if (obj[0] != 0) return 4 + 4u * classOfWord(obj[0])->instanceSlotCount;
    int64_t size = arrayByteSize(obj[1], obj[2]);
    return size < 0 ? 12 : static_cast<uint32_t>(size);
}

bool isLiveHandle(uint32_t word) {
    return inHandleRange(word) && entryAt(word - kFirstHandle).objAddr != 0;
}

int initObjectHeap(int byteSize) {
    if (byteSize < 0) return -1;
    uint32_t size = (static_cast<uint32_t>(byteSize) + 3u) & ~3u;
    // Entry 0 is always addressable, even in a block too small to ever hold an object.
    uint32_t blockSize = size < kEntryBytes ? kEntryBytes : size;
    // Eight bytes before the block hold the free-entry guard (see arrayCandidatePtr).
    auto *block = static_cast<uint8_t *>(std::calloc(blockSize + kGuardBytes, 1));
    if (block == nullptr) return -1;
    const uint32_t guard = kFreeEntryGuard;
    std::memcpy(block + kGuardBytes - 4, &guard, 4);
    block += kGuardBytes;
    heap = ObjectHeap{};
    heap.memBlock = block;
    heap.memSize = size;
    heap.handleTable = reinterpret_cast<HandleEntry *>(block + blockSize) - 1;
    return 0;
}

void freeObjectHeap() {
    if (heap.memBlock == nullptr) return;
    // Every object still holding storage, reachable or not, releases its host resources once.
    for (uint32_t i = 0; i < heap.numHandles; i++) {
        const HandleEntry &e = entryAt(i);
        if (e.objAddr != 0) callDestroyHook(storageOf(e), i + kFirstHandle);
    }
    std::free(heap.memBlock - kGuardBytes);
    heap = ObjectHeap{};
}

ObjectRef allocObject(int byteSize) {
    if (byteSize <= 0) return 0;
#if MIVO_GC_STRESS
    // Stress mode: any handle held across an allocation without a root is freed here at once.
    gc();
#endif
    if (!fits(byteSize)) {
        gc();
        if (!fits(byteSize)) {
            VmQuickError(ERR_OutOfObjectMemory);
            return 0;
        }
    }
    uint32_t index;
    if (heap.numFreeHandles > 0) {
        // The lowest free entry; it joins the live part of the order list, at the highest address.
        index = orderAt(heap.numHandles - heap.numFreeHandles);
        heap.numFreeHandles--;
    } else {
        index = heap.numHandles;
        entryAt(index) = HandleEntry{0, index, 0};
        heap.numHandles++;
    }
    entryAt(index).objAddr = heap.memUsed + 4;
    heap.memUsed += static_cast<uint32_t>(byteSize);
    return index + kFirstHandle;
}

ObjectRef createObject(VmClass *cls) {
    if (cls == nullptr || (classAccess(cls) & ACC_ABSTRACT) != 0) return 0;
    ObjectRef ref = allocObject(4 + 4 * cls->instanceSlotCount);
    if (ref != 0) objectPtr(ref)[0] = static_cast<Var>(classHeapOffset(cls));
    return ref;
}

namespace {

VmStackMarker vmStackMarker = nullptr;
CollectorRoots collectorRoots = nullptr;
ObjectFreed objectFreed = nullptr;

}  // namespace

void setVmStackMarker(VmStackMarker marker) {
    vmStackMarker = marker;
}

void setCollectorObservers(CollectorRoots roots, ObjectFreed freed) {
    collectorRoots = roots;
    objectFreed = freed;
}

void gc() {
    // The VM stack's roots, read frame by frame by the engine. Without its marker every word below
    // vmStackPtr counts, which keeps more alive but never too little.
    if (vmStackMarker) {
        vmStackMarker();
    } else {
        for (int i = 0; i < vmStackPtr; i++) markObject(static_cast<uint32_t>(vmStack[i]));
    }
    // Objects that host code has pinned while it allocates.
    for (int i = 0; i < nmStackPtr; i++) markObject(nmStack[i]);
    if (collectorRoots) collectorRoots();
    // Static fields of every loaded class, also of classes still loading, whose field records
    // not yet read have no fieldInfo.
    for (VmClass *bucket : classHashList) {
        for (VmClass *cls = bucket; cls != nullptr; cls = cls->hashNext) {
            if (cls->fieldTable == nullptr) continue;
            for (uint32_t f = 0; f < cls->fieldCount; f++) {
                const VmClassField &field = cls->fieldTable[f];
                if (field.fieldInfo != nullptr && (fieldAccess(&field) & ACC_STATIC) != 0)
                    markObject(static_cast<uint32_t>(field.staticValue));
            }
        }
    }
    sweep();
}

void markObject(ObjectRef ref) {
    if (!tryMark(ref)) return;
    // Marked handles still to scan wait in the scratch words of entries 0..depth-1. A handle is
    // pushed only when it gets its mark, so depth never exceeds numHandles.
    uint32_t depth = 0;
    ObjectRef current = ref;
    for (;;) {
        const Var *obj = objectPtr(current);
        const Var *words = nullptr;
        uint32_t count = 0;
        if (obj[0] != 0) {
            words = obj + 1;
            count = classOfWord(obj[0])->instanceSlotCount;
        } else if (obj[1] == ARRAY_OBJECT || obj[1] == ARRAY_ARRAY) {
            words = obj + 3;
            count = static_cast<uint32_t>(obj[2]);
        }
        for (uint32_t i = 0; i < count; i++) {
            auto word = static_cast<uint32_t>(words[i]);
            if (tryMark(word)) entryAt(depth++).scratch = word;
        }
        if (depth == 0) return;
        current = entryAt(--depth).scratch;
    }
}

void sweep() {
    uint32_t oldUsed = heap.memUsed;
    heap.memUsed = 0;
    for (uint32_t k = 0; k < heap.numHandles; k++) {
        HandleEntry &e = entryAt(k);
        e.scratch = (e.order & kMarkBit) != 0 ? 1 : 0;
        e.order &= ~kMarkBit;
    }
    // Walking the order list visits objects in address order, so every survivor moves down at
    // most once and a dead object's storage is still intact when its destroy function runs.
    uint32_t live = 0;
    for (uint32_t k = 0; k < heap.numHandles; k++) {
        uint32_t c = orderAt(k);
        HandleEntry &e = entryAt(c);
        if (e.scratch == 1) {
            uint8_t *from = heap.memBlock + e.objAddr - 4;
            uint8_t *to = heap.memBlock + heap.memUsed;
            uint32_t size = objectByteSize(reinterpret_cast<const Var *>(from));
            if (from != to) std::memmove(to, from, size);
            e.objAddr = heap.memUsed + 4;
            setOrderAt(live++, c);
            heap.memUsed += size;
        } else if (e.objAddr != 0) {
            callDestroyHook(storageOf(e), c + kFirstHandle);
            if (objectFreed) objectFreed(c + kFirstHandle);
            e.objAddr = 0;
        }
    }
    heap.numFreeHandles = heap.numHandles - live;
    uint32_t next = live;
    for (uint32_t k = 0; k < heap.numHandles; k++) {
        if (entryAt(k).scratch == 0) setOrderAt(next++, k);
    }
    if (oldUsed > heap.memUsed)
        std::memset(heap.memBlock + heap.memUsed, 0, oldUsed - heap.memUsed);
}

int pushObject(ObjectRef ref) {
    if (nmStackPtr >= nmStackSize) {
        VmQuickError(ERR_NativeStackOverflow);
        return -1;
    }
    nmStack[nmStackPtr++] = ref;
    return 0;
}

ObjectRef popObject() {
    if (nmStackPtr <= 0) {
        VmQuickError(ERR_NativeStackUnderflow);
        return 0;
    }
    return nmStack[--nmStackPtr];
}

void setClassHooks(VmClass *cls) {
    UtfString name = className(cls);
    if (name.length < 6) return;
    for (const ClassHook *row = classHooks; row->className != nullptr; row++) {
        // Every row name has at least six bytes; the sixth tells most library names apart.
        if (row->className[5] != name.bytes[5] || !utfEquals(name, row->className)) continue;
        cls->destroyHook = row->destroyFunc;
        cls->instanceSlotCount =
            static_cast<uint16_t>(cls->instanceSlotCount + row->numHiddenSlots);
        return;
    }
}

namespace {

char invariantMessage[200];

__attribute__((format(printf, 1, 2))) const char *violation(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(invariantMessage, sizeof invariantMessage, format, args);
    va_end(args);
    return invariantMessage;
}

}  // namespace

const char *checkHeapInvariants() {
    if (heap.memBlock == nullptr) return violation("no object heap");
    const uint32_t n = heap.numHandles;
    if (heap.numFreeHandles > n) return violation("%u free of %u handles", heap.numFreeHandles, n);
    uint64_t tableBytes = uint64_t{kEntryBytes} * n;
    if (heap.memUsed + tableBytes > heap.memSize)
        return violation("objects (%u bytes) overlap the handle table", heap.memUsed);

    std::vector<bool> listed(n, false);
    for (uint32_t k = 0; k < n; k++) {
        if ((entryAt(k).order & kMarkBit) != 0) return violation("entry %u is marked", k);
        uint32_t c = orderAt(k);
        if (c >= n || listed[c]) return violation("order list element %u (%u) repeats", k, c);
        listed[c] = true;
    }

    const uint32_t live = n - heap.numFreeHandles;
    uint32_t expected = 0;
    for (uint32_t k = 0; k < live; k++) {
        uint32_t c = orderAt(k);
        const HandleEntry &e = entryAt(c);
        if (e.objAddr == 0) return violation("live order element %u names free entry %u", k, c);
        if (e.objAddr - 4 != expected)
            return violation("object of entry %u at %u, expected %u", c, e.objAddr - 4, expected);
        const Var *obj = storageOf(e);
        auto classWord = static_cast<uint32_t>(obj[0]);
        if (classWord != 0 && (classWord % 4 != 0 || classWord >= classHeapSize))
            return violation("object of entry %u has class word %u", c, classWord);
        expected += objectByteSize(obj);
        if (expected > heap.memUsed)
            return violation("object of entry %u ends at %u beyond %u", c, expected, heap.memUsed);
    }
    if (expected != heap.memUsed)
        return violation("objects end at %u, memUsed is %u", expected, heap.memUsed);

    for (uint32_t k = live; k < n; k++) {
        uint32_t c = orderAt(k);
        if (entryAt(c).objAddr != 0) return violation("free order element %u names entry %u", k, c);
        if (k > live && c < orderAt(k - 1))
            return violation("free entries out of index order at element %u", k);
    }

    const uint8_t *freeEnd = heap.memBlock + heap.memSize - tableBytes;
    for (const uint8_t *p = heap.memBlock + heap.memUsed; p < freeEnd; p++) {
        if (*p != 0)
            return violation("free byte at %u is %u", static_cast<uint32_t>(p - heap.memBlock), *p);
    }
    return "";
}
