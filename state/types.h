// Basic value types shared by every part of the machine: the 32-bit Var cell, object handles,
// byte views of names, and the signature of native methods.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// One 32-bit cell: an int, the bits of a float, an object handle or a code offset.
using Var = int32_t;

// A handle into the object heap; 0 is null and the first real handle is kFirstHandle.
using ObjectRef = uint32_t;

struct VmClass;
struct VmClassField;
struct VmClassMethod;

// A native method receives the address of its argument words (receiver first for instance
// methods) and returns one result word, pushed only when the method declares a result.
using NativeFunc = Var (*)(Var *args);

// A view of bytes that need not be zero-terminated; names and descriptors point into class files.
struct UtfString {
    const char *bytes;
    uint32_t length;
};

inline bool utfEquals(UtfString a, UtfString b) {
    return a.length == b.length && (a.length == 0 || std::memcmp(a.bytes, b.bytes, a.length) == 0);
}

inline bool utfEquals(UtfString a, const char *text) {
    return utfEquals(a, UtfString{text, static_cast<uint32_t>(std::strlen(text))});
}

inline float varToFloat(Var v) {
    return std::bit_cast<float>(v);
}
inline Var floatToVar(float f) {
    return std::bit_cast<Var>(f);
}

// Big-endian readers for class files and archives, which are read in place.
inline uint16_t readU16(const uint8_t *p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t readU32(const uint8_t *p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
inline int32_t readS32(const uint8_t *p) {
    return static_cast<int32_t>(readU32(p));
}
