// Answering a debugger's commands from the VM's class table. The VM has one thread, "main" in
// the group "main"; commands this agent does not serve answer NOT_IMPLEMENTED.
#include "debug/jdwp_session.h"

#include <algorithm>
#include <cstring>

#include "engine/frames.h"
#include "engine/interpreter.h"
#include "engine/threaded.h"
#include "engine/verifier.h"
#include "engine/verifier_types.h"
#include "loader/debug_info.h"
#include "memory/arrays.h"
#include "memory/heap.h"
#include "state/errors.h"
#include "state/vm_state.h"

namespace {

// JDWP error codes this session answers with; handle() falls back to kNotImplemented for any
// command set or command without a case, and a reply whose error is not kNone carries no data.
enum : uint16_t {
    kNone = 0,
    kInvalidThread = 10,
    kInvalidThreadGroup = 11,
    kThreadNotSuspended = 13,
    kInvalidObject = 20,
    kInvalidClass = 21,
    kInvalidMethodId = 23,
    kInvalidLocation = 24,
    kInvalidFieldId = 25,
    kInvalidFrameId = 30,
    kTypeMismatch = 34,
    kInvalidSlot = 35,
    kInvalidIndex = 503,
    kInvalidLength = 504,
    kNotImplemented = 99,
    kOutOfMemory = 110,
    kAbsentInformation = 101,
    kInvalidEventType = 102,
    kIllegalArgument = 103,
};

// JDWP event kinds. The same values serve as the event kind in an EventRequest.Set command and as
// the kind byte written before each event of a composite event packet.
enum : uint8_t {
    kEventSingleStep = 1,
    kEventBreakpoint = 2,
    kEventException = 4,
    kEventThreadStart = 6,
    kEventThreadDeath = 7,
    kEventClassPrepare = 8,
    kEventClassUnload = 9,
    kEventVmStart = 90,
    kEventVmDeath = 99,
};

// JDWP type tags written before every reference type ID. kTypeArray, further down, is the third
// tag, used for arrays, which have no VmClass.
constexpr uint8_t kTypeClass = 1;
constexpr uint8_t kTypeInterface = 2;
constexpr uint32_t kStatusReady = 7;  // verified, prepared, initialised
// Suspend policies; when several requests fire together, the packet carries the largest of their
// policies, so any one request asking for kSuspendAll stops the VM.
constexpr uint8_t kSuspendAll = 2;
constexpr uint8_t kSuspendNone = 0;

// The one thread and its group, the types the debugger sees them as (the VM has no such
// classes), and above them the classes' IDs.
constexpr uint64_t kThreadId = 1;
// Fixed object and type IDs sit below kFirstClassId so that no class ID can equal one of them.
constexpr uint64_t kGroupId = 2;
constexpr uint64_t kThreadTypeId = 3;
constexpr uint64_t kGroupTypeId = 4;
constexpr uint64_t kExceptionObjectId = 5;
// Loaded classes get IDs from this value up in the order classId first meets them: the first class
// the debugger hears of is 16, the next 17.
constexpr uint64_t kFirstClassId = 16;
// The Java exception classes VM errors are shown as (the VM has none): this base plus their
// place in kExceptionNames; the first is their common superclass.
constexpr uint64_t kExceptionTypeBase = uint64_t{1} << 41;
// The order here is the index exceptionForError returns and exceptionTypeOf decodes, so an entry
// cannot be moved without changing both.
constexpr const char *kExceptionNames[] = {
    "java/lang/Throwable",
    "java/lang/NullPointerException",
    "java/lang/ArrayIndexOutOfBoundsException",
    "java/lang/ArithmeticException",
    "java/lang/ClassCastException",
    "java/lang/StackOverflowError",
    "java/lang/OutOfMemoryError",
    "java/lang/NoClassDefFoundError",
    "java/lang/NoSuchMethodError",
    "java/lang/NoSuchFieldError",
    "java/lang/InternalError",
};
// Eleven entries, so the synthetic exception IDs run from kExceptionTypeBase to kExceptionTypeBase
// + 10.
constexpr uint64_t kExceptionTypeCount = sizeof kExceptionNames / sizeof kExceptionNames[0];

// The exception a VM error is shown as (its place in kExceptionNames), 0 for none.
int exceptionForError(uint16_t errorCode) {
    // ERR_Stopped yields 0, which makes vmFault send nothing; any code not listed falls to
    // InternalError at index 10.
    switch (errorCode) {
        case ERR_NullObjectAccess:
        case ERR_NullArrayAccess:
            return 1;
        case ERR_IndexOutOfRange:
            return 2;
        case ERR_DivideByZero:
            return 3;
        case ERR_BadClassCast:
            return 4;
        case ERR_StackOverflow:
        case ERR_NativeStackOverflow:
            return 5;
        case ERR_OutOfObjectMemory:
        case ERR_OutOfClassMemory:
            return 6;
        case ERR_CantFindClass:
            return 7;
        case ERR_CantFindMethod:
            return 8;
        case ERR_CantFindField:
            return 9;
        case ERR_Stopped:
            return 0;
        default:
            return 10;
    }
}

// The synthetic exception type an ID names, -1 for other IDs.
int exceptionTypeOf(uint64_t id) {
    // The subtraction is only reached once id is at least the base, so it cannot wrap; for example
    // kExceptionTypeBase + 3 gives 3, ArithmeticException.
    if (id < kExceptionTypeBase || id - kExceptionTypeBase >= kExceptionTypeCount) return -1;
    return static_cast<int>(id - kExceptionTypeBase);
}
// Array types: this base plus the array's type code (the VM keeps no element class).
constexpr uint64_t kArrayTypeBase = uint64_t{1} << 40;
// JDWP's tag for an array reference type, written by ObjectReference.ReferenceType for objects
// without a class.
constexpr uint8_t kTypeArray = 3;

// The signature of an array of the VM's type code, "" for none.
const char *arraySignature(int32_t type) {
    // Arrays of objects and arrays of arrays both show as Object[], since the VM does not record
    // their element class.
    switch (type) {
        case ARRAY_OBJECT:
        case ARRAY_ARRAY:
            return "[Ljava/lang/Object;";
        case ARRAY_BOOLEAN:
            return "[Z";
        case ARRAY_CHAR:
            return "[C";
        case ARRAY_FLOAT:
            return "[F";
        case ARRAY_BYTE:
            return "[B";
        case ARRAY_SHORT:
            return "[S";
        case ARRAY_INT:
            return "[I";
        default:
            return "";
    }
}

// The signature of a synthetic array type ID, null for other IDs.
const char *arrayTypeSignature(uint64_t id) {
    // The ID is decoded as kArrayTypeBase plus a VM array type code; IDs above the base plus
    // ARRAY_INT, or codes arraySignature does not know, give null.
    if (id <= kArrayTypeBase || id - kArrayTypeBase > ARRAY_INT) return nullptr;
    const char *signature = arraySignature(static_cast<int32_t>(id - kArrayTypeBase));
    return *signature ? signature : nullptr;
}

// The start of the instruction that holds `offset`, or -1 when the code has none there.
int64_t instructionStart(const VmClassMethod *method, uint32_t offset) {
    // Walks the code from offset 0 instruction by instruction, so an offset inside an operand maps
    // back to its instruction; with lengths 1, 3 and 1 at 0, 1 and 4, offset 2 gives 1.
    const uint8_t *code = codeStart(method->body.code);
    const uint32_t length = codeLength(method->body.code);
    for (uint32_t pos = 0; pos < length;) {
        // A zero length means the decoder cannot step past the byte at pos, and the walk stops
        // with -1 rather than looping forever.
        const uint32_t n = instructionLength(code, pos, length);
        if (n == 0) return -1;
        if (offset < pos + n) return pos;
        pos += n;
    }
    return -1;
}

// Copies exactly length bytes, so the result does not depend on a terminating zero in the class
// data.
std::string utfText(UtfString s) {
    return std::string(s.bytes, s.length);
}

bool isInterface(VmClass *cls) {
    // 0x0200 is the class file's ACC_INTERFACE access flag.
    return (classAccess(cls) & 0x0200) != 0;
}

// The loaded classes, bucket by bucket.
template <typename F>
void forEachClass(F visit) {
    // Visits every chain of the class hash table; the order is the table's, not the load order.
    for (VmClass *bucket : classHashList) {
        for (VmClass *cls = bucket; cls; cls = cls->hashNext) {
            // Only entries whose loaded flag is 1 are visited, so the debugger never sees a class
            // that is not yet fully loaded.
            if (cls->loaded == 1) visit(cls);
        }
    }
}

// "java/lang/String" for a descriptor's class name written as the library names it, so that
// the descriptors the debugger sees are Java's too.
std::string javaDescriptor(UtfString descriptor) {
    // Rewrites each occurrence inside a whole descriptor; for example "(Lmivo/lang/String;)V"
    // becomes "(Ljava/lang/String;)V". Each pattern ends in ';', so "Lmivo/lang/String;" cannot
    // match inside "Lmivo/lang/StringBuffer;".
    std::string text = utfText(descriptor);
    static const char *const kRenamed[][2] = {
        {"Lmivo/lang/StringBuffer;", "Ljava/lang/StringBuffer;"},
        {"Lmivo/lang/String;", "Ljava/lang/String;"},
        {"Lmivo/lang/Object;", "Ljava/lang/Object;"}};
    for (const auto &pair : kRenamed) {
        // The search resumes after the text just inserted, so a replacement is never scanned
        // again.
        for (size_t at = text.find(pair[0]); at != std::string::npos; at = text.find(pair[0], at)) {
            text.replace(at, std::strlen(pair[0]), pair[1]);
            at += std::strlen(pair[1]);
        }
    }
    return text;
}

// A ClassMatch pattern: a dotted name, or one with '*' at its start or its end.
bool classMatches(const std::string &name, const std::string &pattern) {
    // A leading '*' matches by suffix: "*.Main" matches "app.Main"; the '*' itself is dropped
    // before the compare.
    if (!pattern.empty() && pattern.front() == '*') {
        const std::string tail = pattern.substr(1);
        return name.size() >= tail.size() &&
               name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    }
    if (!pattern.empty() && pattern.back() == '*') {
        // A trailing '*' matches by prefix without the '*': "java.*" matches "java.lang.String"
        // through its "java." start.
        return name.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    }
    // Without a '*' at either end the whole dotted name must be equal; an empty pattern only
    // matches an empty name.
    return name == pattern;
}

// Converts internal names with '/' to the dotted form that ClassMatch and ClassExclude patterns
// are written in.
std::string dottedName(const std::string &name) {
    std::string dotted = name;
    for (char &c : dotted) {
        if (c == '/') c = '.';
    }
    return dotted;
}

}  // namespace

// The three library classes are renamed to their Java names so that signatures, ClassesBySignature
// lookups and String checks agree with what the debugger expects; other names pass through
// unchanged.
std::string javaClassName(VmClass *cls) {
    const std::string name = utfText(className(cls));
    if (name == "mivo/lang/Object") return "java/lang/Object";
    if (name == "mivo/lang/String") return "java/lang/String";
    if (name == "mivo/lang/StringBuffer") return "java/lang/StringBuffer";
    return name;
}

