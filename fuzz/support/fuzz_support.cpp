// Fuzzing support: the headless environment, the graphics layer and the library VM.
#include "fuzz_support.h"

#include <cstdlib>

#include "engine/vm.h"
#include "loader/archive.h"
#include "loader/classes.h"
#include "natives/display/display.h"
#include "platform/grx/grx.h"

void isolateEnvironment() {
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "MIVO_EVENTS", "MIVO_SCREENSHOT",
                             "MIVO_RECORD", "CLASSPATH"}) {
        unsetenv(name);
    }
    setenv("GRXFONT", "/nonexistent", 1);
    vmReportErrors = false;
}

bool startHeadlessGraphics(const char *mode) {
    resetDisplayState();
    GrShutdown();
    std::string text = std::string(mode) + " memory";
    setenv("GRX20DRV", text.c_str(), 1);
    return GrSetMode(GR_default_graphics) == 1;
}

bool mapLibrary() {
    const char *library = std::getenv("MIVO_FUZZ_LIBRARY");
    if (!library || !*library) library = MIVO_FUZZ_LIBRARY;
    releaseMemFiles();
    if (memMapFile(library)) return true;
    std::fprintf(stderr, "fuzz: cannot map the class library %s\n", library);
    return false;
}

bool startLibraryVm(uint32_t stackBytes, uint32_t heapBytes) {
    if (!mapLibrary()) return false;
    VmInit(stackBytes, stackBytes, heapBytes, heapBytes);
    if (!vmInitialized) return false;
    stringClass = getClass(createUtfString("java/lang/String"));
    return stringClass != nullptr;
}

void stopVm() {
    // The display natives remember class records of the VM that ends here.
    resetDisplayState();
    VmFree();
    releaseMemFiles();
}
