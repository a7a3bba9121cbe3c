// Arrays and Strings made by the machine: the size rule, nested arrays, Strings from 8-bit text
// and back, and the array copy native.
//
// Suites named *GcExact depend on when collections happen and are left out of the collector
// stress build; everything else holds in both builds.
#include "memory/arrays.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "engine/vm.h"
#include "loader/classes.h"
#include "memory/heap.h"

namespace {

// Class-heap memory aligned for records that hold pointers.
void *recordAlloc(uint32_t bytes) {
    // Pads the class heap with one 4-byte allocation when its used count is not a multiple of
    // VmClass's alignment; that is enough when the count is off by 4.
    if (classHeapUsed % alignof(VmClass) != 0) classHeapAlloc(4);
    return classHeapAlloc(bytes);
}

// A nameless class record with `slots` instance slots; only its access flags are read here.
VmClass *makeClass(uint16_t slots, uint16_t access = ACC_PUBLIC) {
    // The two access-flag bytes are allocated before the record and stored big-endian as
    // classInfo. Either allocation fails, giving null, when the class heap is full.
    auto *flags = static_cast<uint8_t *>(classHeapAlloc(2));
    auto *cls = static_cast<VmClass *>(recordAlloc(sizeof(VmClass)));
    if (flags == nullptr || cls == nullptr) return nullptr;
    flags[0] = static_cast<uint8_t>(access >> 8);
    flags[1] = static_cast<uint8_t>(access);
    cls->classInfo = flags;
    cls->instanceSlotCount = slots;
    cls->loaded = 1;
    return cls;
}

Var *objectWords(ObjectRef ref) {
    return objectPtr(ref);
}
Var *intsOf(ObjectRef ref) {
    return reinterpret_cast<Var *>(arrayElements(objectPtr(ref)));
}
uint16_t *charsOf(ObjectRef ref) {
    return reinterpret_cast<uint16_t *>(arrayElements(objectPtr(ref)));
}
// Slot 0 of a String holds the handle of its char array.
ObjectRef charArrayOf(ObjectRef str) {
    return static_cast<ObjectRef>(objectSlots(objectPtr(str))[0]);
}

// "code:length" for an array, with its elements in braces for reference arrays; "null" for 0.
std::string shape(ObjectRef ref) {
    // Arrays have 0 as their first word and objects do not, which is how a plain object is told
    // apart. For example, "2:3{10:4,10:4,10:4}" is an array of three int arrays of four. "dead"
    // marks a handle that is no longer live.
    if (ref == 0) return "null";
    if (!isLiveHandle(ref)) return "dead";
    Var *arr = objectPtr(ref);
    if (arr[0] != 0) return "object";
    std::string out = std::to_string(arrayTypeOf(arr)) + ":" + std::to_string(arrayLengthOf(arr));
    if (arrayTypeOf(arr) != ARRAY_OBJECT && arrayTypeOf(arr) != ARRAY_ARRAY) return out;
    out += "{";
    for (int32_t i = 0; i < arrayLengthOf(arr); i++) {
        if (i > 0) out += ",";
        out += shape(static_cast<ObjectRef>(intsOf(ref)[i]));
    }
    return out + "}";
}

class ArraysTest : public ::testing::Test {
  protected:
    // Each test starts with a fresh machine and a 64 KiB object heap.
    void SetUp() override { start(65536); }
    void TearDown() override { VmFree(); }

