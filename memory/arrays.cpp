// Arrays and Strings made by the machine itself: the common array rule, nested arrays, Strings
// from 8-bit text and back, and the array copy native.
#include "memory/arrays.h"

#include <cstring>

// Holds 64 bytes, so at most 63 characters when zero-terminated; longer text goes to a new byte
// array.
char sbytes[64];

namespace {

// The text given for null Strings: a valid address of a zero byte.
const char kEmptyText[1] = {0};

// Both failure paths of stringToUtf return this, so callers never get a null pointer, even without
// UTF_ZERO_TERMINATE.
constexpr UtfString emptyText() {
    return UtfString{kEmptyText, 0};
}

}  // namespace

int32_t arrayTypeOfLetter(char letter) {
    switch (letter) {
        case 'L':
            return ARRAY_OBJECT;
        case '[':
            return ARRAY_ARRAY;
        case 'Z':
            return ARRAY_BOOLEAN;
        case 'C':
            return ARRAY_CHAR;
        case 'F':
            return ARRAY_FLOAT;
        case 'D':
            return ARRAY_DOUBLE;
        case 'B':
            return ARRAY_BYTE;
        case 'S':
            return ARRAY_SHORT;
        case 'I':
            return ARRAY_INT;
        case 'J':
            return ARRAY_LONG;
        // An unknown letter gives code 0, whose element size is 0, so createArray still makes a
        // 12-byte object holding only the header.
        default:
            return 0;
    }
}

ObjectRef createArray(int32_t type, int32_t length) {
    if (length < 0) return 0;
    // The header and elements are rounded to a multiple of 4: ARRAY_INT of length 5 gives (20 +
    // 15) & ~3 = 32 bytes, which is 12 of header and 20 of elements.
    int64_t size = arrayByteSize(type, length);
    if (size < 0) {
        // Larger than any heap can be: the allocation fails like any other that does not fit.
        VmQuickError(ERR_OutOfObjectMemory);
        return 0;
    }
    ObjectRef ref = allocObject(static_cast<int>(size));
    if (ref == 0) return 0;
    Var *arr = objectPtr(ref);
    // Class word 0 is what marks the object as an array; the elements are already zero because
    // fresh storage reads as zero.
    arr[0] = 0;
    arrayTypeOf(arr) = type;
    arrayLengthOf(arr) = length;
    return ref;
}

// For "[[I" with counts {2, 3}, desc is "[I": the outer array of type ARRAY_ARRAY gets 2 elements,
// and each of them gets an int array of 3 made by the call with dims 1 and desc "I".
ObjectRef createMultiArray(int dims, const char *desc, Var *counts) {
    if (dims < 1) return 0;
    int32_t type = arrayTypeOfLetter(desc[0]);
    int32_t length = counts[0];
    ObjectRef outer = createArray(type, length);
    if (outer == 0 || type != ARRAY_ARRAY || dims <= 1) return outer;
    // Only a C++ variable holds the outer array, so without the pin a collection during an inner
    // allocation would free it.
    NativePin pin(outer);
    if (!pin.ok()) return 0;
    for (int32_t i = 0; i < length; i++) {
        ObjectRef inner = createMultiArray(dims - 1, desc + 1, counts + 1);
        // The inner allocation may have moved the outer array.
        reinterpret_cast<ObjectRef *>(arrayElements(objectPtr(outer)))[i] = inner;
    }
    return outer;
}

ObjectRef createStringFromUtf(const char *textBytes, int numBytes) {
    ObjectRef chars = createArray(ARRAY_CHAR, numBytes);
    if (chars == 0) return 0;
    NativePin pin(chars);
    if (!pin.ok()) return 0;
    auto *out = reinterpret_cast<uint16_t *>(arrayElements(objectPtr(chars)));
    for (int i = 0; i < numBytes; i++) {
        // Each byte is sign-extended, so byte 0xE9 becomes the character 0xFFE9.
        out[i] = static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(textBytes[i])));
    }
    // A String class without slots has nowhere to keep the characters.
    if (stringClass == nullptr || stringClass->instanceSlotCount == 0) return 0;
    ObjectRef str = createObject(stringClass);
    // Slot 0 holds the char array; stringChars reads the characters from there.
    if (str != 0) objectSlots(objectPtr(str))[0] = static_cast<Var>(chars);
    return str;
}

