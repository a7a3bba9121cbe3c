// The code check: one linear decode for instruction boundaries, then a walk along every path from
// the first instruction that follows the operand-stack height, then the typed walk of
// engine/verifier_types.cpp over the same paths. Methods with subroutines (jsr) get the first
// two only and run in the first tier, whose run-time tests catch a value of the wrong kind where
// it is used.
#include "engine/verifier.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/opcodes.h"
#include "engine/verifier_types.h"
#include "loader/methods.h"
#include "memory/arrays.h"
#include "memory/heap.h"
#include "state/errors.h"
#include "state/vm_state.h"

namespace {

// Stack effect of an instruction whose effect does not depend on its operands: words popped,
// words pushed. Kind tells how control leaves it.
enum Flow : uint8_t {
    kNext,     // falls through to the next instruction
    kBranch,   // may branch to a 16- or 32-bit offset, or fall through
    kGoto,     // always branches
    kStop,     // leaves the method or fails (return, unsupported opcode)
    kSpecial,  // worked out case by case
};

struct OpInfo {
    int8_t pops;
    int8_t pushes;
    Flow flow;
};

// The row of one opcode; opcodes that run "unsupported" stop the walk, since they end the
// invocation with an error before they touch the stack.
OpInfo opInfo(uint8_t op) {
    switch (op) {
        case OP_nop:
            return {0, 0, kNext};
        case OP_aconst_null:
        case OP_iconst_m1:
        case OP_iconst_0:
        case OP_iconst_1:
        case OP_iconst_2:
        case OP_iconst_3:
        case OP_iconst_4:
        case OP_iconst_5:
        case OP_fconst_0:
        case OP_fconst_1:
        case OP_fconst_2:
        case OP_bipush:
        case OP_sipush:
        case OP_ldc:
        case OP_ldc_w:
        case OP_new:
            return {0, 1, kNext};
        case OP_iaload:
        case OP_faload:
        case OP_aaload:
        case OP_baload:
        case OP_caload:
        case OP_saload:
        case OP_iadd:
        case OP_isub:
        case OP_imul:
        case OP_idiv:
        case OP_irem:
        case OP_ishl:
        case OP_ishr:
        case OP_iushr:
        case OP_iand:
        case OP_ior:
        case OP_ixor:
        case OP_fadd:
        case OP_fsub:
        case OP_fmul:
        case OP_fdiv:
        case OP_frem:
        case OP_fcmpl:
        case OP_fcmpg:
            return {2, 1, kNext};
        case OP_iastore:
        case OP_fastore:
        case OP_aastore:
        case OP_bastore:
        case OP_castore:
        case OP_sastore:
            return {3, 0, kNext};
        case OP_pop:
        case OP_monitorenter:
        case OP_monitorexit:
            return {1, 0, kNext};
        case OP_pop2:
            return {2, 0, kNext};
        case OP_dup:
            return {1, 2, kNext};
        case OP_dup_x1:
            return {2, 3, kNext};
        case OP_dup_x2:
            return {3, 4, kNext};
        case OP_dup2:
            return {2, 4, kNext};
        case OP_dup2_x1:
            return {3, 5, kNext};
        case OP_dup2_x2:
            return {4, 6, kNext};
        case OP_swap:
            return {2, 2, kNext};
        case OP_ineg:
        case OP_fneg:
        case OP_i2f:
        case OP_f2i:
        case OP_i2b:
        case OP_i2c:
        case OP_i2s:
        case OP_newarray:
        case OP_anewarray:
        case OP_arraylength:
        case OP_checkcast:
        case OP_instanceof:
            return {1, 1, kNext};
        case OP_iinc:
            return {0, 0, kNext};
        case OP_ifeq:
        case OP_ifne:
        case OP_iflt:
        case OP_ifge:
        case OP_ifgt:
        case OP_ifle:
        case OP_ifnull:
        case OP_ifnonnull:
            return {1, 0, kBranch};
        case OP_if_icmpeq:
        case OP_if_icmpne:
        case OP_if_icmplt:
        case OP_if_icmpge:
        case OP_if_icmpgt:
        case OP_if_icmple:
        case OP_if_acmpeq:
        case OP_if_acmpne:
            return {2, 0, kBranch};
        case OP_goto:
        case OP_goto_w:
            return {0, 0, kGoto};
        default:
            return {0, 0, kSpecial};
    }
}

// Opcodes that the instruction loop runs as "unsupported" (0xCA and above too).
constexpr std::array<bool, 256> kRunsUnsupported = [] {
    std::array<bool, 256> t{};
    t.fill(true);
    int op = 0;
#define MIVO_OPCODE_UNSUPPORTED(mnemonic, handler) \
    t[op++] = std::string_view(#handler) == "unsupported";
    MIVO_OPCODES(MIVO_OPCODE_UNSUPPORTED)
#undef MIVO_OPCODE_UNSUPPORTED
    return t;
}();

}  // namespace

bool isLocalLoadStore(uint8_t op) {
    return (op >= OP_iload && op <= OP_aload) || (op >= OP_istore && op <= OP_astore);
}

// Length of the instruction at `pos`, or 0 when it runs past the end of the code.
uint32_t instructionLength(const uint8_t *code, uint32_t pos, uint32_t length) {
    uint8_t op = code[pos];
    uint64_t n = 1;
    switch (op) {
        case OP_bipush:
        case OP_ldc:
        case OP_ret:
        case OP_newarray:
            n = 2;
            break;
        case OP_sipush:
        case OP_ldc_w:
        case OP_ldc2_w:
        case OP_iinc:
        case OP_getstatic:
        case OP_putstatic:
        case OP_getfield:
        case OP_putfield:
        case OP_invokevirtual:
        case OP_invokespecial:
        case OP_invokestatic:
        case OP_new:
        case OP_anewarray:
        case OP_checkcast:
        case OP_instanceof:
        case OP_ifnull:
        case OP_ifnonnull:
            n = 3;
            break;
        case OP_multianewarray:
            n = 4;
            break;
        case OP_invokeinterface:
        case OP_unused_ba:
        case OP_goto_w:
        case OP_jsr_w:
            n = 5;
            break;
        case OP_wide:
            if (pos + 1 >= length) return 0;
            n = code[pos + 1] == OP_iinc ? 6 : 4;
            break;
        case OP_tableswitch:
        case OP_lookupswitch: {
            uint64_t operands = (pos + 4) & ~3u;
            if (operands + 12 > length) return 0;
            if (op == OP_tableswitch) {
                int64_t low = readS32(code + operands + 4), high = readS32(code + operands + 8);
                if (high < low) return 0;
                n = operands - pos + 12 + 4 * static_cast<uint64_t>(high - low + 1);
            } else {
                int64_t pairs = readS32(code + operands + 4);
                if (pairs < 0) return 0;
                n = operands - pos + 8 + 8 * static_cast<uint64_t>(pairs);
            }
            break;
        }
        default:
            if (isLocalLoadStore(op)) n = 2;
            if (op >= OP_ifeq && op <= OP_jsr) n = 3;
            break;
    }
    return pos + n <= length ? static_cast<uint32_t>(n) : 0;
}

// The local a load, store, iinc or ret names (through wide too), or -1 for other instructions.
int32_t localIndexOf(const uint8_t *code, uint32_t pos) {
    uint8_t op = code[pos];
    if (op == OP_wide) return readU16(code + pos + 2);
    if (isLocalLoadStore(op) || op == OP_iinc || op == OP_ret) return code[pos + 1];
    if (op >= OP_iload_0 && op <= OP_aload_3) return (op - OP_iload_0) & 3;
    if (op >= OP_istore_0 && op <= OP_astore_3) return (op - OP_istore_0) & 3;
    return -1;
}

namespace {

// The descriptor of the method reference `index`, from the constant itself or, once the
// instruction loop has cached its resolution (which replaces the constant's offset), from the
// method it resolved to. Empty when the constant is not a method reference.
UtfString invokeDescriptor(VmClass *cls, uint16_t index) {
    uint8_t tag = constantTag(cls, index);
    if (tag != CONSTANT_Methodref && tag != CONSTANT_InterfaceMethodref) return UtfString{"", 0};
    uint16_t entry = cls->constantTable[index - 1];
    if (entry & 0x8000) {
        // A cached entry holds the class constant's index and the method's map number.
        VmClass *refClass = getClassByIndex(cls, static_cast<uint16_t>(entry & 0xFFu));
        if (!refClass) return UtfString{"", 0};
        VmClass *declaring = nullptr;
        VmClassMethod *target = getMethodByMapNum(refClass, &declaring, (entry >> 8) & 0x7Fu);
        return methodDescriptor(declaring, target);
    }
    const uint8_t *p = constantPtr(cls, index);
    const uint8_t *nat = p ? constantPtr(cls, readU16(p + 3)) : nullptr;
    if (!nat || nat[0] != CONSTANT_NameAndType) return UtfString{"", 0};
    return getUtfString(cls, readU16(nat + 3));
}

// Argument words and result words of the method reference `index`, from its descriptor; false
// when the constant is not a method reference or its descriptor cannot be read.
bool invokeEffect(VmClass *cls, uint16_t index, int &argWords, int &resultWords) {
    UtfString desc = invokeDescriptor(cls, index);
    int params = countMethodParams(desc);
    if (params < 0) return false;
    argWords = params;
    resultWords = desc.bytes[desc.length - 1] == 'V' ? 0 : 1;
    return true;
}

// The typed walk's reason for the last refusal, which names classes and offsets.
std::string lastReason;
bool typeCheck = true;

struct Checker {
    const uint8_t *code;
    uint32_t length;
    int maxStack, maxLocals;
    std::vector<uint8_t> starts;   // 1 at each instruction start
    std::vector<int32_t> heights;  // operand-stack height on entry, -1 while unreached
    std::vector<uint32_t> work;
    const char *why = nullptr;
    bool subroutines = false;  // a jsr is reached

