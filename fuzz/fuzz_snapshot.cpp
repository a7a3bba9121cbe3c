// Fuzz target: a snapshot file (MIVO_SNAPSHOT). It is read without its checksum and without the
// checks of build, archives and run, which would refuse nearly every input at once; whatever
// reads is then rebuilt into a fresh VM on the class library, in the 160 x 160 headless screen
// the seeds were written in. A refusal is an answer; a crash, a leak or a broken object heap is a
// finding.
#include <string>

#include "engine/vm.h"
#include "fuzz_support.h"
#include "memory/heap.h"
#include "platform/grx/grx.h"
#include "snapshot/snapshot.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    isolateEnvironment();
    // The window needs its two fonts to come up; the build's own serve.
    setenv("GRXFONT", MIVO_FUZZ_FONTS, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    SnapshotData snapshot;
    std::string why;
    if (!readSnapshot(data, size, SnapshotRun{}, false, snapshot, why)) {
        FUZZ_CHECK(!why.empty());
        return 0;
    }
    ScratchFolder scratch;
    if (!startHeadlessGraphics("gw 160 gh 160 nc 16")) std::abort();
    if (!mapLibrary()) std::abort();
    VmInit(8192, 8192, 80000, 80000);
    if (!vmInitialized) std::abort();
    const ObjectRef app = applySnapshot(snapshot, why);
    if (app == 0) {
        FUZZ_CHECK(!why.empty());
    } else {
        // What was rebuilt is a heap like any other: it holds its invariants through a collection.
        FUZZ_CHECK(*checkHeapInvariants() == '\0');
        gc();
        FUZZ_CHECK(*checkHeapInvariants() == '\0');
    }
    stopVm();
    return 0;
}
