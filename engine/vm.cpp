// The VM's memory areas, its lifecycle and the error record that keeps the first failure.
#include "engine/vm.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/interpreter.h"
#include "engine/threaded.h"
#include "loader/archive.h"
#include "loader/classes.h"
#include "loader/methods.h"
#include "memory/heap.h"

const char *const errorMessages[21] = {
#define MIVO_ERROR_TEXT(name, code, text) text,
    MIVO_ERRORS(MIVO_ERROR_TEXT)
#undef MIVO_ERROR_TEXT
};

int vmInitialized = 0;
Var *vmStack = nullptr;
int vmStackSize = 0;
int vmStackPtr = 0;
ObjectRef *nmStack = nullptr;
int nmStackSize = 0;
int nmStackPtr = 0;
uint8_t *classHeap = nullptr;
uint32_t classHeapSize = 0;
uint32_t classHeapUsed = 0;
VmClass *classHashList[63];
VmClass *stringClass = nullptr;
VmStatus vmStatus;
bool vmReportErrors = true;
// An error raised while the interpreter runs is written once its invocations have ended.
static bool reportPending = false;

void VmInit(uint32_t vmStackBytes, uint32_t nativeStackBytes, uint32_t classHeapBytes,
            uint32_t objectHeapBytes) {
    if (vmInitialized) return;
    vmStack = nullptr;
    nmStack = nullptr;
    classHeap = nullptr;
    vmStackSize = static_cast<int>(vmStackBytes / 4);
    nmStackSize = static_cast<int>(nativeStackBytes / 4);
    vmStackPtr = 0;
    nmStackPtr = 0;
    classHeapSize = classHeapBytes;
    classHeapUsed = 0;
    std::memset(classHashList, 0, sizeof classHashList);
    std::memset(&vmStatus, 0, sizeof vmStatus);
    reportPending = false;
    stringClass = nullptr;
    clearInterpreterCaches();

    // The VM stack carries guard cells past its end (see kVmStackGuardCells).
    vmStack = static_cast<Var *>(
        std::calloc(static_cast<size_t>(vmStackSize) + kVmStackGuardCells, sizeof(Var)));
    nmStack = static_cast<ObjectRef *>(std::calloc(nativeStackBytes ? nativeStackBytes : 1, 1));
    classHeap = static_cast<uint8_t *>(std::calloc(classHeapBytes ? classHeapBytes : 1, 1));
    if (!vmStack || !nmStack || !classHeap ||
        initObjectHeap(
            static_cast<int>(objectHeapBytes > 0x7FFFFFF0u ? 0x7FFFFFF0u : objectHeapBytes)) != 0) {
        std::free(vmStack);
        std::free(nmStack);
        std::free(classHeap);
        vmStack = nullptr;
        nmStack = nullptr;
        classHeap = nullptr;
        VmQuickError(ERR_CantAllocateMemory);
        return;
    }
    // The first word of the class heap is reserved: class-heap offsets name records, and 0 must
    // stay free to mean "no class" (an array's class word).
    classHeapUsed = classHeapSize >= 4 ? 4 : classHeapSize;
    vmInitialized = 1;
}

static void runNoArgMethod(VmClass *cls, const char *name, bool ownOnly, ObjectRef object) {
    VmClass *declaring = nullptr;
    VmClassMethod *m = getMethod(cls, createUtfString(name), createUtfString("()V"),
                                 ownOnly ? nullptr : &declaring);
    if (!m) return;
    Var arg = static_cast<Var>(object);
    executeMethod(ownOnly ? cls : declaring, m, &arg, 1);
}

