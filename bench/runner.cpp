// Times one benchmark kernel on Mivo: maps the class library and the kernel archive, starts the
// VM, runs the kernel's static run(int) once to warm up (unless --once), times one more run, and
// prints the kernel's static result, the elapsed milliseconds and the process's CPU milliseconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "engine/interpreter.h"
#include "engine/vm.h"
#include "loader/archive.h"
#include "loader/classes.h"
#include "loader/methods.h"

namespace {

// Far above the handheld defaults so that a kernel measures the interpreter and the collector
// rather than running out of room; the object heap is still small enough for the collector to
// run many times in the allocating kernels.
constexpr uint32_t kVmStackBytes = 256 * 1024;
constexpr uint32_t kNativeStackBytes = 16 * 1024;
constexpr uint32_t kClassHeapBytes = 1024 * 1024;
constexpr uint32_t kDefaultObjectHeapBytes = 4 * 1024 * 1024;

int usage() {
    std::fprintf(stderr,
                 "usage: bench_runner [--once] [--heap BYTES] <mivo.tsk> <kernels.tsk> "
                 "<kernel class> <n>\n");
    return 2;
}

bool failed(const char *what, const char *kernel) {
    if (vmStatus.errorCode == 0) return false;
    std::fprintf(stderr, "bench_runner: %s of %s failed: %s\n", what, kernel,
                 errorMessages[vmStatus.errorCode - 1]);
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    bool once = false;
    uint32_t objectHeapBytes = kDefaultObjectHeapBytes;
    int a = 1;
    for (; a < argc && argv[a][0] == '-'; a++) {
        if (std::strcmp(argv[a], "--once") == 0) {
            once = true;
        } else if (std::strcmp(argv[a], "--heap") == 0 && a + 1 < argc) {
            objectHeapBytes = static_cast<uint32_t>(std::strtoul(argv[++a], nullptr, 10));
        } else {
            return usage();
        }
    }
    if (argc - a != 4) return usage();
    const char *library = argv[a];
    const char *kernels = argv[a + 1];
    const char *kernel = argv[a + 2];
    Var n = static_cast<Var>(std::strtol(argv[a + 3], nullptr, 10));

    if (!memMapFile(library) || !memMapFile(kernels)) {
        std::fprintf(stderr, "bench_runner: cannot map %s or %s\n", library, kernels);
        return 1;
    }
    VmInit(kVmStackBytes, kNativeStackBytes, kClassHeapBytes, objectHeapBytes);
    if (!vmInitialized) {
        std::fprintf(stderr, "bench_runner: VmInit failed\n");
        return 1;
    }
    int status = 1;
    stringClass = getClass(createUtfString("java/lang/String"));
    VmClass *cls = stringClass ? getClass(createUtfString(kernel)) : nullptr;
    VmClassMethod *run =
        cls ? getMethod(cls, createUtfString("run"), createUtfString("(I)I"), nullptr) : nullptr;
    VmClassField *result =
        cls ? getField(cls, createUtfString("result"), createUtfString("I")) : nullptr;
    if (!run || !result) {
        std::fprintf(stderr, "bench_runner: no %s.run(I)I with a static int result\n", kernel);
    } else {
        bool ok = true;
        if (!once) {
            Var args[1] = {n};
            executeMethod(cls, run, args, 1);
            ok = !failed("warm-up", kernel);
        }
        if (ok) {
            Var args[1] = {n};
            std::clock_t cpuStart = std::clock();
            auto start = std::chrono::steady_clock::now();
            executeMethod(cls, run, args, 1);
            auto elapsed = std::chrono::steady_clock::now() - start;
            std::clock_t cpu = std::clock() - cpuStart;
            if (!failed("run", kernel)) {
                double ms = std::chrono::duration<double, std::milli>(elapsed).count();
                double cpuMs = 1000.0 * static_cast<double>(cpu) / CLOCKS_PER_SEC;
                std::printf("%d %.3f %.3f\n", static_cast<int>(result->staticValue), ms, cpuMs);
                status = 0;
            }
        }
    }
    VmFree();
    releaseMemFiles();
    return status;
}