// A request's Count modifier: the events to let pass before the one reported, after which the
// request reports no more.
template <typename R>
bool countAllows(R &request) {
    // An expired request never reports again, even though it stays in requests_ until the debugger
    // clears it.
    if (request.expired) return false;
    // A count of 0 means no Count modifier was given, and every matching event is reported.
    if (request.count == 0) return true;
    // With a count of 3 the first two calls decrement to 2 and 1 and return false; the third
    // reaches 0, marks the request expired and reports.
    if (--request.count > 0) return false;
    request.expired = true;
    return true;
}

// Looks the class up linearly in classes_ and appends it when absent, so a class keeps the same ID
// for the whole session; the ID is kFirstClassId plus its position.
uint64_t JdwpSession::classId(VmClass *cls) {
    for (size_t i = 0; i < classes_.size(); i++) {
        if (classes_[i] == cls) return kFirstClassId + i;
    }
    classes_.push_back(cls);
    return kFirstClassId + classes_.size() - 1;
}

// The inverse of classId; an ID below kFirstClassId or past the classes handed out so far gives
// null, which callers answer with kInvalidClass.
VmClass *JdwpSession::classFromId(uint64_t id) const {
    if (id < kFirstClassId || id - kFirstClassId >= classes_.size()) return nullptr;
    return classes_[id - kFirstClassId];
}

// Writes the type tag, ID, signature and status of one class as AllClasses needs them; withGeneric
// adds the empty generic signature that the WithGeneric variants expect.
void JdwpSession::writeClass(JdwpOutput &out, VmClass *cls, bool withGeneric) {
    out.u8(isInterface(cls) ? kTypeInterface : kTypeClass);
    out.u64(classId(cls));
    out.utf("L" + javaClassName(cls) + ";");
    // No generic signatures are kept, so an empty string is sent in their place.
    if (withGeneric) out.utf("");
    out.u32(kStatusReady);
}

// Every command gets exactly one reply with the debugger's packet id; on error the collected
// output is dropped so a half-written answer is never sent.
void JdwpSession::reply(uint32_t id, uint16_t error, const JdwpOutput &out) {
    send_(jdwpReplyPacket(id, error, error == kNone ? out.bytes : std::vector<uint8_t>()));
}

void JdwpSession::handle(const JdwpPacket &packet) {
    // A reply packet coming from the debugger needs no answer of its own and is ignored.
    if (packet.flags & kJdwpReplyFlag) return;
    JdwpInput in(packet.data);
    JdwpOutput out;
    uint16_t error = kNotImplemented;
    // Each JDWP command set goes to its handler, which reads arguments from in, writes the answer
    // to out and returns the error code for the reply.
    switch (packet.commandSet) {
        case 1:
            error = virtualMachine(packet.command, in, out);
            break;
        case 2:
            error = referenceType(packet.command, in, out);
            break;
        case 3:
            error = classType(packet.command, in, out);
            break;
        case 6:
            error = method(packet.command, in, out);
            break;
        case 9:
            error = objectReference(packet.command, in, out);
            break;
        case 10:
            error = stringReference(packet.command, in, out);
            break;
        case 11:
            error = threadReference(packet.command, in, out);
            break;
        case 13:
            error = arrayReference(packet.command, in, out);
            break;
        case 16:
            error = stackFrame(packet.command, in, out);
            break;
        case 12:
            error = threadGroupReference(packet.command, in, out);
            break;
        case 15:
            error = eventRequest(packet.command, in, out);
            break;
        default:
            break;
    }
    // A command cut short is answered as one with a bad argument, never from half its data.
    if (error == kNone && !in.ok) error = kIllegalArgument;
    reply(packet.id, error, out);
}

// Commands about the VM as a whole; several answer from constants since the VM has one thread, one
// group and no optional capabilities.
uint16_t JdwpSession::virtualMachine(uint8_t command, JdwpInput &in, JdwpOutput &out) {
    switch (command) {
        case 1:  // Version
            // Description, JDWP major and minor version, VM version and VM name, in the order the
            // Version reply lays them out.
            out.utf("Mivo virtual machine for handheld-style Java applications");
            out.u32(1);
            out.u32(8);
            out.utf("1.0");
            out.utf("Mivo");
            return kNone;
        // The debugger asks by "L...;" signature; matching loaded classes come first, then at most
        // one synthetic exception type with that name.
        case 2: {  // ClassesBySignature
            const std::string signature = in.utf();
            std::vector<VmClass *> found;
            forEachClass([&](VmClass *cls) {
                if ("L" + javaClassName(cls) + ";" == signature) found.push_back(cls);
            });
            // The synthetic exception types are always offered, even though no class of the VM
            // carries their names.
            int exception = -1;
            for (uint64_t i = 0; i < kExceptionTypeCount; i++) {
                if ("L" + std::string(kExceptionNames[i]) + ";" == signature)
                    exception = static_cast<int>(i);
            }
            // The count must equal the entries written below or the debugger will misread the rest
            // of the reply.
            out.u32(static_cast<uint32_t>(found.size() + (exception >= 0 ? 1 : 0)));
            for (VmClass *cls : found) {
                out.u8(isInterface(cls) ? kTypeInterface : kTypeClass);
                out.u64(classId(cls));
                out.u32(kStatusReady);
            }
            if (exception >= 0) {
                out.u8(kTypeClass);
                out.u64(kExceptionTypeBase + static_cast<uint64_t>(exception));
                out.u32(kStatusReady);
            }
            return kNone;
        }
        // Both variants list every loaded class followed by all eleven synthetic exception types;
        // only the empty generic signature differs.
        case 3:     // AllClasses
        case 20: {  // AllClassesWithGeneric
            std::vector<VmClass *> all;
            forEachClass([&](VmClass *cls) { all.push_back(cls); });
            // The total counts the synthetic exception types too, matching the second loop below.
            out.u32(static_cast<uint32_t>(all.size() + kExceptionTypeCount));
            for (VmClass *cls : all) writeClass(out, cls, command == 20);
            for (uint64_t i = 0; i < kExceptionTypeCount; i++) {
                out.u8(kTypeClass);
                out.u64(kExceptionTypeBase + i);
                out.utf("L" + std::string(kExceptionNames[i]) + ";");
                if (command == 20) out.utf("");
                out.u32(kStatusReady);
            }
            return kNone;
        }
        case 4:  // AllThreads
            out.u32(1);
            out.u64(kThreadId);
            return kNone;
        case 5:  // TopLevelThreadGroups
            out.u32(1);
            out.u64(kGroupId);
            return kNone;
        // The flag is read by the agent after the reply goes out; it then closes the connection
        // and the VM runs on.
        case 6:  // Dispose
            disposed = true;
            resume();
            return kNone;
        // Eight bytes each, matching the u64 IDs written everywhere in this file.
        case 7:  // IDSizes: field, method, object, reference type, frame
            for (int i = 0; i < 5; i++) out.u32(8);
            return kNone;
        // Only the flag is set here; the agent's serve loop waits while it holds.
        case 8:  // Suspend
            suspended = true;
            return kNone;
        case 9:  // Resume
            resume();
            return kNone;
        // The reply is sent first; the agent then sees exitRequested and ends the process with
        // exitCode.
        case 10:  // Exit
            exitCode = static_cast<int32_t>(in.u32());
            exitRequested = true;
            suspended = false;
            return kNone;
        case 11: {  // CreateString
            const std::string text = in.utf();
            if (!in.ok) return kIllegalArgument;
            // The VM's Strings hold 8-bit characters: the text's, decoded from (modified)
            // UTF-8, with '?' for those above 0xFF.
            std::string bytes;
            // Decodes one character per pass: i advances by the number of bytes the lead byte
            // announced.
            for (size_t i = 0; i < text.size();) {
                const uint8_t lead = static_cast<uint8_t>(text[i]);
                uint32_t c = lead;
                size_t n = 1;
                // A three-byte sequence needs both continuation bytes present; "€" (E2 82 AC)
                // decodes to 0x20AC and becomes '?', while a lead byte with bytes missing is kept
                // as one character.
                if (lead >= 0xE0 && i + 2 < text.size()) {
                    c = ((lead & 0x0Fu) << 12) | ((text[i + 1] & 0x3Fu) << 6) |
                        (text[i + 2] & 0x3Fu);
                    n = 3;
                } else if (lead >= 0xC0 && i + 1 < text.size()) {
                    // Two-byte form: "é" as C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, which fits the
                    // VM's 8-bit characters.
                    c = ((lead & 0x1Fu) << 6) | (text[i + 1] & 0x3Fu);
                    n = 2;
                }
                bytes += static_cast<char>(c <= 0xFF ? c : '?');
                i += n;
            }
            // The error state before the allocation tells a failure caused by this command apart
            // from one the application already had.
            const uint16_t before = vmStatus.errorCode;
            const ObjectRef made =
                createStringFromUtf(bytes.data(), static_cast<int>(bytes.size()));
            if (made == 0) {
                // A full heap is the application's to meet, not the debugger's.
                if (before == 0) clearErrorRecord();
                return kOutOfMemory;
            }
            // The new String's ID is registered in known_ through objectId, so later commands can
            // use it.
            out.u64(objectId(made));
            return kNone;
        }
        // Seven false booleans, one per capability of the original Capabilities reply.
        case 12:  // Capabilities: none of the optional ones
            for (int i = 0; i < 7; i++) out.u8(0);
            return kNone;
        case 17:  // CapabilitiesNew
            for (int i = 0; i < 32; i++) out.u8(0);
            return kNone;
        // Base directory, then empty classpath and boot classpath lists.
        case 13:  // ClassPaths: the classes come from archives, not from a path
            out.utf("");
            out.u32(0);
            out.u32(0);
            return kNone;
        // Events are sent as they happen, so holding and releasing them needs nothing done.
        case 15:  // HoldEvents
        case 16:  // ReleaseEvents
            return kNone;
        default:
            return kNotImplemented;
    }
}

