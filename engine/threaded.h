// The second tier: methods that run often are translated once into an array of threaded
// operations (a handler and its decoded operands) kept in a bounded code area, which the
// instruction loop runs instead of the class bytes. Frames keep bytecode offsets, so a frame can
// move between the tiers at any call, return or backward branch.
#pragma once

#include <cstddef>
#include <cstdint>

#include "loader/classes.h"

// The forms of an int or float operation X: X itself on two stack values; X_l and X_k with the
// right operand from local b or the constant b (pushing nothing for it); ll_X and lk_X with the
// left operand from local a too, pushing the result; ll_X_st and lk_X_st storing it into local c.
#define MIVO_INT_FORMS(X, op) \
    X(op) X(op##_l) X(op##_k) X(ll_##op) X(lk_##op) X(ll_##op##_st) X(lk_##op##_st)
// fdiv and frem end the invocation with "divide by zero" on a divisor of +0.0 or -0.0.
#define MIVO_INT_OPS(Y)                                                                     \
    Y(iadd) Y(isub) Y(imul) Y(iand) Y(ior) Y(ixor) Y(ishl) Y(ishr) Y(iushr) Y(fadd) Y(fsub) \
        Y(fmul) Y(fdiv) Y(frem)
// The same operations with their result converted, Y(X, name), each in every MIVO_INT_FORMS
// form (so lk_iand_i2f_st is iload a; constant b; iand; i2f; store c): an int result to float
// (i2f), a float result to int (f2i). The rows follow MIVO_INT_OPS.
#define MIVO_CONVERTED_NAMES(Y, X)                                                            \
    Y(X, iadd_i2f) Y(X, isub_i2f) Y(X, imul_i2f) Y(X, iand_i2f) Y(X, ior_i2f) Y(X, ixor_i2f) \
        Y(X, ishl_i2f) Y(X, ishr_i2f) Y(X, iushr_i2f) Y(X, fadd_f2i) Y(X, fsub_f2i)           \
            Y(X, fmul_f2i) Y(X, fdiv_f2i) Y(X, frem_f2i)
// The forms of a compare-and-branch: on two stack values; _l and _k against local b or constant
// b; ll_ and lk_ with local a on the left too.
// iinc_ll_ and iinc_lk_ stand for an iinc followed by the loop test that a jump reaches too:
// they add the iinc's amount (the upper half of a) to local a (its lower half), test as ll_ and
// lk_, and on falling through skip the operation that test has of its own.
#define MIVO_ICMP_NAMES(Y, X, cond) \
    Y(X, if_icmp##cond)             \
    Y(X, if_icmp##cond##_l)         \
    Y(X, if_icmp##cond##_k)         \
    Y(X, ll_if_icmp##cond)          \
    Y(X, lk_if_icmp##cond) Y(X, iinc_ll_if_icmp##cond) Y(X, iinc_lk_if_icmp##cond)
#define MIVO_FCMP_NAMES(Y, X, cond) \
    Y(X, fcmp_if##cond) Y(X, ll_fcmp_if##cond) Y(X, lk_fcmp_if##cond)
// Every operation that branches, Y(X, name): the tests of one value (l_: of local a), the
// compares above, a float compare followed by the test of its result (fcmp_if: on two stack
// values; ll_ and lk_: local a against local b or the constant b), the loop test over an
// array's length (local a against the length of the array in local b; iinc_l_alen_if_icmplt
// with the iinc before it, as iinc_ll_ is, and ll_iadd_st_alen_if_icmplt with z = x + y before
// it: x and y in a's halves, z and the array in b's), the test of bits (local a and the constant
// b), the tests of array elements and the plain jump.
#define MIVO_BRANCH_NAMES(Y, X)                                                                   \
    Y(X, ifeq)                                                                                    \
    Y(X, ifne)                                                                                    \
    Y(X, iflt) Y(X, ifge) Y(X, ifgt) Y(X, ifle) Y(X, l_ifeq) Y(X, l_ifne)                         \
        MIVO_ICMP_NAMES(Y, X, eq) MIVO_ICMP_NAMES(Y, X, ne) MIVO_ICMP_NAMES(Y, X, lt)             \
            MIVO_ICMP_NAMES(Y, X, ge) MIVO_ICMP_NAMES(Y, X, gt) MIVO_ICMP_NAMES(Y, X, le)         \
                MIVO_FCMP_NAMES(Y, X, eq) MIVO_FCMP_NAMES(Y, X, ne) MIVO_FCMP_NAMES(Y, X, lt)     \
                    MIVO_FCMP_NAMES(Y, X, ge) MIVO_FCMP_NAMES(Y, X, gt) MIVO_FCMP_NAMES(Y, X, le) \
                        Y(X, l_alen_if_icmplt) Y(X, l_alen_if_icmpge)                             \
                            Y(X, iinc_l_alen_if_icmplt) Y(X, ll_iadd_st_alen_if_icmplt)           \
                                Y(X, lk_iand_ifeq) Y(X, lk_iand_ifne)                              \
                                MIVO_ELEMENT_TESTS(Y, X, baload) MIVO_ELEMENT_TESTS(Y, X, iaload)  \
                                    Y(X, jump)
// The test of an array element against zero, ll_X_ifeq and ll_X_ifne (the array from local a,
// the index from local b), each also for an array the method made.
#define MIVO_ELEMENT_TESTS(Y, X, load)             \
    Y(X, ll_##load##_ifeq) Y(X, ll_##load##_ifne) \
        Y(X, ll_##load##_made_ifeq) Y(X, ll_##load##_made_ifne)
// X_st and X_k_st: an int or float operation X of MIVO_INT_OPS on two stack values, or on a
// stack value and the constant b, storing its result into local c.
#define MIVO_STORING_NAMES(Y, X)                                                            \
    Y(X, iadd) Y(X, isub) Y(X, imul) Y(X, iand) Y(X, ior) Y(X, ixor) Y(X, ishl) Y(X, ishr) \
        Y(X, iushr) Y(X, fadd) Y(X, fsub) Y(X, fmul) Y(X, fdiv) Y(X, frem)
#define MIVO_STORING_FORMS(X, op) X(op##_st) X(op##_k_st)
// Local a combined with the value on the stack, the result back in local a: the end of
// v += x, v -= x and the like, whose load of v before x's code has no operation of its own
// (see deferredAccumulateAt in engine/threaded.cpp).
#define MIVO_ACCUMULATE_OPS(X)                                                            \
    X(iadd_to) X(isub_to) X(imul_to) X(iand_to) X(ior_to) X(ixor_to) X(fadd_to) X(fsub_to) \
        X(fmul_to)
// Each branch comes in two forms: name for forward branches and name_b for backward ones, which
// alone count down to the poll for a stop request, so that forward branches cost nothing more.
#define MIVO_BRANCH_FORMS(X, name) X(name) X(name##_b)
#define MIVO_ICMP_CONDS(Y) Y(eq) Y(ne) Y(lt) Y(ge) Y(gt) Y(le)
// The forms of an array load: on the stack; _l with the index from local b; ll_ with the array
// from local a too, and ll_X_made where the code check proves that array one the method made,
// so of the element kind X takes, or null (only the null test is left).
#define MIVO_ALOAD_FORMS(X, op) X(op) X(op##_l) X(ll_##op) X(ll_##op##_made)
// The forms of an array store with the array from local a and the index from local b: ll_X_k
// storing the constant c, ll_X_l the value of local c (aastore: no constant form), each with a
// _made form as for loads.
// ll_X_s stores the value on the stack: the array and index loads before the value's
// instructions are left to it (see deferredStoreAt in engine/threaded.cpp).
#define MIVO_ASTORE_FORMS(X, op)                                                            \
    X(op) X(ll_##op##_k) X(ll_##op##_l) X(ll_##op##_k_made) X(ll_##op##_l_made) X(ll_##op##_s) \
        X(ll_##op##_s_made)

// The operations of the second tier, X(name). Names ending in _r resolve their constant on
// first execution and then rewrite themselves into the quickened form. Operands a, b and c are
// described with each; c is always the distance of a branch, in operations, where there is one.
#define MIVO_THREADED_OPS(X)                                                                                 \
    X(bad)        /* ends the invocation with "bad opcode" */                                                \
    X(push)       /* push a */                                                                               \
    X(ldc_r)      /* push constant a (strings are made anew each time) */                                    \
    X(load)       /* push local a */                                                                         \
    X(load2)      /* push local a, then local b */                                                           \
    X(store)      /* pop into local a */                                                                     \
    X(store_load) /* pop into local a, then push local b */                                                  \
    X(iinc)       /* local a += b */                                                                         \
    MIVO_ALOAD_FORMS(X, iaload)                                                                              \
    MIVO_ALOAD_FORMS(X, aaload)                                                                              \
    MIVO_ALOAD_FORMS(X, baload)                                                                              \
    MIVO_ALOAD_FORMS(X, caload)                                                                              \
    MIVO_ASTORE_FORMS(X, iastore)                                                                            \
    MIVO_ASTORE_FORMS(X, fastore)                                                                            \
    MIVO_ASTORE_FORMS(X, bastore)                                                                            \
    MIVO_ASTORE_FORMS(X, castore)                                                                            \
    MIVO_ASTORE_FORMS(X, sastore)                                                                            \
    X(faload) X(saload) X(aastore) X(ll_aastore_l) X(ll_aastore_l_made) X(ll_aastore_s)                      \
        X(ll_aastore_s_made) X(pop)                                                                          \
        X(ll_dup2_iaload) /* push local a, local b and a[b]: aload a; iload b; dup2; iaload */               \
        X(ll_dup2_iaload_made) /* the same, the array one the method made, or null */                        \
        X(pop2) X(dup) X(dup_x1) X(dup_x2) X(dup2) X(dup2_x1) X(dup2_x2) X(swap)                             \
            MIVO_INT_FORMS(X, iadd) MIVO_INT_FORMS(X, isub) MIVO_INT_FORMS(X, imul)                          \
                MIVO_INT_FORMS(X, iand) MIVO_INT_FORMS(X, ior) MIVO_INT_FORMS(X, ixor)                       \
                    MIVO_INT_FORMS(X, ishl) MIVO_INT_FORMS(X, ishr) MIVO_INT_FORMS(X, iushr)                 \
                        X(idiv) X(irem) X(ineg) MIVO_INT_FORMS(X, fadd) MIVO_INT_FORMS(X, fsub)              \
                            MIVO_INT_FORMS(X, fmul) MIVO_INT_FORMS(X, fdiv) MIVO_INT_FORMS(X, frem)          \
                                MIVO_CONVERTED_NAMES(MIVO_INT_FORMS, X) X(fneg) X(i2f) X(f2i)                \
                                    X(l_i2f) X(l_f2i) /* push local a converted to float, to int */          \
                                X(i2b) X(i2c) X(i2s) X(fcmp) MIVO_ACCUMULATE_OPS(X)                          \
                                    MIVO_STORING_NAMES(MIVO_STORING_FORMS, X) X(lk_idiv) X(lk_irem)          \
                                    MIVO_BRANCH_NAMES(MIVO_BRANCH_FORMS, X)                                  \
                                    X(tableswitch)   /* p: SwitchTable */                                    \
        X(lookupswitch)                              /* p: SwitchTable */                                    \
        X(getstatic_r) X(putstatic_r)                /* a: the constant */                                   \
        X(getstatic) X(putstatic)                    /* p: the static cell */                                \
        X(getfield_r) X(putfield_r)                  /* a: the constant; c: 1 receiver, 2 made object */     \
        X(getfield) X(putfield)                      /* a: the slot; c: the class word last seen */          \
        X(getfield_self) X(putfield_self)            /* a: the slot; the object is the receiver */           \
        X(getfield_made) X(putfield_made)            /* a: the slot; null or a made object */                \
        X(l_getfield_r)                              /* a: the constant, b: the local; c as above */         \
        X(l_getfield)                                /* push local a's field of slot b; c as above */        \
        X(l_getfield_self)                           /* the same, local a holding the receiver */            \
        X(l_getfield_made)                           /* the same, local a null or a made object */           \
        X(l_dup_getfield_r)                          /* a: the constant, b: the local; c as above */         \
        X(l_dup_getfield)      /* push local a, then its field of slot b (o.f += x, o.f++); c as above */    \
        X(l_dup_getfield_self) /* the same, local a holding the receiver */                                  \
        X(l_dup_getfield_made) /* the same, local a null or a made object */                                 \
        X(l_field_add_k_r)     /* a: o | the constant << 16, then o | slot << 16; b: k; c as getfield_r */   \
        X(l_field_add_k)       /* o.f += k: aload o; dup; getfield f; k; iadd; putfield f */                 \
        X(l_field_add_k_self)  /* the same, local o holding the receiver */                                  \
        X(l_field_add_k_made)  /* the same, local o null or a made object */                                 \
        X(l_field_add_l_r)     /* the same four with b a local v: o.f += v */                                \
        X(l_field_add_l) X(l_field_add_l_self) X(l_field_add_l_made)                                         \
        X(l_field_add_field_r) /* a as above, b: the constant of g */                                        \
        X(l_field_add_field)   /* o.f += o.g (aload o; dup; getfield f; aload o; getfield g; iadd; */       \
                               /* putfield f); b: g's slot */                                                \
        X(l_field_add_field_self) X(l_field_add_field_made)                                                  \
        X(static_add_k_r)      /* a: the constant, c: k */                                                   \
        X(static_add_k)        /* f += k (getstatic f; k; iadd; putstatic f); p: the static cell */          \
        X(static_add_l_r) X(static_add_l) /* the same with c a local v: f += v */                            \
        X(new_r)                                     /* a: the constant */                                   \
        X(new_)                                      /* p: the class */                                      \
        X(newarray)                                  /* a: the element type */                               \
        X(anewarray) X(arraylength) X(arraylength_l) /* push the length of the array in local a */           \
        X(multianewarray)                            /* a: the constant, b: the dimensions */                \
        X(checkcast) X(instanceof)                   /* a: the constant */                                   \
        X(invoke_r)                                  /* a: the constant, b: the opcode */                    \
        X(call_static)                               /* p: CallSite; invokestatic */                         \
        X(call_special)   /* p: CallSite; invokespecial, receiver tested */                                  \
        X(call_virtual)   /* p: CallSite with its receiver cache */                                          \
        X(call_interface) /* p: CallSite with its receiver cache */                                          \
        X(skip_call) /* a: argument words, b: 1 when a receiver is tested; a call that is */ /* dropped      \
                                                                                                (the         \
                                                                                                root         \
                                                                                                class's      \
                                                                                                constructor) \
                                                                                              */             \
        X(return_value) X(return_void)

enum ThreadedOpCode : uint16_t {
#define MIVO_THREADED_ENUM(name) TOP_##name,
    MIVO_THREADED_OPS(MIVO_THREADED_ENUM)
#undef MIVO_THREADED_ENUM
        kThreadedOpCount
};

// One operation: its handler (a label address when dispatch is threaded, else the op's number)
// and its operands.
struct ThreadedOp {
    uintptr_t handler;
    union {
        struct {
            int32_t a;
            int32_t b;
        } i;
        void *p;
    } u;
    int32_t c;    // a branch's distance in operations
    uint32_t at;  // bytecode offset where an error in this operation is reported
};

// The shapes of small methods whose calls need no frame: each is what javac and ecj make of a
// getter, a method that returns a constant, a constructor or setter that only stores its
// arguments and constants into the receiver's fields (no stores: an empty method), and a helper
// that returns one int operation on its arguments. The call site has tested the receiver (a
// live object of the method's class or a subclass), so the getter's and the stores' slots lie
// inside it.
enum QuickShape : uint8_t {
    kQuickNone,      // runs with a frame
    kQuickUnknown,   // small enough; settled on the next call from a quickened site
    kQuickGetter,    // aload_0; getfield (of this class); return it
    kQuickConstant,  // return a constant
    kQuickStores,    // [aload_0; the root constructor]; (aload_0; arg or constant; putfield)*; return
    kQuickIntOp,     // an int operation of an argument and an argument or a constant; return it
    kQuickFieldOp,   // the same of a field of the receiver and an argument or a constant
};
// kQuickIntOp's operations, in the order of quickValue.
enum QuickIntOp : uint8_t {
    kQuickIadd,
    kQuickIsub,
    kQuickImul,
    kQuickIand,
    kQuickIor,
    kQuickIxor,
    kQuickIshl,
    kQuickIshr,
    kQuickIushr
};
constexpr int kQuickStoreMax = 4;
// kQuickStores: one store; kQuickIntOp: the operands, the left one (an argument) in slot;
// kQuickFieldOp: the field's slot, and the argument or constant.
struct QuickStore {
    int32_t value;  // the argument's index, or the constant
    uint16_t slot;
    uint8_t fromArgument;
};

// A translated method. ops[opAt[offset]] is the operation that starts at bytecode `offset`;
// offsets inside an operation lead to a final "bad" operation.
struct ThreadedMethod {
    ThreadedOp *ops;
    uint16_t *opAt;
    uint32_t opCount;
    uint32_t frameWords;  // max_locals + max_stack
    uint16_t maxLocals;
    uint16_t maxStack;
    // The frame's record words, in frame order (a call copies both at once): class-heap offsets
    // of the method and its class.
    Var methodWord;
    Var classWord;
    uint32_t frameSpan;  // the whole frame: link, frameWords and the two record words
    VmClass *cls;        // the method's declaring class (what classWord names)
    // A quickened call site runs a method of a quick shape in place, without a frame (see
    // QuickShape); the shape is settled once the method's own operations are quickened.
    uint8_t quick;
    uint8_t quickTries;       // settling attempts left while operations wait to be resolved
    uint8_t quickStoreCount;  // kQuickStores: the entries of quickStores in use; kQuickFieldOp:
                              // 1 when the field is the left operand
    int32_t quickValue;       // kQuickGetter: the field's slot; kQuickConstant: the result;
                              // kQuickIntOp: the QuickIntOp
    QuickStore quickStores[kQuickStoreMax];
};
static_assert(offsetof(ThreadedMethod, classWord) == offsetof(ThreadedMethod, methodWord) + 4);

// What the plain forms of the field operations keep in c before any object has passed their
// tests: no class word (class words are aligned class-heap offsets), nor an array's (0) or the
// guard word a free handle leads to.
constexpr int32_t kNoSeenClass = 1;

// The call of an invoke once quickened: the method it runs (for virtual and interface calls,
// the one last seen with `seen`), the words it passes and the resume offset for the frame link.
constexpr int kCallSiteWays = 4;
struct CallSite {
    VmClassMethod *target;  // static and special calls
    VmClass *declaring;
    // Virtual and interface calls: the receiver classes seen and what each selected.
    VmClass *seen[kCallSiteWays];
    VmClassMethod *targets[kCallSiteWays];
    VmClass *declarings[kCallSiteWays];
    uint32_t nextWay;
    VmClass *refClass;  // the class the constant names
    UtfString name;     // interface calls select by name and descriptor
    UtfString descriptor;
    uint32_t number;  // virtual calls: the map number
    uint16_t shape;   // virtual calls: the referenced method's parameter and result bits
    uint16_t argWords;
    uint32_t resume;  // bytecode offset after the invoke
};

// A switch in operation distances. tableswitch: keys low..high map to targets[key - low].
// lookupswitch: keys[i] map to targets[i], searched in the order the class file gives.
struct SwitchTable {
    int32_t low;
    int32_t high;
    int32_t count;
    int32_t defaultTarget;
    int32_t *keys;
    int32_t *targets;
};

// VmClassMethod::tier: 0 while the method runs from its class bytes, kTierRefused when it
// cannot be translated, else the code-area offset of its ThreadedMethod.
constexpr uint32_t kTierRefused = 1;
constexpr uint32_t kTierFirstOffset = 8;
// Offsets stay below kTierOffsetLimit, and a native's argument-rule word, which shares the
// field, always lies above it; so one unsigned compare tells a translated method.
constexpr uint32_t kTierOffsetLimit = 1u << 30;
inline bool isTranslated(uint32_t tier) {
    return tier - kTierFirstOffset < kTierOffsetLimit - kTierFirstOffset;
}

// Calls plus backward branches of a method before it is translated (0 translates every method
// the first time it runs), and the code area's size in bytes (0 keeps every method in the first
// tier). VmInit sets both from MIVO_HOT_THRESHOLD and MIVO_CODE_AREA, or the defaults. Setting
// them sends every translated method of the running VM back to the first tier.
constexpr int kDefaultHotThreshold = 16;
constexpr size_t kDefaultCodeArea = 64 * 1024;
extern int hotThreshold;
void setThreadedTier(int threshold, size_t codeAreaBytes);

// Forgets every translation and releases the code area without touching the method records,
// which belong to a VM that is gone (VmInit, VmFree).
void resetThreadedTier();

// Translates `method` (whose code has passed the code check) into the code area. Handlers are
// left as operation numbers; the instruction loop turns them into its label addresses. When the
// area is full it is flushed first if `mayFlush` (no running invocation holds an operation),
// else nothing is translated and the method stays in the first tier for now. Null when the
// method is not translated.
ThreadedMethod *translateMethod(VmClass *cls, VmClassMethod *method, bool mayFlush);

// Room in the code area for the tables a quickened operation needs; null when the area is full
// (the operation then stays unquickened).
void *codeAreaAlloc(size_t bytes);

// The code area's use now and at most since the VM started, in bytes, and its size.
size_t threadedCodeAreaUsed();
size_t threadedCodeAreaPeak();
size_t threadedCodeAreaSize();

// --- inline -------------------------------------------------------------------------------------

extern uint8_t *threadedCodeArea;

inline ThreadedMethod *threadedMethodAt(uint32_t tier) {
    return reinterpret_cast<ThreadedMethod *>(threadedCodeArea + tier);
}

// The tier word of the method that `tm` translates, while it is translated.
inline uint32_t threadedTierOf(const ThreadedMethod *tm) {
    return static_cast<uint32_t>(reinterpret_cast<const uint8_t *>(tm) - threadedCodeArea);
}
