// Test support: starting a VM on the class library and fixture archives, running static methods
// and reading the static fields that Java test programs leave their results in.
#include "vm_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/verifier.h"

// The destructor sets the check back to true, whatever it was before the guard was made.
WithoutTypeCheck::WithoutTypeCheck() {
    setCodeTypeCheck(false);
}

WithoutTypeCheck::~WithoutTypeCheck() {
    setCodeTypeCheck(true);
}

std::string buildPath(const std::string &name) {
    return std::string(MIVO_BUILD_DIR) + "/" + name;
}

std::string fixturePath(const std::string &name) {
    return std::string(MIVO_FIXTURE_DIR) + "/" + name;
}

// Mapped files left over from an earlier VM are released first; the class library and archives
// must be mapped before VmInit. Failures are reported with EXPECT, so construction continues.
// String is loaded only after initialization.
TestVm::TestVm(const std::vector<std::string> &archives, VmOptions options) {
    releaseMemFiles();
    if (options.withClassLibrary) {
        EXPECT_NE(memMapFile(buildPath("mivo.tsk").c_str()), nullptr) << "build/mivo.tsk missing";
    }
    for (const std::string &a : archives) {
        EXPECT_NE(memMapFile(a.c_str()), nullptr) << "cannot map " << a;
    }
    VmInit(options.vmStackBytes, options.nativeStackBytes, options.classHeapBytes,
           options.objectHeapBytes);
    EXPECT_EQ(vmInitialized, 1);
    if (options.loadStringClass) {
        stringClass = getClass(createUtfString("java/lang/String"));
        EXPECT_NE(stringClass, nullptr) << errorMessage();
    }
}

// Undoes the constructor in reverse: the VM first, then the mapped files.
TestVm::~TestVm() {
    VmFree();
    releaseMemFiles();
}

VmClass *TestVm::load(const char *name) {
    return getClass(createUtfString(name));
}

// False means only that the class or method was not found; true does not mean the method
// succeeded, so callers check errorMessage afterwards, as expectJavaCase does.
bool TestVm::runStatic(const char *cls, const char *method, const char *descriptor,
                       std::vector<Var> args) {
    VmClass *c = load(cls);
    if (!c) return false;
    VmClassMethod *m = getMethod(c, createUtfString(method), createUtfString(descriptor), nullptr);
    if (!m) return false;
    executeMethod(c, m, args.data(), static_cast<int>(args.size()));
    return true;
}

// A missing class or field adds a test failure and returns 0, which cannot be told apart from a
// real 0.
Var TestVm::staticVar(const char *cls, const char *field, const char *descriptor) {
    VmClass *c = load(cls);
    if (!c) {
        ADD_FAILURE() << "no class " << cls;
        return 0;
    }
    VmClassField *f = getField(c, createUtfString(field), createUtfString(descriptor));
    if (!f) {
        ADD_FAILURE() << "no field " << cls << "." << field;
        return 0;
    }
    return f->staticValue;
}

void TestVm::setStaticString(const char *cls, const char *field, const std::string &text) {
    VmClass *c = load(cls);
    VmClassField *f =
        c ? getField(c, createUtfString(field), createUtfString("Ljava/lang/String;")) : nullptr;
    if (!f) {
        ADD_FAILURE() << "no String field " << cls << "." << field;
        return;
    }
    f->staticValue =
        static_cast<Var>(createStringFromUtf(text.data(), static_cast<int>(text.size())));
}

// A null array gives an empty vector; otherwise min(n, length) elements are copied as Var values,
// so n = 5 with length 3 gives 3.
std::vector<Var> TestVm::staticInts(const char *cls, const char *field, int n) {
    Var array = staticVar(cls, field, "[I");
    if (array == 0) return {};
    Var *arr = objectPtr(static_cast<ObjectRef>(array));
    const Var *elements = reinterpret_cast<const Var *>(arrayElements(arr));
    return std::vector<Var>(elements, elements + std::min(n, arrayLengthOf(arr)));
}

// Reads the character array from slot 1 of the string object and keeps only the low byte of each
// 2-byte element, so 0x0141 becomes 0x41. A null string gives "<null>" and a null array gives "".
std::string TestVm::text(ObjectRef str) {
    if (!str) return "<null>";
    Var *obj = objectPtr(str);
    ObjectRef chars = static_cast<ObjectRef>(obj[1]);
    if (!chars) return "";
    Var *arr = objectPtr(chars);
    std::string out;
    const uint8_t *e = arrayElements(arr);
    for (int i = 0; i < arrayLengthOf(arr); i++) {
        uint16_t ch;
        std::memcpy(&ch, e + 2 * i, 2);
        out.push_back(static_cast<char>(ch & 0xFF));
    }
    return out;
}

std::string TestVm::staticString(const char *cls, const char *field) {
    return text(static_cast<ObjectRef>(staticVar(cls, field, "Ljava/lang/String;")));
}

const char *TestVm::errorMessage() const {
    // Code 0 means no error; codes start at 1, which is why the table is indexed at code - 1.
    return vmStatus.errorCode ? errorMessages[vmStatus.errorCode - 1] : "";
}
