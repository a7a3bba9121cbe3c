// Times one benchmark kernel on Mivo: maps the class library and the kernel archive, starts the
// VM, runs the kernel's static run(int) once to warm up (unless --once), times one more run, and
// prints the kernel's static result, the elapsed milliseconds, the process's CPU milliseconds and
// the code area's use. With --gc-time it instead times full collections of a nearly full object
// heap of the handheld's default size.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "engine/interpreter.h"
#include "engine/threaded.h"
#include "engine/vm.h"
#include "loader/archive.h"
#include "loader/classes.h"
#include "loader/methods.h"
#include "memory/arrays.h"
#include "memory/heap.h"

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
                 "<kernel class> <n>\n"
                 "       bench_runner --gc-time <mivo.tsk> <kernels.tsk>\n");
    return 2;
}

bool failed(const char *what, const char *kernel) {
    if (vmStatus.errorCode == 0) return false;
    std::fprintf(stderr, "bench_runner: %s of %s failed: %s\n", what, kernel,
                 errorMessages[vmStatus.errorCode - 1]);
    return true;
}

// The second tier's code area after the runs: bytes in use and the most ever used.
void printCodeAreaUse() {
    std::printf(" %zu %zu", threadedCodeAreaUsed(), threadedCodeAreaPeak());
}

// --- Collection time -------------------------------------------------------------------------

// The handheld's default sizes (those of build/mivo without options).
constexpr uint32_t kHandheldStackBytes = 8192;
constexpr uint32_t kHandheldClassHeapBytes = 80000;
constexpr uint32_t kHandheldObjectHeapBytes = 80000;
// A heap counts as nearly full once less than this is left between the objects and the handle
// table; the fill stops there, before an allocation could start a collection of its own.
constexpr uint32_t kNearlyFullBytes = 1200;
constexpr int kCollections = 401;

uint32_t heapFreeBytes() {
    return heap.memSize - heap.memUsed - 12 * heap.numHandles;
}

void setSlot(ObjectRef object, uint32_t slot, Var value) {
    objectSlots(objectPtr(object))[slot] = value;
}

Var arrayElement(ObjectRef array, int index) {
    return reinterpret_cast<Var *>(arrayElements(objectPtr(array)))[index];
}

void setArrayElement(ObjectRef array, int index, Var value) {
    reinterpret_cast<Var *>(arrayElements(objectPtr(array)))[index] = value;
}

struct FillCounts {
    int objects = 0;
    int dropped = 0;  // made unreachable on purpose, for the collection to free
};

// Fills the empty object heap the way an application's data does: linked lists of small
// objects (Alloc$Node: an int, a next link and an int array on every third node) hanging from a
// root array, and tables (object arrays of eight) of short Strings with their char arrays. A few
// percent are left unreachable: one node in ten is never linked, and once the tables are full a
// new String replaces an old one.
// Every new object is linked into the reachable graph before the next allocation, so even a
// collection during the fill would keep what should stay. The two root arrays stay on the native
// stack until dropRoots.
FillCounts fillHeap(VmClass *node, uint32_t nextSlot, uint32_t valueSlot, uint32_t dataSlot) {
    FillCounts counts;
    const int kLists = 48, kTables = 64;
    ObjectRef lists = createArray(ARRAY_OBJECT, kLists);
    if (!lists || pushObject(lists) != 0) return counts;
    ObjectRef tables = createArray(ARRAY_OBJECT, kTables);
    if (!tables || pushObject(tables) != 0) return counts;
    counts.objects = 2;
    char text[24];
    int strings = 0;
    for (int i = 0; heapFreeBytes() > kNearlyFullBytes; i++) {
        const int kind = i % 10;
        if (kind < 6) {
            ObjectRef n = createObject(node);
            if (!n) break;
            counts.objects++;
            setSlot(n, valueSlot, i);
            if (kind == 5) {  // a node nothing refers to
                counts.dropped++;
                continue;
            }
            const int list = i % kLists;
            setSlot(n, nextSlot, arrayElement(lists, list));
            setArrayElement(lists, list, static_cast<Var>(n));
            if (kind % 3 == 0) {
                ObjectRef data = createArray(ARRAY_INT, 4 + i % 13);
                if (!data) break;
                counts.objects++;
                setSlot(n, dataSlot, static_cast<Var>(data));
            }
        } else {
            const int table = strings % kTables;
            ObjectRef row = static_cast<ObjectRef>(arrayElement(tables, table));
            if (!row) {
                row = createArray(ARRAY_OBJECT, 8);
                if (!row) break;
                counts.objects++;
                setArrayElement(tables, table, static_cast<Var>(row));
            }
            int length = std::snprintf(text, sizeof text, "item %d of %d", i, 3 + i % 11);
            ObjectRef s = createStringFromUtf(text, length);
            if (!s) break;
            counts.objects += 2;
            const int entry = (strings++ / kTables) % 8;
            // A full row's entry is replaced: the old String and its characters become garbage.
            if (arrayElement(row, entry) != 0) counts.dropped += 2;
            setArrayElement(row, entry, static_cast<Var>(s));
        }
    }
    return counts;
}

