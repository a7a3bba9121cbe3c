// Fuzz target: loading and linking a class file beside the class library (its superclass chain,
// fields, methods, method map, constant walk, and the static initialiser under a step budget).
#include <cstddef>
#include <cstdint>

#include "class_input.h"
#include "engine/interpreter.h"
#include "engine/vm.h"
#include "fuzz_support.h"
#include "loader/classes.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    isolateEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ScratchFolder scratch;
    std::string name = startVmWithClass(data, size);
    if (!name.empty()) {
        interpreterStepBudget = 20000;
        VmClass *cls = getClass(UtfString{name.data(), static_cast<uint32_t>(name.size())});
        if (cls) {
            // What the rest of the machine reads from a loaded class.
            FUZZ_CHECK(cls->loaded == kLoaded);
            for (uint16_t i = 0; i < cls->methodCount; i++) {
                VmClassMethod *m = &cls->methodTable[i];
                UtfString mn = methodName(cls, m), md = methodDescriptor(cls, m);
                FUZZ_CHECK(mn.length == 0 || mn.bytes != nullptr);
                FUZZ_CHECK(md.length == 0 || md.bytes != nullptr);
            }
        }
    }
    stopVm();
    return 0;
}