const uint16_t *stringChars(ObjectRef stringRef, int32_t *length) {
    *length = 0;
    const Var *str = liveObjectPtr(static_cast<Var>(stringRef));
    // Only objects whose class is exactly stringClass are accepted; arrays, with class word 0, are
    // rejected.
    if (!str || str[0] == 0 || !stringClass || objectClass(const_cast<Var *>(str)) != stringClass)
        return nullptr;
    Var *chars = liveObjectPtr(objectSlots(const_cast<Var *>(str))[0]);
    if (!chars || chars[0] != 0 || arrayTypeOf(chars) != ARRAY_CHAR) return nullptr;
    *length = arrayLengthOf(chars);
    return reinterpret_cast<const uint16_t *>(arrayElements(chars));
}

UtfString stringToUtf(ObjectRef stringRef, int utfFlags) {
    int32_t n = 0;
    if (!stringChars(stringRef, &n)) return emptyText();
    const bool terminate = (utfFlags & UTF_ZERO_TERMINATE) != 0;
    const int64_t total = int64_t{n} + (terminate ? 1 : 0);

    char *dest;
    // A 70-character String with a terminator needs 71 bytes, more than sbytes holds, so it goes
    // to a byte array even when UTF_STATIC_BUFFER is set.
    if ((utfFlags & UTF_STATIC_BUFFER) != 0 && total <= static_cast<int64_t>(sizeof sbytes)) {
        dest = sbytes;
    } else {
        ObjectRef bytes = createArray(ARRAY_BYTE, static_cast<int32_t>(total));
        if (bytes == 0) return emptyText();
        dest = reinterpret_cast<char *>(arrayElements(objectPtr(bytes)));
    }
    // Taken after the allocation, which may have moved the characters.
    const uint16_t *src = stringChars(stringRef, &n);
    // Only the low byte is kept: the character 0x263A becomes 0x3A.
    for (int32_t i = 0; i < n; i++) dest[i] = static_cast<char>(src[i] & 0xFF);
    if (terminate) dest[n] = 0;
    return UtfString{dest, static_cast<uint32_t>(n)};
}

Var copyArray(Var *args) {
    const auto srcRef = static_cast<ObjectRef>(args[0]);
    const int32_t srcStart = args[1];
    const auto dstRef = static_cast<ObjectRef>(args[2]);
    const int32_t dstStart = args[3];
    const int32_t count = args[4];
    if (srcRef == 0 || dstRef == 0) {
        VmQuickError(ERR_NullArrayAccess);
        return 0;
    }
    Var *src = objectPtr(srcRef);
    Var *dst = objectPtr(dstRef);
    // Non-arrays and arrays of different types return 0 without recording an error.
    if (src[0] != 0 || dst[0] != 0 || arrayTypeOf(src) != arrayTypeOf(dst)) return 0;
    // The sums are taken in 64 bits so that a start and a count near INT32_MAX cannot wrap around
    // and pass the bounds test.
    if (srcStart < 0 || count < 0 || int64_t{srcStart} + count > arrayLengthOf(src) ||
        dstStart < 0 || int64_t{dstStart} + count > arrayLengthOf(dst)) {
        VmQuickError(ERR_IndexOutOfRange);
        return 0;
    }
    const int size = arrayElementSize(arrayTypeOf(src));
    // memmove copies correctly when source and destination are ranges of one array that overlap.
    std::memmove(arrayElements(dst) + int64_t{dstStart} * size,
                 arrayElements(src) + int64_t{srcStart} * size, size_t(count) * size);
    return 1;
}
