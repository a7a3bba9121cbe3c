// The sentences of the instruction loop's run-time faults (see engine/faults.h). Nothing here
// runs unless an instruction has already failed.
#include "engine/faults.h"

#include <cstdio>
#include <string>

#include "engine/opcodes.h"
#include "engine/verifier.h"
#include "loader/methods.h"
#include "memory/heap.h"
#include "state/errors.h"

namespace {

// mnemonic indexes this table by the opcode byte, so entry n is the name in position n of the
// MIVO_OPCODES list.
const char *const kMnemonics[] = {
#define MIVO_OPCODE_NAME(mnemonic, handler) #mnemonic,
    MIVO_OPCODES(MIVO_OPCODE_NAME)
#undef MIVO_OPCODE_NAME
};
// Bytes at or above this count have no entry and are no instruction.
constexpr unsigned kOpcodeCount = sizeof kMnemonics / sizeof kMnemonics[0];

// The mnemonic of an opcode, or "opcode 0xNN" for a byte that is no instruction.
std::string mnemonic(uint8_t op) {
    // OP_unused_ba has a table entry but is still reported as no instruction.
    if (op < kOpcodeCount && op != OP_unused_ba) return kMnemonics[op];
    char text[16];
    // Two upper-case hex digits: the byte 10 gives "opcode 0x0A".
    std::snprintf(text, sizeof text, "opcode 0x%02X", op);
    return text;
}

std::string text(UtfString s) {
    // A null byte pointer gives the empty string whatever the length says.
    return std::string(s.bytes ? s.bytes : "", s.bytes ? s.length : 0);
}

std::string nameOf(VmClass *cls) {
    // A missing class is written "?" so a sentence can still be built.
    return cls ? text(className(cls)) : std::string("?");
}

// An array type as Java writes it, with its article.
std::string arrayType(int32_t type) {
    switch (type) {
        case ARRAY_OBJECT:
            return "an Object[]";
        case ARRAY_ARRAY:
            return "an array of arrays";
        case ARRAY_BOOLEAN:
            return "a boolean[]";
        case ARRAY_CHAR:
            return "a char[]";
        case ARRAY_FLOAT:
            return "a float[]";
        case ARRAY_DOUBLE:
            return "a double[]";
        case ARRAY_BYTE:
            return "a byte[]";
        case ARRAY_SHORT:
            return "a short[]";
        case ARRAY_INT:
            return "an int[]";
        case ARRAY_LONG:
            return "a long[]";
        default:
            // An unknown type code is given as its number.
            return "an array of type " + std::to_string(type);
    }
}

// What a reference word holds, as the object of a sentence: "null", "an int[]", "an object of
// class X", or the number itself when it is no object.
std::string describe(Var word) {
    // Word 0 is the null reference.
    if (word == 0) return "null";
    Var *obj = liveObjectPtr(word);
    if (!obj) return std::to_string(word) + ", which is not an object";
    // A zero first word marks an array; any other object is named by its class.
    if (obj[0] == 0) return arrayType(arrayTypeOf(obj));
    return "an object of class " + nameOf(objectClass(obj));
}

// The error a refused reference word gives: null is "null ... access"; any other word that
// names no live object is malformed code.
uint16_t referenceError(Var word, uint16_t nullError) {
    // referenceError(0, ERR_NullObjectAccess) gives ERR_NullObjectAccess; referenceError(7,
    // ERR_NullObjectAccess) gives ERR_BadOpcode.
    return word == 0 ? nullError : static_cast<uint16_t>(ERR_BadOpcode);
}

void record(uint16_t code, const std::string &sentence) {
    // The sentence is an argument to "%s", so a '%' in a class or method name is printed as is
    // rather than read as a format.
    VmErrorExplained(code, nullptr, nullptr, nullptr, "%s", sentence.c_str());
}

void recordMissingMethod(VmClass *subject, UtfString name, UtfString descriptor,
                         const std::string &sentence) {
    // Unlike record, this also passes the class and the method's name and descriptor along with
    // the sentence.
    VmErrorExplained(ERR_CantFindMethod, subject, &name, &descriptor, "%s", sentence.c_str());
}

// Whether an array of `type` is what the array instruction `op` works on.
bool arrayTypeFits(uint8_t op, int32_t type) {
    // byte and boolean arrays share baload and bastore, aaload and aastore take arrays of arrays
    // as well as Object[], and any other opcode, such as arraylength, fits every type.
    switch (op) {
        case OP_iaload:
        case OP_iastore:
            return type == ARRAY_INT;
        case OP_faload:
        case OP_fastore:
            return type == ARRAY_FLOAT;
        case OP_aaload:
        case OP_aastore:
            return type == ARRAY_OBJECT || type == ARRAY_ARRAY;
        case OP_baload:
        case OP_bastore:
            return type == ARRAY_BYTE || type == ARRAY_BOOLEAN;
        case OP_caload:
        case OP_castore:
            return type == ARRAY_CHAR;
        case OP_saload:
        case OP_sastore:
            return type == ARRAY_SHORT;
        default:
            return true;
    }
}

bool isArrayStore(uint8_t op) {
    // The JVM numbers the eight array stores iastore through sastore consecutively, so one range
    // test covers them.
    return op >= OP_iastore && op <= OP_sastore;
}

}  // namespace