// The reference type ID is read once; the synthetic thread, group, array and exception types are
// answered by syntheticType before any class lookup.
uint16_t JdwpSession::referenceType(uint8_t command, JdwpInput &in, JdwpOutput &out) {
    const uint64_t id = in.u64();
    if (!in.ok) return kIllegalArgument;
    // IDs 3 and 4 are the types of the one thread and its group, which the VM has no classes for.
    if (id == kThreadTypeId || id == kGroupTypeId) {
        return syntheticType(
            command, id == kThreadTypeId ? "Ljava/lang/Thread;" : "Ljava/lang/ThreadGroup;", out);
    }
    // Array types are recognised by their ID range and answered from their signature alone.
    if (const char *array = arrayTypeSignature(id)) return syntheticType(command, array, out);
    // Exception types are recognised by their ID range; the signature string lives only for the
    // call.
    if (const int type = exceptionTypeOf(id); type >= 0) {
        return syntheticType(command, ("L" + std::string(kExceptionNames[type]) + ";").c_str(),
                             out);
    }
    // Anything else must be a class ID handed out by classId.
    VmClass *cls = classFromId(id);
    if (!cls) return kInvalidClass;
    switch (command) {
        case 1:   // Signature
        case 13:  // SignatureWithGeneric
            out.utf("L" + javaClassName(cls) + ";");
            if (command == 13) out.utf("");
            return kNone;
        // A null object ID, which JDWP reads as the bootstrap loader.
        case 2:  // ClassLoader: the VM's own, which the protocol calls the bootstrap loader
            out.u64(0);
            return kNone;
        case 3:  // Modifiers
            out.u32(classAccess(cls));
            return kNone;
        case 4:     // Fields
        case 14: {  // FieldsWithGeneric
            // Fields are listed in fieldTable order, and each field's ID encodes that position for
            // fieldFromId.
            out.u32(cls->fieldCount);
            for (uint16_t i = 0; i < cls->fieldCount; i++) {
                const VmClassField &field = cls->fieldTable[i];
                out.u64(fieldId(cls, i));
                // In a class file field_info the name index follows the 2-byte access flags, and
                // the descriptor index follows that at offset 4.
                out.utf(utfText(getUtfString(cls, readU16(field.fieldInfo + 2))));
                // Descriptors go through javaDescriptor so field types name java/lang classes
                // instead of the library's own.
                out.utf(javaDescriptor(getUtfString(cls, readU16(field.fieldInfo + 4))));
                if (command == 14) out.utf("");
                out.u32(fieldAccess(&field));
            }
            return kNone;
        }
        case 5:     // Methods
        case 15: {  // MethodsWithGeneric
            out.u32(cls->methodCount);
            for (uint16_t i = 0; i < cls->methodCount; i++) {
                const VmClassMethod *m = &cls->methodTable[i];
                // Method IDs are 1-based positions in methodTable; method() and writeLocation use
                // the same numbering.
                out.u64(i + 1u);
                out.utf(utfText(methodName(cls, m)));
                out.utf(javaDescriptor(methodDescriptor(cls, m)));
                if (command == 15) out.utf("");
                out.u32(methodAccess(m));
            }
            return kNone;
        }
        // Values of static fields only; each field ID may name a field of any loaded class, not
        // only of cls.
        case 6: {  // GetValues of static fields
            const uint32_t count = in.u32();
            // Counts above 0xFFFF are refused before the loop, so a bogus count cannot drive a
            // huge loop of writes.
            if (!in.ok || count > 0xFFFF) return kIllegalArgument;
            out.u32(count);
            for (uint32_t i = 0; i < count; i++) {
                VmClass *owner = nullptr;
                VmClassField *field = fieldFromId(in.u64(), &owner);
                if (!in.ok) return kIllegalArgument;
                if (!field || !field->isStatic) return kInvalidFieldId;
                // The first character of the field's descriptor is the JDWP value type, such as
                // 'I' for int or 'L' for an object.
                writeValue(out, getUtfString(owner, readU16(field->fieldInfo + 4)).bytes[0],
                           field->staticValue);
            }
            return kNone;
        }
        // A class without source file information answers AbsentInformation, which debuggers treat
        // as a normal case.
        case 7: {  // SourceFile
            const UtfString source = classSourceFile(cls);
            if (source.length == 0) return kAbsentInformation;
            out.utf(utfText(source));
            return kNone;
        }
        case 9:  // Status
            out.u32(kStatusReady);
            return kNone;
        case 10: {  // Interfaces: those the class file names that are loaded
            std::vector<VmClass *> found;
            // classInfo points into the class file at the access flags after the constant pool;
            // its distance from classBytes bounds the reads that follow.
            const uint32_t start = static_cast<uint32_t>(cls->classInfo - cls->classBytes);
            if (start <= cls->classSize && cls->classSize - start >= 8) {
                // Past the access flags, this_class and super_class (2 bytes each) lies
                // interfaces_count, followed by one 2-byte class index per interface.
                const uint8_t *p = cls->classInfo + 6;
                const uint16_t count = readU16(p);
                // Each entry is read only while 8 + 2 * (i + 1) bytes from classInfo stay within
                // the class file, so a truncated file stops the walk early.
                for (uint16_t i = 0; i < count && cls->classSize - start >= 8u + 2u * (i + 1u);
                     i++) {
                    const UtfString name = classRefName(cls, readU16(p + 2 + 2 * i));
                    forEachClass([&](VmClass *other) {
                        if (utfEquals(className(other), name)) found.push_back(other);
                    });
                }
            }
            out.u32(static_cast<uint32_t>(found.size()));
            for (VmClass *other : found) out.u64(classId(other));
            return kNone;
        }
        default:
            return kNotImplemented;
    }
}

// Answers for types that have no VmClass: only their signature is real, and they report no fields,
// methods or interfaces.
uint16_t JdwpSession::syntheticType(uint8_t command, const char *signature, JdwpOutput &out) {
    switch (command) {
        case 1:   // Signature
        case 13:  // SignatureWithGeneric
            out.utf(signature);
            if (command == 13) out.utf("");
            return kNone;
        case 2:  // ClassLoader
            out.u64(0);
            return kNone;
        // 1 is ACC_PUBLIC.
        case 3:  // Modifiers: public
            out.u32(1);
            return kNone;
        case 4:   // Fields
        case 5:   // Methods
        case 10:  // Interfaces
        case 14:  // FieldsWithGeneric
        case 15:  // MethodsWithGeneric
            out.u32(0);
            return kNone;
        case 7:  // SourceFile
            return kAbsentInformation;
        case 9:  // Status
            out.u32(kStatusReady);
            return kNone;
        default:
            return kNotImplemented;
    }
}

uint16_t JdwpSession::objectReference(uint8_t command, JdwpInput &in, JdwpOutput &out) {
    const uint64_t id = in.u64();
    if (!in.ok) return kIllegalArgument;
    // The thread, its group and a VM error's exception are objects of the synthetic types.
    const bool exception = id == kExceptionObjectId && exceptionType_ > 0;
    if (id == kThreadId || id == kGroupId || exception) {
        switch (command) {
            case 1:  // ReferenceType
                out.u8(kTypeClass);
                out.u64(exception ? kExceptionTypeBase + static_cast<uint64_t>(exceptionType_)
                        : id == kThreadId ? kThreadTypeId
                                          : kGroupTypeId);
                return kNone;
            case 2:  // GetValues: the exception's type has no fields
                if (!exception) return kNotImplemented;
                // The request must list no fields; an empty reply count is written only then.
                return in.u32() == 0 && in.ok ? (out.u32(0), kNone) : kInvalidFieldId;
            case 7:  // DisableCollection
            case 8:  // EnableCollection
                return kNone;
            case 9:  // IsCollected
                out.u8(0);
                return kNone;
            default:
                return kNotImplemented;
        }
    }
    // Other IDs name objects by handle and generation (objectId).
    const Var ref = objectFromId(id);
    // A null pointer here means the handle is not known, or its object was freed since its ID was
    // given out.
    Var *obj = liveObjectPtr(ref);
    // IsCollected is answered before the liveness check, since a dead object is exactly the case
    // it reports.
    if (command == 9) {  // IsCollected
        out.u8(obj ? 0 : 1);
        return kNone;
    }
    if (!obj) return kInvalidObject;
    switch (command) {
        case 1: {  // ReferenceType
            // Objects without a class are arrays, reported by their synthetic array type ID.
            VmClass *cls = objectClass(obj);
            if (!cls) {
                out.u8(kTypeArray);
                out.u64(arrayTypeId(arrayTypeOf(obj)));
            } else {
                out.u8(isInterface(cls) ? kTypeInterface : kTypeClass);
                out.u64(classId(cls));
            }
            return kNone;
        }
        case 2: {  // GetValues
            const uint32_t count = in.u32();
            if (!in.ok || count > 0xFFFF) return kIllegalArgument;
            // cls is null for arrays, which leaves only static fields readable through this
            // command.
            VmClass *cls = objectClass(obj);
            out.u32(count);
            for (uint32_t i = 0; i < count; i++) {
                VmClass *owner = nullptr;
                VmClassField *field = fieldFromId(in.u64(), &owner);
                if (!in.ok) return kIllegalArgument;
                if (!field) return kInvalidFieldId;
                const char type = getUtfString(owner, readU16(field->fieldInfo + 4)).bytes[0];
                // A static field is read from the field itself, whatever object the request named.
                if (field->isStatic) {
                    writeValue(out, type, field->staticValue);
                } else if (cls && field->slot < cls->instanceSlotCount && compatible(cls, owner)) {
                    writeValue(out, type, objectSlots(obj)[field->slot]);
                } else {
                    return kInvalidFieldId;
                }
            }
            return kNone;
        }
        case 3: {  // SetValues
            const uint32_t count = in.u32();
            if (!in.ok || count > 0xFFFF) return kIllegalArgument;
            VmClass *cls = objectClass(obj);
            for (uint32_t i = 0; i < count; i++) {
                VmClass *owner = nullptr;
                VmClassField *field = fieldFromId(in.u64(), &owner);
                if (!in.ok) return kIllegalArgument;
                if (!field) return kInvalidFieldId;
                const std::string type =
                    utfText(getUtfString(owner, readU16(field->fieldInfo + 4)));
                // readValue reads the untagged value according to the field's descriptor and
                // refuses objects of another type, so the slot never holds a value its code does
                // not expect.
                Var value = 0;
                if (const uint16_t error = readValue(in, type, false, value); error != kNone) {
                    return error;
                }
                if (field->isStatic) {
                    field->staticValue = value;
                } else if (cls && field->slot < cls->instanceSlotCount && compatible(cls, owner)) {
                    // Re-read: the value's check may not move objects, but stay on the safe side.
                    objectSlots(liveObjectPtr(ref))[field->slot] = value;
                } else {
                    return kInvalidFieldId;
                }
            }
            return kNone;
        }
        case 7:  // DisableCollection
            // Counts are per handle, so two DisableCollection calls need two EnableCollection
            // calls before the object may be freed; markKeptObjects marks every handle in kept_.
            kept_[static_cast<uint32_t>(ref)]++;
            return kNone;
        case 8:  // EnableCollection
            // An EnableCollection without a matching DisableCollection finds nothing and changes
            // nothing.
            if (auto kept = kept_.find(static_cast<uint32_t>(ref));
                kept != kept_.end() && --kept->second <= 0) {
                kept_.erase(kept);
            }
            return kNone;
        default:
            return kNotImplemented;
    }
}

