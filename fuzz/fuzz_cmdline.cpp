// Fuzz target: the command line. The input's pieces between zero bytes are the arguments; they
// are joined and read as build/mivo reads them, and the application is then started as startApp
// starts it (the class library only, VM sizes capped so that a run stays small), its window
// opened by the memory driver, painted, given a few taps and keys at the screen's centre and
// corners, and closed by the Alt+F4 that ends the input.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/vm.h"
#include "fuzz_support.h"
#include "host/event_loop.h"
#include "host/settings.h"
#include "loader/archive.h"
#include "natives/display/display.h"
#include "state/settings.h"

namespace {

constexpr const char *kScript =
    "down 320 240\nup 320 240\nmove 0 0\ndown 0 0\nup 639 479\nkey 0x09\nkey 0x0D\n"
    "wait 1000\ndown 639 479\nmove 320 240\nup 320 240\nkey 'x'\n";

std::string scriptPath;

uint32_t capped(int size) {
    return std::min<uint32_t>(static_cast<uint32_t>(size), 1u << 20);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    isolateEnvironment();
    scriptPath = "/tmp/mivo-fuzz-cmdline-" + std::to_string(getpid());
    std::ofstream(scriptPath) << kScript;
    setenv("MIVO_EVENTS", scriptPath.c_str(), 1);
    std::atexit([] { unlink(scriptPath.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ScratchFolder scratch;
    if (size > 1024) return 0;
    std::vector<std::string> pieces(1, "mivo");
    pieces.emplace_back();
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0) {
            pieces.emplace_back();
        } else {
            pieces.back() += static_cast<char>(data[i]);
        }
    }
    std::vector<char *> argv;
    for (std::string &piece : pieces) argv.push_back(piece.data());
    std::string line = joinArguments(static_cast<int>(argv.size()), argv.data());
    const std::string original = line;

    const StartSettings settings = readCommandLine(line.data());
    const char *begin = line.data();
    const char *end = begin + line.size();
    const std::string className = settings.className;
    FUZZ_CHECK(!className.empty() && className.find(' ') == std::string::npos);
    if (className != "mivo/ui/Welcome") {
        FUZZ_CHECK(settings.className >= begin && settings.className < end);
        FUZZ_CHECK(original.find(className) != std::string::npos);
    }
    for (const char *name : settings.archives) {
        FUZZ_CHECK(name >= begin && name <= end);
        FUZZ_CHECK(std::strchr(name, '"') == nullptr || name[-1] != '"');
    }

    // The start that follows, without the archives named (they are files of the machine).
    const int savedColour = nGetVMIsColor;
    g_mainWinWidth = settings.windowWidth;
    g_mainWinHeight = settings.windowHeight;
    if (settings.blackAndWhite) nGetVMIsColor = 0;
    if (startHeadlessGraphics("") && mapLibrary()) {
        VmInit(capped(settings.vmStackSize), capped(settings.nmStackSize),
               capped(settings.classHeapSize), capped(settings.objectHeapSize));
        const ObjectRef app = VmStartApp(settings.className);
        if (app != 0 && runEventLoop(app) == 0) VmStopApp(app);
    }
    stopVm();
    resetDisplayState();
    GrShutdown();
    nGetVMIsColor = savedColour;
    return 0;
}