void faultUnsupported(const VmClassMethod *method, uint32_t offset) {
    const uint8_t *attr = method->body.code;
    // An offset at or past the code's length is a jump outside the method, not an instruction to
    // name.
    if (offset >= codeLength(attr)) {
        record(ERR_BadOpcode, "a jump to offset " + std::to_string(offset) +
                                  ", which is no instruction of the method");
        return;
    }
    const uint8_t *insn = codeStart(attr) + offset;
    uint8_t op = insn[0];
    std::string name = mnemonic(op);
    // wide is decoded only if a byte follows it; at the code's end the name stays "wide".
    if (op == OP_wide && offset + 1 < codeLength(attr)) {
        op = insn[1];
        name = "wide " + mnemonic(op);
        // The JVM allows wide only before the local loads and stores, iinc and ret.
        const bool hasWideForm = (op >= OP_iload && op <= OP_aload) ||
                                 (op >= OP_istore && op <= OP_astore) || op == OP_iinc ||
                                 op == OP_ret;
        if (!hasWideForm) {
            record(ERR_BadOpcode, "wide before " + mnemonic(op) + ", which has no wide form");
            return;
        }
    }
    // After wide, op is the widened instruction, so "wide lload" falls through to the
    // long-and-double sentence below.
    if (op == OP_athrow) {
        record(ERR_BadOpcode, "athrow: throwing exceptions is not supported");
    } else if (op >= kOpcodeCount || op == OP_unused_ba) {
        record(ERR_BadOpcode, name + " is not an instruction");
    } else {
        record(ERR_BadOpcode, name + ": long and double values are not supported");
    }
}

void faultArray(const uint8_t *insn, Var arrayWord, int32_t index) {
    const uint8_t op = insn[0];
    const std::string name = mnemonic(op);
    Var *array = liveObjectPtr(arrayWord);
    // Tests run from the word to the array to its type to the index, so the sentence names the
    // first thing that failed; null uses the plain null-array error.
    if (arrayWord == 0) {
        VmQuickError(ERR_NullArrayAccess);
    } else if (!array) {
        record(ERR_BadOpcode, name + " on " + describe(arrayWord));
    } else if (array[0] != 0) {
        record(ERR_BadOpcode, name + " on " + describe(arrayWord) + ", which is not an array");
    } else if (!arrayTypeFits(op, arrayTypeOf(array))) {
        // Stores say "into" and loads "from": iastore on a float[] reads "iastore into a float[]".
        record(ERR_BadOpcode,
               name + (isArrayStore(op) ? " into " : " from ") + arrayType(arrayTypeOf(array)));
    } else {
        // With array and type accepted only the index is left: iaload at 5 of an int[] of length 3
        // gives "iaload at index 5 of an int[] of length 3".
        record(ERR_IndexOutOfRange, name + " at index " + std::to_string(index) + " of " +
                                        arrayType(arrayTypeOf(array)) + " of length " +
                                        std::to_string(arrayLengthOf(array)));
    }
}