    // The previous machine is freed first, so each case starts with an empty heap. The String
    // class made here has three slots: slot 0 for the characters and two more that creation leaves
    // at 0.
    void start(uint32_t objectHeapBytes) {
        VmFree();
        VmInit(4096, 64, 16384, objectHeapBytes);
        ASSERT_EQ(vmInitialized, 1);
        vmReportErrors = false;
        stringClass = makeClass(3);
        ASSERT_NE(stringClass, nullptr);
    }
    // Writing a cell and raising vmStackPtr past it makes the collector treat the value as live.
    // The GcExact tests drop an object by clearing its cell.
    Var &local(int i) {
        if (vmStackPtr <= i) vmStackPtr = i + 1;
        return vmStack[i];
    }
    // Pushes nulls until the native stack is full, so the next protective push by the code under
    // test fails.
    void fillNativeStack() {
        while (nmStackPtr < nmStackSize) pushObject(0);
    }
    static std::string text(UtfString utf) { return std::string(utf.bytes, utf.length); }
};

class ArraysGcExact : public ArraysTest {};

// Each descriptor letter maps to an array type code and an element size. 'V', '\0' and the codes 3
// and 12 have no size. The size is a 12-byte header plus the elements, rounded up to 4. For
// example, byte x5 is 12 + 5 = 17, rounded to 20, and char x3 is 12 + 6 = 18, rounded to 20. A
// negative length, or a size past INT_MAX, gives -1; byte x(INT_MAX - 15) gives INT_MAX - 3, the
// largest that fits.
TEST(ArrayRules, LettersCodesAndSizes) {
    struct Letter {
        char letter;
        int32_t code;
        int elementSize;
    };
    const Letter letters[] = {
        {'L', 1, 4}, {'[', 2, 4}, {'Z', 4, 1},  {'C', 5, 2},  {'F', 6, 4}, {'D', 7, 8},
        {'B', 8, 1}, {'S', 9, 2}, {'I', 10, 4}, {'J', 11, 8}, {'V', 0, 0}, {'\0', 0, 0},
    };
    for (const Letter &l : letters) {
        EXPECT_EQ(arrayTypeOfLetter(l.letter), l.code) << l.letter;
        EXPECT_EQ(arrayElementSize(l.code), l.elementSize) << l.letter;
    }
    EXPECT_EQ(arrayElementSize(3), 0);
    EXPECT_EQ(arrayElementSize(12), 0);

    struct Size {
        int32_t type;
        int32_t length;
        int64_t bytes;
    };
    const Size sizes[] = {
        {ARRAY_INT, 0, 12},        {ARRAY_BYTE, 1, 16},
        {ARRAY_BYTE, 4, 16},       {ARRAY_BYTE, 5, 20},
        {ARRAY_CHAR, 3, 20},       {ARRAY_DOUBLE, 2, 28},
        {ARRAY_LONG, 1, 20},       {3, 1000, 12},
        {ARRAY_BYTE, -1, -1},      {ARRAY_LONG, INT_MAX, -1},
        {ARRAY_BYTE, INT_MAX, -1}, {ARRAY_BYTE, INT_MAX - 15, INT_MAX - 3},
    };
    for (const Size &s : sizes) {
        EXPECT_EQ(arrayByteSize(s.type, s.length), s.bytes) << s.type << " x " << s.length;
    }
}

TEST_F(ArraysTest, CreateArrayWritesHeaderAndZeroElements) {
    local(0) = createArray(ARRAY_SHORT, 3);
    ASSERT_NE(local(0), 0);
    Var *arr = objectWords(local(0));
    EXPECT_EQ(arr[0], 0);
    EXPECT_EQ(arrayTypeOf(arr), ARRAY_SHORT);
    EXPECT_EQ(arrayLengthOf(arr), 3);
    // short x3 is 12 + 6 = 18 bytes, rounded to 20.
    EXPECT_EQ(heap.memUsed, 20u);
    for (int i = 0; i < 6; i++) EXPECT_EQ(arrayElements(arr)[i], 0);

    // A negative length gives null without an error, while an impossible size is reported as out
    // of object memory.
    EXPECT_EQ(createArray(ARRAY_INT, -1), 0u);
    EXPECT_EQ(vmStatus.errorCode, 0);
    EXPECT_EQ(createArray(ARRAY_LONG, INT_MAX), 0u);
    EXPECT_EQ(vmStatus.errorCode, ERR_OutOfObjectMemory);
    EXPECT_STREQ(checkHeapInvariants(), "");
}

// Each byte becomes one char, sign-extended: 0xE9 gives 0xFFE9 and 0x7F stays 0x7F. The native
// stack is empty again after each creation.
TEST_F(ArraysTest, StringsWidenEachByteWithSign) {
    struct Case {
        std::string bytes;
        std::vector<uint16_t> chars;
    };
    const Case cases[] = {
        {"abc", {0x61, 0x62, 0x63}},
        {"\xE9", {0xFFE9}},
        {"", {}},
        {std::string("\x7F\x80\xFF\0", 4), {0x7F, 0xFF80, 0xFFFF, 0}},
        {"\xC3\xA9", {0xFFC3, 0xFFA9}},  // UTF-8 is not decoded
    };
    for (const Case &c : cases) {
        ObjectRef str = createStringFromUtf(c.bytes.data(), static_cast<int>(c.bytes.size()));
        ASSERT_NE(str, 0u);
        Var *obj = objectWords(str);
        EXPECT_EQ(objectClass(obj), stringClass);
        EXPECT_EQ(objectSlots(obj)[1], 0);
        EXPECT_EQ(objectSlots(obj)[2], 0);
        ObjectRef chars = charArrayOf(str);
        ASSERT_TRUE(isLiveHandle(chars));
        EXPECT_EQ(arrayTypeOf(objectWords(chars)), ARRAY_CHAR);
        ASSERT_EQ(arrayLengthOf(objectWords(chars)), static_cast<int32_t>(c.chars.size()));
        EXPECT_EQ(std::vector<uint16_t>(charsOf(chars), charsOf(chars) + c.chars.size()), c.chars);
    }
    EXPECT_EQ(nmStackPtr, 0);
    EXPECT_EQ(vmStatus.errorCode, 0);
}

// Equal text is never shared: each call makes its own String and its own char array.
TEST_F(ArraysTest, EqualTextsGiveDistinctStrings) {
    local(0) = createStringFromUtf("same", 4);
    local(1) = createStringFromUtf("same", 4);
    EXPECT_NE(local(0), local(1));
    EXPECT_NE(charArrayOf(local(0)), charArrayOf(local(1)));
}

// A missing String class, an abstract one, a class with no slot for the characters, or a negative
// length each give null. None sets an error code or leaves anything on the native stack.
TEST_F(ArraysTest, NoUsableStringClassGivesNull) {
    stringClass = nullptr;
    EXPECT_EQ(createStringFromUtf("x", 1), 0u);
    stringClass = makeClass(3, ACC_PUBLIC | ACC_ABSTRACT);
    EXPECT_EQ(createStringFromUtf("x", 1), 0u);
    stringClass = makeClass(0);  // no slot 0 for the characters
    EXPECT_EQ(createStringFromUtf("x", 1), 0u);
    EXPECT_EQ(createStringFromUtf("x", -1), 0u);
    EXPECT_EQ(vmStatus.errorCode, 0);
    EXPECT_EQ(nmStackPtr, 0);
}

TEST_F(ArraysTest, StringToUtfGivesLowBytesBack) {
    std::string all;
    for (int b = 0; b < 256; b++) all += static_cast<char>(b);
    local(0) = createStringFromUtf(all.data(), 256);
    // Each char's low byte comes back, so all 256 byte values survive the round trip.
    UtfString utf = stringToUtf(local(0), 0);
    EXPECT_EQ(text(utf), all);

    local(1) = createStringFromUtf("\xE9", 1);
    EXPECT_EQ(text(stringToUtf(local(1), UTF_STATIC_BUFFER)), "\xE9");

    // A null String, and a String whose slot 0 is null, both give an empty text. With
    // UTF_ZERO_TERMINATE that text still has its terminator.
    UtfString none = stringToUtf(0, UTF_ZERO_TERMINATE);
    EXPECT_EQ(none.length, 0u);
    ASSERT_NE(none.bytes, nullptr);
    EXPECT_EQ(none.bytes[0], 0);
    local(2) = createObject(stringClass);  // a String without its character array
    UtfString empty = stringToUtf(local(2), UTF_ZERO_TERMINATE);
    EXPECT_EQ(empty.length, 0u);
    EXPECT_EQ(empty.bytes[0], 0);
}

// The static buffer is used only when asked for and when the text plus any terminator fits in 64
// bytes. For example, 63 + 1 fits, 64 + 1 does not, and 64 without a terminator fits. Otherwise a
// byte array of that total length is made, even for an empty text.
TEST_F(ArraysTest, StringToUtfUsesStaticBufferOnlyWhenItFits) {
    struct Case {
        int length;
        int flags;
        bool inStaticBuffer;
        int32_t arrayLength;  // of the byte array made otherwise
    };
    const Case cases[] = {
        {63, UTF_ZERO_TERMINATE | UTF_STATIC_BUFFER, true, 0},
        {64, UTF_ZERO_TERMINATE | UTF_STATIC_BUFFER, false, 65},
        {64, UTF_STATIC_BUFFER, true, 0},
        {65, UTF_STATIC_BUFFER, false, 65},
        {64, 0, false, 64},
        {0, UTF_ZERO_TERMINATE, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " chars, flags " << c.flags);
        std::string source;
        for (int i = 0; i < c.length; i++) source += static_cast<char>('A' + i % 26);
        local(0) = createStringFromUtf(source.data(), c.length);
        // Filling the buffer with '#' shows whether a conversion that went to the heap wrote to
        // it.
        std::memset(sbytes, '#', sizeof sbytes);
        UtfString utf = stringToUtf(local(0), c.flags);
        EXPECT_EQ(text(utf), source);
        if ((c.flags & UTF_ZERO_TERMINATE) != 0) {
            EXPECT_EQ(utf.bytes[c.length], 0);
        }
        if (c.inStaticBuffer) {
            EXPECT_EQ(utf.bytes, sbytes);
            continue;
        }
        EXPECT_EQ(sbytes[0], '#');
        // The text is the element area of a new byte array in the heap.
        const auto *header = reinterpret_cast<const Var *>(utf.bytes) - 3;
        ASSERT_GE(reinterpret_cast<const uint8_t *>(header), heap.memBlock);
        ASSERT_LT(reinterpret_cast<const uint8_t *>(header), heap.memBlock + heap.memUsed);
        EXPECT_EQ(header[0], 0);
        EXPECT_EQ(header[1], ARRAY_BYTE);
        EXPECT_EQ(header[2], c.arrayLength);
    }
}

// copyArray returns 1 on success and 0 on failure. A type mismatch fails silently. A null array
// gives ERR_NullArrayAccess. A negative start or count, or a start plus count past the length or
// past INT_MAX, gives ERR_IndexOutOfRange. Shifting up within one array gives {1,1,2,3,5}; a plain
// forward copy would give {1,1,1,1,5}.
TEST_F(ArraysTest, CopyArrayChecksThenMovesOverlapSafely) {
    enum Array { INTS, INTS2, CHARS, OBJS, ARRS, PLAIN, NONE };
    struct Case {
        const char *what;
        Array src;
        Var srcStart;
        Array dst;
        Var dstStart;
        Var count;
        Var result;
        uint16_t error;
        std::vector<Var> ints;   // INTS afterwards
        std::vector<Var> ints2;  // INTS2 afterwards
    };
    const std::vector<Var> orig = {1, 2, 3, 4, 5}, zero = {0, 0, 0, 0, 0};
    const Case cases[] = {
        {"shift up within one array", INTS, 0, INTS, 1, 3, 1, 0, {1, 1, 2, 3, 5}, zero},
        {"shift down within one array", INTS, 1, INTS, 0, 3, 1, 0, {2, 3, 4, 4, 5}, zero},
        {"into another array", INTS, 3, INTS2, 0, 2, 1, 0, orig, {4, 5, 0, 0, 0}},
        {"count 0 at the end", INTS, 5, INTS2, 5, 0, 1, 0, orig, zero},
        {"char to int", CHARS, 0, INTS, 0, 1, 0, 0, orig, zero},
        {"object to array of arrays", OBJS, 0, ARRS, 0, 1, 0, 0, orig, zero},
        {"plain object source", PLAIN, 0, INTS, 0, 1, 0, 0, orig, zero},
        {"null source", NONE, 0, INTS, 0, 1, 0, ERR_NullArrayAccess, orig, zero},
        {"null destination", INTS, 0, NONE, 0, 1, 0, ERR_NullArrayAccess, orig, zero},
        {"one past the source", INTS, 3, INTS2, 0, 3, 0, ERR_IndexOutOfRange, orig, zero},
        {"one past the destination", INTS, 0, INTS2, 3, 3, 0, ERR_IndexOutOfRange, orig, zero},
        {"negative source start", INTS, -1, INTS2, 0, 1, 0, ERR_IndexOutOfRange, orig, zero},
        {"negative destination start", INTS, 0, INTS2, -1, 1, 0, ERR_IndexOutOfRange, orig, zero},
        {"negative count", INTS, 1, INTS2, 1, -1, 0, ERR_IndexOutOfRange, orig, zero},
        {"sum past INT_MAX", INTS, INT_MAX, INTS2, 0, 1, 0, ERR_IndexOutOfRange, orig, zero},
        {"dest sum past INT_MAX", INTS, 0, INTS2, INT_MAX, 2, 0, ERR_IndexOutOfRange, orig, zero},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh machine, so its arrays, results and status are its own.
        start(65536);
        // refs[NONE] is never set and stays 0, the null handle.
        ObjectRef refs[NONE + 1] = {};
        auto make = [&](Array which, int32_t type, int32_t length) {
            refs[which] = createArray(type, length);
            local(which) = static_cast<Var>(refs[which]);
        };
        make(INTS, ARRAY_INT, 5);
        for (int i = 0; i < 5; i++) intsOf(refs[INTS])[i] = orig[i];
        make(INTS2, ARRAY_INT, 5);
        make(CHARS, ARRAY_CHAR, 4);
        make(OBJS, ARRAY_OBJECT, 2);
        make(ARRS, ARRAY_ARRAY, 2);
        // PLAIN is an object of the String class, not an array.
        refs[PLAIN] = createObject(stringClass);
        local(PLAIN) = static_cast<Var>(refs[PLAIN]);

        Var args[5] = {static_cast<Var>(refs[c.src]), c.srcStart, static_cast<Var>(refs[c.dst]),
                       c.dstStart, c.count};
        EXPECT_EQ(copyArray(args), c.result);
        EXPECT_EQ(vmStatus.errorCode, c.error);
        EXPECT_EQ(std::vector<Var>(intsOf(refs[INTS]), intsOf(refs[INTS]) + 5), c.ints);
        EXPECT_EQ(std::vector<Var>(intsOf(refs[INTS2]), intsOf(refs[INTS2]) + 5), c.ints2);
    }
}

TEST_F(ArraysTest, CopyArrayMovesWholeElementsOfEachSize) {
    local(0) = createArray(ARRAY_CHAR, 4);
    std::memcpy(charsOf(local(0)), u"abcd", 8);
    local(1) = createArray(ARRAY_CHAR, 3);
    // Chars 1 and 2 ("bc") go to positions 1 and 2 of a fresh array, so position 0 stays 0.
    Var charArgs[5] = {local(0), 1, local(1), 1, 2};
    EXPECT_EQ(copyArray(charArgs), 1);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(charsOf(local(1))), 3),
              std::u16string(u"\0bc", 3));

    local(2) = createArray(ARRAY_LONG, 3);
    uint8_t *longs = arrayElements(objectPtr(local(2)));
    for (int i = 0; i < 24; i++) longs[i] = static_cast<uint8_t>(i + 1);
    // Element 2 is bytes 17 to 24, and all eight of them move to element 0.
    Var longArgs[5] = {local(2), 2, local(2), 0, 1};
    EXPECT_EQ(copyArray(longArgs), 1);
    longs = arrayElements(objectPtr(local(2)));
    for (int i = 0; i < 8; i++) EXPECT_EQ(longs[i], 17 + i);
    for (int i = 8; i < 24; i++) EXPECT_EQ(longs[i], i + 1);

    // Booleans and bytes are single bytes: an odd start moves exactly one byte per element.
    local(3) = createArray(ARRAY_BOOLEAN, 5);
    uint8_t *flags = arrayElements(objectPtr(local(3)));
    std::memcpy(flags, "\1\2\3\4\5", 5);
    Var boolArgs[5] = {local(3), 3, local(3), 0, 2};
    EXPECT_EQ(copyArray(boolArgs), 1);
    EXPECT_EQ(std::memcmp(arrayElements(objectPtr(local(3))), "\4\5\3\4\5", 5), 0);
}

