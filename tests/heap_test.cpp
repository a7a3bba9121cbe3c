// Object heap and collector: handle numbering and reuse, conservative roots (and which words of
// the interpreter's frames count as roots), compaction, destroy functions, the exact-fit rules,
// the native stack and the class hook table.
//
// Suites named *GcExact depend on when collections happen and are left out of the collector
// stress build; everything else holds in both builds.
#include "memory/heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "class_builder.h"
#include "engine/opcodes.h"
#include "engine/vm.h"
#include "loader/classes.h"
#include "memory/arrays.h"
#include "vm_fixture.h"

__attribute__((weak)) void ImageDestroy(ObjectRef);
__attribute__((weak)) void CatalogDestroy(ObjectRef);
__attribute__((weak)) void FileDestroy(ObjectRef);
__attribute__((weak)) void SocketDestroy(ObjectRef);
__attribute__((weak)) void SerialPortDestroy(ObjectRef);

namespace {

// Class-heap memory aligned for records that hold pointers.
void *recordAlloc(uint32_t bytes) {
    if (classHeapUsed % alignof(VmClass) != 0) classHeapAlloc(4);
    return classHeapAlloc(bytes);
}

void put16(std::vector<uint8_t> &out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// A class record in the class heap over a minimal class file whose this_class names `name`,
// entered in the class table. Its static fields have their field records filled in.
VmClass *makeClass(const char *name, uint16_t slots, uint16_t access = ACC_PUBLIC,
                   uint16_t staticFields = 0) {
    const auto nameLength = static_cast<uint16_t>(std::strlen(name));
    std::vector<uint8_t> file = {0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, 45};
    put16(file, 3);  // constant_pool_count: #1 Utf8 name, #2 Class #1
    const auto utfAt = static_cast<uint16_t>(file.size());
    file.push_back(CONSTANT_Utf8);
    put16(file, nameLength);
    file.insert(file.end(), name, name + nameLength);
    const auto classAt = static_cast<uint16_t>(file.size());
    file.push_back(CONSTANT_Class);
    put16(file, 1);
    const size_t infoAt = file.size();
    put16(file, access);
    put16(file, 2);  // this_class
    put16(file, 0);  // super_class
    put16(file, 0);  // interfaces_count
    put16(file, staticFields);
    const size_t fieldsAt = file.size();
    for (int i = 0; i < staticFields; i++) {
        put16(file, ACC_STATIC);
        put16(file, 1);
        put16(file, 1);
        put16(file, 0);
    }
    put16(file, 0);  // methods_count
    put16(file, 0);  // attributes_count

    auto *bytes = static_cast<uint8_t *>(classHeapAlloc(static_cast<uint32_t>(file.size())));
    auto *cls = static_cast<VmClass *>(recordAlloc(sizeof(VmClass)));
    auto *constants = static_cast<uint16_t *>(classHeapAlloc(2 * 3));
    if (bytes == nullptr || cls == nullptr || constants == nullptr) return nullptr;
    std::memcpy(bytes, file.data(), file.size());
    constants[0] = utfAt;
    constants[1] = classAt;
    cls->classBytes = bytes;
    cls->classSize = static_cast<uint32_t>(file.size());
    cls->classInfo = bytes + infoAt;
    cls->constantCount = 3;
    cls->constantTable = constants;
    cls->nameIndex = 1;
    cls->instanceSlotCount = slots;
    if (staticFields > 0) {
        cls->fieldTable =
            static_cast<VmClassField *>(recordAlloc(sizeof(VmClassField) * staticFields));
        if (cls->fieldTable == nullptr) return nullptr;
        cls->fieldCount = staticFields;
        for (int i = 0; i < staticFields; i++)
            cls->fieldTable[i].fieldInfo = bytes + fieldsAt + 8 * i;
    }
    cls->loaded = 1;
    uint32_t bucket = classBucket(className(cls));
    cls->hashNext = classHashList[bucket];
    classHashList[bucket] = cls;
    return cls;
}

struct DestroyCall {
    ObjectRef ref;
    std::vector<Var> slots;
};
std::vector<DestroyCall> destroyCalls;

// Reads the dying object's slots as a destroy function of a hooked class would.
void recordDestroy(ObjectRef ref) {
    Var *obj = objectPtr(ref);
    VmClass *cls = objectClass(obj);
    destroyCalls.push_back({ref, std::vector<Var>(obj + 1, obj + 1 + cls->instanceSlotCount)});
}

Var *slotsOf(ObjectRef ref) {
    return objectSlots(objectPtr(ref));
}
Var *intsOf(ObjectRef ref) {
    return reinterpret_cast<Var *>(arrayElements(objectPtr(ref)));
}

uint32_t freeBytes() {
    return heap.memSize - heap.memUsed - 12 * heap.numHandles;
}

class HeapTest : public ::testing::Test {
  protected:
    void SetUp() override { start(65536); }
    void TearDown() override {
        VmFree();
        destroyCalls.clear();
    }

    void start(uint32_t objectHeapBytes) {
        VmFree();
        VmInit(4096, 64, 32768, objectHeapBytes);
        ASSERT_EQ(vmInitialized, 1);
        vmReportErrors = false;
        plain = makeClass("test/Plain", 2);
        single = makeClass("test/Single", 1);
        hooked = makeClass("test/Hooked", 3);
        ASSERT_NE(hooked, nullptr);
        hooked->destroyHook = recordDestroy;
        destroyCalls.clear();
    }

    // Word i of the VM stack, as an interpreter local would hold it; a root while below vmStackPtr.
    Var &local(int i) {
        if (vmStackPtr <= i) vmStackPtr = i + 1;
        return vmStack[i];
    }
    ObjectRef hookedObject(Var tag) {
        ObjectRef ref = createObject(hooked);
        if (ref != 0) slotsOf(ref)[0] = tag;
        return ref;
    }
    // A byte array of exactly `bytes` bytes (a multiple of 4, at least 12).
    static ObjectRef filler(uint32_t bytes) {
        return createArray(ARRAY_BYTE, static_cast<int32_t>(bytes - 12));
    }

    VmClass *plain = nullptr;   // 12-byte objects
    VmClass *single = nullptr;  // 8-byte objects
    VmClass *hooked = nullptr;  // 16-byte objects with a destroy function
};

class HeapGcExact : public HeapTest {};

TEST_F(HeapTest, FirstHandlesAre2245And2246) {
    local(0) = createObject(plain);
    local(1) = createObject(plain);
    EXPECT_EQ(local(0), 2245);
    EXPECT_EQ(local(1), 2246);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(objectPtr(2245)), heap.memBlock);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(objectPtr(2246)), heap.memBlock + 12);
    EXPECT_EQ(objectClass(objectPtr(2245)), plain);
    for (uint32_t word : {0u, 1u, 2244u, 2247u}) EXPECT_FALSE(isLiveHandle(word)) << word;
    EXPECT_STREQ(checkHeapInvariants(), "");
}