uint16_t JdwpSession::stringReference(uint8_t command, JdwpInput &in, JdwpOutput &out) {
    if (command != 1) return kNotImplemented;  // Value
    const uint64_t id = in.u64();
    if (!in.ok) return kIllegalArgument;
    Var *obj = liveObjectPtr(objectFromId(id));
    VmClass *cls = obj ? objectClass(obj) : nullptr;
    // Only objects of the class shown as java/lang/String qualify, and slot 0 is taken to hold its
    // char array.
    if (!cls || javaClassName(cls) != "java/lang/String" || cls->instanceSlotCount < 1) {
        return kInvalidObject;
    }
    // If slot 0 is not a live char array, the text is sent empty rather than refused.
    Var *chars = liveObjectPtr(objectSlots(obj)[0]);
    std::string text;
    if (chars && objectClass(chars) == nullptr && arrayTypeOf(chars) == ARRAY_CHAR) {
        // 8-bit text: each character's low byte, in modified UTF-8.
        for (int32_t i = 0; i < arrayLengthOf(chars); i++) {
            uint16_t c;
            std::memcpy(&c, arrayElements(chars) + 2 * i, 2);
            const uint8_t byte = static_cast<uint8_t>(c);
            // Byte 0 and bytes from 0x80 take two bytes, as modified UTF-8 writes them: 0xE9
            // becomes C3 A9 and 0 becomes C0 80.
            if (byte != 0 && byte < 0x80) {
                text += static_cast<char>(byte);
            } else {
                text += static_cast<char>(0xC0 | (byte >> 6));
                text += static_cast<char>(0x80 | (byte & 0x3F));
            }
        }
    }
    out.utf(text);
    return kNone;
}

uint16_t JdwpSession::arrayReference(uint8_t command, JdwpInput &in, JdwpOutput &out) {
    const uint64_t id = in.u64();
    if (!in.ok) return kIllegalArgument;
    Var *arr = liveObjectPtr(objectFromId(id));
    // A live object with a class is not an array and is refused as an invalid array.
    if (!arr || objectClass(arr) != nullptr) return kInvalidObject;
    const int32_t type = arrayTypeOf(arr);
    const int32_t length = arrayLengthOf(arr);
    if (command == 1) {  // Length
        out.u32(static_cast<uint32_t>(length));
        return kNone;
    }
    if (command != 2 && command != 3) return kNotImplemented;
    // GetValues and SetValues: a range of elements.
    const int32_t first = static_cast<int32_t>(in.u32());
    const int32_t count = static_cast<int32_t>(in.u32());
    if (!in.ok) return kIllegalArgument;
    // first may equal length, which with count 0 reads nothing; for a 10-element array first 8
    // with count 3 fails on the length test below, since 3 > 10 - 8.
    if (first < 0 || first > length) return kInvalidIndex;
    // Writing the test as count > length - first keeps it from overflowing where first + count
    // could.
    if (count < 0 || count > length - first) return kInvalidLength;
    const char *signature = arraySignature(type);
    if (!*signature) return kInvalidObject;
    const int size = arrayElementSize(type);
    switch (command) {
        case 2: {  // GetValues
            // The tag is the signature's element character, so "[I" gives 'I' and both reference
            // kinds give 'L'.
            const char tag = signature[1] == 'L' ? 'L' : signature[1];
            out.u8(static_cast<uint8_t>(tag));
            out.u32(static_cast<uint32_t>(count));
            for (int32_t i = first; i < first + count; i++) {
                // The element address uses a 64-bit product so that a large index times the
                // element size cannot overflow int.
                const uint8_t *at = arrayElements(arr) + static_cast<int64_t>(i) * size;
                Var value = 0;
                // One-byte elements are sign-extended, two-byte ones read as signed 16-bit and
                // four-byte ones copied whole; memcpy avoids unaligned loads.
                if (size == 1) {
                    value = static_cast<int8_t>(*at);
                } else if (size == 2) {
                    int16_t v;
                    std::memcpy(&v, at, 2);
                    value = v;
                } else {
                    std::memcpy(&value, at, 4);
                }
                writeValue(out, tag, value, tag == 'L');
            }
            return kNone;
        }
        case 3: {  // SetValues
            // An array of arrays takes any array, one of objects any object.
            const std::string element =
                type == ARRAY_ARRAY ? "["
                                    : (type == ARRAY_OBJECT ? "Lmivo/lang/Object;" : signature + 1);
            // Every value is checked by readValue before it is stored; a failure returns at once,
            // leaving the elements before it already written.
            for (int32_t i = first; i < first + count; i++) {
                Var value = 0;
                if (const uint16_t error = readValue(in, element, false, value); error != kNone) {
                    return error;
                }
                // Stores mirror the reads above: the low byte, the low 16 bits, or the whole
                // 32-bit Var.
                uint8_t *at = arrayElements(arr) + static_cast<int64_t>(i) * size;
                if (size == 1) {
                    *at = static_cast<uint8_t>(value);
                } else if (size == 2) {
                    const uint16_t v = static_cast<uint16_t>(value);
                    std::memcpy(at, &v, 2);
                } else {
                    std::memcpy(at, &value, 4);
                }
            }
            return kNone;
        }
        default:
            return kNotImplemented;
    }
}

uint16_t JdwpSession::stackFrame(uint8_t command, JdwpInput &in, JdwpOutput &out) {
    // Both IDs are read before validation so that in.ok covers the whole header.
    const uint64_t thread = in.u64();
    const uint64_t frameId = in.u64();
    if (!in.ok) return kIllegalArgument;
    if (thread != kThreadId) return kInvalidThread;
    if (!suspended) return kThreadNotSuspended;
    // Frame IDs are 1-based positions in frames_, which exist only while suspended; resume clears
    // frames_, so an old ID fails here.
    if (frameId < 1 || frameId > frames_.size()) return kInvalidFrameId;
    const Frame &frame = frames_[frameId - 1];
    // valuesBegin to valuesEnd spans the frame's local variables; native frames have an empty
    // span, so their slots are all invalid.
    const int localCount = frame.valuesEnd - frame.valuesBegin;
    switch (command) {
        case 1: {  // GetValues
            const uint32_t count = in.u32();
            if (!in.ok || count > 0xFFFF) return kIllegalArgument;
            out.u32(count);
            for (uint32_t i = 0; i < count; i++) {
                const int32_t slot = static_cast<int32_t>(in.u32());
                const char type = static_cast<char>(in.u8());
                if (!in.ok) return kIllegalArgument;
                if (slot < 0 || slot >= localCount) return kInvalidSlot;
                // The type comes from the request, not from the method, so the value is written as
                // the debugger asked.
                writeValue(out, type, vmStack[frame.valuesBegin + slot]);
            }
            return kNone;
        }
        case 2: {  // SetValues
            const uint32_t count = in.u32();
            if (!in.ok || count > 0xFFFF) return kIllegalArgument;
            for (uint32_t i = 0; i < count; i++) {
                const int32_t slot = static_cast<int32_t>(in.u32());
                if (!in.ok) return kIllegalArgument;
                if (slot < 0 || slot >= localCount) return kInvalidSlot;
                // The variable's declared type where the method's table names it here.
                std::string type;
                // A native frame has index -1 and no variable table, leaving the type empty;
                // readValue then takes the type from the tag sent.
                if (frame.index >= 0) {
                    // The entry's range includes startPc + length, and a later matching entry
                    // overrides an earlier one.
                    for (const LocalEntry &local : methodLocalEntries(frame.cls, frame.method)) {
                        if (local.slot == slot && frame.index >= local.startPc &&
                            frame.index <= local.startPc + local.length) {
                            type = utfText(local.descriptor);
                        }
                    }
                }
                // Tagged: the debugger sends a tag byte before each value, which readValue checks
                // against the declared type when one was found.
                Var value = 0;
                if (const uint16_t error = readValue(in, type, true, value); error != kNone) {
                    return error;
                }
                // Local 0 of an instance method holds its receiver, whose fields the second
                // tier reads without tests: only another object of the method's class will do.
                if (slot == 0 && frame.index >= 0 && !(methodAccess(frame.method) & ACC_STATIC) &&
                    !isReceiverOf(value, frame.cls)) {
                    return kTypeMismatch;
                }
                // A local that holds an object or array the method made (or null that meets
                // one further on): the second tier uses it with no class test, so only a value
                // that keeps what it was made as.
                if (value != 0 && frame.index >= 0 && !keepsMadeLocal(frame, slot, value)) {
                    return kTypeMismatch;
                }
                vmStack[frame.valuesBegin + slot] = value;
            }
            return kNone;
        }
        case 3:  // ThisObject
            // Static methods, native frames and frames without locals have no this, reported as a
            // null object.
            if (frame.index < 0 || (methodAccess(frame.method) & ACC_STATIC) || localCount < 1) {
                out.u8('L');
                out.u64(0);
            } else {
                writeObject(out, vmStack[frame.valuesBegin]);
            }
            return kNone;
        default:
            return kNotImplemented;
    }
}

// Asks the verifier what slot holds at the frame's instruction and whether value would break what
// it proved there; returns true when nothing is proved.
bool JdwpSession::keepsMadeLocal(const Frame &frame, int32_t slot, Var value) {
    // The walk reads the class bytes as the code check saw them, without breakpoint bytes.
    const uint8_t *code = codeStart(frame.method->body.code);
    const uint8_t *end = code + codeLength(frame.method->body.code);
    // The breakpoint bytes within this method are put back to their original opcodes for the walk
    // and rewritten afterwards.
    std::vector<Patch *> lifted;
    for (Patch &p : patches_) {
        if (p.at >= code && p.at < end) {
            *p.at = p.opcode;
            lifted.push_back(&p);
        }
    }
    // What the value is, for a local that holds null here: its class, or a primitive array's
    // descriptor (an array of references names no element class the walk could use).
    std::string valueType;
    if (Var *obj = liveObjectPtr(value)) {
        // obj[0] is zero for arrays, as the checks here use it; only then is an array type read.
        const int32_t type = obj[0] == 0 ? arrayTypeOf(obj) : 0;
        if (obj[0] != 0) {
            valueType = utfText(className(objectClass(obj)));
        } else if (type != ARRAY_OBJECT && type != ARRAY_ARRAY) {
            valueType = arraySignature(type);
        }
    }
    VmClass *made = nullptr;
    char element = 0;
    // made and element receive the class or element type the verifier proved for the slot.
    const LocalProof proof =
        localProofAt(frame.cls, frame.method, static_cast<uint32_t>(frame.index),
                     static_cast<uint32_t>(slot), valueType, made, element);
    // The breakpoint bytes go back before any return, so the method's patched state is unchanged
    // by the check.
    for (Patch *p : lifted) *p->at = kBreakpointOpcode;
    // An object proof needs an object of the proved class, an array proof an array of the proved
    // element, and a slot proved to hold only null refuses every non-null value.
    switch (proof) {
        case kMadeObjectLocal:
            return made && isReceiverOf(value, made);
        case kMadeArrayLocal:
            return isArrayOfElement(value, element);
        case kOnlyNullLocal:
            return false;
        case kNoLocalProof:
            break;
    }
    return true;
}

