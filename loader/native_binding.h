// Binding of native methods to host functions by a 32-bit hash of class name, method name and
// descriptor, looked up by binary search in a table sorted at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "state/types.h"

struct NativeMethod {
    uint32_t hash;
    NativeFunc func;
    // The names the key was computed from, for diagnostics and the table check.
    const char *className;
    const char *methodName;
    const char *descriptor;
};

constexpr uint32_t nativeTextKey(const char *text, size_t length) {
    uint32_t sum = 0;
    for (size_t i = 0; i < length; i++) sum += static_cast<uint32_t>(static_cast<int8_t>(text[i]));
    return sum * 64u + static_cast<uint32_t>(length);
}

constexpr uint32_t nativeHash(const char *cls, size_t clsLen, const char *name, size_t nameLen,
                              const char *desc, size_t descLen) {
    uint32_t classPart = nativeTextKey(cls, clsLen) & 0xFFFFu;
    uint32_t methodPart = (nativeTextKey(name, nameLen) + nativeTextKey(desc, descLen)) & 0xFFFFu;
    return classPart * 65536u + methodPart;
}

extern const NativeMethod nativeMethods[];
extern const size_t nativeMethodCount;

NativeFunc getNativeMethod(VmClass *cls, const char *name, uint32_t nameLength,
                           const char *descriptor, uint32_t descriptorLength);