// The descriptor names the elements of the outermost array, and one count is given per dimension.
// A negative count leaves that level null. Counts past the descriptor's levels are ignored: 3
// counts with "[C" make one char[2]. A zero count makes empty arrays with nothing below them, and
// 0 dimensions give null.
TEST_F(ArraysTest, MultiArraysFollowTheDescriptor) {
    struct Case {
        int dims;
        const char *desc;
        std::vector<Var> counts;
        const char *shape;
    };
    const Case cases[] = {
        {2, "[I", {3, 4}, "2:3{10:4,10:4,10:4}"},
        {2, "[I", {3, -1}, "2:3{null,null,null}"},
        {1, "[I", {3}, "2:3{null,null,null}"},
        {1, "I", {0}, "10:0"},
        {1, "I", {-1}, "null"},
        {2, "[I", {-1, 4}, "null"},
        {3, "[[I", {2, 3, 1}, "2:2{2:3{10:1,10:1,10:1},2:3{10:1,10:1,10:1}}"},
        {3, "[[I", {2, 0, 1}, "2:2{2:0{},2:0{}}"},
        {2, "[Ljava/lang/Object;", {2, 1}, "2:2{1:1{null},1:1{null}}"},
        {3, "[C", {1, 2, 5}, "2:1{5:2}"},  // more counts than the descriptor has levels
        {2, "I", {2, 2}, "10:2"},
        {0, "I", {5}, "null"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dims << " " << c.desc);
        start(65536);
        std::vector<Var> counts = c.counts;
        local(0) = static_cast<Var>(createMultiArray(c.dims, c.desc, counts.data()));
        EXPECT_EQ(shape(local(0)), c.shape);
        EXPECT_EQ(vmStatus.errorCode, 0);
        EXPECT_EQ(nmStackPtr, 0);
        // The inner arrays live only through the outer one.
        gc();
        EXPECT_EQ(shape(local(0)), c.shape);
        EXPECT_STREQ(checkHeapInvariants(), "");
    }
}