uint16_t JdwpSession::classType(uint8_t command, JdwpInput &in, JdwpOutput &out) {
    const uint64_t id = in.u64();
    if (!in.ok) return kIllegalArgument;
    // SetValues of static fields; the class ID must be valid, but each field ID names its own
    // class.
    if (command == 2) {  // SetValues of static fields
        if (!classFromId(id)) return kInvalidClass;
        const uint32_t count = in.u32();
        if (!in.ok || count > 0xFFFF) return kIllegalArgument;
        for (uint32_t i = 0; i < count; i++) {
            VmClass *owner = nullptr;
            VmClassField *field = fieldFromId(in.u64(), &owner);
            if (!in.ok) return kIllegalArgument;
            if (!field || !field->isStatic) return kInvalidFieldId;
            const std::string type = utfText(getUtfString(owner, readU16(field->fieldInfo + 4)));
            Var value = 0;
            if (const uint16_t error = readValue(in, type, false, value); error != kNone) {
                return error;
            }
            field->staticValue = value;
        }
        return kNone;
    }
    if (command != 1) return kNotImplemented;  // Superclass
    // Thread, thread group and array types report no superclass.
    if (id == kThreadTypeId || id == kGroupTypeId || arrayTypeSignature(id)) {
        out.u64(0);
        return kNone;
    }
    if (const int type = exceptionTypeOf(id); type >= 0) {
        // Throwable is the root of the synthetic exception types; every other one reports
        // Throwable at the base ID.
        out.u64(type == 0 ? 0 : kExceptionTypeBase);
        return kNone;
    }
    VmClass *cls = classFromId(id);
    if (!cls) return kInvalidClass;
    // The last entry of ancestors is reported as the superclass, and a class without ancestors
    // reports none.
    out.u64(cls->ancestorCount > 0 ? classId(cls->ancestors[cls->ancestorCount - 1]) : 0);
    return kNone;
}

uint16_t JdwpSession::method(uint8_t command, JdwpInput &in, JdwpOutput &out) {
    // Both IDs are read before any check, so a short packet is refused as an illegal argument
    // first.
    VmClass *cls = classFromId(in.u64());
    const uint64_t methodId = in.u64();
    if (!in.ok) return kIllegalArgument;
    if (!cls) return kInvalidClass;
    // methodId is the 1-based position used by referenceType's Methods reply.
    if (methodId < 1 || methodId > cls->methodCount) return kInvalidMethodId;
    const VmClassMethod *m = &cls->methodTable[methodId - 1];
    // Native methods and methods without a code body have no lines, variables or bytecodes to
    // give.
    const bool hasCode = !(methodAccess(m) & ACC_NATIVE) && m->body.code != nullptr;
    switch (command) {
        case 1: {  // LineTable
            if (!hasCode) return kAbsentInformation;
            const std::vector<LineEntry> lines = methodLineEntries(cls, m);
            // The code range reported is 0 to the last byte's offset; an empty code gives 0 to 0.
            out.u64(0);
            out.u64(codeLength(m->body.code) > 0 ? codeLength(m->body.code) - 1 : 0);
            out.u32(static_cast<uint32_t>(lines.size()));
            for (const LineEntry &entry : lines) {
                out.u64(entry.startPc);
                out.u32(entry.line);
            }
            return kNone;
        }
        case 2:    // VariableTable
        case 5: {  // VariableTableWithGeneric
            if (!hasCode) return kAbsentInformation;
            const std::vector<LocalEntry> locals = methodLocalEntries(cls, m);
            if (locals.empty()) return kAbsentInformation;
            // Argument words, the receiver's included.
            out.u32(methodParamSlots(m) + ((methodAccess(m) & ACC_STATIC) ? 0u : 1u));
            // Entries go out in the order the method's local variable table has them.
            out.u32(static_cast<uint32_t>(locals.size()));
            for (const LocalEntry &local : locals) {
                out.u64(local.startPc);
                out.utf(utfText(local.name));
                out.utf(javaDescriptor(local.descriptor));
                if (command == 5) out.utf("");
                out.u32(local.length);
                out.u32(local.slot);
            }
            return kNone;
        }
        case 3: {  // Bytecodes, as the class file has them (without breakpoint bytes)
            if (!hasCode) return kAbsentInformation;
            const uint8_t *code = codeStart(m->body.code);
            const uint32_t length = codeLength(m->body.code);
            out.u32(length);
            for (uint32_t i = 0; i < length; i++) {
                // The code bytes as stored may carry breakpoint bytes; those this session wrote
                // are shown as their saved opcodes.
                const uint8_t original = originalOpcode(code + i);
                out.u8(code[i] == kBreakpointOpcode && original != kBreakpointOpcode ? original
                                                                                     : code[i]);
            }
            return kNone;
        }
        default:
            return kNotImplemented;
    }
}

// The one thread, ID 1; any other thread ID is invalid.
uint16_t JdwpSession::threadReference(uint8_t command, JdwpInput &in, JdwpOutput &out) {
    const uint64_t thread = in.u64();
    if (!in.ok) return kIllegalArgument;
    if (thread != kThreadId) return kInvalidThread;
    switch (command) {
        case 1:  // Name
            out.utf("main");
            return kNone;
        case 2:  // Suspend
            suspended = true;
            return kNone;
        case 3:  // Resume
            resume();
            return kNone;
        case 4:  // Status: running, and whether suspended
            // JDWP thread status 1 is RUNNING; the suspend status is 1 only while suspended.
            out.u32(1);
            out.u32(suspended ? 1 : 0);
            return kNone;
        case 5:  // ThreadGroup
            out.u64(kGroupId);
            return kNone;
        case 6: {  // Frames: those of a breakpoint's stop, none while the VM waits elsewhere
            if (!suspended) return kThreadNotSuspended;
            const int32_t start = static_cast<int32_t>(in.u32());
            int32_t length = static_cast<int32_t>(in.u32());
            if (!in.ok) return kIllegalArgument;
            const int32_t total = static_cast<int32_t>(frames_.size());
            if (start < 0 || start > total) return kInvalidIndex;
            // A length of -1 asks for all frames from start.
            if (length == -1) length = total - start;
            if (length < 0 || length > total - start) return kInvalidLength;
            out.u32(static_cast<uint32_t>(length));
            for (int32_t i = start; i < start + length; i++) {
                // Frame IDs are position + 1, matching stackFrame's frames_[frameId - 1].
                out.u64(static_cast<uint64_t>(i) + 1);
                writeLocation(out, frames_[i].cls, frames_[i].method, frames_[i].index);
            }
            return kNone;
        }
        case 7:  // FrameCount
            if (!suspended) return kThreadNotSuspended;
            out.u32(static_cast<uint32_t>(frames_.size()));
            return kNone;
        case 12:  // SuspendCount
            out.u32(suspended ? 1 : 0);
            return kNone;
        default:
            return kNotImplemented;
    }
}

// The one group, ID 2, holding only the thread.
uint16_t JdwpSession::threadGroupReference(uint8_t command, JdwpInput &in, JdwpOutput &out) {
    const uint64_t group = in.u64();
    if (!in.ok) return kIllegalArgument;
    if (group != kGroupId) return kInvalidThreadGroup;
    switch (command) {
        case 1:  // Name
            out.utf("main");
            return kNone;
        case 2:  // Parent: a top-level group
            out.u64(0);
            return kNone;
        case 3:  // Children: the thread, no groups
            out.u32(1);
            out.u64(kThreadId);
            // The group has no child groups.
            out.u32(0);
            return kNone;
        default:
            return kNotImplemented;
    }
}

// Creates and clears event requests; breakpoints and steps act on the code at once, other kinds
// only record filters for when events happen.
uint16_t JdwpSession::eventRequest(uint8_t command, JdwpInput &in, JdwpOutput &out) {
    switch (command) {
        case 1: {  // Set
            Request request;
            request.kind = in.u8();
            request.suspendPolicy = in.u8();
            bool hasLocation = false;
            bool hasStep = false;
            uint64_t locationClass = 0;
            uint64_t locationMethod = 0;
            uint64_t locationIndex = 0;
            const uint32_t modifiers = in.u32();
            // Every modifier is read in full even when it is ignored, so the next one starts at
            // the right byte.
            for (uint32_t i = 0; i < modifiers && in.ok; i++) {
                switch (in.u8()) {
                    case 1:  // Count
                        request.count = in.u32();
                        break;
                    case 2:  // Conditional
                        // The Conditional expression ID is read and ignored.
                        in.u32();
                        break;
                    case 3:   // ThreadOnly
                    case 4:   // ClassOnly
                    case 11:  // InstanceOnly
                        // ThreadOnly, ClassOnly and InstanceOnly carry one ID each, read and
                        // ignored: there is one thread and classes are filtered only by pattern.
                        in.u64();
                        break;
                    case 5:  // ClassMatch
                        request.classMatch.push_back(in.utf());
                        break;
                    case 6:  // ClassExclude
                        request.classExclude.push_back(in.utf());
                        break;
                    case 12:  // SourceNameMatch
                        in.utf();
                        break;
                    case 7:  // LocationOnly
                        // The location's type tag; only the class, method and index are kept.
                        in.u8();
                        locationClass = in.u64();
                        locationMethod = in.u64();
                        locationIndex = in.u64();
                        hasLocation = true;
                        break;
                    case 8:  // ExceptionOnly
                        // The exception's type ID and the caught flag are skipped; only the
                        // uncaught flag is kept, as vmFault reports only uncaught faults.
                        request.exceptionOnly = in.u64();
                        in.u8();
                        request.uncaught = in.u8() != 0;
                        break;
                    case 9:  // FieldOnly
                        in.u64();
                        in.u64();
                        break;
                    case 10:  // Step: thread, size, depth
                        in.u64();
                        request.stepSize = static_cast<uint8_t>(in.u32());
                        request.stepDepth = static_cast<uint8_t>(in.u32());
                        hasStep = true;
                        break;
                    case 13:  // PlatformThreadsOnly
                        break;
                    // An unknown modifier kind has an unknown length, so the rest of the packet
                    // cannot be read.
                    default:
                        return kIllegalArgument;
                }
            }
            if (!in.ok) return kIllegalArgument;
            // Only the listed kinds are accepted; other kinds within 1 to 99 answer
            // NOT_IMPLEMENTED, values outside it INVALID_EVENT_TYPE.
            switch (request.kind) {
                // Events that never come in this VM (one thread, no Java exceptions, no class
                // unloading) or that it sends: accepted and kept.
                case kEventException:
                case kEventThreadStart:
                case kEventThreadDeath:
                case kEventClassPrepare:
                case kEventClassUnload:
                case kEventVmDeath:
                    break;
                case kEventBreakpoint: {
                    // A breakpoint needs a LocationOnly modifier; setBreakpoint writes the byte
                    // before the request is stored.
                    if (!hasLocation) return kIllegalArgument;
                    const uint16_t error =
                        setBreakpoint(request, locationClass, locationMethod, locationIndex);
                    if (error != kNone) return error;
                    break;
                }
                case kEventSingleStep:
                    // Values past LINE or OUT are refused.
                    if (!hasStep || request.stepSize > 1 || request.stepDepth > 2) {
                        return kIllegalArgument;
                    }
                    break;
                default:
                    return request.kind >= 1 && request.kind <= 99 ? kNotImplemented
                                                                   : kInvalidEventType;
            }
            // IDs count up from nextRequestId_ and are not reused within a session.
            request.id = nextRequestId_++;
            requests_.push_back(request);
            if (request.kind == kEventSingleStep) {
                // One step at a time: the new one replaces any other.
                disarmStep();
                // The step state belongs to the last step request; older step requests are dropped
                // together with their breakpoint bytes.
                std::erase_if(requests_, [&](const Request &r) {
                    return r.kind == kEventSingleStep && r.id != request.id;
                });
                step_.id = request.id;
                // Armed now from the frames of the stop, else when the VM resumes.
                if (suspended && !frames_.empty()) armStep();
            }
            out.u32(static_cast<uint32_t>(request.id));
            return kNone;
        }
        case 2: {  // Clear
            // The kind and ID must both match; an unknown pair changes nothing and still answers
            // kNone.
            const uint8_t kind = in.u8();
            const int32_t id = static_cast<int32_t>(in.u32());
            // A breakpoint's byte is given back before its request is erased, while
            // request.breakpoint still names it.
            for (const Request &r : requests_) {
                if (r.kind == kind && r.id == id && r.breakpoint) unpatch(r.breakpoint);
            }
            // Clearing the current step request also removes its breakpoint bytes and gives held
            // methods back.
            if (kind == kEventSingleStep && id == step_.id) {
                disarmStep();
                step_.id = 0;
            }
            // erase_if is the C++20 form; every request with that kind and ID goes.
            std::erase_if(requests_,
                          [&](const Request &r) { return r.kind == kind && r.id == id; });
            return kNone;
        }
        case 3:  // ClearAllBreakpoints
            // Only breakpoint requests hold a byte, so every patched request gives its byte back
            // before the breakpoint requests are erased.
            for (const Request &r : requests_) {
                if (r.breakpoint) unpatch(r.breakpoint);
            }
            std::erase_if(requests_, [](const Request &r) { return r.kind == kEventBreakpoint; });
            return kNone;
        default:
            return kNotImplemented;
    }
}