TEST_F(HeapTest, FreedHandlesAreReusedLowestIndexFirst) {
    for (int i = 0; i < 8; i++) local(i) = createObject(plain);  // 2245 .. 2252
    local(5) = 0;                                                // 2250 dies first ...
    gc();
    local(2) = 0;  // ... then 2247, in a later collection
    gc();
    EXPECT_FALSE(isLiveHandle(2247));
    EXPECT_FALSE(isLiveHandle(2250));
    EXPECT_EQ(heap.numFreeHandles, 2u);
    EXPECT_STREQ(checkHeapInvariants(), "");

    local(8) = createObject(plain);
    local(9) = createObject(plain);
    EXPECT_EQ(heap.numHandles, 8u);
    local(10) = createObject(plain);
    EXPECT_EQ(local(8), 2247);
    EXPECT_EQ(local(9), 2250);
    EXPECT_EQ(local(10), 2253);
    EXPECT_EQ(heap.numHandles, 9u);
    // The reused entries took the highest addresses, in the order they were handed out.
    EXPECT_LT(objectPtr(2252), objectPtr(2247));
    EXPECT_LT(objectPtr(2247), objectPtr(2250));
    EXPECT_STREQ(checkHeapInvariants(), "");
}

TEST_F(HeapTest, IntLocalHoldingHandleNumberKeepsObject) {
    ObjectRef kept = createObject(plain);
    slotsOf(kept)[1] = 4242;
    local(3) = static_cast<Var>(kept);  // an int that happens to equal the handle
    ObjectRef dropped = createObject(plain);
    gc();
    EXPECT_TRUE(isLiveHandle(kept));
    EXPECT_EQ(slotsOf(kept)[1], 4242);
    EXPECT_FALSE(isLiveHandle(dropped));
    EXPECT_STREQ(checkHeapInvariants(), "");
}