void dropRoots() {
    popObject();
    popObject();
}

// Times kCollections full collections, each of a freshly filled, nearly full default-sized object
// heap, and prints their median and range in microseconds with what the heap held.
int timeCollections(const char *library, const char *kernels) {
    if (!memMapFile(library) || !memMapFile(kernels)) {
        std::fprintf(stderr, "bench_runner: cannot map %s or %s\n", library, kernels);
        return 1;
    }
    VmInit(kHandheldStackBytes, kHandheldStackBytes, kHandheldClassHeapBytes,
           kHandheldObjectHeapBytes);
    if (!vmInitialized) {
        std::fprintf(stderr, "bench_runner: VmInit failed\n");
        return 1;
    }
    int status = 1;
    stringClass = getClass(createUtfString("java/lang/String"));
    VmClass *node = stringClass ? getClass(createUtfString("Alloc$Node")) : nullptr;
    VmClassField *next =
        node ? getField(node, createUtfString("next"), createUtfString("LAlloc$Node;")) : nullptr;
    VmClassField *value =
        node ? getField(node, createUtfString("value"), createUtfString("I")) : nullptr;
    VmClassField *data =
        node ? getField(node, createUtfString("data"), createUtfString("[I")) : nullptr;
    if (!next || !value || !data) {
        std::fprintf(stderr, "bench_runner: no Alloc$Node with value, next and data fields\n");
    } else {
        std::vector<double> micros;
        FillCounts counts;
        uint32_t usedBefore = 0, usedAfter = 0;
        for (int c = 0; c < kCollections && vmStatus.errorCode == 0; c++) {
            counts = fillHeap(node, next->slot, value->slot, data->slot);
            usedBefore = heap.memUsed;
            auto start = std::chrono::steady_clock::now();
            gc();
            auto elapsed = std::chrono::steady_clock::now() - start;
            usedAfter = heap.memUsed;
            micros.push_back(std::chrono::duration<double, std::micro>(elapsed).count());
            dropRoots();
            gc();
        }
        if (!failed("the collection timing", "Alloc$Node")) {
            std::sort(micros.begin(), micros.end());
            std::printf(
                "%.1f us median (%.1f to %.1f) for one full collection of a nearly full "
                "%u-byte object heap: %d objects, %d of them unreachable, %u bytes of objects "
                "before, %u after; %d collections\n",
                micros[micros.size() / 2], micros.front(), micros.back(), kHandheldObjectHeapBytes,
                counts.objects, counts.dropped, usedBefore, usedAfter, kCollections);
            status = 0;
        }
    }
    VmFree();
    releaseMemFiles();
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    bool once = false;
    uint32_t objectHeapBytes = kDefaultObjectHeapBytes;
    int a = 1;
    if (argc == 4 && std::strcmp(argv[1], "--gc-time") == 0)
        return timeCollections(argv[2], argv[3]);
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
                std::printf("%d %.3f %.3f", static_cast<int>(result->staticValue), ms, cpuMs);
                printCodeAreaUse();
                std::printf("\n");
                status = 0;
            }
        }
    }
    VmFree();
    releaseMemFiles();
    return status;
}
