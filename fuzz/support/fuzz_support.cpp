// Fuzzing support: the headless environment, the graphics layer and the library VM.
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/vm.h"
#include "loader/archive.h"
#include "loader/classes.h"
#include "natives/display/display.h"
#include "platform/grx/grx.h"

void isolateEnvironment() {
    // Clears variables that would otherwise drive a run from outside: a display, an event script,
    // screenshots, recording and a class path.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "MIVO_EVENTS", "MIVO_SCREENSHOT",
                             "MIVO_SCREENSHOT_AREA", "MIVO_RECORD", "CLASSPATH"}) {
        unsetenv(name);
    }
    // Fonts are looked up in a folder that holds none; a target that needs fonts, like the
    // snapshot one, sets GRXFONT again afterwards.
    setenv("GRXFONT", "/nonexistent", 1);
    setenv("MIVO_CATALOGS", "none", 1);
    vmReportErrors = false;
}

// The current folder is opened first so the destructor can return to it by descriptor.
ScratchFolder::ScratchFolder() : previous_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    // Static, so mkdtemp runs once per process and every later ScratchFolder reuses the same
    // folder.
    static std::string folder;
    if (folder.empty()) {
        const char *tmp = std::getenv("TMPDIR");
        folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/mivo-fuzz-XXXXXX";
        if (!mkdtemp(folder.data())) folder.clear();
    }
    // Aborts rather than let code under test write into the fuzzer's own folder.
    if (previous_ < 0 || folder.empty() || chdir(folder.c_str()) != 0) {
        std::perror("fuzz: cannot enter a scratch folder");
        std::abort();
    }
}

ScratchFolder::~ScratchFolder() {
    if (fchdir(previous_) != 0) std::perror("fuzz: cannot return to the working folder");
    close(previous_);
}

bool startHeadlessGraphics(const char *mode) {
    resetDisplayState();
    GrShutdown();
    // "memory" goes last because the last driver word wins, so "gw 64 gh 48 nc 16" becomes "gw 64
    // gh 48 nc 16 memory".
    std::string text = std::string(mode) + " memory";
    setenv("GRX20DRV", text.c_str(), 1);
    return GrSetMode(GR_default_graphics) == 1;
}

bool mapLibrary() {
    const char *library = std::getenv("MIVO_FUZZ_LIBRARY");
    if (!library || !*library) library = MIVO_FUZZ_LIBRARY;
    // Archives left by an earlier run, such as a class-file target's, are released first.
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
    // Archives are released only after the VM that loaded classes from them is freed.
    releaseMemFiles();
}