TEST_F(HeapTest, WordsThatAreNotLiveHandlesKeepNothing) {
    local(0) = createObject(plain);
    ObjectRef freed = createObject(plain);
    gc();
    ASSERT_FALSE(isLiveHandle(freed));
    const uint32_t words[] = {
        0,
        1,
        2244,
        freed,                           // in range, but its entry is free
        kFirstHandle + heap.numHandles,  // one past the last entry
        0x80000000u | kFirstHandle,      // a handle with the mark bit's position set
        0xFFFFFFFFu,
    };
    for (size_t i = 0; i < std::size(words); i++) local(1 + static_cast<int>(i)) = words[i];
    pushObject(freed);
    gc();
    EXPECT_FALSE(isLiveHandle(freed));
    EXPECT_EQ(heap.numFreeHandles, 1u);
    EXPECT_STREQ(checkHeapInvariants(), "");
    local(20) = createObject(plain);
    EXPECT_EQ(static_cast<ObjectRef>(local(20)), freed);
    EXPECT_EQ(slotsOf(freed)[0], 0);
    EXPECT_EQ(slotsOf(freed)[1], 0);
}

TEST_F(HeapTest, NewObjectsReadZeroWhereDeadAndMovedObjectsWere) {
    local(0) = createObject(plain);
    slotsOf(local(0))[0] = slotsOf(local(0))[1] = -1;
    local(1) = createArray(ARRAY_INT, 6);  // 36 bytes, moves down over the dead object
    for (int i = 0; i < 6; i++) intsOf(local(1))[i] = 0x5A5A5A5A;
    local(0) = 0;
    gc();
    EXPECT_EQ(reinterpret_cast<uint8_t *>(objectPtr(local(1))), heap.memBlock);
    EXPECT_STREQ(checkHeapInvariants(), "");

    // Covers bytes that held the tail of the array before it moved.
    VmClass *wide = makeClass("test/Wide", 8);
    local(2) = createObject(wide);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(objectPtr(local(2))), heap.memBlock + 36);
    for (int i = 0; i < 8; i++) EXPECT_EQ(slotsOf(local(2))[i], 0) << "slot " << i;
}

TEST_F(HeapTest, SurvivorsKeepHandleAndContentsWhenMoved) {
    local(0) = createObject(plain);  // dies once the rest exist, so they all move down
    local(1) = createObject(plain);
    slotsOf(local(1))[0] = 7;
    slotsOf(local(1))[1] = -8;
    local(2) = createArray(ARRAY_INT, 5);
    for (int i = 0; i < 5; i++) intsOf(local(2))[i] = 100 + i;
    local(3) = createArray(ARRAY_CHAR, 3);
    std::memcpy(arrayElements(objectPtr(local(3))), u"xyz", 6);
    const ObjectRef handles[] = {static_cast<ObjectRef>(local(1)), static_cast<ObjectRef>(local(2)),
                                 static_cast<ObjectRef>(local(3))};
    std::vector<uint8_t *> before;
    for (ObjectRef h : handles) before.push_back(reinterpret_cast<uint8_t *>(objectPtr(h)));

    local(0) = 0;
    gc();
    for (size_t i = 0; i < std::size(handles); i++) {
        EXPECT_EQ(reinterpret_cast<uint8_t *>(objectPtr(handles[i])), before[i] - 12);
    }
    EXPECT_EQ(objectClass(objectPtr(handles[0])), plain);
    EXPECT_EQ(slotsOf(handles[0])[0], 7);
    EXPECT_EQ(slotsOf(handles[0])[1], -8);
    EXPECT_EQ(arrayTypeOf(objectPtr(handles[1])), ARRAY_INT);
    EXPECT_EQ(arrayLengthOf(objectPtr(handles[1])), 5);
    for (int i = 0; i < 5; i++) EXPECT_EQ(intsOf(handles[1])[i], 100 + i);
    EXPECT_EQ(std::memcmp(arrayElements(objectPtr(handles[2])), u"xyz", 6), 0);
    EXPECT_STREQ(checkHeapInvariants(), "");
}