// A two-level array and a String each need the native stack while they are being built, so a full
// stack makes them fail with ERR_NativeStackOverflow. A one-level array does not need it.
TEST_F(ArraysTest, FullNativeStackFailsTwoStepConstructions) {
    fillNativeStack();
    Var counts[2] = {2, 2};
    EXPECT_EQ(createMultiArray(2, "[I", counts), 0u);
    EXPECT_EQ(vmStatus.errorCode, ERR_NativeStackOverflow);
    EXPECT_EQ(createStringFromUtf("abc", 3), 0u);
    // Single arrays need no protection.
    EXPECT_NE(createMultiArray(1, "I", counts), 0u);
}

TEST_F(ArraysGcExact, OuterArrayKeepsWhatFitWhenMemoryRunsOut) {
    // Room for the outer array (24 bytes) and one int[4] (28 bytes) with their entries, and 24
    // bytes more: not enough for a second int[4].
    start(24 + 12 + 28 + 12 + 24);
    Var counts[2] = {3, 4};
    local(0) = static_cast<Var>(createMultiArray(2, "[I", counts));
    // The first inner array was made before memory ran out. The rest stay null, the error is set,
    // and the native stack is balanced.
    EXPECT_EQ(shape(local(0)), "2:3{10:4,null,null}");
    EXPECT_EQ(vmStatus.errorCode, ERR_OutOfObjectMemory);
    EXPECT_EQ(nmStackPtr, 0);
    EXPECT_STREQ(checkHeapInvariants(), "");
}