// Sent once after the handshake; the suspend policy tells the debugger whether the VM is waiting
// for it.
void JdwpSession::sendVmStart(bool suspendedStart) {
    JdwpOutput out;
    // JDWP composite event: suspend policy, event count, then per event its kind, request ID and
    // thread.
    out.u8(suspendedStart ? kSuspendAll : kSuspendNone);
    out.u32(1);
    out.u8(kEventVmStart);
    // Request ID 0 marks an event the VM sends by itself.
    out.u32(0);
    out.u64(kThreadId);
    // Command set 64, command 100 is JDWP's composite event command, sent with the session's own
    // packet IDs.
    send_(jdwpCommandPacket(nextEventId_++, 64, 100, out.bytes));
}

void JdwpSession::sendVmDeath() {
    // The debugger's own VM_DEATH requests get the event too, each under its ID.
    JdwpOutput out;
    // ID 0 reports the automatic VM_DEATH even when the debugger asked for none.
    std::vector<int32_t> ids{0};
    for (const Request &r : requests_) {
        if (r.kind == kEventVmDeath) ids.push_back(r.id);
    }
    out.u8(kSuspendNone);
    out.u32(static_cast<uint32_t>(ids.size()));
    for (int32_t id : ids) {
        out.u8(kEventVmDeath);
        out.u32(static_cast<uint32_t>(id));
    }
    send_(jdwpCommandPacket(nextEventId_++, 64, 100, out.bytes));
}

// Reports cls to every ClassPrepare request whose patterns accept its dotted Java name; returns
// true when one of them suspends, and the agent then serves commands until resume.
bool JdwpSession::classPrepared(VmClass *cls) {
    const std::string name = dottedName(javaClassName(cls));
    std::vector<int32_t> ids;
    uint8_t policy = kSuspendNone;
    for (Request &r : requests_) {
        if (r.kind != kEventClassPrepare) continue;
        bool matches = true;
        // Every ClassMatch pattern must match and no ClassExclude pattern may; a request with
        // neither matches every class.
        for (const std::string &pattern : r.classMatch)
            matches = matches && classMatches(name, pattern);
        for (const std::string &pattern : r.classExclude) {
            matches = matches && !classMatches(name, pattern);
        }
        // countAllows runs only for matching requests, so a Count modifier counts matching classes
        // only.
        if (!matches || !countAllows(r)) continue;
        ids.push_back(r.id);
        // The strongest suspend policy among the reporting requests decides for the whole packet.
        policy = std::max(policy, r.suspendPolicy);
    }
    if (ids.empty()) return false;
    JdwpOutput out;
    out.u8(policy);
    out.u32(static_cast<uint32_t>(ids.size()));
    for (int32_t id : ids) {
        out.u8(kEventClassPrepare);
        out.u32(static_cast<uint32_t>(id));
        out.u64(kThreadId);
        out.u8(isInterface(cls) ? kTypeInterface : kTypeClass);
        out.u64(classId(cls));
        out.utf("L" + javaClassName(cls) + ";");
        out.u32(kStatusReady);
    }
    send_(jdwpCommandPacket(nextEventId_++, 64, 100, out.bytes));
    // The VM stops by setting suspended; frames_ stays empty, so thread Frames reports none for
    // this stop.
    if (policy != kSuspendNone) suspended = true;
    return policy != kSuspendNone;
}

// Patches the instruction at index of the method named by its class and 1-based method ID, and
// keeps the byte's address in the request so Clear can find it.
uint16_t JdwpSession::setBreakpoint(Request &request, uint64_t classIdValue, uint64_t methodId,
                                    uint64_t index) {
    VmClass *cls = classFromId(classIdValue);
    if (!cls) return kInvalidClass;
    if (methodId < 1 || methodId > cls->methodCount) return kInvalidMethodId;
    VmClassMethod *m = &cls->methodTable[methodId - 1];
    if (!patch(cls, m, index, false)) return kInvalidLocation;
    // The address is taken from codeStart again, pointing at the same byte patch wrote.
    request.breakpoint = const_cast<uint8_t *>(codeStart(m->body.code)) + index;
    return kNone;
}

// Writes a breakpoint byte at one instruction start, or counts one more use of a byte already
// there; forStep records the byte so disarmStep can remove just the step's bytes.
bool JdwpSession::patch(VmClass *cls, VmClassMethod *m, uint64_t index, bool forStep) {
    if ((methodAccess(m) & ACC_NATIVE) || !m->body.code) return false;
    // The code is checked before the byte is written (the check would refuse it), and the
    // method stays in the first tier: the second tier does not run class bytes.
    if (!ensureCodeChecked(cls, m)) return false;
    // An index inside an operand or past the end is refused, so the byte always replaces an
    // opcode.
    if (index >= codeLength(m->body.code) ||
        instructionStart(m, static_cast<uint32_t>(index)) != static_cast<int64_t>(index)) {
        return false;
    }
    uint8_t *at = const_cast<uint8_t *>(codeStart(m->body.code)) + index;
    // One Patch per address: a breakpoint and a step on the same instruction share it, and the
    // saved opcode is that of the first patch.
    auto found =
        std::find_if(patches_.begin(), patches_.end(), [at](const Patch &p) { return p.at == at; });
    if (found != patches_.end()) {
        // A shared byte is only counted; its saved opcode is the original, never the breakpoint
        // byte.
        found->uses++;
    } else {
        patches_.push_back(Patch{at, *at, 1});
        *at = kBreakpointOpcode;
    }
    // held lists methods the step moved to kTierRefused, so disarmStep returns only those and
    // leaves methods refused for other reasons alone.
    if (forStep) {
        step_.patched.push_back(at);
        // A step holds the method in the first tier only while it lasts.
        if (m->tier != kTierRefused) step_.held.push_back(m);
    }
    // Every patched method stays refused for the second tier, since only the first tier meets
    // breakpoint bytes.
    m->tier = kTierRefused;
    return true;
}

// Gives back one use of the byte at at; the original opcode returns only when the last use goes,
// so clearing a breakpoint keeps a step's byte there and the other way round.
void JdwpSession::unpatch(uint8_t *at) {
    for (size_t i = 0; i < patches_.size(); i++) {
        // An address with no Patch changes nothing.
        if (patches_[i].at == at && --patches_[i].uses == 0) {
            *at = patches_[i].opcode;
            patches_.erase(patches_.begin() + static_cast<long>(i));
            return;
        }
    }
}

// Puts every original opcode back whatever its use count, for a session that ends while the
// classes are still in use.
void JdwpSession::removeBreakpoints() {
    for (const Patch &p : patches_) *p.at = p.opcode;
    patches_.clear();
    for (Request &r : requests_) r.breakpoint = nullptr;
    // The methods a step held may go back to the second tier.
    step_.patched.clear();
    // With patches_ and step_.patched already empty, disarmStep only gives the held methods back
    // to tier 0.
    disarmStep();
}

// Drops all record of patched bytes without writing to the code, for the end of the run when the
// class files are already released.
void JdwpSession::forgetBreakpoints() {
    patches_.clear();
    for (Request &r : requests_) r.breakpoint = nullptr;
    step_ = Step();
}

// Returns the saved opcode for a byte this session patched; for any other address it returns
// kBreakpointOpcode, which callers read as not patched by this session.
uint8_t JdwpSession::originalOpcode(const uint8_t *at) const {
    for (const Patch &p : patches_) {
        if (p.at == at) return p.opcode;
    }
    return kBreakpointOpcode;
}

// Also called by Dispose, so a disposing debugger leaves the VM running.
void JdwpSession::resume() {
    // A step request that outlives its step goes on from where the VM stopped.
    if (step_.id != 0 && !step_.armed) armStep();
    suspended = false;
    // The frames of the stop are dropped, which invalidates the frame IDs the debugger holds.
    frames_.clear();
}

// Frames are captured only once per stop and only when none were captured by the event that
// stopped the VM.
void JdwpSession::suspendedInInterpreter(uint32_t offset) {
    if (suspended && frames_.empty()) captureFrames(offset);
}

// The step request is found by step_.id each time, since requests_ may move when entries are
// erased.
JdwpSession::Request *JdwpSession::stepRequest() {
    for (Request &r : requests_) {
        if (r.kind == kEventSingleStep && r.id == step_.id) return &r;
    }
    return nullptr;
}

// Whether a step may stop in methods of `cls`: its request's class filters (jdb leaves out
// java.*, javax.*, sun.*, com.sun.* and jdk.*).
bool JdwpSession::stepCovers(VmClass *cls) const {
    const std::string name = dottedName(javaClassName(cls));
    for (const Request &r : requests_) {
        // Only the current step request's filters count; with no step request every class is
        // covered.
        if (r.kind != kEventSingleStep || r.id != step_.id) continue;
        for (const std::string &pattern : r.classMatch) {
            // One ClassMatch pattern failing excludes the class; one ClassExclude pattern matching
            // does too.
            if (!classMatches(name, pattern)) return false;
        }
        for (const std::string &pattern : r.classExclude) {
            if (classMatches(name, pattern)) return false;
        }
    }
    return true;
}

