// The error record: VmError keeps the first failure of a run and reports it on standard error,
// at once or, while the interpreter runs, when its outermost invocation ends.
#include "state/errors.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "state/settings.h"
#include "state/vm_state.h"

const char *const errorMessages[22] = {
#define MIVO_ERROR_TEXT(name, code, text) text,
    MIVO_ERRORS(MIVO_ERROR_TEXT)
#undef MIVO_ERROR_TEXT
};

VmStatus vmStatus;
bool vmReportErrors = true;

namespace {

ErrorHooks hooks{};
// An error raised while the interpreter runs is written once its invocations have ended.
bool reportPending = false;
// The first line of a stop's report (VmStopError).
char stopHeadline[200];
// The recorded error's sentence (VmErrorExplained), kept apart from the record, whose fields
// the 39-character limit cuts.
char explanation[400];

// For an error that a start-up option can prevent: the line naming the option, the size in
// force and a larger one. The size suggested is twice the larger of the size in force and the
// default, so that it never falls below either: a heap that ran out at 100 bytes is not sent to
// a size that fails again, nor one below the default that a mistyped number left behind.
void reportLimit(uint16_t code) {
    struct Limit {
        const char *area;
        char option;
        uint64_t bytes;
        uint64_t defaultBytes;
    };
    Limit limit;
    switch (code) {
        case ERR_StackOverflow:
            limit = {"VM stack", 's', uint64_t{4} * static_cast<uint32_t>(vmStackSize),
                     kDefaultVmStackBytes};
            break;
        case ERR_NativeStackOverflow:
            limit = {"native stack", 't', uint64_t{4} * static_cast<uint32_t>(nmStackSize),
                     kDefaultNativeStackBytes};
            break;
        case ERR_OutOfObjectMemory:
            limit = {"object heap", 'm', hooks.objectHeapBytes ? hooks.objectHeapBytes() : 0,
                     kDefaultObjectHeapBytes};
            break;
        case ERR_OutOfClassMemory:
            limit = {"class heap", 'l', classHeapSize, kDefaultClassHeapBytes};
            break;
        default:
            return;
    }
    const uint64_t larger = 2 * std::max(limit.bytes, limit.defaultBytes);
    std::fprintf(stderr, "  the %s holds %llu bytes; raise it with /%c (for example /%c %llu)\n",
                 limit.area, static_cast<unsigned long long>(limit.bytes), limit.option,
                 limit.option, static_cast<unsigned long long>(larger));
}

void reportError() {
    if (!vmReportErrors) return;
    if (vmStatus.errorCode == ERR_Stopped && stopHeadline[0]) {
        std::fprintf(stderr, "mivo: %s\n", stopHeadline);
    } else {
        std::fprintf(stderr, "mivo: error: %s\n", errorMessages[vmStatus.errorCode - 1]);
    }
    if (hooks.printStackTrace) hooks.printStackTrace(stderr);
    if (explanation[0]) {
        // The sentence names whatever class it concerns.
        std::fprintf(stderr, "  detail: %s\n", explanation);
    } else {
        if (vmStatus.subjectClass[0]) std::fprintf(stderr, "  class: %s\n", vmStatus.subjectClass);
        if (vmStatus.detail[0]) std::fprintf(stderr, "  detail: %s\n", vmStatus.detail);
    }
    reportLimit(vmStatus.errorCode);
}

}  // namespace

void clearErrorRecord() {
    std::memset(&vmStatus, 0, sizeof vmStatus);
    explanation[0] = 0;
    reportPending = false;
    stopHeadline[0] = 0;
}

void setErrorHooks(const ErrorHooks &registered) {
    hooks = registered;
}

size_t appendToStatusField(char *field, size_t used, const char *text, size_t length) {
    size_t room = 39 - used;
    size_t n = length < room ? length : room;
    std::memcpy(field + used, text, n);
    field[used + n] = 0;
    return used + n;
}

bool vmErrorReportPending() {
    return reportPending;
}

void vmFlushErrorReport() {
    if (!reportPending) return;
    reportPending = false;
    reportError();
}

namespace {

// Records the first error of a run; `explanation` already holds its sentence, or nothing.
void recordError(uint16_t code, VmClass *cls, const UtfString *detail1, const UtfString *detail2) {
    vmStatus.errorCode = code;
    if (hooks.nameClasses) hooks.nameClasses(vmStatus, cls);
    size_t used = 0;
    if (detail1 && detail1->bytes)
        used = appendToStatusField(vmStatus.detail, 0, detail1->bytes, detail1->length);
    if (detail2 && detail2->bytes)
        used = appendToStatusField(vmStatus.detail, used, detail2->bytes, detail2->length);
    if (used == 0 && explanation[0])
        appendToStatusField(vmStatus.detail, 0, explanation, std::strlen(explanation));
    if (hooks.interpreterRunning && hooks.interpreterRunning()) {
        reportPending = vmReportErrors;
    } else {
        reportError();
    }
}

}  // namespace

void VmError(uint16_t code, VmClass *cls, const UtfString *detail1, const UtfString *detail2) {
    if (vmStatus.errorCode != 0) return;
    explanation[0] = 0;
    recordError(code, cls, detail1, detail2);
}

void VmErrorExplained(uint16_t code, VmClass *cls, const UtfString *detail1,
                      const UtfString *detail2, const char *format, ...) {
    if (vmStatus.errorCode != 0) return;
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(explanation, sizeof explanation, format, args);
    va_end(args);
    // Names from a class file can be as long as it likes: a cut sentence says so.
    if (length >= static_cast<int>(sizeof explanation))
        std::memcpy(explanation + sizeof explanation - 4, "...", 4);
    recordError(code, cls, detail1, detail2);
}

const char *vmErrorExplanation() {
    return vmStatus.errorCode ? explanation : "";
}

void VmQuickError(uint16_t code) {
    VmError(code, nullptr, nullptr, nullptr);
}

void VmStopError(const char *headline) {
    if (vmStatus.errorCode != 0) return;
    std::snprintf(stopHeadline, sizeof stopHeadline, "%s", headline);
    VmQuickError(ERR_Stopped);
}