TEST_F(ArraysGcExact, InnerArraysLandInTheOuterArrayAfterItMoves) {
    start(256);
    // The byte array is 180 bytes in all and is not held anywhere, so a collection frees it.
    ObjectRef garbage = createArray(ARRAY_BYTE, 180 - 12);
    ASSERT_NE(garbage, 0u);
    // 256 - 180 - 20 (outer) - 24 (entries) = 32 bytes free: the first int[4] needs a collection,
    // which frees the garbage and moves the outer array to the start of the block.
    Var counts[2] = {2, 4};
    local(0) = static_cast<Var>(createMultiArray(2, "[I", counts));
    // After the collection the outer array sits at the start of the block, and both inner arrays
    // were stored into it at its new place.
    EXPECT_EQ(reinterpret_cast<uint8_t *>(objectPtr(local(0))), heap.memBlock);
    EXPECT_EQ(shape(local(0)), "2:2{10:4,10:4}");
    EXPECT_STREQ(checkHeapInvariants(), "");
}

TEST_F(ArraysGcExact, CollectionInsideStringCreationKeepsTheCharacters) {
    start(256);
    // The 200-byte array is garbage from the start.
    ObjectRef garbage = createArray(ARRAY_BYTE, 200 - 12);
    // The characters (24 bytes) fit; the String (16 bytes) only after the garbage is collected.
    ObjectRef str = createStringFromUtf("hello", 5);
    EXPECT_EQ(str, garbage);  // the String took the entry that the collection freed
    local(0) = static_cast<Var>(str);
    EXPECT_EQ(text(stringToUtf(str, UTF_STATIC_BUFFER)), "hello");
    EXPECT_STREQ(checkHeapInvariants(), "");
}

