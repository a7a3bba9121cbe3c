// Test support: a VM started on the class library and fixture archives, with helpers to run
// static Java methods and read the static fields they leave their results in.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/interpreter.h"
#include "engine/vm.h"
#include "loader/archive.h"
#include "loader/classes.h"
#include "loader/methods.h"
#include "memory/arrays.h"
#include "memory/heap.h"

// Switches the code check's typed walk off while it lives, so that ill-typed code reaches the
// instruction loop's run-time tests (which stay behind the check).
struct WithoutTypeCheck {
    WithoutTypeCheck();
    ~WithoutTypeCheck();
    WithoutTypeCheck(const WithoutTypeCheck &) = delete;
    WithoutTypeCheck &operator=(const WithoutTypeCheck &) = delete;
};

// Path of a file in the build tree (build/mivo.tsk) or the fixture folder (build/tests/fixtures).
std::string buildPath(const std::string &name);
std::string fixturePath(const std::string &name);

struct VmOptions {
    uint32_t vmStackBytes = 8192;
    uint32_t nativeStackBytes = 8192;
    uint32_t classHeapBytes = 200000;
    uint32_t objectHeapBytes = 200000;
    bool withClassLibrary = true;  // map build/mivo.tsk first
    bool loadStringClass = true;   // set stringClass as VmStartApp would
};

// Maps the archives (class library first unless switched off), initialises the VM and, unless
// switched off, loads the String class. Everything is undone by the destructor, so tests can
// build several VMs in a row.
class TestVm {
  public:
    explicit TestVm(const std::vector<std::string> &archives = {}, VmOptions options = {});
    ~TestVm();
    TestVm(const TestVm &) = delete;
    TestVm &operator=(const TestVm &) = delete;

    VmClass *load(const char *name);
    // Runs a static method (descriptor "()V" unless given) with int arguments; returns false
    // when the class or method is missing. Errors are left in vmStatus.
    bool runStatic(const char *cls, const char *method, const char *descriptor = "()V",
                   std::vector<Var> args = {});
    Var staticVar(const char *cls, const char *field, const char *descriptor = "I");
    // Text of a static String field ("<null>" for null).
    std::string staticString(const char *cls, const char *field);
    // Sets a static String field to a new String of `text` (one character per byte).
    void setStaticString(const char *cls, const char *field, const std::string &text);
    // The first n elements of a static int[] field.
    std::vector<Var> staticInts(const char *cls, const char *field, int n);
    // Text of a String object.
    static std::string text(ObjectRef str);
    const char *errorMessage() const;  // "" when no error is recorded
};