void faultField(VmClass *cls, const uint8_t *insn, Var objectWord) {
    const uint8_t op = insn[0];
    // The field's constant-pool index is the two bytes after the opcode.
    const uint16_t index = readU16(insn + 1);
    const MemberRefNames ref = memberRefNames(cls, index);
    const std::string field = mnemonic(op) + " " + text(ref.className) + "." + text(ref.name);
    // The instruction has resolved its field already: this finds the same record again.
    const uint16_t before = vmStatus.errorCode;
    VmClassField *f = getFieldByIndex(cls, index);
    // If finding the field records an error of its own where none stood before, that error stands
    // and no second one is recorded.
    if (before == 0 && vmStatus.errorCode != 0) return;
    if (!f) {
        record(ERR_BadOpcode, field + ", which names no field");
        return;
    }
    // For the static instructions the field itself is at fault, so the object word is not looked
    // at.
    if (op == OP_getstatic || op == OP_putstatic) {
        record(ERR_BadOpcode, field + ", which is an instance field");
        return;
    }
    // From here on the instruction is getfield or putfield: a null or non-object word first, then
    // a static field, else the object found does not fit the field.
    Var *obj = liveObjectPtr(objectWord);
    if (!obj) {
        record(referenceError(objectWord, ERR_NullObjectAccess),
               field + " on " + describe(objectWord));
    } else if (f->isStatic) {
        record(ERR_BadOpcode, field + ", which is a static field");
    } else {
        record(ERR_BadOpcode, field + " on " + describe(objectWord));
    }
}

void faultReceiver(VmClass *cls, uint8_t op, uint16_t index, Var receiverWord) {
    const MemberRefNames ref = memberRefNames(cls, index);
    // The sentence names the full Methodref, class, name and descriptor, and what the receiver
    // word held.
    record(referenceError(receiverWord, ERR_NullObjectAccess),
           mnemonic(op) + " " + text(ref.className) + "." + text(ref.name) + text(ref.descriptor) +
               " on " + describe(receiverWord));
}

void faultCastOperand(VmClass *cls, uint8_t op, uint16_t index, Var word) {
    record(referenceError(word, ERR_NullObjectAccess),
           mnemonic(op) + (op == OP_checkcast ? " to " : " ") + text(classRefName(cls, index)) +
               " on " + describe(word));
}

void faultCallKind(uint8_t op, VmClass *declaring, const VmClassMethod *m) {
    // The sentence states the method's actual kind, the opposite of what op assumed.
    const bool isStatic = (methodAccess(m) & ACC_STATIC) != 0;
    const bool native = (methodAccess(m) & ACC_NATIVE) != 0;
    record(ERR_BadOpcode, mnemonic(op) + " of " + (native ? "native method " : "method ") +
                              nameOf(declaring) + "." + text(methodName(declaring, m)) +
                              text(methodDescriptor(declaring, m)) +
                              (isStatic ? ", which is static" : ", which is not static"));
}