TEST_F(HeapTest, ReferenceArraysKeepElementsAliveIntArraysDoNot) {
    local(0) = createArray(ARRAY_OBJECT, 3);
    ObjectRef viaObjects = createObject(plain);
    intsOf(local(0))[2] = static_cast<Var>(viaObjects);
    local(1) = createArray(ARRAY_ARRAY, 2);
    ObjectRef viaArrays = createArray(ARRAY_INT, 4);
    intsOf(local(1))[1] = static_cast<Var>(viaArrays);
    local(2) = createArray(ARRAY_INT, 2);
    ObjectRef viaInts = createObject(plain);
    intsOf(local(2))[0] = static_cast<Var>(viaInts);
    gc();
    EXPECT_TRUE(isLiveHandle(viaObjects));
    EXPECT_TRUE(isLiveHandle(viaArrays));
    EXPECT_FALSE(isLiveHandle(viaInts));
    EXPECT_STREQ(checkHeapInvariants(), "");
}

TEST_F(HeapTest, DeepWideAndCyclicGraphsAreMarked) {
    // A list of 400 objects linked through slot 0, reachable only from its head.
    local(0) = createObject(plain);
    ObjectRef tail = local(0);
    for (int i = 1; i < 400; i++) {
        ObjectRef next = createObject(plain);
        slotsOf(tail)[0] = static_cast<Var>(next);
        slotsOf(next)[1] = i;
        tail = next;
    }
    // A wide array whose elements each hold one more object.
    local(1) = createArray(ARRAY_OBJECT, 300);
    for (int i = 0; i < 300; i++) {
        ObjectRef parent = createObject(plain);
        intsOf(local(1))[i] = static_cast<Var>(parent);
        ObjectRef child = createObject(plain);
        slotsOf(parent)[0] = static_cast<Var>(child);
    }
    // A rooted cycle and an unrooted one.
    local(2) = createObject(plain);
    ObjectRef partner = createObject(plain);
    slotsOf(local(2))[0] = static_cast<Var>(partner);
    slotsOf(partner)[0] = local(2);
    ObjectRef lostA = createObject(plain);
    local(3) = static_cast<Var>(lostA);
    ObjectRef lostB = createObject(plain);
    slotsOf(lostA)[0] = static_cast<Var>(lostB);
    slotsOf(lostB)[0] = static_cast<Var>(lostA);
    local(3) = 0;

    gc();
    EXPECT_EQ(heap.numHandles - heap.numFreeHandles, 400u + 1 + 600 + 2);
    EXPECT_FALSE(isLiveHandle(lostA));
    EXPECT_FALSE(isLiveHandle(lostB));
    EXPECT_TRUE(isLiveHandle(partner));
    ObjectRef node = local(0);
    for (int i = 0; i < 400; i++) {
        ASSERT_TRUE(isLiveHandle(node)) << "list node " << i;
        if (i > 0) {
            EXPECT_EQ(slotsOf(node)[1], i);
        }
        node = static_cast<ObjectRef>(slotsOf(node)[0]);
    }
    EXPECT_EQ(node, 0u);
    for (int i = 0; i < 300; i++) {
        auto parent = static_cast<ObjectRef>(intsOf(local(1))[i]);
        ASSERT_TRUE(isLiveHandle(parent));
        EXPECT_TRUE(isLiveHandle(static_cast<ObjectRef>(slotsOf(parent)[0])));
    }
    EXPECT_STREQ(checkHeapInvariants(), "");
}

TEST_F(HeapTest, StaticFieldsAreRootsOnceTheirRecordsAreFilled) {
    VmClass *holder = makeClass("test/Holder", 0, ACC_PUBLIC, 2);
    // A second class in the same bucket, so the walk must follow the chain.
    VmClass *other = makeClass("test/Other", 0, ACC_PUBLIC, 1);
    ASSERT_NE(other, nullptr);
    uint32_t bucket = classBucket(className(holder));
    if (classHashList[bucket] != other) {
        classHashList[classBucket(className(other))] = other->hashNext;
        other->hashNext = classHashList[bucket];
        classHashList[bucket] = other;
    }
    ObjectRef viaHolder = createObject(plain);
    holder->fieldTable[0].staticValue = static_cast<Var>(viaHolder);
    ObjectRef viaOther = createObject(plain);
    other->fieldTable[0].staticValue = static_cast<Var>(viaOther);
    ObjectRef viaUnfilled = createObject(plain);
    holder->fieldTable[1].fieldInfo = nullptr;  // not yet read by a loader still at work
    holder->fieldTable[1].staticValue = static_cast<Var>(viaUnfilled);
    gc();
    EXPECT_TRUE(isLiveHandle(viaHolder));
    EXPECT_TRUE(isLiveHandle(viaOther));
    EXPECT_FALSE(isLiveHandle(viaUnfilled));
    EXPECT_STREQ(checkHeapInvariants(), "");
}