// Patches offset 0 of every method with code in a covered class, so a step into any call stops on
// entry.
void JdwpSession::stepPatchEntries(VmClass *cls) {
    if (!stepCovers(cls)) return;
    for (uint32_t i = 0; i < cls->methodCount; i++) {
        VmClassMethod *m = &cls->methodTable[i];
        if (!(methodAccess(m) & ACC_NATIVE) && m->body.code) patch(cls, m, 0, true);
    }
}

// Called when a class is prepared, so entry patches of an armed step-into also cover classes
// loaded after it was armed.
void JdwpSession::stepCoverClass(VmClass *cls) {
    if (step_.armed && step_.entries) stepPatchEntries(cls);
}

// Covers with breakpoint bytes the places where the step may end: the line starts (or every
// instruction) of the method it began in, the instruction its caller goes on at, and, stepping
// into or once the frame may return where no Java frame waits, the entry of every method.
void JdwpSession::armStep() {
    // An expired step request arms nothing, so its breakpoint bytes are never written.
    Request *request = stepRequest();
    if (!request || request->expired) return;
    step_.armed = true;
    // Only step-into patches method entries from the start; the code further down may still set
    // it.
    step_.entries = request->stepDepth == 0;
    step_.invocation = outermostInvocations();
    // The innermost frame is the step's frame unless it is native or there are no frames.
    const Frame *top = frames_.empty() || frames_[0].index < 0 ? nullptr : &frames_[0];
    if (!top) {
        // No Java frame runs: the step ends in the next method that does.
        step_.frames = 0;
        step_.method = nullptr;
        step_.entries = true;
    } else {
        step_.frames = static_cast<int>(frames_.size());
        step_.frameBase = top->base;
        step_.cls = top->cls;
        step_.method = top->method;
        step_.line = methodSourceLine(top->cls, top->method, static_cast<uint32_t>(top->index));
        // Step-out patches nothing in the current method; it stops only in a caller or on entry.
        if (request->stepDepth != 2) {
            // Line steps patch each line table start; without a line table, or for minimum steps,
            // every instruction start is patched.
            const bool byLine = request->stepSize == 1 && methodHasLineTable(top->cls, top->method);
            if (byLine) {
                for (const LineEntry &entry : methodLineEntries(top->cls, top->method))
                    patch(top->cls, top->method, entry.startPc, true);
            } else {
                const uint8_t *code = codeStart(top->method->body.code);
                const uint32_t length = codeLength(top->method->body.code);
                // Stops at a zero-length instruction, as instructionStart does.
                for (uint32_t pos = 0; pos < length;) {
                    const uint32_t n = instructionLength(code, pos, length);
                    if (n == 0) break;
                    patch(top->cls, top->method, pos, true);
                    pos += n;
                }
            }
        }
        // The first caller the step may stop in, where it goes on; past a native or the
        // invocation's start, the next method entered.
        bool caught = false;
        for (size_t i = 1; i < frames_.size() && !caught; i++) {
            const Frame &caller = frames_[i];
            // A native caller or a frame without a resume offset ends the walk, since no Java
            // caller waits beyond it.
            if (caller.index < 0 || frames_[i - 1].resume < 0) break;
            if (stepCovers(caller.cls)) {
                caught = patch(caller.cls, caller.method,
                               static_cast<uint64_t>(frames_[i - 1].resume), true);
            }
        }
        // With no covered caller to stop in, the step may leave to anywhere, so every method entry
        // is patched.
        if (!caught) step_.entries = true;
    }
    // Every covered loaded class gets its entries patched; classes prepared later are added by
    // stepCoverClass.
    if (step_.entries) forEachClass([this](VmClass *cls) { stepPatchEntries(cls); });
}

// Removes the step's bytes and returns held methods to tier 0, then clears the step state while
// keeping its request ID so the step can be armed again.
void JdwpSession::disarmStep() {
    for (uint8_t *at : step_.patched) unpatch(at);
    for (VmClassMethod *m : step_.held) {
        // Back to the second tier (translated again when it runs often) unless a breakpoint
        // still lies in it.
        const uint8_t *code = codeStart(m->body.code);
        const uint8_t *end = code + codeLength(m->body.code);
        const bool breakpoint = std::any_of(patches_.begin(), patches_.end(), [&](const Patch &p) {
            return p.at >= code && p.at < end;
        });
        // A method that still holds a byte from a breakpoint stays refused; 0 lets the second tier
        // take it again.
        if (!breakpoint && m->tier == kTierRefused) m->tier = 0;
    }
    const int32_t id = step_.id;
    // Resetting step_ clears armed, so resume or breakpointHit can arm it again from the new
    // position.
    step_ = Step();
    step_.id = id;
}

// Whether the step ends at `offset` of `m`, the innermost frame, where one of its breakpoint
// bytes (or another) was met.
bool JdwpSession::stepCompletes(VmClass *cls, VmClassMethod *m, uint32_t offset) {
    if (!step_.armed) return false;
    const Request *request = stepRequest();
    if (!request || !stepCovers(cls)) return false;
    int depth = 0;
    int innermostBase = -1;
    VmFrame frame;
    // Counts the VM frames from the top down and keeps the innermost frame's base, to compare with
    // what armStep saw.
    for (int top = vmStackPtr; top > 0 && readVmFrame(top, frame); top = frame.base) {
        if (depth++ == 0) innermostBase = frame.base;
    }
    // With no starting method (no Java frame when armed), only an entry byte at offset 0 ends the
    // step.
    if (!step_.method) return offset == 0;                     // the first method entered
    // Deeper than at arming time means a callee was entered, which ends only a step-into.
    if (depth > step_.frames) return request->stepDepth == 0;  // into a callee
    // Fewer frames means the step's frame returned, so any byte met in a caller ends the step.
    if (depth < step_.frames) return true;                     // back in a caller
    const bool sameFrame = m == step_.method && innermostBase == step_.frameBase &&
                           outermostInvocations() == step_.invocation;
    if (!sameFrame) return true;  // the frame returned and another took its place
    if (request->stepDepth == 2) return false;
    // Minimum steps, and methods without a line table, stop at the next instruction byte met; line
    // steps need a different source line, so a loop back to the same line goes on.
    if (request->stepSize == 0 || !methodHasLineTable(cls, m)) return true;
    return methodSourceLine(cls, m, offset) != step_.line;
}

// Called for any breakpoint byte met; a step and any number of breakpoint requests at this byte
// are joined into one composite event, and true means the VM is now suspended.
bool JdwpSession::breakpointHit(VmClass *cls, VmClassMethod *m, uint32_t offset) {
    const uint8_t *at = codeStart(m->body.code) + offset;
    std::vector<std::pair<uint8_t, int32_t>> events;
    uint8_t policy = kSuspendNone;
    // The step is tested first, so its event comes before breakpoint events in the packet.
    if (stepCompletes(cls, m, offset)) {
        Request *request = stepRequest();
        // The step is disarmed whether or not its Count lets it report, so its bytes go before the
        // VM runs on.
        disarmStep();
        if (countAllows(*request)) {
            events.emplace_back(kEventSingleStep, request->id);
            policy = std::max(policy, request->suspendPolicy);
        }
    }
    for (Request &r : requests_) {
        // Breakpoints match by the patched byte's address, so every request set at this
        // instruction reports.
        if (r.kind != kEventBreakpoint || r.breakpoint != at || !countAllows(r)) continue;
        events.emplace_back(kEventBreakpoint, r.id);
        policy = std::max(policy, r.suspendPolicy);
    }
    if (events.empty()) return false;
    // Frames are captured before the packet is sent, so commands answered right after it see the
    // stop's frames.
    captureFrames(offset);
    JdwpOutput out;
    out.u8(policy);
    out.u32(static_cast<uint32_t>(events.size()));
    for (const auto &[kind, id] : events) {
        out.u8(kind);
        out.u32(static_cast<uint32_t>(id));
        out.u64(kThreadId);
        writeLocation(out, cls, m, offset);
    }
    // The location written for each event is the same: this method and offset.
    send_(jdwpCommandPacket(nextEventId_++, 64, 100, out.bytes));
    if (policy != kSuspendNone) {
        suspended = true;
    } else {
        // Nobody stops: a step request that lasts goes on from here.
        if (step_.id != 0 && !step_.armed) {
            captureFrames(offset);
            armStep();
        }
        // Without a suspend the frames of this stop are dropped, as the VM runs on at once.
        frames_.clear();
    }
    return policy != kSuspendNone;
}

// Writes a JDWP location: type tag, class ID, 1-based method ID computed from the method's
// position in methodTable, and code index.
void JdwpSession::writeLocation(JdwpOutput &out, VmClass *cls, VmClassMethod *m, int64_t index) {
    out.u8(isInterface(cls) ? kTypeInterface : kTypeClass);
    out.u64(classId(cls));
    // m must point into cls->methodTable for this difference to be the method's index.
    out.u64(static_cast<uint64_t>(m - cls->methodTable) + 1);
    out.u64(static_cast<uint64_t>(index));
}

// Writes a tagged object value: null or dead references become the null object 'L' with ID 0.
void JdwpSession::writeObject(JdwpOutput &out, Var ref) {
    Var *obj = liveObjectPtr(ref);
    if (!obj) {
        out.u8('L');
        out.u64(0);
        return;
    }
    VmClass *cls = objectClass(obj);
    // JDWP tags: '[' for arrays, 's' for the String class, 'L' for other objects.
    if (!cls) {
        out.u8('[');
    } else if (javaClassName(cls) == "java/lang/String") {
        out.u8('s');
    } else {
        out.u8('L');
    }
    out.u64(objectId(ref));
}

// Writes one value as type says, with its tag byte first when tagged; reference types write the
// object ID.
void JdwpSession::writeValue(JdwpOutput &out, char type, Var value, bool tagged) {
    // Untagged references still register the handle through objectId.
    if (type == 'L' || type == '[' || type == 's') {
        if (tagged) {
            writeObject(out, value);
        } else {
            out.u64(objectId(value));
        }
        return;
    }
    // Primitive values take a tag byte only when tagged; 'F' falls to the default and sends the
    // slot's 32 bits.
    if (tagged) out.u8(static_cast<uint8_t>(type));
    switch (type) {
        case 'Z':
            out.u8(value != 0 ? 1 : 0);
            break;
        case 'B':
            out.u8(static_cast<uint8_t>(value));
            break;
        case 'C':
        case 'S':
            out.u16(static_cast<uint16_t>(value));
            break;
        case 'J':
        case 'D':  // the VM has no 64-bit values: what the slot holds, widened
            out.u64(static_cast<uint32_t>(value));
            break;
        default:
            out.u32(static_cast<uint32_t>(value));
            break;
    }
}