void faultNativeCall(uint8_t op, VmClass *declaring, VmClassMethod *m, const Var *args) {
    const std::string method = "native method " + nameOf(declaring) + "." +
                               text(methodName(declaring, m)) +
                               text(methodDescriptor(declaring, m));
    const bool isStatic = (methodAccess(m) & ACC_STATIC) != 0;
    // invokestatic must call a static native method and any other invoke an instance one; a
    // mismatch is reported before the arguments.
    if (isStatic != (op == OP_invokestatic)) {
        record(ERR_BadOpcode, mnemonic(op) + " of " + method +
                                  (isStatic ? ", which is static" : ", which is not static"));
        return;
    }
    UtfString wantedClass{"", 0};
    uint32_t wantedArrays = 0;
    // refusedNativeArg gives the slot of a refused word and what that slot wanted, or a negative
    // number when it names none, which leaves only the bare call to report.
    const int slot = refusedNativeArg(declaring, m, args, wantedClass, wantedArrays);
    if (slot < 0) {
        record(ERR_BadOpcode, mnemonic(op) + " of " + method);
        return;
    }
    std::string wanted;
    if (!wantedArrays) {
        wanted = "an object of class " + text(wantedClass);
    } else if (wantedArrays & (1u << ARRAY_OBJECT)) {
        wanted = arrayType(ARRAY_OBJECT);
    } else {
        // Otherwise the lowest set bit is named; wantedArrays is non-zero here, so the search
        // ends.
        int type = 0;
        while (!((wantedArrays >> type) & 1)) type++;
        wanted = arrayType(type);
    }
    const std::string which =
        isStatic ? "argument " + std::to_string(slot + 1)
                 : (slot == 0 ? std::string("receiver") : "argument " + std::to_string(slot));
    // args[slot] is the refused word itself, described by what it holds.
    record(ERR_BadOpcode, method + " given " + describe(args[slot]) + " as its " + which +
                              ", where it takes " + wanted);
}

void faultRet(uint32_t target) {
    // target is the value the ret's local held.
    record(ERR_BadOpcode,
           "ret to offset " + std::to_string(target) + ", which does not follow a jsr");
}

void faultCallClass(VmClass *cls, uint16_t index) {
    const MemberRefNames ref = memberRefNames(cls, index);
    const std::string method = text(ref.className) + "." + text(ref.name) + text(ref.descriptor);
    // A class name beginning with '[' is an array descriptor.
    const bool array = ref.className.length > 0 && ref.className.bytes[0] == '[';
    // No class is passed, since the Methodref's class is the one that cannot be used.
    recordMissingMethod(nullptr, ref.name, ref.descriptor,
                        array ? method + ": arrays have no methods of their own here"
                              : method + ": class " + text(ref.className) + " cannot be used");
}

void faultNoSuchMethod(VmClass *searched, UtfString name, UtfString descriptor, bool ownOnly) {
    // ownOnly picks "declares" for a search of the class's own methods and "has" for one that
    // takes in inherited ones.
    recordMissingMethod(searched, name, descriptor,
                        "class " + nameOf(searched) + (ownOnly ? " declares" : " has") +
                            " no method " + text(name) + text(descriptor));
}

void faultUnrelatedReceiver(VmClass *receiverClass, UtfString refClassName, UtfString name,
                            UtfString descriptor) {
    // Both classes appear: the call went through refClassName, but the object found was of
    // receiverClass.
    recordMissingMethod(receiverClass, name, descriptor,
                        text(refClassName) + "." + text(name) + text(descriptor) +
                            " called on an object of class " + nameOf(receiverClass) +
                            ", which has no such method");
}

void faultNoCode(VmClass *selectedIn, VmClass *declaring, const VmClassMethod *m) {
    const UtfString name = methodName(declaring, m);
    const UtfString descriptor = methodDescriptor(declaring, m);
    const std::string method = nameOf(declaring) + "." + text(name) + text(descriptor);
    std::string sentence;
    // The native test comes first, so a native method is reported as lacking an implementation
    // even if it is abstract too.
    if (methodAccess(m) & ACC_NATIVE) {
        sentence = "native method " + method + " has no implementation in this VM";
    } else if (selectedIn == declaring) {
        sentence = method + " is abstract";
    } else {
        sentence =
            method + " is abstract and class " + nameOf(selectedIn) + " does not implement it";
    }
    recordMissingMethod(selectedIn, name, descriptor, sentence);
}