TEST_F(HeapTest, DestroyRunsOnceWithSlotsReadableBeforeHandleReuse) {
    local(0) = hookedObject(1);
    local(1) = hookedObject(11);
    slotsOf(local(1))[1] = 22;
    slotsOf(local(1))[2] = 33;
    local(2) = hookedObject(3);
    const ObjectRef victim = local(1);
    local(1) = 0;
    gc();
    ASSERT_EQ(destroyCalls.size(), 1u);
    EXPECT_EQ(destroyCalls[0].ref, victim);
    EXPECT_EQ(destroyCalls[0].slots, (std::vector<Var>{11, 22, 33}));
    EXPECT_FALSE(isLiveHandle(victim));

    gc();
    local(1) = createObject(plain);
    EXPECT_EQ(static_cast<ObjectRef>(local(1)), victim);
    EXPECT_EQ(destroyCalls.size(), 1u);

    // At shutdown the survivors get theirs, in entry order; the reused entry holds a plain object.
    VmFree();
    ASSERT_EQ(destroyCalls.size(), 3u);
    EXPECT_EQ(destroyCalls[1].ref, 2245u);
    EXPECT_EQ(destroyCalls[1].slots[0], 1);
    EXPECT_EQ(destroyCalls[2].ref, 2247u);
    EXPECT_EQ(destroyCalls[2].slots[0], 3);
}

TEST_F(HeapTest, DestroyOrderFollowsAddressesNotHandles) {
    local(0) = hookedObject(1);  // 2245
    local(1) = hookedObject(2);  // 2246
    local(2) = hookedObject(3);  // 2247
    local(1) = 0;
    gc();
    local(1) = hookedObject(4);  // 2246 again, now above 2247
    ASSERT_EQ(local(1), 2246);
    destroyCalls.clear();
    vmStackPtr = 0;
    gc();
    ASSERT_EQ(destroyCalls.size(), 3u);
    EXPECT_EQ(destroyCalls[0].ref, 2245u);
    EXPECT_EQ(destroyCalls[0].slots[0], 1);
    EXPECT_EQ(destroyCalls[1].ref, 2247u);
    EXPECT_EQ(destroyCalls[1].slots[0], 3);
    EXPECT_EQ(destroyCalls[2].ref, 2246u);
    EXPECT_EQ(destroyCalls[2].slots[0], 4);
    EXPECT_EQ(heap.memUsed, 0u);
    EXPECT_STREQ(checkHeapInvariants(), "");
}

TEST_F(HeapTest, FreeObjectHeapDestroysObjectsNoCollectionReached) {
    local(0) = hookedObject(1);
    ObjectRef silent = createObject(plain);   // no destroy function: dies silently
    ObjectRef unreachable = hookedObject(2);  // the last allocation: no collection after it
    EXPECT_NE(silent, 0u);
    VmFree();
    ASSERT_EQ(destroyCalls.size(), 2u);
    EXPECT_EQ(destroyCalls[0].slots[0], 1);
    EXPECT_EQ(destroyCalls[1].ref, unreachable);
    EXPECT_EQ(destroyCalls[1].slots[0], 2);
}

TEST_F(HeapTest, RefusedRequestsReturnNullWithoutError) {
    VmClass *abstractClass = makeClass("test/Abstract", 1, ACC_PUBLIC | ACC_ABSTRACT);
    VmClass *interfaceClass = makeClass("test/Iface", 0, ACC_PUBLIC | ACC_INTERFACE | ACC_ABSTRACT);
    EXPECT_EQ(allocObject(0), 0u);
    EXPECT_EQ(allocObject(-4), 0u);
    EXPECT_EQ(createObject(nullptr), 0u);
    EXPECT_EQ(createObject(abstractClass), 0u);
    EXPECT_EQ(createObject(interfaceClass), 0u);
    EXPECT_EQ(vmStatus.errorCode, 0);
    EXPECT_EQ(heap.numHandles, 0u);
    EXPECT_EQ(heap.memUsed, 0u);
}