// One line on standard error on why the application cannot start.
__attribute__((format(printf, 1, 2))) static void startProblem(const char *format, ...) {
    if (!vmReportErrors) return;
    std::fputs("mivo: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

// True when the error recorded is that the class `name` itself was not found.
static bool classNotFound(const char *name) {
    return vmStatus.errorCode == ERR_CantFindClass &&
           std::string(vmStatus.detail) == std::string(name).substr(0, sizeof vmStatus.detail - 1);
}

// True when the class declares constructors and none of them takes no arguments: its objects
// cannot be made as `new C()` would make them.
static bool lacksNoArgConstructor(VmClass *cls) {
    bool anyConstructor = false;
    for (uint32_t i = 0; i < cls->methodCount; i++) {
        const VmClassMethod *m = &cls->methodTable[i];
        if (!utfEquals(methodName(cls, m), "<init>")) continue;
        if (utfEquals(methodDescriptor(cls, m), "()V")) return false;
        anyConstructor = true;
    }
    return anyConstructor;
}

ObjectRef VmStartApp(const char *className) {
    if (!vmInitialized) return 0;
    stringClass = getClass(createUtfString("java/lang/String"));
    if (!stringClass) {
        if (classNotFound("mivo/lang/String")) {
            startProblem("the class library is missing: no mivo/lang/String in %s",
                         describeClassSearch().c_str());
        }
        return 0;
    }
    VmClass *appClass = getClass(createUtfString(className));
    if (!appClass) {
        if (classNotFound(className)) {
            startProblem("class %s was not found: looked for %s.class in %s", className, className,
                         describeClassSearch().c_str());
            if (std::strchr(className, '.') && !std::strchr(className, '/')) {
                std::string slashed(className);
                std::replace(slashed.begin(), slashed.end(), '.', '/');
                startProblem("class names are written with slashes: %s", slashed.c_str());
            }
        }
        return 0;
    }
    VmClass *mainWindowClass = getClass(createUtfString("mivo/ui/MainWindow"));
    if (!compatible(appClass, mainWindowClass)) {
        if (mainWindowClass) {
            startProblem(
                "class %s does not extend mivo/ui/MainWindow, so it cannot run as an "
                "application",
                className);
        }
        return 0;
    }
    if (classAccess(appClass) & ACC_ABSTRACT) {
        startProblem("class %s is abstract, so no object of it can be made", className);
        return 0;
    }
    if (lacksNoArgConstructor(appClass)) {
        startProblem(
            "class %s has no constructor without arguments, so no object of it can be "
            "made",
            className);
        return 0;
    }
    ObjectRef object = createObject(appClass);
    if (!object) return 0;
    if (pushObject(object) != 0) return 0;
    runNoArgMethod(appClass, "<init>", true, object);
    runNoArgMethod(appClass, "onStart", false, object);
    return object;
}

void VmStopApp(ObjectRef object) {
    if (!vmInitialized || !object) return;
    VmClass *cls = objectClass(objectPtr(object));
    if (cls) runNoArgMethod(cls, "onExit", false, object);
    popObject();
}

void VmFree() {
    if (!vmInitialized) return;
    resetThreadedTier();
    freeObjectHeap();
    std::free(vmStack);
    std::free(nmStack);
    std::free(classHeap);
    vmStack = nullptr;
    nmStack = nullptr;
    classHeap = nullptr;
    std::memset(classHashList, 0, sizeof classHashList);
    stringClass = nullptr;
    vmInitialized = 0;
}

// Appends `text` to the 40-byte field `dst` (holding `used` characters) within 39 characters.
static size_t appendCut(char *dst, size_t used, const char *text, size_t length) {
    size_t room = 39 - used;
    size_t n = length < room ? length : room;
    std::memcpy(dst + used, text, n);
    dst[used + n] = 0;
    return used + n;
}

// For an error that a start-up option can prevent: the line naming the option, the size in
// force and a larger one.
static void reportLimit(uint16_t code) {
    struct Limit {
        const char *area;
        char option;
        uint64_t bytes;
    };
    Limit limit;
    switch (code) {
        case ERR_StackOverflow:
            limit = {"VM stack", 's', uint64_t{4} * static_cast<uint32_t>(vmStackSize)};
            break;
        case ERR_NativeStackOverflow:
            limit = {"native stack", 't', uint64_t{4} * static_cast<uint32_t>(nmStackSize)};
            break;
        case ERR_OutOfObjectMemory:
            limit = {"object heap", 'm', heap.memSize};
            break;
        case ERR_OutOfClassMemory:
            limit = {"class heap", 'l', classHeapSize};
            break;
        default:
            return;
    }
    const uint64_t larger = limit.bytes < 4096 ? 4096 : 2 * limit.bytes;
    std::fprintf(stderr, "  the %s holds %llu bytes; raise it with /%c (for example /%c %llu)\n",
                 limit.area, static_cast<unsigned long long>(limit.bytes), limit.option,
                 limit.option, static_cast<unsigned long long>(larger));
}

static void reportError() {
    if (!vmReportErrors) return;
    std::fprintf(stderr, "mivo: error: %s\n", errorMessages[vmStatus.errorCode - 1]);
    printVmStackTrace(stderr);
    if (vmStatus.subjectClass[0]) std::fprintf(stderr, "  class: %s\n", vmStatus.subjectClass);
    if (vmStatus.detail[0]) std::fprintf(stderr, "  detail: %s\n", vmStatus.detail);
    reportLimit(vmStatus.errorCode);
}

bool vmErrorReportPending() {
    return reportPending;
}

void vmFlushErrorReport() {
    if (!reportPending) return;
    reportPending = false;
    reportError();
}

void VmError(uint16_t code, VmClass *cls, const UtfString *detail1, const UtfString *detail2) {
    if (vmStatus.errorCode != 0) return;
    vmStatus.errorCode = code;
    // The running frame's class and method are the two words below vmStackPtr (class-heap
    // offsets); an entry link of zero words means no method runs yet.
    uint32_t classWord = vmStackPtr > 1 ? static_cast<uint32_t>(vmStack[vmStackPtr - 1]) : 0;
    uint32_t methodWord = vmStackPtr > 1 ? static_cast<uint32_t>(vmStack[vmStackPtr - 2]) : 0;
    if (classHeap && classWord >= 4 && classWord < classHeapUsed && methodWord >= 4 &&
        methodWord < classHeapUsed) {
        VmClass *frameClass = classHeapRecord<VmClass>(classWord);
        VmClassMethod *frameMethod = classHeapRecord<VmClassMethod>(methodWord);
        UtfString name = className(frameClass);
        appendCut(vmStatus.frameClass, 0, name.bytes, name.length);
        UtfString mname = methodName(frameClass, frameMethod);
        UtfString mdesc = methodDescriptor(frameClass, frameMethod);
        size_t used = appendCut(vmStatus.frameMethod, 0, mname.bytes, mname.length);
        appendCut(vmStatus.frameMethod, used, mdesc.bytes, mdesc.length);
    }
    if (cls) {
        UtfString name = className(cls);
        appendCut(vmStatus.subjectClass, 0, name.bytes, name.length);
    }
    size_t used = 0;
    if (detail1 && detail1->bytes)
        used = appendCut(vmStatus.detail, 0, detail1->bytes, detail1->length);
    if (detail2 && detail2->bytes)
        appendCut(vmStatus.detail, used, detail2->bytes, detail2->length);
    if (interpreterRunning()) {
        reportPending = vmReportErrors;
    } else {
        reportError();
    }
}

void VmQuickError(uint16_t code) {
    VmError(code, nullptr, nullptr, nullptr);
}
