// The translator of the second tier and its code area. A method is translated only after its
// code has passed the code check, which proves instruction boundaries, jump targets on
// instruction starts, local indexes below max_locals and operand-stack heights within
// 0..max_stack on every path. The translator checks what it relies on beyond that: each
// constant an instruction names has the kind the instruction needs, and the method uses no
// subroutines (jsr and ret stay in the first tier).
#include "engine/threaded.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "engine/opcodes.h"
#include "engine/verifier.h"
#include "engine/verifier_types.h"

uint8_t *threadedCodeArea = nullptr;
int hotThreshold = kDefaultHotThreshold;

namespace {

size_t areaSize = kDefaultCodeArea;
size_t areaUsed = kTierFirstOffset;
size_t areaPeak = 0;
// Methods whose tier names the code area, so that a flush can send them back to the first tier.
std::vector<VmClassMethod *> translated;

void flushCodeArea() {
    for (VmClassMethod *m : translated) {
        m->tier = 0;
        m->heat = 0;
    }
    translated.clear();
    areaUsed = kTierFirstOffset;
}

// Decoded facts about one instruction of the method being translated.
struct Insn {
    uint32_t pos;
    uint32_t length;
    uint8_t op;
};

// Loads and stores of one word, with the local's index.
bool isLoad(uint8_t op) {
    return op == OP_iload || op == OP_fload || op == OP_aload ||
           (op >= OP_iload_0 && op <= OP_iload_3) || (op >= OP_fload_0 && op <= OP_fload_3) ||
           (op >= OP_aload_0 && op <= OP_aload_3);
}
bool isRefLoad(uint8_t op) {
    return op == OP_aload || (op >= OP_aload_0 && op <= OP_aload_3);
}
bool isIntLoad(uint8_t op) {
    return op == OP_iload || (op >= OP_iload_0 && op <= OP_iload_3);
}
bool isStore(uint8_t op) {
    return op == OP_istore || op == OP_fstore || op == OP_astore ||
           (op >= OP_istore_0 && op <= OP_istore_3) || (op >= OP_fstore_0 && op <= OP_fstore_3) ||
           (op >= OP_astore_0 && op <= OP_astore_3);
}
int32_t loadIndex(const uint8_t *code, const Insn &in) {
    return localIndexOf(code, in.pos);
}

// The forms of the int and float operations (MIVO_INT_FORMS order), compares (MIVO_ICMP_NAMES
// order) and array loads (MIVO_ALOAD_FORMS order).
enum IntForm {
    kPlain,
    kLocal,
    kConstant,
    kLocalLocal,
    kLocalConstant,
    kLocalLocalStore,
    kLocalConstantStore
};
// The compare forms share the first five; the last two are the counting-loop forms.
constexpr int kCountLocal = 5, kCountConstant = 6;
#define MIVO_INT_FORM_ROW(op)                                     \
    {TOP_##op,    TOP_##op##_l,     TOP_##op##_k,    TOP_ll_##op, \
     TOP_lk_##op, TOP_ll_##op##_st, TOP_lk_##op##_st},
constexpr ThreadedOpCode kIntForms[][7] = {MIVO_INT_OPS(MIVO_INT_FORM_ROW)};
#define MIVO_CONVERTED_FORM_ROW(X, op) MIVO_INT_FORM_ROW(op)
// The same rows with the result converted (MIVO_CONVERTED_NAMES).
constexpr ThreadedOpCode kConvertedForms[][7] = {MIVO_CONVERTED_NAMES(MIVO_CONVERTED_FORM_ROW, _)};
#undef MIVO_CONVERTED_FORM_ROW
#undef MIVO_INT_FORM_ROW
static_assert(std::size(kConvertedForms) == std::size(kIntForms));
// The storing forms of the same rows (MIVO_STORING_NAMES): X_st and X_k_st.
#define MIVO_STORING_FORM_ROW(X, op) {TOP_##op##_st, TOP_##op##_k_st},
constexpr ThreadedOpCode kStoringForms[][2] = {MIVO_STORING_NAMES(MIVO_STORING_FORM_ROW, _)};
#undef MIVO_STORING_FORM_ROW
static_assert(std::size(kStoringForms) == std::size(kIntForms));
#define MIVO_ICMP_FORM_ROW(cond)                                                 \
    {TOP_if_icmp##cond,        TOP_if_icmp##cond##_l, TOP_if_icmp##cond##_k,     \
     TOP_ll_if_icmp##cond,     TOP_lk_if_icmp##cond,  TOP_iinc_ll_if_icmp##cond, \
     TOP_iinc_lk_if_icmp##cond},
constexpr ThreadedOpCode kIcmpForms[][7] = {MIVO_ICMP_CONDS(MIVO_ICMP_FORM_ROW)};
#undef MIVO_ICMP_FORM_ROW

// Row of an int or float operation in kIntForms, or -1.
int intRow(uint8_t op) {
    switch (op) {
        case OP_iadd:
            return 0;
        case OP_isub:
            return 1;
        case OP_imul:
            return 2;
        case OP_iand:
            return 3;
        case OP_ior:
            return 4;
        case OP_ixor:
            return 5;
        case OP_ishl:
            return 6;
        case OP_ishr:
            return 7;
        case OP_iushr:
            return 8;
        case OP_fadd:
            return 9;
        case OP_fsub:
            return 10;
        case OP_fmul:
            return 11;
        case OP_fdiv:
            return 12;
        case OP_frem:
            return 13;
        default:
            return -1;
    }
}
constexpr int kFirstFloatRow = 9;
// Whether `op` converts the result of the operation of row `row`: i2f after an int operation,
// f2i after a float one.
bool convertsRow(int row, uint8_t op) {
    return row >= 0 && op == (row < kFirstFloatRow ? OP_i2f : OP_f2i);
}
// Row of a two-value compare in kIcmpForms (references compare as words), or -1.
int icmpRow(uint8_t op) {
    if (op >= OP_if_icmpeq && op <= OP_if_icmple) return op - OP_if_icmpeq;
    if (op == OP_if_acmpeq || op == OP_if_acmpne) return op - OP_if_acmpeq;
    return -1;
}
// The forms of an array store with array and index from locals: the value a constant (none for
// aastore) or from a local, each as is and for an array the method made (forms[2], forms[3]).
bool astoreForms(uint8_t op, ThreadedOpCode forms[4]) {
    switch (op) {
#define MIVO_ASTORE_ROW(name)              \
    case OP_##name:                        \
        forms[0] = TOP_ll_##name##_k;      \
        forms[1] = TOP_ll_##name##_l;      \
        forms[2] = TOP_ll_##name##_k_made; \
        forms[3] = TOP_ll_##name##_l_made; \
        return true;
        MIVO_ASTORE_ROW(iastore)
        MIVO_ASTORE_ROW(fastore)
        MIVO_ASTORE_ROW(bastore)
        MIVO_ASTORE_ROW(castore)
        MIVO_ASTORE_ROW(sastore)
#undef MIVO_ASTORE_ROW
        case OP_aastore:
            forms[0] = forms[2] = kThreadedOpCount;
            forms[1] = TOP_ll_aastore_l;
            forms[3] = TOP_ll_aastore_l_made;
            return true;
        default:
            return false;
    }
}

// The forms of an array load: plain, index from a local, array and index from locals, and the
// last for an array the method made.
bool aloadForms(uint8_t op, ThreadedOpCode forms[4]) {
    switch (op) {
#define MIVO_ALOAD_ROW(name)             \
    case OP_##name:                      \
        forms[0] = TOP_##name;           \
        forms[1] = TOP_##name##_l;       \
        forms[2] = TOP_ll_##name;        \
        forms[3] = TOP_ll_##name##_made; \
        return true;
        MIVO_ALOAD_ROW(iaload)
        MIVO_ALOAD_ROW(aaload)
        MIVO_ALOAD_ROW(baload)
        MIVO_ALOAD_ROW(caload)
#undef MIVO_ALOAD_ROW
        default:
            return false;
    }
}

// iconst_m1..iconst_5, bipush and sipush: their value in `k`.
bool intConstant(const uint8_t *code, const Insn &in, int32_t &k) {
    if (in.op >= OP_iconst_m1 && in.op <= OP_iconst_5) {
        k = static_cast<int32_t>(in.op) - OP_iconst_0;
        return true;
    }
    if (in.op == OP_bipush) {
        k = static_cast<int8_t>(code[in.pos + 1]);
        return true;
    }
    if (in.op == OP_sipush) {
        k = static_cast<int16_t>(readU16(code + in.pos + 1));
        return true;
    }
    return false;
}

// Any instruction that pushes a constant word known when translating: those of intConstant,
// fconst_0..2 and ldc of an int or a float; the word (a float's bits) in `k`.
bool constantWord(VmClass *cls, const uint8_t *code, const Insn &in, int32_t &k) {
    if (intConstant(code, in, k)) return true;
    if (in.op >= OP_fconst_0 && in.op <= OP_fconst_2) {
        k = floatToVar(static_cast<float>(in.op - OP_fconst_0));
        return true;
    }
    if (in.op == OP_ldc || in.op == OP_ldc_w) {
        const uint16_t index = in.op == OP_ldc ? code[in.pos + 1] : readU16(code + in.pos + 1);
        const uint8_t tag = constantTag(cls, index);
        if (tag != CONSTANT_Integer && tag != CONSTANT_Float) return false;
        k = static_cast<int32_t>(readU32(cls->classBytes + cls->constantTable[index - 1] + 1));
        return true;
    }
    return false;
}

// The form of an array store with the array from local a, the index from local b and the value
// on the stack, for an array the method made or not; kThreadedOpCount for other instructions.
ThreadedOpCode stackValueStoreForm(uint8_t op, bool made) {
    switch (op) {
#define MIVO_STORE_S_ROW(name) \
    case OP_##name:            \
        return made ? TOP_ll_##name##_s_made : TOP_ll_##name##_s;
        MIVO_STORE_S_ROW(iastore)
        MIVO_STORE_S_ROW(fastore)
        MIVO_STORE_S_ROW(bastore)
        MIVO_STORE_S_ROW(castore)
        MIVO_STORE_S_ROW(sastore)
        MIVO_STORE_S_ROW(aastore)
#undef MIVO_STORE_S_ROW
        default:
            return kThreadedOpCount;
    }
}

// The operation that ends v op= x (see deferredAccumulateAt) for the instruction that combines
// v and x; kThreadedOpCount for instructions without one.
ThreadedOpCode accumulateForm(uint8_t op) {
    switch (op) {
#define MIVO_TO_ROW(name) \
    case OP_##name:       \
        return TOP_##name##_to;
        MIVO_TO_ROW(iadd)
        MIVO_TO_ROW(isub)
        MIVO_TO_ROW(imul)
        MIVO_TO_ROW(iand)
        MIVO_TO_ROW(ior)
        MIVO_TO_ROW(ixor)
        MIVO_TO_ROW(fadd)
        MIVO_TO_ROW(fsub)
        MIVO_TO_ROW(fmul)
#undef MIVO_TO_ROW
        default:
            return kThreadedOpCount;
    }
}

bool isIntStore(uint8_t op) {
    return op == OP_istore || (op >= OP_istore_0 && op <= OP_istore_3);
}

// How a plain instruction moves the stack: the words it `takes` and `leaves`. Plain code may
// stand between a load the translator leaves to a later operation (an array store's array and
// index, v in v += x) and that operation, which reads the local instead. False for any other
// instruction: none of these stores into a local, calls, branches, allocates or runs a class
// initialiser (a getfield only once its constant is resolved), so no code runs in between that
// could change the local, and the frame never goes back to the first tier halfway through.
bool plainStackEffect(VmClass *cls, const uint8_t *code, const Insn &in, int &takes, int &leaves) {
    int32_t unused = 0;
    leaves = 1;
    if (isLoad(in.op) || constantWord(cls, code, in, unused)) {
        takes = 0;
        return true;
    }
    switch (in.op) {
        case OP_iadd:
        case OP_isub:
        case OP_imul:
        case OP_idiv:
        case OP_irem:
        case OP_iand:
        case OP_ior:
        case OP_ixor:
        case OP_ishl:
        case OP_ishr:
        case OP_iushr:
        case OP_fadd:
        case OP_fsub:
        case OP_fmul:
        case OP_fdiv:
        case OP_frem:
        case OP_fcmpl:
        case OP_fcmpg:
        case OP_iaload:
        case OP_faload:
        case OP_aaload:
        case OP_baload:
        case OP_caload:
        case OP_saload:
            takes = 2;
            return true;
        case OP_ineg:
        case OP_fneg:
        case OP_i2f:
        case OP_f2i:
        case OP_i2b:
        case OP_i2c:
        case OP_i2s:
        case OP_arraylength:
            takes = 1;
            return true;
        case OP_getfield:
            takes = 1;
            return (cls->constantTable[readU16(code + in.pos + 1) - 1] & 0x8000) != 0;
        default:
            return false;
    }
}

// Whether `narrowing` (i2b, i2c or i2s) right before `store` changes nothing the store keeps:
// byte, char and short stores keep only the low bits, which these conversions leave as they are.
bool narrowingStoreKeeps(uint8_t narrowing, uint8_t store) {
    if (narrowing == OP_i2b) return store == OP_bastore;
    if (narrowing == OP_i2c || narrowing == OP_i2s)
        return store == OP_castore || store == OP_sastore;
    return false;
}

// Whether the constant an instruction names is of the kind the instruction needs; true for
// instructions that name none (ldc takes any kind and fails as it runs).
bool constantFits(VmClass *cls, const uint8_t *code, const Insn &in) {
    const uint8_t op = in.op;
    const bool names = (op >= OP_getstatic && op <= OP_invokeinterface) || op == OP_new ||
                       op == OP_anewarray || op == OP_checkcast || op == OP_instanceof ||
                       op == OP_multianewarray;
    if (!names) return true;
    uint8_t tag = constantTag(cls, readU16(code + in.pos + 1));
    switch (op) {
        case OP_getstatic:
        case OP_putstatic:
        case OP_getfield:
        case OP_putfield:
            return tag == CONSTANT_Fieldref;
        case OP_invokevirtual:
        case OP_invokespecial:
        case OP_invokestatic:
        case OP_invokeinterface:
            return tag == CONSTANT_Methodref || tag == CONSTANT_InterfaceMethodref;
        case OP_new:
        case OP_anewarray:
        case OP_checkcast:
        case OP_instanceof:
        case OP_multianewarray:
            return tag == CONSTANT_Class;
        default:
            return true;
    }
}

// The operation of a simple instruction that maps one to one, or kThreadedOpCount.
ThreadedOpCode simpleOp(uint8_t op) {
    switch (op) {
#define SIMPLE(name) \
    case OP_##name:  \
        return TOP_##name;
        SIMPLE(iaload)
        SIMPLE(faload)
        SIMPLE(aaload)
        SIMPLE(baload)
        SIMPLE(caload)
        SIMPLE(saload)
        SIMPLE(iastore)
        SIMPLE(fastore)
        SIMPLE(aastore)
        SIMPLE(bastore)
        SIMPLE(castore)
        SIMPLE(sastore)
        SIMPLE(pop)
        SIMPLE(pop2)
        SIMPLE(dup)
        SIMPLE(dup_x1)
        SIMPLE(dup_x2)
        SIMPLE(dup2)
        SIMPLE(dup2_x1)
        SIMPLE(dup2_x2)
        SIMPLE(swap)
        SIMPLE(iadd)
        SIMPLE(isub)
        SIMPLE(imul)
        SIMPLE(idiv)
        SIMPLE(irem)
        SIMPLE(ineg)
        SIMPLE(ishl)
        SIMPLE(ishr)
        SIMPLE(iushr)
        SIMPLE(iand)
        SIMPLE(ior)
        SIMPLE(ixor)
        SIMPLE(fadd)
        SIMPLE(fsub)
        SIMPLE(fmul)
        SIMPLE(fdiv)
        SIMPLE(frem)
        SIMPLE(fneg)
        SIMPLE(i2f)
        SIMPLE(f2i)
        SIMPLE(i2b)
        SIMPLE(i2c)
        SIMPLE(i2s)
        SIMPLE(ifeq)
        SIMPLE(ifne)
        SIMPLE(iflt)
        SIMPLE(ifge)
        SIMPLE(ifgt)
        SIMPLE(ifle)
        SIMPLE(if_icmpeq)
        SIMPLE(if_icmpne)
        SIMPLE(if_icmplt)
        SIMPLE(if_icmpge)
        SIMPLE(if_icmpgt)
        SIMPLE(if_icmple)
        SIMPLE(arraylength)
        SIMPLE(checkcast)
        SIMPLE(instanceof)
        SIMPLE(anewarray)
#undef SIMPLE
        case OP_fcmpl:
        case OP_fcmpg:
            return TOP_fcmp;
        case OP_if_acmpeq:
            return TOP_if_icmpeq;
        case OP_if_acmpne:
            return TOP_if_icmpne;
        case OP_ifnull:
            return TOP_ifeq;
        case OP_ifnonnull:
            return TOP_ifne;
        case OP_goto:
        case OP_goto_w:
            return TOP_jump;
        case OP_ireturn:
        case OP_freturn:
        case OP_areturn:
            return TOP_return_value;
        case OP_return:
            return TOP_return_void;
        case OP_monitorenter:
        case OP_monitorexit:
            return TOP_pop;
        default:
            return kThreadedOpCount;
    }
}

bool isBranch(uint8_t op) {
    return (op >= OP_ifeq && op <= OP_goto) || op == OP_ifnull || op == OP_ifnonnull ||
           op == OP_goto_w;
}

int32_t branchOffset(const uint8_t *code, const Insn &in) {
    if (in.op == OP_goto_w) return readS32(code + in.pos + 1);
    return static_cast<int16_t>(readU16(code + in.pos + 1));
}

// An operation under construction: the bytecode target of its branch (or -1) stands in for
// the distance until every operation's place is known.
struct Draft {
    ThreadedOp op;
    bool branches = false;
    int64_t branchTarget = 0;
    int32_t switchIndex = -1;  // into the switch drafts
};

struct SwitchDraft {
    int32_t low = 0, high = 0;
    int64_t defaultTarget = 0;
    std::vector<int32_t> keys;
    std::vector<int64_t> targets;
    bool table = true;
};

// The form of branch `code` that polls for a stop request, for a branch backwards.
ThreadedOpCode backwardForm(ThreadedOpCode code) {
    switch (code) {
#define MIVO_BACKWARD_CASE(X, name) \
    case TOP_##name:                \
        return TOP_##name##_b;
        MIVO_BRANCH_NAMES(MIVO_BACKWARD_CASE, _)
#undef MIVO_BACKWARD_CASE
        default:
            return code;
    }
}

ThreadedOp makeOp(ThreadedOpCode code, uint32_t at, int32_t a = 0, int32_t b = 0, int32_t c = 0) {
    ThreadedOp op{};
    op.handler = code;
    op.u.i.a = a;
    op.u.i.b = b;
    op.c = c;
    op.at = at;
    return op;
}

size_t align8(size_t n) {
    return (n + 7) & ~static_cast<size_t>(7);
}

}  // namespace

void setThreadedTier(int threshold, size_t codeAreaBytes) {
    flushCodeArea();
    resetThreadedTier();
    hotThreshold = threshold < 0 ? 0 : (threshold > 255 ? 255 : threshold);
    areaSize = codeAreaBytes;
}

void resetThreadedTier() {
    translated.clear();
    std::free(threadedCodeArea);
    threadedCodeArea = nullptr;
    areaUsed = kTierFirstOffset;
    areaPeak = 0;
}

size_t threadedCodeAreaUsed() {
    return threadedCodeArea ? areaUsed - kTierFirstOffset : 0;
}
size_t threadedCodeAreaPeak() {
    return areaPeak;
}
size_t threadedCodeAreaSize() {
    return areaSize;
}

void *codeAreaAlloc(size_t bytes) {
    if (!threadedCodeArea) return nullptr;
    bytes = align8(bytes);
    if (bytes > areaSize - areaUsed) return nullptr;
    void *p = threadedCodeArea + areaUsed;
    areaUsed += bytes;
    if (areaUsed - kTierFirstOffset > areaPeak) areaPeak = areaUsed - kTierFirstOffset;
    return p;
}

ThreadedMethod *translateMethod(VmClass *cls, VmClassMethod *method, bool mayFlush) {
    if (areaSize <= kTierFirstOffset) return nullptr;
    const uint8_t *attr = method->body.code;
    const uint8_t *code = codeStart(attr);
    const uint32_t length = codeLength(attr);
    auto refuse = [method]() -> ThreadedMethod * {
        method->tier = kTierRefused;
        return nullptr;
    };
    // Instructions no path reaches were never checked; they become "bad" operations, so that
    // whatever they hold is never run in this tier either.
    std::vector<uint8_t> reached;
    if (method->checked != kCodeSound || length > 0xFFF0u ||
        !checkMethodCode(cls, method, nullptr, &reached)) {
        return refuse();
    }

    // Instruction starts and jump targets. A fused operation never swallows an instruction that
    // a jump or a return lands on.
    std::vector<Insn> insns;
    std::vector<uint8_t> isTarget(length + 1, 0);
    for (uint32_t pos = 0; pos < length;) {
        uint32_t n = instructionLength(code, pos, length);
        if (n == 0) return refuse();
        uint8_t op = code[pos];
        if (op == OP_jsr || op == OP_jsr_w || op == OP_ret ||
            (op == OP_wide && code[pos + 1] == OP_ret)) {
            return refuse();
        }
        if (!constantFits(cls, code, Insn{pos, n, op})) return refuse();
        if (isBranch(op)) {
            int64_t t = static_cast<int64_t>(pos) + branchOffset(code, Insn{pos, n, op});
            if (t >= 0 && t < length) isTarget[static_cast<size_t>(t)] = 1;
        } else if (op == OP_tableswitch || op == OP_lookupswitch) {
            const uint8_t *operands = code + ((pos + 4) & ~3u);
            auto mark = [&](int32_t offset) {
                int64_t t = static_cast<int64_t>(pos) + offset;
                if (t >= 0 && t < length) isTarget[static_cast<size_t>(t)] = 1;
            };
            mark(readS32(operands));
            if (op == OP_tableswitch) {
                int64_t count =
                    static_cast<int64_t>(readS32(operands + 8)) - readS32(operands + 4) + 1;
                for (int64_t i = 0; i < count; i++) mark(readS32(operands + 12 + 4 * i));
            } else {
                int32_t pairs = readS32(operands + 4);
                for (int32_t i = 0; i < pairs; i++)
                    mark(readS32(operands + 12 + 8 * static_cast<int64_t>(i)));
            }
        }
        insns.push_back(Insn{pos, n, op});
        pos += n;
    }

    // Field instructions whose object the code check proves (engine/verifier_types.h), in the
    // operation's c: 1 for the method's receiver, a live object of this class or a subclass (not
    // for the root class, whose receiver may be an array); 2 for null or an object the method
    // made, whose class holds the field.
    std::vector<uint8_t> objectUses;
    proveObjectUses(cls, method, objectUses);
    const bool receiverProved = !(methodAccess(method) & ACC_STATIC) && cls->ancestorCount > 0;
    auto onReceiver = [&](uint32_t at) -> int32_t {
        const uint8_t use = at < objectUses.size() ? objectUses[at] : 0;
        if (use == kReceiverUse) return receiverProved ? 1 : 0;
        return use == kMadeUse ? 2 : 0;
    };
    // Array instructions whose array the method made (or null): of the element kind they take.
    auto madeArray = [&](uint32_t at) {
        return at < objectUses.size() && objectUses[at] == kMadeUse;
    };

    std::vector<Draft> drafts;
    std::vector<SwitchDraft> switches;
    std::vector<uint16_t> opAt(length + 1, 0xFFFFu);
    // Array stores that take their array and index from locals a and b (deferredStore[j] for
    // insns[j]); no fused operation swallows them.
    std::vector<std::pair<int32_t, int32_t>> deferredStore(insns.size(), {-1, -1});
    // The ends of v op= x that take v from local deferredTo[j] for insns[j] and the store after
    // it.
    std::vector<int32_t> deferredTo(insns.size(), -1);
    // Instructions those deferred operations take, which no fused operation may swallow.
    std::vector<uint8_t> barrier(insns.size(), 0);
    auto fusable = [&](size_t i, size_t count) {
        if (i + count > insns.size()) return false;
        for (size_t k = 1; k < count; k++) {
            if (isTarget[insns[i + k].pos] || !reached[insns[i + k].pos] || barrier[i + k]) {
                return false;
            }
        }
        return true;
    };
    // The end of the straight-line plain code (see plainStackEffect) from insns[from], at most
    // 16 instructions, that leaves one value on the stack without taking what lay there before:
    // walking on, `ends(j)` is asked about each instruction met with that one value left, and
    // answers 1 when insns[j] ends the code (its index is returned), 0 when nothing does (0 is
    // returned), -1 to walk on.
    auto plainCodeEnd = [&](size_t from, auto ends) -> size_t {
        constexpr size_t kLongest = 16;
        int depth = 0;
        for (size_t j = from; j < insns.size() && j < from + kLongest; j++) {
            const Insn &in = insns[j];
            if (isTarget[in.pos] || !reached[in.pos]) return 0;
            if (depth == 1) {
                const int answer = ends(j);
                if (answer >= 0) return answer ? j : 0;
            }
            int takes = 0;
            int leaves = 0;
            if (!plainStackEffect(cls, code, in, takes, leaves) || takes > depth) return 0;
            depth += leaves - takes;
        }
        return 0;
    };
    // aload a; iload b at insns[i], then plain code that leaves a value, then an array store:
    // the store's index in insns, else 0. The store can then take the array and the index from
    // their locals (nothing in between stores into a local), and the two loads need no
    // operations.
    auto deferredStoreAt = [&](size_t i) -> size_t {
        if (!fusable(i, 2) || !isRefLoad(insns[i].op) || !isIntLoad(insns[i + 1].op)) return 0;
        return plainCodeEnd(i + 2, [&](size_t j) {
            return stackValueStoreForm(insns[j].op, false) != kThreadedOpCount ? 1 : -1;
        });
    };
    // aload a; iload b; (constant | load); xastore at insns[j], which becomes one operation: a
    // store before it leaves the load to it.
    auto startsArrayStore = [&](size_t j) {
        ThreadedOpCode forms[4];
        int32_t value = 0;
        return fusable(j, 4) && isRefLoad(insns[j].op) && isLoad(insns[j + 1].op) &&
               astoreForms(insns[j + 3].op, forms) &&
               (isLoad(insns[j + 2].op) ||
                (forms[0] != kThreadedOpCount && constantWord(cls, code, insns[j + 2], value)));
    };
    // Whether instruction j starts a float compare of a local with a local or a constant and the
    // test of its result: one operation, which has no form for a value already on the stack.
    auto startsFloatTest = [&](size_t j) {
        int32_t unused = 0;
        return fusable(j, 4) && isLoad(insns[j].op) &&
               (isLoad(insns[j + 1].op) || constantWord(cls, code, insns[j + 1], unused)) &&
               (insns[j + 2].op == OP_fcmpl || insns[j + 2].op == OP_fcmpg) &&
               insns[j + 3].op >= OP_ifeq && insns[j + 3].op <= OP_ifle;
    };
    // The instruction that adds to a field the one a field instruction at insns[j] reads, then
    // stores the sum back (iadd, or isub of a constant), and the addend: a constant or a local.
    auto addsTo = [&](size_t j, size_t addend, size_t store) {
        int32_t unused = 0;
        const uint8_t op = insns[addend + 1].op;
        return readU16(code + insns[j].pos + 1) == readU16(code + insns[store].pos + 1) &&
               ((op == OP_iadd && isIntLoad(insns[addend].op)) ||
                ((op == OP_iadd || op == OP_isub) && intConstant(code, insns[addend], unused)));
    };
    // iload v (or fload v) at insns[i], then plain code that leaves a value, then an operation
    // of v and that value and the store into v: that operation's index in insns, else 0. The
    // operation can then take v from its local (nothing in between stores into a local), and
    // the load needs no operation.
    auto deferredAccumulateAt = [&](size_t i) -> size_t {
        const uint8_t load = insns[i].op;
        if (!isLoad(load) || isRefLoad(load)) return 0;
        const int32_t v = loadIndex(code, insns[i]);
        return plainCodeEnd(i + 1, [&](size_t j) {
            if (accumulateForm(insns[j].op) == kThreadedOpCount) return -1;
            if (j + 1 >= insns.size()) return 0;
            const Insn &store = insns[j + 1];
            const bool intsAlike = isIntLoad(load) == isIntStore(store.op);
            return isStore(store.op) && intsAlike && localIndexOf(code, store.pos) == v &&
                           !isTarget[store.pos] && reached[store.pos]
                       ? 1
                       : 0;
        });
    };
    // What those forms keep of the addend: the local v, or the constant k (-k for isub).
    auto addendOf = [&](const Insn &addend, const Insn &add) {
        int32_t k = 0;
        if (!intConstant(code, addend, k)) return loadIndex(code, addend);
        return add.op == OP_isub ? static_cast<int32_t>(0u - static_cast<uint32_t>(k)) : k;
    };
    // aload o; dup; getfield f; (k | iload v); iadd or isub; putfield f at insns[j]: o.f += x.
    auto fieldAddForm = [&](size_t j) {
        if (!fusable(j, 6) || !isRefLoad(insns[j].op) || insns[j + 1].op != OP_dup ||
            insns[j + 2].op != OP_getfield || insns[j + 5].op != OP_putfield ||
            !addsTo(j + 2, j + 3, j + 5)) {
            return kThreadedOpCount;
        }
        return isIntLoad(insns[j + 3].op) ? TOP_l_field_add_l_r : TOP_l_field_add_k_r;
    };
    // iload x; iload y; iadd; istore z at insns[j], then at insns[j + 4] iload z; aload a;
    // arraylength; if_icmplt, where a jump lands on the iload: the index of that iload, else 0.
    auto addsToLoopOverArray = [&](size_t j) -> size_t {
        const size_t t = j + 4;
        if (!fusable(j, 4) || t + 3 >= insns.size() || !isIntLoad(insns[j].op) ||
            !isIntLoad(insns[j + 1].op) || insns[j + 2].op != OP_iadd ||
            !isIntStore(insns[j + 3].op) || !isTarget[insns[t].pos] || !reached[insns[t].pos] ||
            !isIntLoad(insns[t].op) ||
            loadIndex(code, insns[t]) != localIndexOf(code, insns[j + 3].pos) || !fusable(t, 4) ||
            !isRefLoad(insns[t + 1].op) || insns[t + 2].op != OP_arraylength ||
            insns[t + 3].op != OP_if_icmplt) {
            return 0;
        }
        return t;
    };
    // iload a; constant; iand; ifeq or ifne at insns[j]: a test of bits.
    auto startsBitTest = [&](size_t j) {
        int32_t unused = 0;
        return fusable(j, 4) && isIntLoad(insns[j].op) &&
               constantWord(cls, code, insns[j + 1], unused) && insns[j + 2].op == OP_iand &&
               (insns[j + 3].op == OP_ifeq || insns[j + 3].op == OP_ifne);
    };
    // aload o; dup; getfield f; aload o; getfield g; iadd; putfield f at insns[j]: o.f += o.g.
    auto fieldAddsField = [&](size_t j) {
        return fusable(j, 7) && isRefLoad(insns[j].op) && insns[j + 1].op == OP_dup &&
               insns[j + 2].op == OP_getfield && isRefLoad(insns[j + 3].op) &&
               loadIndex(code, insns[j + 3]) == loadIndex(code, insns[j]) &&
               insns[j + 4].op == OP_getfield && insns[j + 5].op == OP_iadd &&
               insns[j + 6].op == OP_putfield &&
               readU16(code + insns[j + 2].pos + 1) == readU16(code + insns[j + 6].pos + 1);
    };
    // getstatic f; (k | iload v); iadd or isub; putstatic f at insns[j]: f += x.
    auto staticAddForm = [&](size_t j) {
        if (!fusable(j, 4) || insns[j].op != OP_getstatic || insns[j + 3].op != OP_putstatic ||
            !addsTo(j, j + 1, j + 3)) {
            return kThreadedOpCount;
        }
        return isIntLoad(insns[j + 1].op) ? TOP_static_add_l_r : TOP_static_add_k_r;
    };
    for (size_t i = 0; i < insns.size();) {
        const Insn &in = insns[i];
        const uint32_t pos = in.pos;
        const uint8_t op = in.op;
        opAt[pos] = static_cast<uint16_t>(drafts.size());
        Draft d;
        size_t used = 1;
        if (!reached[pos]) {
            d.op = makeOp(TOP_bad, pos);
            drafts.push_back(d);
            i++;
            continue;
        }

        if (deferredTo[i] >= 0) {
            d.op = makeOp(accumulateForm(op), pos, deferredTo[i]);
            drafts.push_back(d);
            i += 2;  // and the store
            continue;
        }
        if (deferredStore[i].first >= 0) {
            d.op = makeOp(stackValueStoreForm(op, madeArray(pos)), pos, deferredStore[i].first,
                          deferredStore[i].second);
            drafts.push_back(d);
            i++;
            continue;
        }
        // A narrowing right before a store that keeps only the low bits needs no operation: its
        // offset leads to the store's.
        if (i + 1 < insns.size() && reached[insns[i + 1].pos] &&
            narrowingStoreKeeps(op, insns[i + 1].op)) {
            i++;
            continue;
        }

        // Superinstructions first, longest first. A load or constant folded into the next
        // instruction gives it its operand; errors are reported at the instruction that fails.
        const Insn *n1 = fusable(i, 2) ? &insns[i + 1] : nullptr;
        const Insn *n2 = fusable(i, 3) ? &insns[i + 2] : nullptr;
        const Insn *n3 = fusable(i, 4) ? &insns[i + 3] : nullptr;
        const Insn *n4 = fusable(i, 5) ? &insns[i + 4] : nullptr;
        int32_t k = 0;
        auto branchTo = [&](const Insn &b) {
            d.branches = true;
            d.branchTarget = static_cast<int64_t>(b.pos) + branchOffset(code, b);
        };
        const bool loadHere = isLoad(op);
        // A second operand from a local or a constant.
        const bool secondLocal = n1 && isLoad(n1->op);
        const bool secondConstant = n1 && !secondLocal && constantWord(cls, code, *n1, k);
        // iinc x; iload x; (iload y | constant); if_icmp: the end of a counting loop, whose
        // test is also a jump target. The test keeps an operation of its own for the jump,
        // which this one skips.
        const Insn *t1 = i + 1 < insns.size() ? &insns[i + 1] : nullptr;
        if (op == OP_iinc && t1 && isTarget[t1->pos] && isIntLoad(t1->op) && i + 4 < insns.size() &&
            localIndexOf(code, pos) == loadIndex(code, *t1) && isRefLoad(insns[i + 2].op) &&
            insns[i + 3].op == OP_arraylength && insns[i + 4].op == OP_if_icmplt &&
            std::all_of(insns.begin() + static_cast<long>(i) + 1,
                        insns.begin() + static_cast<long>(i) + 5, [&](const Insn &t) {
                            return reached[t.pos] && (t.pos == t1->pos || !isTarget[t.pos]);
                        })) {
            // iinc x; iload x; aload a; arraylength; if_icmplt: the same for a loop over an
            // array.
            const int32_t amount = static_cast<int8_t>(code[pos + 2]);
            d.op = makeOp(TOP_iinc_l_alen_if_icmplt, insns[i + 3].pos,
                          static_cast<int32_t>(static_cast<uint32_t>(code[pos + 1]) |
                                               (static_cast<uint32_t>(amount) << 16)),
                          loadIndex(code, insns[i + 2]));
            branchTo(insns[i + 4]);
            drafts.push_back(d);
            i += 1;
            continue;
        }
        if (op == OP_iinc && t1 && isTarget[t1->pos] && isIntLoad(t1->op) && i + 3 < insns.size() &&
            !isTarget[insns[i + 2].pos] && !isTarget[insns[i + 3].pos] && reached[t1->pos] &&
            reached[insns[i + 2].pos] && reached[insns[i + 3].pos] &&
            localIndexOf(code, pos) == loadIndex(code, *t1) && icmpRow(insns[i + 3].op) >= 0) {
            const Insn &right = insns[i + 2];
            const bool rightLocal = isLoad(right.op);
            int32_t value = 0;
            if (rightLocal || intConstant(code, right, value)) {
                const int32_t amount = static_cast<int8_t>(code[pos + 2]);
                d.op = makeOp(
                    kIcmpForms[icmpRow(insns[i + 3].op)][rightLocal ? kCountLocal : kCountConstant],
                    pos,
                    static_cast<int32_t>(static_cast<uint32_t>(code[pos + 1]) |
                                         (static_cast<uint32_t>(amount) << 16)),
                    rightLocal ? loadIndex(code, right) : value);
                branchTo(insns[i + 3]);
                drafts.push_back(d);
                i += 1;
                continue;
            }
        }
        if (n3 && isIntLoad(op) && isRefLoad(n1->op) && n2->op == OP_arraylength &&
            (n3->op == OP_if_icmplt || n3->op == OP_if_icmpge)) {
            d.op = makeOp(n3->op == OP_if_icmplt ? TOP_l_alen_if_icmplt : TOP_l_alen_if_icmpge,
                          n2->pos, loadIndex(code, in), loadIndex(code, *n1));
            branchTo(*n3);
            used = 4;
        } else if (loadHere && n2 && (secondLocal || secondConstant)) {
            const int32_t a = loadIndex(code, in);
            const int32_t b = secondLocal ? loadIndex(code, *n1) : k;
            const int row = intRow(n2->op);
            const int cmp = icmpRow(n2->op);
            ThreadedOpCode forms[4];
            if (secondConstant && b != 0 && (n2->op == OP_idiv || n2->op == OP_irem)) {
                // iload a; constant b (not 0); idiv or irem.
                d.op = makeOp(n2->op == OP_idiv ? TOP_lk_idiv : TOP_lk_irem, n2->pos, a, b);
                used = 3;
            } else if (startsBitTest(i)) {
                // iload a; constant b; iand; ifeq or ifne.
                d.op =
                    makeOp(n3->op == OP_ifeq ? TOP_lk_iand_ifeq : TOP_lk_iand_ifne, n3->pos, a, b);
                branchTo(*n3);
                used = 4;
            } else if (n3 && convertsRow(row, n3->op)) {
                // The result converted, and maybe stored.
                if (n4 && isStore(n4->op)) {
                    d.op = makeOp(
                        kConvertedForms[row][secondLocal ? kLocalLocalStore : kLocalConstantStore],
                        n2->pos, a, b, localIndexOf(code, n4->pos));
                    used = 5;
                } else {
                    d.op = makeOp(kConvertedForms[row][secondLocal ? kLocalLocal : kLocalConstant],
                                  n2->pos, a, b);
                    used = 4;
                }
            } else if (const size_t test = addsToLoopOverArray(i); test != 0) {
                // iload x; iload y; iadd; istore z, then the test of z against an array's
                // length that ends the loop and that a jump reaches too: as iinc_ll_ is, one
                // operation, which on falling through skips the test's own.
                const uint32_t z = static_cast<uint32_t>(localIndexOf(code, n3->pos));
                const uint32_t array = static_cast<uint32_t>(loadIndex(code, insns[test + 1]));
                d.op = makeOp(
                    TOP_ll_iadd_st_alen_if_icmplt, insns[test + 2].pos,
                    static_cast<int32_t>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 16),
                    static_cast<int32_t>(z | array << 16));
                branchTo(insns[test + 3]);
                drafts.push_back(d);
                i += 4;
                continue;
            } else if (row >= 0 && n3 && isStore(n3->op)) {
                d.op = makeOp(kIntForms[row][secondLocal ? kLocalLocalStore : kLocalConstantStore],
                              n2->pos, a, b, localIndexOf(code, n3->pos));
                used = 4;
            } else if (row >= 0) {
                d.op = makeOp(kIntForms[row][secondLocal ? kLocalLocal : kLocalConstant], n2->pos,
                              a, b);
                used = 3;
            } else if (cmp >= 0) {
                d.op = makeOp(kIcmpForms[cmp][secondLocal ? kLocalLocal : kLocalConstant], n2->pos,
                              a, b);
                branchTo(*n2);
                used = 3;
            } else if (n3 && (n2->op == OP_fcmpl || n2->op == OP_fcmpg) && n3->op >= OP_ifeq &&
                       n3->op <= OP_ifle) {
                static constexpr ThreadedOpCode tests[][2] = {
                    {TOP_ll_fcmp_ifeq, TOP_lk_fcmp_ifeq}, {TOP_ll_fcmp_ifne, TOP_lk_fcmp_ifne},
                    {TOP_ll_fcmp_iflt, TOP_lk_fcmp_iflt}, {TOP_ll_fcmp_ifge, TOP_lk_fcmp_ifge},
                    {TOP_ll_fcmp_ifgt, TOP_lk_fcmp_ifgt}, {TOP_ll_fcmp_ifle, TOP_lk_fcmp_ifle}};
                d.op = makeOp(tests[n3->op - OP_ifeq][secondLocal ? 0 : 1], n3->pos, a, b);
                branchTo(*n3);
                used = 4;
            } else if (secondLocal && isRefLoad(op) && n2->op == OP_dup2 && n3 &&
                       n3->op == OP_iaload) {
                // aload a; iload b; dup2; iaload: a[b] += x, a[b]++.
                d.op = makeOp(madeArray(n3->pos) ? TOP_ll_dup2_iaload_made : TOP_ll_dup2_iaload,
                              n3->pos, a, b);
                used = 4;
            } else if (secondLocal && isRefLoad(op) && n3 &&
                       (n2->op == OP_baload || n2->op == OP_iaload) &&
                       (n3->op == OP_ifeq || n3->op == OP_ifne)) {
                // aload a; iload b; Xaload; ifeq or ifne: an element tested against zero.
                static constexpr ThreadedOpCode tests[2][2][2] = {
                    {{TOP_ll_baload_ifeq, TOP_ll_baload_ifne},
                     {TOP_ll_baload_made_ifeq, TOP_ll_baload_made_ifne}},
                    {{TOP_ll_iaload_ifeq, TOP_ll_iaload_ifne},
                     {TOP_ll_iaload_made_ifeq, TOP_ll_iaload_made_ifne}}};
                d.op = makeOp(tests[n2->op == OP_iaload][madeArray(n2->pos)][n3->op == OP_ifne],
                              n2->pos, a, b);
                branchTo(*n3);
                used = 4;
            } else if (secondLocal && isRefLoad(op) && aloadForms(n2->op, forms)) {
                d.op = makeOp(forms[madeArray(n2->pos) ? 3 : 2], n2->pos, a, b);
                used = 3;
            } else if (startsArrayStore(i)) {
                // aload a; iload b; (constant | load c); xastore: a[b] = the value.
                astoreForms(n3->op, forms);
                const bool fromLocal = isLoad(n2->op);
                int32_t value = 0;
                if (!fromLocal) constantWord(cls, code, *n2, value);
                d.op = makeOp(forms[(fromLocal ? 1 : 0) + (madeArray(n3->pos) ? 2 : 0)], n3->pos, a,
                              b, fromLocal ? loadIndex(code, *n2) : value);
                used = 4;
            }
        }
        if (used == 1) {
            if (const size_t store = deferredStoreAt(i)) {
                deferredStore[store] = {loadIndex(code, in), loadIndex(code, *n1)};
                barrier[store] = 1;
                opAt[n1->pos] = static_cast<uint16_t>(drafts.size());
                i += 2;
                continue;
            }
            if (const size_t combine = deferredAccumulateAt(i)) {
                deferredTo[combine] = loadIndex(code, in);
                barrier[combine] = barrier[combine + 1] = 1;
                i += 1;
                continue;
            }
        }
        if (used == 1 && n1) {
            ThreadedOpCode forms[4];
            const int row = intRow(n1->op);
            const int cmp = icmpRow(n1->op);
            int32_t value = 0;
            const bool constantHere = constantWord(cls, code, in, value);
            if ((op == OP_fcmpl || op == OP_fcmpg) && n1->op >= OP_ifeq && n1->op <= OP_ifle) {
                static constexpr ThreadedOpCode tests[] = {TOP_fcmp_ifeq, TOP_fcmp_ifne,
                                                           TOP_fcmp_iflt, TOP_fcmp_ifge,
                                                           TOP_fcmp_ifgt, TOP_fcmp_ifle};
                d.op = makeOp(tests[n1->op - OP_ifeq], n1->pos);
                branchTo(*n1);
                used = 2;
            } else if (loadHere && (n1->op == OP_ifeq || n1->op == OP_ifne || n1->op == OP_ifnull ||
                                    n1->op == OP_ifnonnull)) {
                const bool zero = n1->op == OP_ifeq || n1->op == OP_ifnull;
                d.op = makeOp(zero ? TOP_l_ifeq : TOP_l_ifne, n1->pos, loadIndex(code, in));
                branchTo(*n1);
                used = 2;
            } else if (fieldAddsField(i)) {
                // aload o; dup; getfield f; aload o; getfield g; iadd; putfield f: o.f += o.g.
                // Proved only where both field instructions are.
                const int32_t proof = onReceiver(n2->pos);
                d.op = makeOp(
                    TOP_l_field_add_field_r, n2->pos,
                    static_cast<int32_t>(static_cast<uint32_t>(loadIndex(code, in)) |
                                         static_cast<uint32_t>(readU16(code + n2->pos + 1)) << 16),
                    readU16(code + n4->pos + 1), proof == onReceiver(n4->pos) ? proof : 0);
                used = 7;
            } else if (const ThreadedOpCode add = fieldAddForm(i); add != kThreadedOpCount) {
                // aload o; dup; getfield f; (k | iload v); iadd or isub; putfield f.
                const int32_t index = readU16(code + n2->pos + 1);
                d.op = makeOp(add, n2->pos,
                              static_cast<int32_t>(static_cast<uint32_t>(loadIndex(code, in)) |
                                                   static_cast<uint32_t>(index) << 16),
                              addendOf(*n3, *n4), onReceiver(n2->pos));
                used = 6;
            } else if (const ThreadedOpCode add = staticAddForm(i); add != kThreadedOpCount) {
                // getstatic f; (k | iload v); iadd or isub; putstatic f.
                d.op = makeOp(add, pos, readU16(code + pos + 1), 0, addendOf(*n1, *n2));
                used = 4;
            } else if (isRefLoad(op) && n1->op == OP_dup && n2 && n2->op == OP_getfield) {
                // aload a; dup; getfield, resolved on first execution like getfield.
                d.op = makeOp(TOP_l_dup_getfield_r, n2->pos, readU16(code + n2->pos + 1),
                              loadIndex(code, in), onReceiver(n2->pos));
                used = 3;
            } else if (isRefLoad(op) && n1->op == OP_getfield) {
                // Resolved on first execution like getfield; a is the constant until then.
                d.op = makeOp(TOP_l_getfield_r, n1->pos, readU16(code + n1->pos + 1),
                              loadIndex(code, in), onReceiver(n1->pos));
                used = 2;
            } else if (constantHere && row >= 0 && n2 && isStore(n2->op)) {
                // constant b; X; store c.
                d.op =
                    makeOp(kStoringForms[row][1], n1->pos, 0, value, localIndexOf(code, n2->pos));
                used = 3;
            } else if ((loadHere || constantHere) && row >= 0) {
                const bool converted = n2 && convertsRow(row, n2->op);
                d.op = makeOp(
                    (converted ? kConvertedForms : kIntForms)[row][loadHere ? kLocal : kConstant],
                    n1->pos, 0, loadHere ? loadIndex(code, in) : value);
                used = converted ? 3 : 2;
            } else if (convertsRow(intRow(op), n1->op)) {
                d.op = makeOp(kConvertedForms[intRow(op)][kPlain], pos);
                used = 2;
            } else if (loadHere && (n1->op == OP_i2f || n1->op == OP_f2i)) {
                d.op =
                    makeOp(n1->op == OP_i2f ? TOP_l_i2f : TOP_l_f2i, n1->pos, loadIndex(code, in));
                used = 2;
            } else if ((loadHere || constantHere) && cmp >= 0) {
                d.op = makeOp(kIcmpForms[cmp][loadHere ? kLocal : kConstant], n1->pos, 0,
                              loadHere ? loadIndex(code, in) : value);
                branchTo(*n1);
                used = 2;
            } else if (loadHere && aloadForms(n1->op, forms)) {
                d.op = makeOp(forms[1], n1->pos, 0, loadIndex(code, in));
                used = 2;
            } else if (isRefLoad(op) && n1->op == OP_arraylength) {
                d.op = makeOp(TOP_arraylength_l, n1->pos, loadIndex(code, in));
                used = 2;
            } else if (isStore(op) && isLoad(n1->op) && !startsArrayStore(i + 1) &&
                       !startsFloatTest(i + 1) && !deferredStoreAt(i + 1) &&
                       fieldAddForm(i + 1) == kThreadedOpCount && !fieldAddsField(i + 1) &&
                       !startsBitTest(i + 1) && !deferredAccumulateAt(i + 1)) {
                d.op = makeOp(TOP_store_load, pos, localIndexOf(code, pos), loadIndex(code, *n1));
                used = 2;
            } else if (loadHere && isLoad(n1->op)) {
                d.op = makeOp(TOP_load2, pos, loadIndex(code, in), loadIndex(code, *n1));
                used = 2;
            }
        }

        if (used == 1 && n1 && intRow(op) >= 0 && isStore(n1->op)) {
            // X; store c.
            d.op = makeOp(kStoringForms[intRow(op)][0], pos, 0, 0, localIndexOf(code, n1->pos));
            used = 2;
        }
        if (used == 1) {
            ThreadedOpCode simple = simpleOp(op);
            if (simple != kThreadedOpCount) {
                d.op = makeOp(simple, pos);
                if (isBranch(op)) {
                    d.branches = true;
                    d.branchTarget = static_cast<int64_t>(pos) + branchOffset(code, in);
                }
                if (op == OP_checkcast || op == OP_instanceof || op == OP_anewarray)
                    d.op.u.i.a = readU16(code + pos + 1);
                if (op == OP_checkcast || op == OP_instanceof) d.op.c = kNoSeenClass;
            } else if (op == OP_aconst_null) {
                d.op = makeOp(TOP_push, pos, 0);
            } else if (intConstant(code, in, k)) {
                d.op = makeOp(TOP_push, pos, k);
            } else if (op >= OP_fconst_0 && op <= OP_fconst_2) {
                d.op = makeOp(TOP_push, pos, floatToVar(static_cast<float>(op - OP_fconst_0)));
            } else if (op == OP_ldc || op == OP_ldc_w) {
                uint16_t index = op == OP_ldc ? code[pos + 1] : readU16(code + pos + 1);
                uint8_t tag = constantTag(cls, index);
                if (tag == CONSTANT_Integer || tag == CONSTANT_Float) {
                    d.op = makeOp(TOP_push, pos,
                                  static_cast<int32_t>(readU32(cls->classBytes +
                                                               cls->constantTable[index - 1] + 1)));
                } else {
                    d.op = makeOp(TOP_ldc_r, pos, index);
                }
            } else if (isLoad(op) || isStore(op)) {
                // Only the one-word forms: the long and double ones fail as they run.
                d.op = makeOp(isLoad(op) ? TOP_load : TOP_store, pos, localIndexOf(code, pos));
            } else if (op == OP_iinc) {
                d.op = makeOp(TOP_iinc, pos, code[pos + 1], static_cast<int8_t>(code[pos + 2]));
            } else if (op == OP_wide) {
                const uint8_t inner = code[pos + 1];
                const int32_t index = readU16(code + pos + 2);
                if (inner == OP_iinc) {
                    d.op =
                        makeOp(TOP_iinc, pos, index, static_cast<int16_t>(readU16(code + pos + 4)));
                } else if (inner == OP_iload || inner == OP_fload || inner == OP_aload) {
                    d.op = makeOp(TOP_load, pos, index);
                } else if (inner == OP_istore || inner == OP_fstore || inner == OP_astore) {
                    d.op = makeOp(TOP_store, pos, index);
                } else {
                    d.op = makeOp(TOP_bad, pos);
                }
            } else if (op == OP_tableswitch || op == OP_lookupswitch) {
                const uint8_t *operands = code + ((pos + 4) & ~3u);
                SwitchDraft s;
                s.table = op == OP_tableswitch;
                s.defaultTarget = static_cast<int64_t>(pos) + readS32(operands);
                if (s.table) {
                    s.low = readS32(operands + 4);
                    s.high = readS32(operands + 8);
                    int64_t count = static_cast<int64_t>(s.high) - s.low + 1;
                    for (int64_t j = 0; j < count; j++)
                        s.targets.push_back(static_cast<int64_t>(pos) +
                                            readS32(operands + 12 + 4 * j));
                } else {
                    int32_t pairs = readS32(operands + 4);
                    for (int32_t j = 0; j < pairs; j++) {
                        s.keys.push_back(readS32(operands + 8 + 8 * static_cast<int64_t>(j)));
                        s.targets.push_back(static_cast<int64_t>(pos) +
                                            readS32(operands + 12 + 8 * static_cast<int64_t>(j)));
                    }
                }
                d.op = makeOp(s.table ? TOP_tableswitch : TOP_lookupswitch, pos);
                d.switchIndex = static_cast<int32_t>(switches.size());
                switches.push_back(std::move(s));
            } else if (op == OP_getstatic || op == OP_putstatic || op == OP_getfield ||
                       op == OP_putfield || op == OP_new) {
                static constexpr ThreadedOpCode kinds[] = {TOP_getstatic_r, TOP_putstatic_r,
                                                           TOP_getfield_r, TOP_putfield_r};
                ThreadedOpCode kind = op == OP_new ? TOP_new_r : kinds[op - OP_getstatic];
                d.op = makeOp(kind, pos, readU16(code + pos + 1), 0, onReceiver(pos));
            } else if (op >= OP_invokevirtual && op <= OP_invokeinterface) {
                d.op = makeOp(TOP_invoke_r, pos, readU16(code + pos + 1), op);
            } else if (op == OP_newarray) {
                d.op = makeOp(TOP_newarray, pos, code[pos + 1]);
            } else if (op == OP_multianewarray) {
                d.op = makeOp(TOP_multianewarray, pos, readU16(code + pos + 1), code[pos + 3]);
            } else if (op == OP_nop && i + 1 < insns.size()) {
                // A nop needs no operation of its own: its offset leads to the next one, which
                // gets the index just given to it.
                i++;
                continue;
            } else {
                // long and double instructions, athrow and unused opcodes fail as they run.
                d.op = makeOp(TOP_bad, pos);
            }
        }
        drafts.push_back(d);
        i += used;
    }
    const size_t opCount = drafts.size() + 1;  // and the final "bad" operation
    if (opCount > 0xFFF0u) return refuse();
    const uint16_t badIndex = static_cast<uint16_t>(drafts.size());
    for (uint16_t &slot : opAt) {
        if (slot == 0xFFFFu) slot = badIndex;
    }

    size_t switchBytes = 0;
    for (const SwitchDraft &s : switches)
        switchBytes +=
            align8(sizeof(SwitchTable)) + align8(4 * s.targets.size()) + align8(4 * s.keys.size());
    const size_t total = align8(sizeof(ThreadedMethod)) + opCount * sizeof(ThreadedOp) +
                         align8(2 * (length + 1)) + switchBytes;
    if (total > areaSize - kTierFirstOffset) return refuse();
    if (!threadedCodeArea) {
        threadedCodeArea = static_cast<uint8_t *>(std::calloc(areaSize, 1));
        if (!threadedCodeArea) return refuse();
        areaUsed = kTierFirstOffset;
    }
    if (total > areaSize - areaUsed) {
        if (!mayFlush) {
            method->heat = 0;
            return nullptr;
        }
        flushCodeArea();
    }

    auto *tm = static_cast<ThreadedMethod *>(codeAreaAlloc(sizeof(ThreadedMethod)));
    tm->ops = static_cast<ThreadedOp *>(codeAreaAlloc(opCount * sizeof(ThreadedOp)));
    tm->opAt = static_cast<uint16_t *>(codeAreaAlloc(2 * (length + 1)));
    tm->opCount = static_cast<uint32_t>(opCount);
    tm->maxLocals = codeMaxLocals(attr);
    tm->maxStack = codeMaxStack(attr);
    tm->frameWords = static_cast<uint32_t>(tm->maxLocals) + tm->maxStack;
    tm->frameSpan = 3 + tm->frameWords + 2;
    tm->methodWord = static_cast<Var>(classHeapOffset(method));
    tm->classWord = static_cast<Var>(classHeapOffset(cls));
    tm->cls = cls;
    // The longest quick shape: the root constructor's call and kQuickStoreMax stores of a
    // constant, each three operations, then the return.
    const bool small = !drafts.empty() && drafts.size() <= 2 + 3 * kQuickStoreMax + 1 &&
                       (drafts.back().op.handler == TOP_return_void ||
                        drafts.back().op.handler == TOP_return_value);
    tm->quick = small ? kQuickUnknown : kQuickNone;
    tm->quickTries = 8;
    tm->quickStoreCount = 0;
    tm->quickValue = 0;
    std::memcpy(tm->opAt, opAt.data(), 2 * (length + 1));
    auto distance = [&](size_t from, int64_t target) -> int32_t {
        size_t to = (target >= 0 && target < length) ? opAt[static_cast<size_t>(target)] : badIndex;
        return static_cast<int32_t>(static_cast<int64_t>(to) - static_cast<int64_t>(from));
    };
    for (size_t j = 0; j < drafts.size(); j++) {
        ThreadedOp op = drafts[j].op;
        if (drafts[j].branches) {
            op.c = distance(j, drafts[j].branchTarget);
            if (op.c <= 0) op.handler = backwardForm(static_cast<ThreadedOpCode>(op.handler));
        }
        if (drafts[j].switchIndex >= 0) {
            const SwitchDraft &s = switches[static_cast<size_t>(drafts[j].switchIndex)];
            auto *t = static_cast<SwitchTable *>(codeAreaAlloc(sizeof(SwitchTable)));
            t->low = s.low;
            t->high = s.high;
            t->count = static_cast<int32_t>(s.targets.size());
            t->defaultTarget = distance(j, s.defaultTarget);
            t->targets = static_cast<int32_t *>(codeAreaAlloc(4 * s.targets.size()));
            for (size_t e = 0; e < s.targets.size(); e++) t->targets[e] = distance(j, s.targets[e]);
            t->keys = static_cast<int32_t *>(codeAreaAlloc(4 * s.keys.size()));
            if (!s.keys.empty()) std::memcpy(t->keys, s.keys.data(), 4 * s.keys.size());
            op.u.p = t;
        }
        tm->ops[j] = op;
    }
    tm->ops[badIndex] = makeOp(TOP_bad, length);
    method->tier = static_cast<uint32_t>(reinterpret_cast<uint8_t *>(tm) - threadedCodeArea);
    translated.push_back(method);
    return tm;
}