TEST_F(HeapTest, NativeStackOverflowStoresNothing) {
    ASSERT_EQ(nmStackSize, 16);
    for (int i = 0; i < 16; i++) ASSERT_EQ(pushObject(static_cast<ObjectRef>(3000 + i)), 0);
    EXPECT_EQ(pushObject(4000), -1);
    EXPECT_EQ(vmStatus.errorCode, ERR_NativeStackOverflow);
    EXPECT_EQ(nmStackPtr, 16);
    for (int i = 15; i >= 0; i--) EXPECT_EQ(popObject(), static_cast<ObjectRef>(3000 + i));
}

TEST_F(HeapTest, NativeStackUnderflowGivesNull) {
    EXPECT_EQ(popObject(), 0u);
    EXPECT_EQ(vmStatus.errorCode, ERR_NativeStackUnderflow);
    EXPECT_EQ(nmStackPtr, 0);
}

TEST_F(HeapTest, NativeStackKeepsPushedObjects) {
    ObjectRef pinned = createObject(plain);
    {
        NativePin pin(pinned);
        ASSERT_TRUE(pin.ok());
        ObjectRef loose = createObject(plain);
        gc();
        EXPECT_TRUE(isLiveHandle(pinned));
        EXPECT_FALSE(isLiveHandle(loose));
    }
    EXPECT_EQ(nmStackPtr, 0);
    gc();
    EXPECT_FALSE(isLiveHandle(pinned));
}

TEST_F(HeapTest, ClassHooksMatchWholeNames) {
    struct Case {
        const char *name;
        uint16_t addedSlots;
        DestroyFunc hook;
    };
    const Case cases[] = {
        {"mivo/fx/Graphics", 11, nullptr},
        {"mivo/fx/Image", 2, ImageDestroy},
        {"mivo/io/Catalog", 7, CatalogDestroy},
        {"mivo/io/File", 1, FileDestroy},
        {"mivo/io/Socket", 2, SocketDestroy},
        {"mivo/io/SerialPort", 2, SerialPortDestroy},
        {"mivo/fx/Graphicz", 0, recordDestroy},   // same length, one byte differs
        {"mivo/fx/Graphics2", 0, recordDestroy},  // a longer name with a row's prefix
        {"mivo/io/Fil", 0, recordDestroy},        // a shorter one
        {"mivo/", 0, recordDestroy},              // too short to match any row
        {"", 0, recordDestroy},
    };
    for (const Case &c : cases) {
        VmClass *cls = makeClass(c.name, 3);
        ASSERT_NE(cls, nullptr);
        cls->destroyHook = recordDestroy;  // left alone unless a row matches
        setClassHooks(cls);
        EXPECT_EQ(cls->instanceSlotCount, 3 + c.addedSlots) << c.name;
        EXPECT_EQ(cls->destroyHook, c.hook) << c.name;
    }
    VmClass *unnamed = makeClass("mivo/io/File", 0);
    unnamed->nameIndex = 0;
    setClassHooks(unnamed);
    EXPECT_EQ(unnamed->instanceSlotCount, 0);
}

TEST_F(HeapTest, CheckerReportsDamage) {
    local(0) = createObject(plain);        // entry 0
    local(1) = createObject(plain);        // entry 1, freed below
    local(2) = createArray(ARRAY_INT, 3);  // entry 2
    local(3) = createObject(plain);        // entry 3
    const ObjectRef dead = local(1);
    local(1) = 0;
    gc();
    ASSERT_FALSE(isLiveHandle(dead));
    ASSERT_STREQ(checkHeapInvariants(), "");

    HandleEntry *entries = heap.handleTable;  // entry i is entries[-i]
    const std::vector<uint8_t> saved(heap.memBlock, heap.memBlock + heap.memSize);
    const ObjectHeap savedHeap = heap;
    struct Damage {
        const char *what;
        void (*apply)(HandleEntry *entries);
    };
    const Damage damages[] = {
        {"mark bit left set", [](HandleEntry *e) { e[0].order |= 0x80000000u; }},
        {"live entries out of address order",
         [](HandleEntry *e) { std::swap(e[0].order, e[-2].order); }},
        {"live entry at a wrong address", [](HandleEntry *e) { e[-2].objAddr += 4; }},
        {"free entry listed as live", [](HandleEntry *) { heap.numFreeHandles--; }},
        {"memUsed beyond the last object", [](HandleEntry *) { heap.memUsed += 4; }},
        {"dirty free space", [](HandleEntry *) { heap.memBlock[heap.memUsed + 5] = 1; }},
        {"order list repeats an entry", [](HandleEntry *e) { e[-3].order = e[-2].order; }},
    };
    for (const Damage &d : damages) {
        d.apply(entries);
        EXPECT_STRNE(checkHeapInvariants(), "") << d.what;
        std::memcpy(heap.memBlock, saved.data(), saved.size());
        heap = savedHeap;
    }
    EXPECT_STREQ(checkHeapInvariants(), "");
}

