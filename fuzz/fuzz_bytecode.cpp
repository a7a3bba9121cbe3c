// Fuzz target: running a loaded class's code. Every method with code, a main window's callbacks
// among them, is called with zero and null arguments (an instance of the class as receiver where
// one can be made), each call under a small step budget so that loops end. Malformed code must end
// with a VM error, never touch memory outside the VM stack and the object it addresses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "class_input.h"
#include "engine/interpreter.h"
#include "engine/vm.h"
#include "fuzz_support.h"
#include "loader/classes.h"
#include "loader/debug_info.h"
#include "memory/heap.h"

namespace {

void resetError() {
    std::memset(&vmStatus, 0, sizeof vmStatus);
}

// Runs one method with `receiver` (0 for static methods) and zero for every other argument.
void callWithBudget(VmClass *cls, VmClassMethod *m, ObjectRef receiver) {
    bool isStatic = (methodAccess(m) & ACC_STATIC) != 0;
    if (!isStatic && receiver == 0) return;
    std::vector<Var> args(methodParamSlots(m) + 1, 0);
    int n = methodParamSlots(m);
    if (!isStatic) {
        args[0] = static_cast<Var>(receiver);
        n++;
    }
    int before = vmStackPtr;
    interpreterStepBudget = 20000;
    executeMethod(cls, m, args.data(), n);
    FUZZ_CHECK(vmStackPtr == before);
    resetError();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    isolateEnvironment();
    setenv("GRXFONT", MIVO_FUZZ_FONTS, 1);
    startHeadlessGraphics("gw 64 gh 64 nc 256");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ScratchFolder scratch;
    std::string name = startVmWithClass(data, size);
    if (!name.empty()) {
        interpreterStepBudget = 20000;
        VmClass *cls = getClass(UtfString{name.data(), static_cast<uint32_t>(name.size())});
        resetError();
        if (cls && cls->loaded == kLoaded) {
            ObjectRef self = 0;
            if (!(classAccess(cls) & (ACC_ABSTRACT | ACC_INTERFACE))) self = createObject(cls);
            bool pinned = self != 0 && pushObject(self) == 0;
            // What an error report reads: the source file and the line tables.
            (void)classSourceFile(cls);
            for (uint16_t i = 0; i < cls->methodCount; i++) {
                VmClassMethod *m = &cls->methodTable[i];
                if ((methodAccess(m) & ACC_NATIVE) || !m->body.code) continue;
                (void)methodSourceLine(cls, m, 0);
                (void)methodSourceLine(cls, m, codeLength(m->body.code) - 1);
                callWithBudget(cls, m, self);
            }
            if (pinned) popObject();
        }
    }
    stopVm();
    return 0;
}
