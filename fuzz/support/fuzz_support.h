// Fuzzing support shared by the targets: a reader that takes values from the front of an input,
// a check that stops the run on a broken invariant, the headless graphics layer and a VM on the
// class library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "state/types.h"

// A broken invariant is a finding like a crash: report it and abort, so libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

// Takes little-endian values from the front of the input; past its end every value is 0.
class FuzzInput {
  public:
    FuzzInput(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint8_t u8() { return size_ ? (--size_, *data_++) : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
    uint32_t u32() { return u16() | (static_cast<uint32_t>(u16()) << 16); }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    // Up to `n` bytes as text.
    std::string bytes(size_t n) {
        n = n < size_ ? n : size_;
        std::string out(reinterpret_cast<const char *>(data_), n);
        data_ += n, size_ -= n;
        return out;
    }
    const uint8_t *rest() const { return data_; }
    size_t restSize() const { return size_; }

  private:
    const uint8_t *data_;
    size_t size_;
};

// Makes the process's environment that of a headless run: no display, no script, no screenshot,
// no recording, no fonts on GRXFONT, and no catalogs (MIVO_CATALOGS=none), so that a class that
// creates one writes nothing to the home folder. Called once by every target before anything
// else.
void isolateEnvironment();

// While one lives, the working folder is a scratch folder of this process's own (made once under
// TMPDIR), so files and folders that code under test creates stay out of the fuzzer's folder.
// The fuzzer's own files (corpus, artifacts) are written after it ends, from the folder it was
// started in.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

  private:
    int previous_;
};

// Restarts the graphics layer with the memory driver in the GRX20DRV mode `mode` (for example
// "gw 64 gh 48 nc 256") and sets graphics mode. False when the mode cannot be set.
bool startHeadlessGraphics(const char *mode);

// Maps the class library (build/mivo.tsk, or MIVO_FUZZ_LIBRARY) as the only archive; false,
// with a message, when it is missing.
bool mapLibrary();
// Maps the class library (build/mivo.tsk, or MIVO_FUZZ_LIBRARY) and initialises a VM with the
// given sizes, errors unreported; loads the String class. False when the library is missing or
// the VM cannot start. stopVm undoes it.
bool startLibraryVm(uint32_t stackBytes = 16384, uint32_t heapBytes = 200000);
void stopVm();