TEST_F(ArraysGcExact, StringToUtfReadsCharactersAfterTheyMove) {
    start(256);
    local(0) = static_cast<Var>(createArray(ARRAY_BYTE, 120 - 12));  // dies below
    local(1) = static_cast<Var>(createStringFromUtf("moving text", 11));
    ObjectRef chars = charArrayOf(local(1));
    // This is the address before the collection, to compare with the one after.
    uint16_t *before = charsOf(chars);
    // Clearing the only cell holding the 120-byte array makes it garbage.
    local(0) = 0;
    // 256 - 120 - 36 (chars) - 16 (String) - 36 (entries) = 48 bytes free; after this array 12,
    // so the 24-byte copy with its entry needs the collection that moves the characters.
    local(2) = static_cast<Var>(createArray(ARRAY_BYTE, 24 - 12));
    // Each handle entry takes 12 bytes of the block, so 12 bytes are free. Converting "moving
    // text" with no flags needs a 24-byte array (12 + 11, rounded up) plus a 12-byte entry, so the
    // conversion must collect first.
    ASSERT_EQ(heap.memSize - heap.memUsed - 12 * heap.numHandles, 12u);
    UtfString utf = stringToUtf(local(1), 0);
    EXPECT_EQ(text(utf), "moving text");
    // The characters moved, yet the text was still read correctly from their new place.
    EXPECT_NE(charsOf(chars), before);
    EXPECT_STREQ(checkHeapInvariants(), "");
}

}  // namespace