// An object ID is the handle in the low 32 bits and its generation above; handle 0x1234 at
// generation 2 gives 0x200001234, and a dead or null reference gives 0.
uint64_t JdwpSession::objectId(Var ref) {
    if (!liveObjectPtr(ref)) return 0;
    const uint32_t handle = static_cast<uint32_t>(ref);
    known_.insert(handle);
    const auto generation = generation_.find(handle);
    // A handle never freed while known has generation 0.
    return handle | (uint64_t{generation == generation_.end() ? 0u : generation->second} << 32);
}

// The inverse of objectId: the upper half must equal the handle's current generation and the
// handle must still be known, otherwise 0 is returned.
Var JdwpSession::objectFromId(uint64_t id) const {
    const uint32_t handle = static_cast<uint32_t>(id);
    const auto generation = generation_.find(handle);
    const uint64_t now = generation == generation_.end() ? 0u : generation->second;
    // A handle reused after the object behind an old ID was freed has a new generation, so the old
    // ID fails here instead of naming the new object.
    if ((id >> 32) != now || !known_.contains(handle)) return 0;
    return liveObjectPtr(static_cast<Var>(handle)) ? static_cast<Var>(handle) : 0;
}

// Called during collection: every handle the debugger disabled collection for is marked, so those
// objects survive.
void JdwpSession::markKeptObjects() const {
    for (const auto &[handle, count] : kept_) markObject(handle);
}

// Handles the debugger never saw are skipped; for a known one the generation moves on and any
// collection hold is dropped.
void JdwpSession::objectFreed(ObjectRef ref) {
    if (known_.erase(ref) == 0) return;
    // Wraps after 255 reuses of one handle, which an ID held that long would have to see.
    uint8_t &generation = generation_[ref];
    // uint8_t arithmetic: generation 255 wraps to 0.
    generation = static_cast<uint8_t>(generation + 1);
    kept_.erase(ref);
}

// Reads one value for a slot whose declared type is descriptor (possibly empty) and checks object
// values against that type; tagged input starts with the tag byte the debugger sent.
uint16_t JdwpSession::readValue(JdwpInput &in, const std::string &descriptor, bool tagged,
                                Var &value) const {
    char tag = descriptor.empty() ? 0 : descriptor[0];
    if (tagged) {
        const char sent = static_cast<char>(in.u8());
        const bool sentReference = sent == 'L' || sent == 's' || sent == '[';
        const bool wantReference = tag == 'L' || tag == '[';
        // A reference tag is accepted for any reference descriptor; other tags must equal the
        // descriptor's first character.
        if (tag != 0 && sent != tag && !(sentReference && wantReference)) return kTypeMismatch;
        // With no descriptor, the sent tag decides; any reference tag is read as 'L'.
        if (tag == 0) tag = sentReference ? 'L' : sent;
    }
    // Each primitive is read at the width JDWP sends it and widened to a Var; byte and short are
    // sign-extended, char is not.
    switch (tag) {
        case 'I':
        case 'F':
            value = static_cast<Var>(in.u32());
            break;
        case 'Z':
            value = in.u8() != 0 ? 1 : 0;
            break;
        case 'B':
            value = static_cast<int8_t>(in.u8());
            break;
        case 'C':
            value = in.u16();
            break;
        case 'S':
            value = static_cast<int16_t>(in.u16());
            break;
        case 'L':
        case '[': {
            const uint64_t id = in.u64();
            if (!in.ok) return kIllegalArgument;
            // ID 0 is the null object and fits any reference type.
            if (id == 0) {
                value = 0;
                break;
            }
            value = objectFromId(id);
            Var *obj = liveObjectPtr(value);
            if (!obj) return kInvalidObject;
            // The object must be of the declared type, so that code that trusts it stays sound.
            VmClass *cls = objectClass(obj);
            // Without a descriptor any live object is accepted.
            if (descriptor.empty()) break;
            // An array descriptor needs a classless object; a primitive element type must match
            // the array's signature exactly, a reference element type needs an array of
            // references.
            if (tag == '[') {
                if (cls) return kTypeMismatch;
                const char *signature = arraySignature(arrayTypeOf(obj));
                const bool references =
                    arrayTypeOf(obj) == ARRAY_OBJECT || arrayTypeOf(obj) == ARRAY_ARRAY;
                // For example "[I" accepts only an int array, while "[Ljava/lang/String;" accepts
                // any object or array-of-arrays array.
                if (descriptor.size() > 1 && descriptor[1] != 'L' && descriptor[1] != '[' &&
                    descriptor != signature) {
                    return kTypeMismatch;
                }
                if (descriptor.size() > 1 && (descriptor[1] == 'L' || descriptor[1] == '[') &&
                    !references) {
                    return kTypeMismatch;
                }
                break;
            }
            // "Lpkg/Name;" gives "pkg/Name" by dropping the first and last characters.
            const std::string wanted = descriptor.substr(1, descriptor.size() - 2);
            // Both spellings of Object accept every object and array.
            if (wanted == "mivo/lang/Object" || wanted == "java/lang/Object") break;
            bool fits = false;
            if (cls) {
                if (utfText(className(cls)) == wanted) fits = true;
                for (uint16_t i = 0; i < cls->ancestorCount && !fits; i++) {
                    fits = utfText(className(cls->ancestors[i])) == wanted;
                }
            }
            // An interface type is taken on trust, as the code check takes it.
            if (!fits) {
                // When wanted names a loaded interface, any object with a class is taken.
                forEachClass([&](VmClass *named) {
                    if (utfText(className(named)) == wanted && isInterface(named) && cls)
                        fits = true;
                });
            }
            if (!fits) return kTypeMismatch;
            break;
        }
        default:
            return kTypeMismatch;
    }
    // A value read past the end of the packet answers an illegal argument even after the checks
    // passed.
    return in.ok ? kNone : kIllegalArgument;
}

// Arrays of arrays share Object[]'s type ID, matching arraySignature's single signature for both.
uint64_t JdwpSession::arrayTypeId(int32_t arrayType) {
    return kArrayTypeBase +
           static_cast<uint64_t>(arrayType == ARRAY_ARRAY ? ARRAY_OBJECT : arrayType);
}

// The class ID goes above bit 16 and the 1-based field index below: field 2 of class 17 gives (17
// << 16) | 3 = 1114115.
uint64_t JdwpSession::fieldId(VmClass *cls, uint16_t index) {
    return (classId(cls) << 16) | (index + 1u);
}

// Splits an ID from fieldId back into class and field; an unknown class or an index of 0 or past
// fieldCount gives null, and owner is written only on success.
VmClassField *JdwpSession::fieldFromId(uint64_t id, VmClass **owner) const {
    VmClass *cls = classFromId(id >> 16);
    const uint64_t index = id & 0xFFFF;
    if (!cls || index < 1 || index > cls->fieldCount) return nullptr;
    *owner = cls;
    return &cls->fieldTable[index - 1];
}

// The frames, innermost first, the innermost at `offset`; a caller runs at the invoke its callee
// returns after.
void JdwpSession::captureFrames(uint32_t offset) {
    // Rebuilds the list from the VM stack each time, so frames_ always describes the current stop.
    frames_.clear();
    int top = vmStackPtr;
    // Only the innermost frame uses offset; each later frame's index is set from the link of the
    // frame above it.
    int64_t index = offset;
    VmFrame frame;
    while (top > 0 && readVmFrame(top, frame)) {
        // Native frames get index -1 and an empty value range, which stackFrame and armStep treat
        // as having no Java state.
        if (frame.native) {
            frames_.push_back(Frame{frame.cls, frame.method, -1, frame.valuesBegin,
                                    frame.valuesBegin, frame.base, -1});
        } else {
            const int locals = codeMaxLocals(frame.method->body.code);
            // Values span the method's max locals from valuesBegin; a negative index, where no
            // caller offset was found, is shown as 0.
            frames_.push_back(Frame{frame.cls, frame.method, index < 0 ? 0 : index,
                                    frame.valuesBegin, frame.valuesBegin + locals, frame.base, -1});
        }
        index = -1;
        if (!frame.entry && frame.base >= 3) {
            // The caller's frame lies below: the offset it resumes at is in this frame's link.
            VmFrame caller;
            // vmStack[frame.base] holds the offset the caller resumes at, past its invoke; it
            // counts only when positive and the caller is Java.
            if (readVmFrame(frame.base, caller) && !caller.native && vmStack[frame.base] > 0) {
                frames_.back().resume = vmStack[frame.base];
                // The caller's index is the invoke itself: resuming at 13 after a 3-byte invoke at
                // 10 gives instructionStart(12) = 10.
                index =
                    instructionStart(caller.method, static_cast<uint32_t>(vmStack[frame.base] - 1));
            }
        }
        // frame.base leads to the next frame out; the walk ends at the stack bottom or when a
        // frame cannot be read.
        top = frame.base;
    }
}

// Reports a VM error about to end the application as an uncaught exception to every matching
// Exception request; true when one of them suspends the VM.
bool JdwpSession::vmFault(VmClass *cls, VmClassMethod *m, uint32_t offset, uint16_t errorCode) {
    const int type = exceptionForError(errorCode);
    // Errors shown as no exception, such as ERR_Stopped, send no event.
    if (type == 0) return false;
    std::vector<int32_t> ids;
    uint8_t policy = kSuspendNone;
    for (Request &r : requests_) {
        if (r.kind != kEventException || !r.uncaught) continue;
        // An ExceptionOnly of 0 or of Throwable's ID takes every fault; any other ID must be the
        // fault's own type.
        if (r.exceptionOnly != 0 && r.exceptionOnly != kExceptionTypeBase &&
            r.exceptionOnly != kExceptionTypeBase + static_cast<uint64_t>(type)) {
            continue;
        }
        if (!countAllows(r)) continue;
        ids.push_back(r.id);
        policy = std::max(policy, r.suspendPolicy);
    }
    if (ids.empty()) return false;
    // Set before the event is sent so that the debugger's ObjectReference commands on the
    // exception object, ID 5, resolve to this type.
    exceptionType_ = type;
    captureFrames(offset);
    JdwpOutput out;
    out.u8(policy);
    out.u32(static_cast<uint32_t>(ids.size()));
    for (int32_t id : ids) {
        out.u8(kEventException);
        out.u32(static_cast<uint32_t>(id));
        out.u64(kThreadId);
        writeLocation(out, cls, m, offset);
        // The exception object is always ID 5, typed by exceptionType_.
        out.u8('L');
        out.u64(kExceptionObjectId);
        out.u8(0);  // no catch location: uncaught
        out.u64(0);
        out.u64(0);
        out.u64(0);
    }
    send_(jdwpCommandPacket(nextEventId_++, 64, 100, out.bytes));
    if (policy != kSuspendNone) {
        suspended = true;
    } else {
        // Without a suspend the VM goes on to end the application, and the frames are dropped.
        frames_.clear();
    }
    return policy != kSuspendNone;
}