#if MIVO_GC_STRESS
TEST_F(HeapTest, StressBuildCollectsBeforeEveryAllocation) {
    ObjectRef loose = hookedObject(5);
    local(0) = createObject(plain);
    ASSERT_EQ(destroyCalls.size(), 1u);
    EXPECT_EQ(destroyCalls[0].ref, loose);
}
#endif

TEST_F(HeapGcExact, CollectsOnlyWhenAnAllocationDoesNotFit) {
    ObjectRef loose = hookedObject(5);
    for (int i = 0; i < 100; i++) ASSERT_NE(createObject(plain), 0u);
    EXPECT_TRUE(destroyCalls.empty());
    EXPECT_TRUE(isLiveHandle(loose));
}

// Heap of 256 bytes holding one rooted 12-byte object, optionally a dead 16-byte hooked object,
// then a byte array sized to the free space plus `extra` bytes.
TEST_F(HeapGcExact, ExactFitSucceedsAndFourBytesMoreCollects) {
    struct Case {
        bool garbage;
        uint32_t extra;
        bool succeeds;
        bool collected;
    };
    const Case cases[] = {
        {false, 0, true, false},
        {false, 4, false, true},
        {true, 0, true, false},
        {true, 4, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "garbage " << c.garbage << ", extra " << c.extra);
        start(256);
        local(0) = createObject(plain);
        ObjectRef dead = c.garbage ? hookedObject(9) : 0;
        const uint32_t handlesBefore = heap.numHandles;
        const uint32_t usedBefore = heap.memUsed;
        ObjectRef big = filler(freeBytes() - 12 + c.extra);
        EXPECT_EQ(big != 0, c.succeeds);
        EXPECT_EQ(vmStatus.errorCode, c.succeeds ? 0 : ERR_OutOfObjectMemory);
        if (c.garbage) {
            EXPECT_EQ(destroyCalls.size(), c.collected ? 1u : 0u);
        }
        if (c.succeeds && !c.collected) {
            EXPECT_EQ(freeBytes(), 0u);
        }
        if (!c.succeeds) {
            EXPECT_EQ(heap.numHandles, handlesBefore);
            EXPECT_EQ(heap.memUsed, usedBefore);
        }
        if (c.garbage) {
            EXPECT_EQ(big == dead, c.collected);  // the array reuses the entry it freed
        }
        EXPECT_TRUE(isLiveHandle(local(0)));
        EXPECT_STREQ(checkHeapInvariants(), "");
    }
}

TEST_F(HeapGcExact, NewEntryNeedsTwelveMoreBytes) {
    start(256);
    // No free entry: 8 free bytes cannot hold an 8-byte object plus its new entry.
    local(0) = createObject(plain);
    local(1) = filler(freeBytes() - 12 - 8);
    ASSERT_EQ(freeBytes(), 8u);
    ASSERT_EQ(heap.numFreeHandles, 0u);
    EXPECT_EQ(createObject(single), 0u);
    EXPECT_EQ(vmStatus.errorCode, ERR_OutOfObjectMemory);
    EXPECT_EQ(heap.numHandles, 2u);
    EXPECT_STREQ(checkHeapInvariants(), "");

    // With a free entry the same 8 bytes suffice.
    start(256);
    local(0) = createObject(plain);
    ObjectRef dead = createObject(single);
    local(1) = filler(freeBytes() - 12);
    gc();
    ASSERT_EQ(freeBytes(), 8u);
    ASSERT_EQ(heap.numFreeHandles, 1u);
    EXPECT_EQ(createObject(single), dead);
    EXPECT_EQ(vmStatus.errorCode, 0);
    EXPECT_EQ(freeBytes(), 0u);
    EXPECT_STREQ(checkHeapInvariants(), "");
}