    bool fail(const char *reason) {
        why = reason;
        return false;
    }

    bool reach(int64_t target, int height) {
        if (target < 0 || target >= length || !starts[static_cast<size_t>(target)])
            return fail("jump outside the code or into an instruction");
        int32_t &h = heights[static_cast<size_t>(target)];
        if (h < 0) {
            h = height;
            work.push_back(static_cast<uint32_t>(target));
        } else if (h != height) {
            return fail("operand stack heights differ where paths meet");
        }
        return true;
    }
};

}  // namespace

namespace {

// The structural walk: boundaries, jumps, stack heights and locals. On a refusal inside the walk,
// `at` is the offset of the instruction refused.
bool checkStructure(VmClass *cls, const VmClassMethod *method, Checker &k, const char **reason,
                    int64_t &at) {
    const uint8_t *attr = method->body.code;
    k.code = codeStart(attr);
    k.length = codeLength(attr);
    k.maxStack = codeMaxStack(attr);
    k.maxLocals = codeMaxLocals(attr);
    bool isStatic = (methodAccess(method) & ACC_STATIC) != 0;
    if (methodParamSlots(method) + (isStatic ? 0 : 1) > k.maxLocals) {
        *reason = "max_locals is below the arguments";
        return false;
    }
    bool returnsValue = methodHasResult(method);

    k.starts.assign(k.length, 0);
    for (uint32_t pos = 0; pos < k.length;) {
        uint32_t n = instructionLength(k.code, pos, k.length);
        if (n == 0) {
            *reason = "an instruction runs past the end of the code";
            return false;
        }
        k.starts[pos] = 1;
        pos += n;
    }

    k.heights.assign(k.length, -1);
    k.heights[0] = 0;
    k.work.push_back(0);
    // Heights at jsr return points and at ret instructions: a ret may go to any return point, so
    // every one of them must meet the same height.
    int returnHeight = -1;
    auto sameReturnHeight = [&](int h) {
        if (returnHeight < 0) returnHeight = h;
        return returnHeight == h;
    };

    while (!k.work.empty()) {
        uint32_t pos = k.work.back();
        k.work.pop_back();
        at = pos;
        int h = k.heights[pos];
        const uint8_t *p = k.code + pos;
        uint8_t op = *p;
        uint32_t n = instructionLength(k.code, pos, k.length);
        int32_t local = localIndexOf(k.code, pos);
        if (local >= k.maxLocals) {
            *reason = "a local index beyond max_locals";
            return false;
        }
        OpInfo info = opInfo(op);
        int pops = info.pops, pushes = info.pushes;
        Flow flow = info.flow;
        if (flow == kSpecial) {
            flow = kNext;
            switch (op) {
                case OP_iload:
                case OP_fload:
                case OP_aload:
                case OP_iload_0:
                case OP_iload_1:
                case OP_iload_2:
                case OP_iload_3:
                case OP_fload_0:
                case OP_fload_1:
                case OP_fload_2:
                case OP_fload_3:
                case OP_aload_0:
                case OP_aload_1:
                case OP_aload_2:
                case OP_aload_3:
                    pushes = 1;
                    break;
                case OP_istore:
                case OP_fstore:
                case OP_astore:
                case OP_istore_0:
                case OP_istore_1:
                case OP_istore_2:
                case OP_istore_3:
                case OP_fstore_0:
                case OP_fstore_1:
                case OP_fstore_2:
                case OP_fstore_3:
                case OP_astore_0:
                case OP_astore_1:
                case OP_astore_2:
                case OP_astore_3:
                    pops = 1;
                    break;
                case OP_wide:
                    switch (p[1]) {
                        case OP_iload:
                        case OP_fload:
                        case OP_aload:
                            pushes = 1;
                            break;
                        case OP_istore:
                        case OP_fstore:
                        case OP_astore:
                            pops = 1;
                            break;
                        case OP_iinc:
                            break;
                        case OP_ret:
                            if (!sameReturnHeight(h)) {
                                *reason = "a ret at another height than its return points";
                                return false;
                            }
                            flow = kStop;
                            break;
                        default:
                            flow = kStop;  // reported as a bad opcode when it runs
                            break;
                    }
                    break;
                case OP_ret:
                    if (!sameReturnHeight(h)) {
                        *reason = "a ret at another height than its return points";
                        return false;
                    }
                    flow = kStop;
                    break;
                case OP_jsr:
                case OP_jsr_w: {
                    k.subroutines = true;
                    if (h + 1 > k.maxStack) {
                        *reason = "the operand stack overflows max_stack";
                        return false;
                    }
                    int64_t offset = op == OP_jsr ? static_cast<int16_t>(readU16(p + 1))
                                                  : static_cast<int64_t>(readS32(p + 1));
                    if (!k.reach(static_cast<int64_t>(pos) + offset, h + 1)) {
                        *reason = k.why;
                        return false;
                    }
                    if (!sameReturnHeight(h)) {
                        *reason = "a ret at another height than its return points";
                        return false;
                    }
                    if (pos + n < k.length && !k.reach(pos + n, h)) {
                        *reason = k.why;
                        return false;
                    }
                    continue;
                }
                case OP_tableswitch:
                case OP_lookupswitch: {
                    if (h < 1) {
                        *reason = "the operand stack underflows";
                        return false;
                    }
                    uint32_t operands = (pos + 4) & ~3u;
                    const uint8_t *o = k.code + operands;
                    if (!k.reach(static_cast<int64_t>(pos) + readS32(o), h - 1)) {
                        *reason = k.why;
                        return false;
                    }
                    if (op == OP_tableswitch) {
                        int64_t count = static_cast<int64_t>(readS32(o + 8)) - readS32(o + 4) + 1;
                        for (int64_t i = 0; i < count; i++) {
                            if (!k.reach(static_cast<int64_t>(pos) + readS32(o + 12 + 4 * i),
                                         h - 1)) {
                                *reason = k.why;
                                return false;
                            }
                        }
                    } else {
                        int64_t pairs = readS32(o + 4);
                        for (int64_t i = 0; i < pairs; i++) {
                            if (!k.reach(static_cast<int64_t>(pos) + readS32(o + 12 + 8 * i),
                                         h - 1)) {
                                *reason = k.why;
                                return false;
                            }
                        }
                    }
                    continue;
                }
                case OP_ireturn:
                case OP_freturn:
                case OP_areturn:
                    if (!returnsValue) {
                        *reason = "a value returned from a void method";
                        return false;
                    }
                    pops = 1;
                    flow = kStop;
                    break;
                case OP_return:
                    if (returnsValue) {
                        *reason = "no value returned from a method with a result";
                        return false;
                    }
                    flow = kStop;
                    break;
                case OP_invokevirtual:
                case OP_invokespecial:
                case OP_invokestatic:
                case OP_invokeinterface: {
                    int args = 0, result = 0;
                    if (!invokeEffect(cls, readU16(p + 1), args, result)) {
                        // A method of an unreadable descriptor may still be found by name, so
                        // the stack effect must be known for the call to run.
                        *reason = "a call whose descriptor cannot be read";
                        return false;
                    }
                    pops = args + (op == OP_invokestatic ? 0 : 1);
                    pushes = result;
                    break;
                }
                case OP_getstatic:
                case OP_putstatic:
                case OP_getfield:
                case OP_putfield: {
                    // The instruction loop reads the field's cached record without a tag test.
                    if (constantTag(cls, readU16(p + 1)) != CONSTANT_Fieldref) {
                        *reason = "a field instruction that names no field";
                        return false;
                    }
                    pops = op == OP_getstatic ? 0 : op == OP_putfield ? 2 : 1;
                    pushes = op == OP_getstatic || op == OP_getfield ? 1 : 0;
                    break;
                }
                case OP_multianewarray:
                    if (p[3] == 0) {
                        *reason = "multianewarray of no dimensions";
                        return false;
                    }
                    pops = p[3];
                    pushes = 1;
                    break;
                default:
                    // An unsupported opcode: "bad opcode" when it runs. Any other opcode here
                    // would run without a stack rule, so the method is refused.
                    if (!kRunsUnsupported[op]) {
                        *reason = "an instruction without a stack rule";
                        return false;
                    }
                    flow = kStop;
                    break;
            }
        }
        if (h < pops) {
            *reason = "the operand stack underflows";
            return false;
        }
        int after = h - pops + pushes;
        if (after > k.maxStack) {
            *reason = "the operand stack overflows max_stack";
            return false;
        }
        if (flow == kStop) continue;
        if (flow == kBranch || flow == kGoto) {
            int64_t offset = (op == OP_goto_w) ? static_cast<int64_t>(readS32(p + 1))
                                               : static_cast<int16_t>(readU16(p + 1));
            if (!k.reach(static_cast<int64_t>(pos) + offset, after)) {
                *reason = k.why;
                return false;
            }
            if (flow == kGoto) continue;
        }
        if (pos + n >= k.length) {
            *reason = "execution runs off the end of the code";
            return false;
        }
        if (!k.reach(pos + n, after)) {
            *reason = k.why;
            return false;
        }
    }
    return true;
}

const char *const kMnemonics[] = {
#define MIVO_OPCODE_NAME(mnemonic, handler) #mnemonic,
    MIVO_OPCODES(MIVO_OPCODE_NAME)
#undef MIVO_OPCODE_NAME
};

}  // namespace

bool checkMethodCode(VmClass *cls, const VmClassMethod *method, const char **why,
                     std::vector<uint8_t> *reached) {
    const char *dummy;
    const char **reason = why ? why : &dummy;
    *reason = nullptr;
    Checker k;
    int64_t at = -1;
    if (!checkStructure(cls, method, k, reason, at)) {
        if (at >= 0 && *reason) {
            // The instruction the walk stood at when it refused the code.
            const uint8_t op = k.code[at];
            lastReason = std::string(*reason) + ": " +
                         (op < std::size(kMnemonics) ? kMnemonics[op] : "an unknown opcode") +
                         " at offset " + std::to_string(at);
            *reason = lastReason.c_str();
        }
        return false;
    }
    // A method that has passed already (the translator asks again for the reached map) is not
    // walked by type a second time.
    if (typeCheck && !k.subroutines && method->checked != kCodeSound &&
        !checkMethodTypes(cls, method, lastReason)) {
        *reason = lastReason.c_str();
        return false;
    }
    if (reached) {
        reached->assign(k.length, 0);
        for (uint32_t pos = 0; pos < k.length; pos++) (*reached)[pos] = k.heights[pos] >= 0;
    }
    return true;
}

void setCodeTypeCheck(bool on) {
    typeCheck = on;
}

bool ensureCodeChecked(VmClass *cls, VmClassMethod *method) {
    const char *why = nullptr;
    if (method->checked == kCodeUnchecked)
        method->checked = checkMethodCode(cls, method, &why) ? kCodeSound : kCodeRefused;
    if (method->checked == kCodeSound) return true;
    UtfString cn = className(cls);
    UtfString name = methodName(cls, method);
    UtfString desc = methodDescriptor(cls, method);
    // The reason is known when the check runs; a later call of the refused method says only that.
    VmErrorExplained(ERR_BadOpcode, cls, &name, &desc, "%.*s.%.*s%.*s is malformed: %s",
                     static_cast<int>(cn.length), cn.bytes, static_cast<int>(name.length),
                     name.bytes, static_cast<int>(desc.length), desc.bytes,
                     why ? why : "refused by the code check");
    return false;
}

namespace {
// Return points already confirmed, so that a ret in a loop does not decode its method each time.
struct ReturnPoint {
    const VmClassMethod *method;
    uint32_t offset;
};
ReturnPoint confirmedReturns[64];
}  // namespace

bool isJsrReturnPoint(const VmClassMethod *method, uint32_t offset) {
    ReturnPoint &slot = confirmedReturns[(offset ^ (classHeapOffset(method) >> 3)) & 63u];
    if (slot.method == method && slot.offset == offset) return true;
    const uint8_t *attr = method->body.code;
    const uint8_t *code = codeStart(attr);
    uint32_t length = codeLength(attr);
    for (uint32_t pos = 0; pos < length && pos < offset;) {
        uint32_t n = instructionLength(code, pos, length);
        if (n == 0) return false;
        if (pos + n == offset) {
            if (code[pos] != OP_jsr && code[pos] != OP_jsr_w) return false;
            slot = ReturnPoint{method, offset};
            return true;
        }
        pos += n;
    }
    return false;
}

namespace {

// One reference argument of a native: the argument word, and either the class its object must
// belong to (by name, found once loaded) or the array types it may have.
struct ArgRule {
    uint16_t slot;
    uint32_t arrayTypes;  // 0 for an object argument
    UtfString className;
    VmClass *cls;
};
struct RuleSpan {
    uint32_t first, count;
};
std::vector<ArgRule> argRules;
std::vector<RuleSpan> ruleSpans;

uint32_t prepareArgRules(VmClass *declaring, const VmClassMethod *method) {
    RuleSpan span{static_cast<uint32_t>(argRules.size()), 0};
    // The receiver needs no rule: every call that reaches a native has tested it as a live
    // object of the native's class or a subclass (selection by the receiver's class for virtual
    // and interface calls, receiverFits for invokespecial).
    uint16_t slot = (methodAccess(method) & ACC_STATIC) ? 0 : 1;
    UtfString desc = methodDescriptor(declaring, method);
    for (uint32_t i = 1; i < desc.length && desc.bytes[i] != ')'; i++, slot++) {
        char c = desc.bytes[i];
        if (c == 'L') {
            uint32_t start = i + 1;
            while (i < desc.length && desc.bytes[i] != ';') i++;
            argRules.push_back(ArgRule{slot, 0, UtfString{desc.bytes + start, i - start}, nullptr});
        } else if (c == '[') {
            char element = i + 1 < desc.length ? desc.bytes[i + 1] : 0;
            uint32_t types = element == '['   ? (1u << ARRAY_ARRAY)
                             : element == 'L' ? (1u << ARRAY_OBJECT) | (1u << ARRAY_ARRAY)
                                              : (1u << arrayTypeOfLetter(element));
            argRules.push_back(ArgRule{slot, types, UtfString{"", 0}, nullptr});
            while (i < desc.length && desc.bytes[i] == '[') i++;
            if (i < desc.length && desc.bytes[i] == 'L') {
                while (i < desc.length && desc.bytes[i] != ';') i++;
            }
        }
    }
    span.count = static_cast<uint32_t>(argRules.size()) - span.first;
    ruleSpans.push_back(span);
    // The top bit marks the word as prepared and keeps it apart from a bytecode method's
    // translation (see engine/threaded.h), which shares it.
    return 0x80000000u | static_cast<uint32_t>(ruleSpans.size() - 1);
}

}  // namespace

namespace {

// Whether rule `r` accepts the argument word `word`.
inline bool argumentFits(uint32_t r, Var word) {
    const ArgRule rule = argRules[r];
    if (word == 0) return true;
    Var *obj = liveObjectPtr(word);
    if (!obj) return false;
    if (rule.arrayTypes) return obj[0] == 0 && ((rule.arrayTypes >> arrayTypeOf(obj)) & 1);
    VmClass *cls = rule.cls;
    if (cls && cls->ancestorCount == 0) return true;  // the root class: any live object
    if (!cls) {
        // Interfaces load only when first needed, so a class not yet loaded is loaded here.
        cls = getClass(rule.className);
        if (!cls || cls->loaded != kLoaded) return false;
        argRules[r].cls = cls;
        obj = objectPtr(static_cast<ObjectRef>(word));  // loading may have moved objects
    }
    // Arrays pass only where the root class is named.
    if (obj[0] == 0) return cls->ancestorCount == 0;
    VmClass *own = objectClass(obj);
    return own == cls || compatible(own, cls);
}

}  // namespace

bool nativeArgsSound(VmClass *declaring, VmClassMethod *method, const Var *args) {
    if (method->argRules == 0) method->argRules = prepareArgRules(declaring, method);
    // Copies, not references: loading a class below runs Java code, which may add rules.
    const RuleSpan span = ruleSpans[method->argRules & 0x7FFFFFFFu];
    for (uint32_t r = span.first; r < span.first + span.count; r++) {
        // The common cases first: null, and a live object of the class the rule names (any live
        // object where it names the root class). Nothing here loads a class, so the rule may be
        // read in place.
        const ArgRule &rule = argRules[r];
        const Var word = args[rule.slot];
        if (word == 0) continue;
        const Var *obj = liveObjectPtr(word);
        if (!obj) return false;
        if (rule.arrayTypes == 0 && rule.cls &&
            (rule.cls->ancestorCount == 0 ||
             (obj[0] != 0 &&
              classHeapRecord<VmClass>(static_cast<uint32_t>(obj[0])) == rule.cls))) {
            continue;
        }
        if (!argumentFits(r, word)) return false;
    }
    return true;
}

int refusedNativeArg(VmClass *declaring, VmClassMethod *method, const Var *args,
                     UtfString &wantedClass, uint32_t &wantedArrays) {
    if (method->argRules == 0) method->argRules = prepareArgRules(declaring, method);
    const RuleSpan span = ruleSpans[method->argRules & 0x7FFFFFFFu];
    for (uint32_t r = span.first; r < span.first + span.count; r++) {
        const ArgRule rule = argRules[r];
        if (argumentFits(r, args[rule.slot])) continue;
        wantedClass = rule.className;
        wantedArrays = rule.arrayTypes;
        return rule.slot;
    }
    return -1;
}

void clearCodeChecks() {
    std::memset(confirmedReturns, 0, sizeof confirmedReturns);
    argRules.clear();
    ruleSpans.clear();
}
