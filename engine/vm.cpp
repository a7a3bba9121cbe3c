// The VM's lifecycle: VmInit allocates the memory areas and registers the engine's hooks with
// the layers below, VmStartApp creates the application's object, VmStopApp and VmFree end it.
#include "engine/vm.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/frames.h"
#include "engine/interpreter.h"
#include "engine/threaded.h"
#include "loader/archive.h"
#include "loader/classes.h"
#include "loader/methods.h"
#include "memory/heap.h"

namespace {

// The running frame's class and method are the two words below vmStackPtr (class-heap offsets);
// an entry link of zero words means no method runs yet.
void nameErrorClasses(VmStatus &record, VmClass *subject) {
    uint32_t classWord = vmStackPtr > 1 ? static_cast<uint32_t>(vmStack[vmStackPtr - 1]) : 0;
    uint32_t methodWord = vmStackPtr > 1 ? static_cast<uint32_t>(vmStack[vmStackPtr - 2]) : 0;
    if (classHeap && classWord >= 4 && classWord < classHeapUsed && methodWord >= 4 &&
        methodWord < classHeapUsed) {
        VmClass *frameClass = classHeapRecord<VmClass>(classWord);
        VmClassMethod *frameMethod = classHeapRecord<VmClassMethod>(methodWord);
        UtfString name = className(frameClass);
        appendToStatusField(record.frameClass, 0, name.bytes, name.length);
        UtfString mname = methodName(frameClass, frameMethod);
        UtfString mdesc = methodDescriptor(frameClass, frameMethod);
        size_t used = appendToStatusField(record.frameMethod, 0, mname.bytes, mname.length);
        appendToStatusField(record.frameMethod, used, mdesc.bytes, mdesc.length);
    }
    if (subject) {
        UtfString name = className(subject);
        appendToStatusField(record.subjectClass, 0, name.bytes, name.length);
    }
}

void runClassInitializer(VmClass *cls, VmClassMethod *clinit) {
    executeMethod(cls, clinit, nullptr, 0);
}

// The layers below call up only through these: the error record for class names, the
// interpreter's state and the trace, the collector for the VM stack's roots and the loader for
// class initialisers.
void registerEngineHooks() {
    setErrorHooks(
        {nameErrorClasses, interpreterRunning, printVmStackTrace, [] { return heap.memSize; }});
    setVmStackMarker(markVmStackRoots);
    setClassInitializerRunner(runClassInitializer);
}

}  // namespace

void VmInit(uint32_t vmStackBytes, uint32_t nativeStackBytes, uint32_t classHeapBytes,
            uint32_t objectHeapBytes) {
    if (vmInitialized) return;
    registerEngineHooks();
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
    clearErrorRecord();
    stringClass = nullptr;
    clearInterpreterCaches();
    clearClassLoadLog();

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

const char *runningCallback = "";

// Runs the application's method `name` ()V on `object`. Once an error is recorded the
// application is over and nothing of it runs any more.
static void runNoArgMethod(VmClass *cls, const char *name, bool ownOnly, ObjectRef object,
                           const char *callbackName) {
    if (vmStatus.errorCode != 0) return;
    runningCallback = callbackName;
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

// What the class's own constructors allow: its objects can be made as `new C()` would make them
// only with a constructor that takes no arguments. A class file without any constructor (which
// no compiler writes) would leave its superclass's constructor unrun.
enum class Constructors { kNoArguments, kOnlyWithArguments, kNone };
static Constructors ownConstructors(VmClass *cls) {
    Constructors found = Constructors::kNone;
    for (uint32_t i = 0; i < cls->methodCount; i++) {
        const VmClassMethod *m = &cls->methodTable[i];
        if (!utfEquals(methodName(cls, m), "<init>")) continue;
        if (utfEquals(methodDescriptor(cls, m), "()V")) return Constructors::kNoArguments;
        found = Constructors::kOnlyWithArguments;
    }
    return found;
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
    switch (ownConstructors(appClass)) {
        case Constructors::kNoArguments:
            break;
        case Constructors::kOnlyWithArguments:
            startProblem(
                "class %s has no constructor without arguments, so no object of it can be "
                "made",
                className);
            return 0;
        case Constructors::kNone:
            startProblem(
                "class %s has no constructor at all (its class file declares no <init>), so "
                "no object of it can be made",
                className);
            return 0;
    }
    ObjectRef object = createObject(appClass);
    if (!object) return 0;
    if (pushObject(object) != 0) return 0;
    runNoArgMethod(appClass, "<init>", true, object, "constructor");
    runNoArgMethod(appClass, "onStart", false, object, "onStart");
    return object;
}

void VmStopApp(ObjectRef object) {
    if (!vmInitialized || !object) return;
    VmClass *cls = objectClass(objectPtr(object));
    if (cls) runNoArgMethod(cls, "onExit", false, object, "onExit");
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