// Frame words (class-heap offsets, stack offsets) lie in the handle range once there are a few
// thousand objects; they must not keep dead objects alive. Outer has 600 locals, so the link of
// the frame it calls holds a stack offset above 2400 bytes. Outer keeps one Node on its operand
// stack while Inner makes kNodes Nodes and drops them, then asks for more memory than the heap
// has: the collection that runs then, under both frames, must destroy every dropped Node and only
// those. A Node that Outer dropped before the call, left above its stack top, goes too.
int destroyedNodes = 0;
void countNodeDestroyed(ObjectRef) {
    destroyedNodes++;
}

TEST(VmStackRoots, OnlyLocalsOperandsAndArgumentsOfFramesKeepObjects) {
    constexpr int kNodes = 3000;
    const struct {
        const char *name;
        bool droppedAboveTop;  // Outer leaves a dropped Node above its stack top for the call
        int destroyed;
    } cases[] = {
        {"one Node kept below the call", false, kNodes},
        {"and one dropped above the caller's stack top", true, kNodes + 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HandMadeProgram p;
        ClassBuilder node("Node", "Root");
        node.addMethod(ACC_PUBLIC, "<init>", "()V", 0, 1, {OP_return});
        p.add(node);
        ClassBuilder t("T", "Root");
        const uint16_t nodeClass = t.classRef("Node");
        const uint16_t nodeInit = t.methodRef("Node", "<init>", "()V");
        const uint16_t inner = t.methodRef("T", "inner", "()V");
        const uint16_t tooMuch = t.integer(12000000);
        const std::vector<uint8_t> newNode = {OP_new,      hi(nodeClass),    lo(nodeClass),
                                              OP_dup,      OP_invokespecial, hi(nodeInit),
                                              lo(nodeInit)};
        std::vector<uint8_t> outer = newNode;
        // A second Node, popped: its copies stay in the operand slots above the kept one.
        if (c.droppedAboveTop) {
            for (uint8_t b : newNode) outer.push_back(b);
            outer.push_back(OP_pop);
        }
        for (uint8_t b : {uint8_t{OP_invokestatic}, uint8_t{hi(inner)}, uint8_t{lo(inner)},
                          uint8_t{OP_pop}, uint8_t{OP_return}})
            outer.push_back(b);
        t.addMethod(ACC_PUBLIC | ACC_STATIC, "outer", "()V", 3, 600, outer);
        t.addMethod(ACC_PUBLIC | ACC_STATIC, "inner", "()V", 2, 2,
                    {OP_sipush, hi(kNodes), lo(kNodes), OP_istore_1,
                     // loop: local 0 = new Node, dropping the one before
                     OP_new, hi(nodeClass), lo(nodeClass), OP_dup, OP_invokespecial, hi(nodeInit),
                     lo(nodeInit), OP_astore_0, OP_iinc, 1, 0xFF, OP_iload_1, OP_ifgt, 0xFF, 0xF4,
                     OP_aconst_null, OP_astore_0,  // the last one dropped too
                     // The innermost frame's operand stack counts whole, also above its top, where
                     // copies of the last Node were left: overwrite them.
                     OP_iconst_0, OP_iconst_0, OP_pop2, OP_ldc_w, hi(tooMuch), lo(tooMuch),
                     OP_newarray, ARRAY_INT, OP_pop, OP_return});
        p.add(t);
        VmOptions options;
        options.withClassLibrary = false;
        options.loadStringClass = false;
        options.vmStackBytes = 16384;
        TestVm vm({p.archive()}, options);
        VmClass *nodes = vm.load("Node");
        ASSERT_NE(nodes, nullptr);
        nodes->destroyHook = countNodeDestroyed;
        destroyedNodes = 0;
        vmReportErrors = false;
        ASSERT_TRUE(vm.runStatic("T", "outer"));
        vmReportErrors = true;
        EXPECT_STREQ(vm.errorMessage(), "out of object memory");
        EXPECT_EQ(destroyedNodes, c.destroyed);
    }
}

}  // namespace
