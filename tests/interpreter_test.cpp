// Conformance of the instruction loop on hand-assembled classes: arithmetic and conversions,
// branches and switches at every alignment, wide forms, subroutines, arrays, casts, invocation
// rules, frame limits and the errors that end an invocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <span>

#include "archive_support.h"
#include "class_builder.h"
#include "engine/opcodes.h"
#include "engine/threaded.h"
#include "vm_fixture.h"

namespace {

constexpr uint16_t kPublicStatic = 0x0009;

VmOptions bare(uint32_t stackBytes = 8192) {
    VmOptions o;
    o.withClassLibrary = false;
    o.loadStringClass = false;
    o.vmStackBytes = stackBytes;
    return o;
}

// Class "T" with static int fields r and s, a static float field f and a static method run()V of
// the given code.
struct Snippet {
    ClassBuilder cls{"T", "Root"};
    uint16_t r = cls.fieldRef("T", "r", "I");
    uint16_t s = cls.fieldRef("T", "s", "I");
    uint16_t f = cls.fieldRef("T", "f", "F");
    Snippet() {
        cls.addField(kPublicStatic, "r", "I");
        cls.addField(kPublicStatic, "s", "I");
        cls.addField(kPublicStatic, "f", "F");
    }
    Code storeR() { return {OP_putstatic, hi(r), lo(r)}; }
    Code storeS() { return {OP_putstatic, hi(s), lo(s)}; }
    Code storeF() { return {OP_putstatic, hi(f), lo(f)}; }
    Code pushInt(int32_t v) {
        uint16_t i = cls.integer(v);
        return {OP_ldc_w, hi(i), lo(i)};
    }
    Code pushFloat(float v) {
        uint16_t i = cls.floating(v);
        return {OP_ldc_w, hi(i), lo(i)};
    }
};

struct RunResult {
    uint16_t error;
    Var r;
    Var s;
    int stackPtrAfter;
    Var f;  // the bits of the float field
    std::string explanation;
};

RunResult runSnippet(Snippet &sn, const Code &code, uint16_t maxStack = 8, uint16_t maxLocals = 4,
                     VmOptions options = bare()) {
    sn.cls.addMethod(kPublicStatic, "run", "()V", maxStack, maxLocals, code);
    HandMadeProgram p;
    p.add(sn.cls);
    TestVm vm({p.archive()}, options);
    vmReportErrors = false;
    EXPECT_TRUE(vm.runStatic("T", "run"));
    vmReportErrors = true;
    RunResult out{vmStatus.errorCode, vm.staticVar("T", "r"),      vm.staticVar("T", "s"),
                  vmStackPtr,         vm.staticVar("T", "f", "F"), vmErrorExplanation()};
    return out;
}

// --- Integer and float arithmetic -----------------------------------------------------------

struct BinaryCase {
    const char *name;
    uint8_t op;
    int32_t a, b, expected;
};

TEST(InterpreterArithmetic, IntegerOperationsWrapAndTruncate) {
    const BinaryCase cases[] = {
        {"idiv rounds toward zero", OP_idiv, 7, -2, -3},
        {"irem takes the dividend's sign", OP_irem, 7, -2, 1},
        {"irem negative dividend", OP_irem, -7, 2, -1},
        {"idiv MIN by -1", OP_idiv, INT32_MIN, -1, INT32_MIN},
        {"irem MIN by -1", OP_irem, INT32_MIN, -1, 0},
        {"iadd wraps", OP_iadd, INT32_MAX, 1, INT32_MIN},
        {"isub wraps", OP_isub, INT32_MIN, 1, INT32_MAX},
        {"imul wraps", OP_imul, 0x10000, 0x10000, 0},
        {"iushr zero-fills", OP_iushr, -1, 28, 15},
        {"ishr keeps the sign", OP_ishr, -16, 2, -4},
        {"ishl uses the low five bits", OP_ishl, 1, 33, 2},
        {"ishr by 32 is by 0", OP_ishr, -5, 32, -5},
        {"iand", OP_iand, 0x0FF0, 0x00FF, 0x00F0},
        {"ior", OP_ior, 0x0F00, 0x00F0, 0x0FF0},
        {"ixor", OP_ixor, 0x0FF0, 0x00FF, 0x0F0F},
    };
    for (const BinaryCase &c : cases) {
        Snippet sn;
        RunResult r = runSnippet(
            sn, cat({sn.pushInt(c.a), sn.pushInt(c.b), {c.op}, sn.storeR(), {OP_return}}));
        EXPECT_EQ(r.error, 0) << c.name;
        EXPECT_EQ(r.r, c.expected) << c.name;
    }
}

TEST(InterpreterArithmetic, UnaryConversionsAndConstants) {
    struct Case {
        const char *name;
        Code code;
        int32_t expected;  // the bits, for a float result
        bool floatResult = false;
    };
    Snippet sn;
    const Case cases[] = {
        {"iconst_m1", {OP_iconst_m1}, -1},
        {"iconst_5", {OP_iconst_5}, 5},
        {"bipush sign-extends", {OP_bipush, 0x80}, -128},
        {"sipush sign-extends", {OP_sipush, 0x80, 0x00}, -32768},
        {"i2b of 200", cat({sn.pushInt(200), {OP_i2b}}), -56},
        {"i2c of -1", cat({sn.pushInt(-1), {OP_i2c}}), 65535},
        {"i2s of 40000", cat({sn.pushInt(40000), {OP_i2s}}), -25536},
        {"ineg of MIN", cat({sn.pushInt(INT32_MIN), {OP_ineg}}), INT32_MIN},
        {"f2i of 3.9", cat({sn.pushFloat(3.9f), {OP_f2i}}), 3},
        {"f2i of -3.9", cat({sn.pushFloat(-3.9f), {OP_f2i}}), -3},
        {"f2i of 1e20", cat({sn.pushFloat(1e20f), {OP_f2i}}), INT32_MAX},
        {"f2i of -1e20", cat({sn.pushFloat(-1e20f), {OP_f2i}}), INT32_MIN},
        {"f2i of NaN", cat({sn.pushFloat(NAN), {OP_f2i}}), 0},
        {"fconst_2 as bits", {OP_fconst_2}, std::bit_cast<int32_t>(2.0f), true},
        {"i2f rounds to nearest", cat({sn.pushInt(16777217), {OP_i2f}}),
         std::bit_cast<int32_t>(16777216.0f), true},
        {"fneg flips the sign of 0.0", {OP_fconst_0, OP_fneg}, std::bit_cast<int32_t>(-0.0f), true},
    };
    for (const Case &c : cases) {
        // Every case's constants live in sn's pool, so each run uses a copy of sn.
        Snippet copy = sn;
        Code store = c.floatResult ? copy.storeF() : copy.storeR();
        RunResult r = runSnippet(copy, cat({c.code, store, {OP_return}}));
        EXPECT_EQ(r.error, 0) << c.name;
        EXPECT_EQ(c.floatResult ? r.f : r.r, c.expected) << c.name;
    }
}

TEST(InterpreterArithmetic, FloatOperations) {
    struct Case {
        const char *name;
        float a, b;
        uint8_t op;
        float expected;  // NaN: expect NaN
    };
    const Case cases[] = {
        {"fadd", 1.5f, 2.25f, OP_fadd, 3.75f},
        {"fsub", 1.5f, 2.25f, OP_fsub, -0.75f},
        {"fmul", 1.5f, -2.0f, OP_fmul, -3.0f},
        {"fdiv", 1.0f, 4.0f, OP_fdiv, 0.25f},
        {"fdiv 0 by NaN", 0.0f, NAN, OP_fdiv, NAN},
        {"frem 7.5 by 2", 7.5f, 2.0f, OP_frem, 1.5f},
        {"frem -7.5 by 2", -7.5f, 2.0f, OP_frem, -1.5f},
    };
    for (const Case &c : cases) {
        Snippet sn;
        RunResult r = runSnippet(
            sn, cat({sn.pushFloat(c.a), sn.pushFloat(c.b), {c.op}, sn.storeF(), {OP_return}}));
        EXPECT_EQ(r.error, 0) << c.name;
        float got = std::bit_cast<float>(r.f);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(got)) << c.name;
        } else {
            EXPECT_EQ(got, c.expected) << c.name;
        }
    }
}

TEST(InterpreterArithmetic, FloatComparisonTreatsNaNAsEqual) {
    struct Case {
        float a, b;
        int32_t expected;
    };
    const Case cases[] = {{NAN, 1.0f, 0},  {1.0f, NAN, 0},   {1.0f, 2.0f, -1},
                          {2.0f, 1.0f, 1}, {-0.0f, 0.0f, 0}, {INFINITY, INFINITY, 0}};
    for (uint8_t op : {OP_fcmpl, OP_fcmpg}) {
        for (const Case &c : cases) {
            Snippet sn;
            RunResult r = runSnippet(
                sn, cat({sn.pushFloat(c.a), sn.pushFloat(c.b), {op}, sn.storeR(), {OP_return}}));
            EXPECT_EQ(r.r, c.expected) << c.a << " vs " << c.b << " op " << int(op);
        }
    }
}

// The second tier takes float operands from locals and constants (ldc and fconst) and stores
// results straight into a local; each form computes what the plain instructions do. Local 0
// holds 1.5 and local 1 holds 2.25.
TEST(InterpreterArithmetic, FloatOperandsFromLocalsAndConstants) {
    const float a = 1.5f, b = 2.25f;
    struct Shape {
        const char *name;
        std::function<Code(Snippet &, uint8_t)> code;
        float right;  // the right operand it uses
    };
    const Shape shapes[] = {
        {"stack and local",
         [](Snippet &s, uint8_t op) {
             return cat({s.pushFloat(1.5f), {OP_fload_1, op}});
         },
         b},
        {"stack and constant",
         [](Snippet &s, uint8_t op) {
             return cat({s.pushFloat(1.5f), s.pushFloat(2.25f), {op}});
         },
         b},
        {"stack and fconst_2",
         [](Snippet &s, uint8_t op) {
             return cat({s.pushFloat(1.5f), {OP_fconst_2, op}});
         },
         2.0f},
        {"two locals",
         [](Snippet &, uint8_t op) {
             return Code{OP_fload_0, OP_fload_1, op};
         },
         b},
        {"local and constant",
         [](Snippet &s, uint8_t op) {
             return cat({{OP_fload_0}, s.pushFloat(2.25f), {op}});
         },
         b},
        {"two locals, stored",
         [](Snippet &, uint8_t op) {
             return Code{OP_fload_0, OP_fload_1, op, OP_fstore_2, OP_fload_2};
         },
         b},
        {"local and constant, stored",
         [](Snippet &s, uint8_t op) {
             return cat({{OP_fload_0}, s.pushFloat(2.25f), {op, OP_fstore_2, OP_fload_2}});
         },
         b},
    };
    const struct {
        uint8_t op;
        float (*apply)(float, float);
    } ops[] = {{OP_fadd, [](float x, float y) { return x + y; }},
               {OP_fsub, [](float x, float y) { return x - y; }},
               {OP_fmul, [](float x, float y) { return x * y; }},
               {OP_fdiv, [](float x, float y) { return x / y; }},
               {OP_frem, [](float x, float y) { return std::fmod(x, y); }}};
    for (const auto &o : ops) {
        for (const Shape &shape : shapes) {
            SCOPED_TRACE(std::string(shape.name) + " op " + std::to_string(o.op));
            Snippet sn;
            // The nop keeps the last store apart from the shape's first load.
            Code code = cat({sn.pushFloat(a),
                             {OP_fstore_0},
                             sn.pushFloat(b),
                             {OP_fstore_1, OP_nop},
                             shape.code(sn, o.op),
                             sn.storeF(),
                             {OP_return}});
            RunResult r = runSnippet(sn, code);
            EXPECT_EQ(r.error, 0);
            EXPECT_EQ(std::bit_cast<float>(r.f), o.apply(a, shape.right));
        }
    }
}

// A float compare and the test of its result, which the second tier runs as one operation:
// every test after either compare, NaN included (it compares as equal), and as a loop's test.
TEST(InterpreterArithmetic, FloatCompareAndBranch) {
    const struct {
        float a, b;
    } pairs[] = {{1.0f, 2.0f}, {2.0f, 1.0f}, {2.0f, 2.0f}, {NAN, 1.0f}, {-0.0f, 0.0f}};
    for (uint8_t cmp : {OP_fcmpl, OP_fcmpg}) {
        for (uint8_t test = OP_ifeq; test <= OP_ifle; test++) {
            for (const auto &p : pairs) {
                SCOPED_TRACE(std::to_string(p.a) + " vs " + std::to_string(p.b) + ", " +
                             std::to_string(cmp) + " then " + std::to_string(test));
                const int c = p.a > p.b ? 1 : (p.a < p.b ? -1 : 0);
                const bool taken = test == OP_ifeq   ? c == 0
                                   : test == OP_ifne ? c != 0
                                   : test == OP_iflt ? c < 0
                                   : test == OP_ifge ? c >= 0
                                   : test == OP_ifgt ? c > 0
                                                     : c <= 0;
                // Both values on the stack, both from locals 0 and 1, and local 0 against
                // a constant; not taken: r = 1; taken: r = 2.
                for (int shape = 0; shape < 3; shape++) {
                    Snippet sn;
                    Code operands = shape == 0   ? cat({sn.pushFloat(p.a), sn.pushFloat(p.b)})
                                    : shape == 1 ? Code{OP_fload_0, OP_fload_1}
                                                 : cat({{OP_fload_0}, sn.pushFloat(p.b)});
                    Code code = cat({sn.pushFloat(p.a),
                                     {OP_fstore_0},
                                     sn.pushFloat(p.b),
                                     {OP_fstore_1, OP_nop},
                                     operands,
                                     {cmp, test, 0, 8},
                                     {OP_iconst_1},
                                     sn.storeR(),
                                     {OP_return, OP_iconst_2},
                                     sn.storeR(),
                                     {OP_return}});
                    RunResult r = runSnippet(sn, code);
                    EXPECT_EQ(r.error, 0) << "shape " << shape;
                    EXPECT_EQ(r.r, taken ? 2 : 1) << "shape " << shape;
                }
            }
        }
    }
    // f = 0; count = 0; do { f += 1; count++; } while (f < 4.5f): five rounds, the test a
    // backward branch.
    Snippet sn;
    const uint16_t limit = sn.cls.floating(4.5f);
    Code loop = cat({{OP_fconst_0, OP_fstore_0, OP_iconst_0, OP_istore_1,                // 0..3
                      OP_fload_0,  OP_fconst_1, OP_fadd,     OP_fstore_0,                // 4..7
                      OP_iinc,     1,           1,                                       // 8..10
                      OP_fload_0,  OP_ldc_w,    hi(limit),   lo(limit),                  // 11..14
                      OP_fcmpl,    OP_iflt,     0xFF,        static_cast<uint8_t>(-12),  // 15..18
                      OP_iload_1},
                     sn.storeR(),
                     {OP_return}});
    RunResult r = runSnippet(sn, loop);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.r, 5);
}

// --- Errors that end the invocation ---------------------------------------------------------

TEST(InterpreterErrors, EachErrorEndsTheInvocationAndRestoresTheStack) {
    struct Case {
        const char *name;
        std::function<Code(Snippet &)> code;
        uint16_t error;
    };
    const Case cases[] = {
        {"idiv by 0",
         [](Snippet &s) {
             return cat({s.pushInt(1), {OP_iconst_0, OP_idiv}});
         },
         ERR_DivideByZero},
        {"irem by 0",
         [](Snippet &s) {
             return cat({s.pushInt(1), {OP_iconst_0, OP_irem}});
         },
         ERR_DivideByZero},
        {"fdiv by -0.0",
         [](Snippet &s) {
             return cat({{OP_fconst_1}, s.pushFloat(-0.0f), {OP_fdiv}});
         },
         ERR_DivideByZero},
        {"frem by 0.0",
         [](Snippet &) {
             return Code{OP_fconst_1, OP_fconst_0, OP_frem};
         },
         ERR_DivideByZero},
        {"iaload on null",
         [](Snippet &) {
             return Code{OP_aconst_null, OP_iconst_0, OP_iaload};
         },
         ERR_NullArrayAccess},
        {"arraylength of null",
         [](Snippet &) {
             return Code{OP_aconst_null, OP_arraylength};
         },
         ERR_NullArrayAccess},
        {"iaload at the length",
         [](Snippet &) {
             return Code{OP_iconst_3, OP_newarray, 10, OP_iconst_3, OP_iaload};
         },
         ERR_IndexOutOfRange},
        {"bastore at -1",
         [](Snippet &) {
             return Code{OP_iconst_3, OP_newarray, 8, OP_iconst_m1, OP_iconst_1, OP_bastore};
         },
         ERR_IndexOutOfRange},
        {"getfield of null",
         [](Snippet &s) {
             uint16_t f = s.cls.fieldRef("T", "x", "I");
             return Code{OP_aconst_null, OP_getfield, hi(f), lo(f)};
         },
         ERR_NullObjectAccess},
        {"putfield of null",
         [](Snippet &s) {
             uint16_t f = s.cls.fieldRef("T", "x", "I");
             return Code{OP_aconst_null, OP_iconst_1, OP_putfield, hi(f), lo(f)};
         },
         ERR_NullObjectAccess},
        {"athrow",
         [](Snippet &) {
             return Code{OP_aconst_null, OP_athrow};
         },
         ERR_BadOpcode},
        {"lconst_0", [](Snippet &) { return Code{OP_lconst_0}; }, ERR_BadOpcode},
        {"dconst_1", [](Snippet &) { return Code{OP_dconst_1}; }, ERR_BadOpcode},
        {"ladd", [](Snippet &) { return Code{OP_ladd}; }, ERR_BadOpcode},
        {"i2l",
         [](Snippet &) {
             return Code{OP_iconst_1, OP_i2l};
         },
         ERR_BadOpcode},
        {"opcode 0xBA", [](Snippet &) { return Code{0xBA}; }, ERR_BadOpcode},
        {"opcode 0xCA", [](Snippet &) { return Code{0xCA}; }, ERR_BadOpcode},
        {"opcode 0xFF", [](Snippet &) { return Code{0xFF}; }, ERR_BadOpcode},
    };
    for (const Case &c : cases) {
        Snippet sn;
        sn.cls.addField(0x0001, "x", "I");
        // s is set first so that the test also sees that nothing after the fault ran.
        Code code =
            cat({{OP_iconst_1}, sn.storeS(), c.code(sn), {OP_iconst_2}, sn.storeR(), {OP_return}});
        RunResult r = runSnippet(sn, code);
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_EQ(r.s, 1) << c.name;
        EXPECT_EQ(r.r, 0) << c.name;
        EXPECT_EQ(r.stackPtrAfter, 0) << c.name;
    }
}

// --- Branches, switches, wide forms and subroutines -----------------------------------------

TEST(InterpreterBranches, TableswitchAtEveryAlignment) {
    // low 10, high 12; each target stores its own number.
    for (int padBefore = 0; padBefore < 4; padBefore++) {
        for (int key : {9, 10, 11, 12, 13}) {
            Snippet sn;
            Code code = sn.pushInt(key);  // 3 bytes
            for (int i = 0; i < padBefore; i++) code.push_back(OP_nop);
            size_t switchAt = code.size();
            code.push_back(OP_tableswitch);
            while (code.size() % 4 != 0) code.push_back(0);
            size_t tableAt = code.size();
            // default, low, high, 3 offsets: patched below.
            for (int i = 0; i < 6; i++) appendU32(code, 0);
            auto target = [&](int value) {
                int32_t offset = static_cast<int32_t>(code.size() - switchAt);
                Code t = cat({sn.pushInt(value), sn.storeR(), {OP_return}});
                code.insert(code.end(), t.begin(), t.end());
                return offset;
            };
            int32_t def = target(-1), t10 = target(10), t11 = target(11), t12 = target(12);
            auto put = [&](size_t at, int32_t v) {
                code[at] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> 24);
                code[at + 1] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> 16);
                code[at + 2] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8);
                code[at + 3] = static_cast<uint8_t>(v);
            };
            put(tableAt, def);
            put(tableAt + 4, 10);
            put(tableAt + 8, 12);
            put(tableAt + 12, t10);
            put(tableAt + 16, t11);
            put(tableAt + 20, t12);
            RunResult r = runSnippet(sn, code);
            int expected = (key < 10 || key > 12) ? -1 : key;
            EXPECT_EQ(r.r, expected) << "pad " << padBefore << " key " << key;
        }
    }
}

TEST(InterpreterBranches, LookupswitchBisection) {
    struct Case {
        std::vector<int32_t> matches;
        int32_t key;
        int32_t expected;  // index of the matching pair, or -1 for the default
    };
    const Case cases[] = {
        {{}, 0, -1},
        {{-5, 0, 7}, -5, 0},
        {{-5, 0, 7}, 0, 1},
        {{-5, 0, 7}, 7, 2},
        {{-5, 0, 7}, 3, -1},
        {{-5, 0, 7}, 8, -1},
        {{-5, 0, 7}, -6, -1},
        {{1, 2, 3, 4, 5, 6, 7, 8}, 8, 7},
        {{1, 2, 3, 4, 5, 6, 7, 8}, 1, 0},
    };
    for (int padBefore = 0; padBefore < 4; padBefore++) {
        for (const Case &c : cases) {
            Snippet sn;
            Code code = sn.pushInt(c.key);
            for (int i = 0; i < padBefore; i++) code.push_back(OP_nop);
            size_t switchAt = code.size();
            code.push_back(OP_lookupswitch);
            while (code.size() % 4 != 0) code.push_back(0);
            size_t tableAt = code.size();
            appendU32(code, 0);
            appendU32(code, static_cast<int32_t>(c.matches.size()));
            for (int32_t m : c.matches) {
                appendU32(code, m);
                appendU32(code, 0);
            }
            std::vector<int32_t> offsets;
            for (int i = -1; i < static_cast<int>(c.matches.size()); i++) {
                offsets.push_back(static_cast<int32_t>(code.size() - switchAt));
                Code t = cat({sn.pushInt(i), sn.storeR(), {OP_return}});
                code.insert(code.end(), t.begin(), t.end());
            }
            auto put = [&](size_t at, int32_t v) {
                for (int k = 0; k < 4; k++) {
                    code[at + k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (24 - 8 * k));
                }
            };
            put(tableAt, offsets[0]);
            for (size_t i = 0; i < c.matches.size(); i++) put(tableAt + 12 + 8 * i, offsets[i + 1]);
            RunResult r = runSnippet(sn, code);
            EXPECT_EQ(r.r, c.expected) << "key " << c.key << " pad " << padBefore;
        }
    }
}

TEST(InterpreterBranches, WideFormsReachSixteenBitLocals) {
    Snippet sn;
    // local[300] = 1000; local[300] += -1500 (wide iinc); r = local[300]
    Code code = cat({sn.pushInt(1000),
                     {OP_wide, OP_istore, 0x01, 0x2C},
                     {OP_wide, OP_iinc, 0x01, 0x2C, hi(-1500), lo(-1500)},
                     {OP_wide, OP_iload, 0x01, 0x2C},
                     sn.storeR(),
                     {OP_return}});
    RunResult r = runSnippet(sn, code, 4, 301);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.r, -500);
}

TEST(InterpreterBranches, SubroutinesAndLongJumps) {
    // s counts subroutine runs; jsr and jsr_w both return through ret (and wide ret).
    Snippet sn;
    Code code;
    auto emit = [&](const Code &c) { code.insert(code.end(), c.begin(), c.end()); };
    emit({OP_jsr, 0, 0});           // 0: call sub at patched offset
    emit({OP_jsr_w, 0, 0, 0, 0});   // 3: call sub2
    emit({OP_goto_w, 0, 0, 0, 0});  // 8: jump to the end
    size_t sub = code.size();       // sub: astore_1; s += 1; ret 1
    emit(cat({{OP_astore_1},
              {OP_getstatic, hi(sn.s), lo(sn.s), OP_iconst_1, OP_iadd},
              sn.storeS(),
              {OP_ret, 1}}));
    size_t sub2 = code.size();  // sub2: astore (wide) 2; s += 10; wide ret 2
    emit(cat({{OP_wide, OP_astore, 0, 2},
              {OP_getstatic, hi(sn.s), lo(sn.s), OP_bipush, 10, OP_iadd},
              sn.storeS(),
              {OP_wide, OP_ret, 0, 2}}));
    size_t end = code.size();
    emit(cat({{OP_iconst_5}, sn.storeR(), {OP_return}}));
    code[1] = hi(static_cast<int>(sub));
    code[2] = lo(static_cast<int>(sub));
    int32_t toSub2 = static_cast<int32_t>(sub2 - 3);
    int32_t toEnd = static_cast<int32_t>(end - 8);
    for (int k = 0; k < 4; k++) {
        code[4 + k] = static_cast<uint8_t>(static_cast<uint32_t>(toSub2) >> (24 - 8 * k));
        code[9 + k] = static_cast<uint8_t>(static_cast<uint32_t>(toEnd) >> (24 - 8 * k));
    }
    RunResult r = runSnippet(sn, code, 4, 4);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.s, 11);
    EXPECT_EQ(r.r, 5);
}

TEST(InterpreterStack, WordMovesOfTheDupFamily) {
    struct Case {
        const char *name;
        uint8_t op;
        std::vector<int> expected;  // stack bottom to top after the op, starting from 1 2 3 4
    };
    const Case cases[] = {
        {"dup", OP_dup, {1, 2, 3, 4, 4}},
        {"dup_x1", OP_dup_x1, {1, 2, 4, 3, 4}},
        {"dup_x2", OP_dup_x2, {1, 4, 2, 3, 4}},
        {"dup2", OP_dup2, {1, 2, 3, 4, 3, 4}},
        {"dup2_x1", OP_dup2_x1, {1, 3, 4, 2, 3, 4}},
        {"dup2_x2", OP_dup2_x2, {3, 4, 1, 2, 3, 4}},
        {"swap", OP_swap, {1, 2, 4, 3}},
        {"pop", OP_pop, {1, 2, 3}},
        {"pop2", OP_pop2, {1, 2}},
    };
    for (const Case &c : cases) {
        // Fold the stack into r = sum of value * 10^depth to check order and count.
        Snippet sn;
        Code code = {OP_iconst_1, OP_iconst_2, OP_iconst_3, OP_iconst_4, c.op};
        for (size_t i = 0; i < c.expected.size(); i++) {
            // r = r * 10 + top... read top first, so build the number from the top down.
            code.insert(code.end(), {OP_getstatic, hi(sn.s), lo(sn.s)});
            code.push_back(OP_iadd);
            code.insert(code.end(), {OP_putstatic, hi(sn.s), lo(sn.s)});
            code.insert(code.end(), {OP_getstatic, hi(sn.r), lo(sn.r), OP_bipush, 10, OP_imul});
            code.insert(code.end(), {OP_getstatic, hi(sn.s), lo(sn.s), OP_iadd});
            code.insert(code.end(), {OP_putstatic, hi(sn.r), lo(sn.r)});
            code.insert(code.end(), {OP_iconst_0, OP_putstatic, hi(sn.s), lo(sn.s)});
        }
        code.push_back(OP_return);
        int expected = 0;
        for (size_t i = c.expected.size(); i-- > 0;) expected = expected * 10 + c.expected[i];
        RunResult r = runSnippet(sn, code, 8, 2);
        EXPECT_EQ(r.error, 0) << c.name;
        EXPECT_EQ(r.r, expected) << c.name;
    }
}

// --- Arrays and casts -----------------------------------------------------------------------

TEST(InterpreterArrays, ElementWidthsAndExtension) {
    struct Case {
        const char *name;
        uint8_t type, store, load;
        int32_t value, expected;
    };
    const Case cases[] = {
        {"baload sign-extends", 8, OP_bastore, OP_baload, 0xF0, -16},
        {"boolean arrays use baload", 4, OP_bastore, OP_baload, 0x1FF, -1},
        {"caload zero-extends", 5, OP_castore, OP_caload, 0xF000, 61440},
        {"saload sign-extends", 9, OP_sastore, OP_saload, 0xF000, -4096},
        {"iaload keeps 32 bits", 10, OP_iastore, OP_iaload, -123456789, -123456789},
        {"faload keeps the bits", 6, OP_fastore, OP_faload, 0x7FC00001, 0x7FC00001},
    };
    // The store's shapes: all on the stack; the array and index from locals with the value a
    // constant or from a local (one operation each in the second tier).
    enum Shape { kStack, kConstantValue, kLocalValue };
    for (const Case &c : cases) {
        for (Shape shape : {kStack, kConstantValue, kLocalValue}) {
            SCOPED_TRACE(testing::Message() << c.name << ", shape " << shape);
            Snippet sn;
            // A float array's value and elements are floats: r gets the element through f.
            const bool floats = c.type == 6;
            Code value = floats ? sn.pushFloat(std::bit_cast<float>(c.value)) : sn.pushInt(c.value);
            Code store;
            if (shape == kStack) {
                store = cat({{OP_aload_0, OP_iconst_3}, value, {c.store}});
            } else if (shape == kConstantValue) {
                store = cat({{OP_iconst_3, OP_istore_1, OP_aload_0, OP_iload_1}, value, {c.store}});
            } else {
                store = cat({{OP_iconst_3, OP_istore_1},
                             value,
                             {floats ? OP_fstore_2 : OP_istore_2, OP_aload_0, OP_iload_1,
                              floats ? OP_fload_2 : OP_iload_2, c.store}});
            }
            Code code = cat({{OP_iconst_4, OP_newarray, c.type, OP_astore_0},
                             store,
                             {OP_aload_0, OP_iconst_3, c.load},
                             floats ? sn.storeF() : sn.storeR(),
                             {OP_aload_0, OP_iconst_2, c.load},  // the neighbour stays 0
                             floats ? cat({{OP_f2i}, sn.storeS()}) : sn.storeS(),
                             {OP_return}});
            RunResult r = runSnippet(sn, code);
            EXPECT_EQ(r.error, 0);
            EXPECT_EQ(floats ? r.f : r.r, c.expected);
            EXPECT_EQ(r.s, 0);
        }
    }
}

TEST(InterpreterArrays, CreationRulesAndMultiDimensions) {
    Snippet sn;
    uint16_t ii = sn.cls.classRef("[[I");
    // r = 1 when newarray of -1 gave null; s = new int[3][4]: a[2].length * 10 + a.length, plus
    // 100 times the length of new int[0].
    Code code =
        cat({{OP_iconst_m1, OP_newarray, 10, OP_ifnonnull, 0, 7, OP_iconst_1},
             sn.storeR(),
             {OP_iconst_3, OP_iconst_4, OP_multianewarray, hi(ii), lo(ii), 2, OP_astore_0},
             {OP_aload_0, OP_iconst_2, OP_aaload, OP_arraylength, OP_bipush, 10, OP_imul},
             {OP_aload_0, OP_arraylength, OP_iadd},
             {OP_iconst_0, OP_newarray, 10, OP_arraylength, OP_bipush, 100, OP_imul, OP_iadd},
             sn.storeS(),
             {OP_return}});
    RunResult r = runSnippet(sn, code);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.r, 1);
    EXPECT_EQ(r.s, 43);
}

TEST(InterpreterArrays, MultiArrayWithNegativeInnerCountHasNullElements) {
    Snippet sn;
    uint16_t ii = sn.cls.classRef("[[I");
    // r = 1 when a[0] and a[2] are both null; s = a.length
    Code code = cat({{OP_iconst_3, OP_iconst_m1, OP_multianewarray, hi(ii), lo(ii), 2, OP_astore_0},
                     {OP_aload_0, OP_iconst_0, OP_aaload, OP_ifnonnull, 0, 13, OP_aload_0,
                      OP_iconst_2, OP_aaload, OP_ifnonnull, 0, 7, OP_iconst_1},
                     sn.storeR(),
                     {OP_aload_0, OP_arraylength},
                     sn.storeS(),
                     {OP_return}});
    RunResult r = runSnippet(sn, code);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.r, 1);
    EXPECT_EQ(r.s, 3);
}

TEST(InterpreterCasts, ArrayDescriptorsAndNull) {
    struct Case {
        const char *name;
        uint8_t arrayType;  // 0: an object array of String-like elements via anewarray
        const char *target;
        int32_t expected;
    };
    const Case cases[] = {
        {"int array is [I", 10, "[I", 1},
        {"int array is not [B", 10, "[B", 0},
        {"object array passes [Ljava/lang/String;", 0, "[Ljava/lang/String;", 1},
        {"object array is not [I", 0, "[I", 0},
        {"array is not an instance of a named class", 10, "Root", 0},
    };
    for (const Case &c : cases) {
        Snippet sn;
        uint16_t target = sn.cls.classRef(c.target);
        uint16_t rootRef = sn.cls.classRef("Root");
        Code make = c.arrayType ? Code{OP_iconst_2, OP_newarray, c.arrayType}
                                : Code{OP_iconst_2, OP_anewarray, hi(rootRef), lo(rootRef)};
        Code code = cat({make,
                         {OP_instanceof, hi(target), lo(target)},
                         sn.storeR(),
                         {OP_aconst_null, OP_instanceof, hi(target), lo(target)},
                         sn.storeS(),
                         {OP_return}});
        RunResult r = runSnippet(sn, code);
        EXPECT_EQ(r.error, 0) << c.name;
        EXPECT_EQ(r.r, c.expected) << c.name;
        EXPECT_EQ(r.s, 0) << c.name << ": instanceof null";
    }
}

TEST(InterpreterCasts, CheckcastPassesNullAndReportsBadCasts) {
    Snippet sn;
    uint16_t target = sn.cls.classRef("[B");
    // checkcast of null succeeds (s = 1), then of an int array to [B fails.
    Code code = cat({{OP_aconst_null, OP_checkcast, hi(target), lo(target), OP_pop, OP_iconst_1},
                     sn.storeS(),
                     {OP_iconst_1, OP_newarray, 10, OP_checkcast, hi(target), lo(target)},
                     {OP_pop, OP_iconst_1},
                     sn.storeR(),
                     {OP_return}});
    RunResult r = runSnippet(sn, code);
    EXPECT_EQ(r.error, ERR_BadClassCast);
    EXPECT_EQ(r.s, 1);
    EXPECT_EQ(r.r, 0);
}

// --- Invocation -----------------------------------------------------------------------------

// Classes for dispatch: Base.who() = 1, Sub extends Base overrides who() = 2; Iface.val()
// implemented by Base (so Sub inherits the implementation).
void addHierarchy(HandMadeProgram &p) {
    ClassBuilder iface("Iface", "Root", 0x0601);
    iface.addMethodWithoutCode(0x0401, "val", "()I");
    p.add(iface);
    ClassBuilder base("Base", "Root");
    base.addInterface("Iface");
    uint16_t rootInit = base.methodRef("Root", "<init>", "()V");
    base.addMethod(0x0001, "<init>", "()V", 1, 1,
                   {OP_aload_0, OP_invokespecial, hi(rootInit), lo(rootInit), OP_return});
    base.addMethod(0x0001, "who", "()I", 1, 1, {OP_iconst_1, OP_ireturn});
    base.addMethod(0x0001, "val", "()I", 1, 1, {OP_bipush, 42, OP_ireturn});
    base.addMethodWithoutCode(0x0401, "abstractOne", "()I");
    p.add(base);
    ClassBuilder sub("Sub", "Base");
    uint16_t baseInit = sub.methodRef("Base", "<init>", "()V");
    sub.addMethod(0x0001, "<init>", "()V", 1, 1,
                  {OP_aload_0, OP_invokespecial, hi(baseInit), lo(baseInit), OP_return});
    sub.addMethod(0x0001, "who", "()I", 1, 1, {OP_iconst_2, OP_ireturn});
    p.add(sub);
}

RunResult runWithHierarchy(Snippet &sn, const Code &code, VmOptions options = bare()) {
    sn.cls.addMethod(kPublicStatic, "run", "()V", 8, 4, code);
    HandMadeProgram p;
    addHierarchy(p);
    p.add(sn.cls);
    TestVm vm({p.archive()}, options);
    vmReportErrors = false;
    EXPECT_TRUE(vm.runStatic("T", "run"));
    vmReportErrors = true;
    return RunResult{vmStatus.errorCode, vm.staticVar("T", "r"),      vm.staticVar("T", "s"),
                     vmStackPtr,         vm.staticVar("T", "f", "F"), vmErrorExplanation()};
}

TEST(InterpreterInvoke, VirtualSpecialAndInterfaceDispatch) {
    Snippet sn;
    uint16_t sub = sn.cls.classRef("Sub");
    uint16_t subInit = sn.cls.methodRef("Sub", "<init>", "()V");
    uint16_t baseWho = sn.cls.methodRef("Base", "who", "()I");
    uint16_t ifaceVal = sn.cls.interfaceMethodRef("Iface", "val", "()I");
    // local0 = new Sub; r = local0.who() through Base (virtual: 2) * 100
    //   + Base.who() by invokespecial on the same object (1) * 10 + Iface.val() on it (42)...
    Code code = cat(
        {{OP_new, hi(sub), lo(sub), OP_dup, OP_invokespecial, hi(subInit), lo(subInit),
          OP_astore_0},
         {OP_aload_0, OP_invokevirtual, hi(baseWho), lo(baseWho), OP_bipush, 100, OP_imul},
         {OP_aload_0, OP_invokespecial, hi(baseWho), lo(baseWho), OP_bipush, 10, OP_imul, OP_iadd},
         sn.storeR(),
         {OP_aload_0, OP_invokeinterface, hi(ifaceVal), lo(ifaceVal), 1, 0},
         sn.storeS(),
         // Again, now that the Methodref is cached: the virtual call still dispatches.
         {OP_aload_0, OP_invokevirtual, hi(baseWho), lo(baseWho), OP_getstatic, hi(sn.r), lo(sn.r),
          OP_iadd},
         sn.storeR(),
         {OP_return}});
    RunResult r = runWithHierarchy(sn, code);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.r, 212);
    EXPECT_EQ(r.s, 42);
}

TEST(InterpreterInvoke, NullReceiverAndAbstractTarget) {
    {
        Snippet sn;
        uint16_t baseWho = sn.cls.methodRef("Base", "who", "()I");
        RunResult r = runWithHierarchy(
            sn, {OP_aconst_null, OP_invokevirtual, hi(baseWho), lo(baseWho), OP_return});
        EXPECT_EQ(r.error, ERR_NullObjectAccess);
        EXPECT_EQ(r.stackPtrAfter, 0);
    }
    {
        Snippet sn;
        uint16_t sub = sn.cls.classRef("Sub");
        uint16_t subInit = sn.cls.methodRef("Sub", "<init>", "()V");
        uint16_t abs = sn.cls.methodRef("Base", "abstractOne", "()I");
        RunResult r =
            runWithHierarchy(sn, {OP_new, hi(sub), lo(sub), OP_dup, OP_invokespecial, hi(subInit),
                                  lo(subInit), OP_invokevirtual, hi(abs), lo(abs), OP_return});
        EXPECT_EQ(r.error, ERR_CantFindMethod);
        // Resolved by name in this execution: the report names the class and the method.
        EXPECT_STREQ(vmStatus.subjectClass, "Sub");
        EXPECT_STREQ(vmStatus.detail, "abstractOne()I");
    }
    {
        Snippet sn;
        uint16_t missing = sn.cls.methodRef("Base", "nothing", "()V");
        RunResult r = runWithHierarchy(sn, {OP_invokestatic, hi(missing), lo(missing), OP_return});
        EXPECT_EQ(r.error, ERR_CantFindMethod);
    }
}

TEST(InterpreterInvoke, StaticCallNeedsNoReceiver) {
    Snippet sn;
    uint16_t helper = sn.cls.methodRef("T", "helper", "()V");
    sn.cls.addMethod(kPublicStatic, "helper", "()V", 2, 0,
                     cat({{OP_iconst_3}, sn.storeS(), {OP_return}}));
    RunResult r = runSnippet(
        sn, {OP_aconst_null, OP_invokestatic, hi(helper), lo(helper), OP_pop, OP_return});
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.s, 3);
}

TEST(InterpreterInvoke, ConstructorsSkipCallsThroughTheRootClass) {
    // Root2 has no superclass; its <init> and ping() count in static fields. A constructor of its
    // direct subclass calls both through Root2 references: neither runs. A static method calling
    // ping() through Root2 does run it.
    HandMadeProgram p;
    ClassBuilder root2("Root2", "");
    uint16_t hits = root2.fieldRef("Root2", "hits", "I");
    root2.addField(kPublicStatic, "hits", "I");
    Code count = {OP_getstatic, hi(hits), lo(hits), OP_iconst_1, OP_iadd,
                  OP_putstatic, hi(hits), lo(hits), OP_return};
    root2.addMethod(0x0001, "<init>", "()V", 2, 1, count);
    root2.addMethod(0x0001, "ping", "()V", 2, 1, count);
    p.add(root2);
    ClassBuilder kid2("Kid", "Root2");
    uint16_t kidClass = kid2.classRef("Kid");
    uint16_t kidInit = kid2.methodRef("Kid", "<init>", "()V");
    uint16_t rootInit2 = kid2.methodRef("Root2", "<init>", "()V");
    uint16_t ping2 = kid2.methodRef("Root2", "ping", "()V");
    kid2.addMethod(0x0001, "<init>", "()V", 1, 1,
                   {OP_aload_0, OP_invokespecial, hi(rootInit2), lo(rootInit2), OP_aload_0,
                    OP_invokevirtual, hi(ping2), lo(ping2), OP_return});
    kid2.addMethod(
        kPublicStatic, "make", "()V", 3, 1,
        {OP_new, hi(kidClass), lo(kidClass), OP_dup, OP_invokespecial, hi(kidInit), lo(kidInit),
         OP_astore_0, OP_aload_0, OP_invokevirtual, hi(ping2), lo(ping2), OP_return});
    p.add(kid2);
    TestVm vm({p.archive()}, bare());
    ASSERT_TRUE(vm.runStatic("Kid", "make"));
    EXPECT_EQ(vmStatus.errorCode, 0);
    EXPECT_EQ(vm.staticVar("Root2", "hits"), 1);  // only the call from the static method
}

TEST(InterpreterInvoke, MethodNumbersAbove127AreResolvedEveryTime) {
    Snippet sn;
    // 130 static methods m0..m129 each add their number to s; call m129 three times.
    for (int i = 0; i < 130; i++) {
        sn.cls.addMethod(kPublicStatic, "m" + std::to_string(i), "()V", 2, 0,
                         cat({{OP_getstatic, hi(sn.s), lo(sn.s)},
                              sn.pushInt(i),
                              {OP_iadd},
                              sn.storeS(),
                              {OP_return}}));
    }
    uint16_t last = sn.cls.methodRef("T", "m129", "()V");
    uint16_t first = sn.cls.methodRef("T", "m0", "()V");
    Code call = {OP_invokestatic, hi(last), lo(last)};
    RunResult r = runSnippet(
        sn, cat({call, call, call, {OP_invokestatic, hi(first), lo(first)}, {OP_return}}));
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.s, 3 * 129);
}

// --- What a fault says it found -------------------------------------------------------------

// Holder has the instance fields y and z, get()I returning z, and a constructor; Other has
// neither fields nor methods of its own, so whatever Holder's code expects of a Holder is
// missing from it.
void addHolderAndOther(HandMadeProgram &p) {
    ClassBuilder holder("Holder", "Root");
    holder.addField(0x0001, "y", "I");
    holder.addField(0x0001, "z", "I");
    uint16_t z = holder.fieldRef("Holder", "z", "I");
    holder.addMethod(0x0001, "get", "()I", 1, 1,
                     {OP_aload_0, OP_getfield, hi(z), lo(z), OP_ireturn});
    p.add(holder);
    p.add(ClassBuilder("Other", "Root"));
    // Unrelated to Holder, with a method of another name at the map number of Holder.get and of
    // the same shape: only the class test tells the two apart.
    ClassBuilder twin("Twin", "Root");
    twin.addMethod(0x0001, "put", "()I", 1, 1, {OP_bipush, 7, OP_ireturn});
    p.add(twin);
}

// Adds the static method T.h`desc` with `body` and returns its call.
Code helperCall(Snippet &s, const char *desc, const Code &body) {
    s.cls.addMethod(kPublicStatic, "h", desc, 4, 4, body);
    uint16_t m = s.cls.methodRef("T", "h", desc);
    return {OP_invokestatic, hi(m), lo(m)};
}

// Each fault ends the invocation with its message and a sentence naming the instruction, the
// member it uses and what it found. Where a case runs the failing instruction twice, the first
// time succeeds, so that the second tier fails in the operation it has rewritten for the member.
// Many cases are ill-typed code that the code check refuses before it runs; the check's typed
// walk is off here, so that they reach the run-time tests that stay behind it.
TEST(InterpreterErrors, FaultsSayWhatTheInstructionFound) {
    WithoutTypeCheck untyped;
    struct Case {
        const char *name;
        std::function<Code(Snippet &)> code;
        uint16_t error;
        const char *explanation;
        const char *detail;  // the record's detail, when the case looks at it
    };
    const int32_t forged = 0x12345678;  // far outside the handle range
    auto make = [](Snippet &s, const char *name) {
        uint16_t c = s.cls.classRef(name);
        return Code{OP_new, hi(c), lo(c)};
    };
    auto field = [](Snippet &s, uint8_t op, const char *cls, const char *name) {
        uint16_t f = s.cls.fieldRef(cls, name, "I");
        return Code{op, hi(f), lo(f)};
    };
    auto call = [](Snippet &s, uint8_t op, const char *cls, const char *name, const char *desc) {
        uint16_t m = op == OP_invokeinterface ? s.cls.interfaceMethodRef(cls, name, desc)
                                              : s.cls.methodRef(cls, name, desc);
        if (op == OP_invokeinterface) return Code{op, hi(m), lo(m), 1, 0};
        return Code{op, hi(m), lo(m)};
    };
    // A helper h(I)V that makes a T in local 1, leaves null there when its argument is 0, and
    // then runs `use` (which takes local 1 and what `prefix` pushes) on it.
    const uint8_t getX[] = {OP_getfield, OP_pop}, putX[] = {OP_putfield};
    const uint8_t getXBelowItsObject[] = {OP_getfield, OP_pop2};
    auto made = [](Snippet &s, const Code &prefix, std::span<const uint8_t> use) {
        uint16_t rootInit = s.cls.methodRef("Root", "<init>", "()V");
        s.cls.addMethod(0x0001, "<init>", "()V", 1, 1,
                        {OP_aload_0, OP_invokespecial, hi(rootInit), lo(rootInit), OP_return});
        uint16_t c = s.cls.classRef("T");
        uint16_t init = s.cls.methodRef("T", "<init>", "()V");
        uint16_t x = s.cls.fieldRef("T", "x", "I");
        Code body = cat({{OP_new, hi(c), lo(c), OP_dup, OP_invokespecial, hi(init), lo(init),
                          OP_astore_1, OP_iload_0, OP_ifne, 0, 5, OP_aconst_null, OP_astore_1},
                         prefix,
                         {use[0], hi(x), lo(x)}});
        body.insert(body.end(), use.begin() + 1, use.end());
        body.push_back(OP_return);
        Code h = helperCall(s, "(I)V", body);
        return cat({{OP_iconst_1}, h, {OP_iconst_0}, h});
    };
    // The same for an array made with `make` (its length, 2, on the stack) and `use`d from
    // local 1.
    auto madeArray = [](Snippet &s, const Code &make, const Code &use) {
        Code h =
            helperCall(s, "(I)V",
                       cat({{OP_iconst_2},
                            make,
                            {OP_astore_1, OP_iload_0, OP_ifne, 0, 5, OP_aconst_null, OP_astore_1},
                            use,
                            {OP_return}}));
        return cat({{OP_iconst_1}, h, {OP_iconst_0}, h});
    };
    const Case cases[] = {
        // Objects of the wrong class, arrays of the wrong type.
        {"getfield on an object of another class, after one of the right class",
         [&](Snippet &s) {
             Code h = helperCall(
                 s, "(LRoot;)V",
                 cat({{OP_aload_0}, field(s, OP_getfield, "Holder", "z"), {OP_pop, OP_return}}));
             return cat({make(s, "Holder"), h, make(s, "Other"), h});
         },
         ERR_BadOpcode, "getfield Holder.z on an object of class Other", nullptr},
        // aload; dup; getfield, as in o.z += 1: one operation in the second tier.
        {"getfield after a load and a dup, on an object of another class, after one of the "
         "right class",
         [&](Snippet &s) {
             Code h = helperCall(s, "(LRoot;)V",
                                 cat({{OP_aload_0, OP_dup},
                                      field(s, OP_getfield, "Holder", "z"),
                                      {OP_pop2, OP_return}}));
             return cat({make(s, "Holder"), h, make(s, "Other"), h});
         },
         ERR_BadOpcode, "getfield Holder.z on an object of class Other", nullptr},
        {"getfield apart from its load, on an array, after an object",
         [&](Snippet &s) {
             Code h = helperCall(s, "(LRoot;)V",
                                 cat({{OP_aload_0, OP_nop},
                                      field(s, OP_getfield, "Holder", "z"),
                                      {OP_pop, OP_return}}));
             return cat({make(s, "Holder"), h, {OP_iconst_2, OP_newarray, 10}, h});
         },
         ERR_BadOpcode, "getfield Holder.z on an int[]", nullptr},
        {"putfield on an object of another class",
         [&](Snippet &s) {
             return cat({make(s, "Other"), {OP_iconst_1}, field(s, OP_putfield, "Holder", "z")});
         },
         ERR_BadOpcode, "putfield Holder.z on an object of class Other", nullptr},
        {"getfield of a static field",
         [&](Snippet &s) {
             return cat({make(s, "T"), field(s, OP_getfield, "T", "r")});
         },
         ERR_BadOpcode, "getfield T.r, which is a static field", nullptr},
        {"putstatic of an instance field",
         [&](Snippet &s) {
             return cat({{OP_iconst_5}, field(s, OP_putstatic, "T", "x")});
         },
         ERR_BadOpcode, "putstatic T.x, which is an instance field", nullptr},
        {"iastore into a byte array",
         [](Snippet &) {
             return Code{OP_iconst_2, OP_newarray, 8, OP_iconst_0, OP_iconst_1, OP_iastore};
         },
         ERR_BadOpcode, "iastore into a byte[]", nullptr},
        {"iaload with its array and index from locals, from a byte array",
         [&](Snippet &s) {
             Code h =
                 helperCall(s, "([BI)V", {OP_aload_0, OP_iload_1, OP_iaload, OP_pop, OP_return});
             return cat({{OP_iconst_2, OP_newarray, 8, OP_iconst_0}, h});
         },
         ERR_BadOpcode, "iaload from a byte[]", nullptr},
        {"iaload after a dup2 of its array and index from locals, from a byte array",
         [&](Snippet &s) {
             Code h = helperCall(
                 s, "([BI)V",
                 {OP_aload_0, OP_iload_1, OP_dup2, OP_iaload, OP_pop, OP_pop2, OP_return});
             return cat({{OP_iconst_2, OP_newarray, 8, OP_iconst_0}, h});
         },
         ERR_BadOpcode, "iaload from a byte[]", nullptr},
        // Stores with the array and the index from locals, the value from a local or a
        // constant (one operation in the second tier).
        {"iastore with its array, index and value from locals, into a byte array",
         [&](Snippet &s) {
             Code h = helperCall(s, "([BII)V",
                                 {OP_aload_0, OP_iload_1, OP_iload_2, OP_iastore, OP_return});
             return cat({{OP_iconst_2, OP_newarray, 8, OP_iconst_0, OP_iconst_5}, h});
         },
         ERR_BadOpcode, "iastore into a byte[]", nullptr},
        {"castore of a constant with its array and index from locals, at the length",
         [&](Snippet &s) {
             Code h = helperCall(s, "([CI)V",
                                 {OP_aload_0, OP_iload_1, OP_bipush, 65, OP_castore, OP_return});
             return cat({{OP_iconst_3, OP_newarray, 5, OP_iconst_3}, h});
         },
         ERR_IndexOutOfRange, "castore at index 3 of a char[] of length 3", nullptr},
        {"aastore of a local with its array and index from locals, into an int array",
         [&](Snippet &s) {
             Code h = helperCall(s, "([IILRoot;)V",
                                 {OP_aload_0, OP_iload_1, OP_aload_2, OP_aastore, OP_return});
             return cat({{OP_iconst_2, OP_newarray, 10, OP_iconst_0, OP_aconst_null}, h});
         },
         ERR_BadOpcode, "aastore into an int[]", nullptr},
        {"aastore into an ordinary object",
         [&](Snippet &s) {
             return cat({make(s, "T"), {OP_iconst_0, OP_aconst_null, OP_aastore}});
         },
         ERR_BadOpcode, "aastore on an object of class T, which is not an array", nullptr},
        {"arraylength of an ordinary object",
         [&](Snippet &s) {
             return cat({make(s, "T"), {OP_arraylength}});
         },
         ERR_BadOpcode, "arraylength on an object of class T, which is not an array", nullptr},
        // What the VM does not run.
        {"athrow",
         [](Snippet &) {
             return Code{OP_aconst_null, OP_athrow};
         },
         ERR_BadOpcode, "athrow: throwing exceptions is not supported", nullptr},
        {"lconst_0", [](Snippet &) { return Code{OP_lconst_0}; }, ERR_BadOpcode,
         "lconst_0: long and double values are not supported", nullptr},
        {"opcode 0xBA", [](Snippet &) { return Code{0xBA}; }, ERR_BadOpcode,
         "opcode 0xBA is not an instruction", nullptr},
        {"opcode 0xCA", [](Snippet &) { return Code{0xCA}; }, ERR_BadOpcode,
         "opcode 0xCA is not an instruction", nullptr},
        {"wide before bipush",
         [](Snippet &) {
             return Code{OP_wide, OP_bipush, 0, 0};
         },
         ERR_BadOpcode, "wide before bipush, which has no wide form", nullptr},
        // A number where a reference belongs is not an object, not null.
        {"int used as an array",
         [&](Snippet &s) {
             return cat({s.pushInt(forged), {OP_iconst_0, OP_iaload}});
         },
         ERR_BadOpcode, "iaload on 305419896, which is not an object", nullptr},
        {"int used as an object",
         [&](Snippet &s) {
             return cat({s.pushInt(forged), {OP_iconst_1}, field(s, OP_putfield, "T", "x")});
         },
         ERR_BadOpcode, "putfield T.x on 305419896, which is not an object", nullptr},
        {"int used as a receiver",
         [&](Snippet &s) {
             return cat({s.pushInt(forged), call(s, OP_invokevirtual, "Holder", "get", "()I")});
         },
         ERR_BadOpcode, "invokevirtual Holder.get()I on 305419896, which is not an object",
         nullptr},
        {"int cast to a class",
         [&](Snippet &s) {
             uint16_t t = s.cls.classRef("T");
             return cat({s.pushInt(forged), {OP_checkcast, hi(t), lo(t)}});
         },
         ERR_BadOpcode, "checkcast to T on 305419896, which is not an object", nullptr},
        // Indexes, with the length.
        {"iaload at the length",
         [](Snippet &) {
             return Code{OP_iconst_3, OP_newarray, 10, OP_iconst_3, OP_iaload};
         },
         ERR_IndexOutOfRange, "iaload at index 3 of an int[] of length 3", nullptr},
        {"bastore at -1",
         [](Snippet &) {
             return Code{OP_iconst_3, OP_newarray, 8, OP_iconst_m1, OP_iconst_1, OP_bastore};
         },
         ERR_IndexOutOfRange, "bastore at index -1 of a byte[] of length 3", nullptr},
        // Null, with what it was used for.
        {"getfield of null",
         [&](Snippet &s) {
             return cat({{OP_aconst_null}, field(s, OP_getfield, "T", "x")});
         },
         ERR_NullObjectAccess, "getfield T.x on null", nullptr},
        {"putfield of null",
         [&](Snippet &s) {
             return cat({{OP_aconst_null, OP_iconst_1}, field(s, OP_putfield, "T", "x")});
         },
         ERR_NullObjectAccess, "putfield T.x on null", nullptr},
        {"invokevirtual on null, after a call on a Holder",
         [&](Snippet &s) {
             Code h = helperCall(s, "(LHolder;)V",
                                 cat({{OP_aload_0},
                                      call(s, OP_invokevirtual, "Holder", "get", "()I"),
                                      {OP_pop, OP_return}}));
             return cat({make(s, "Holder"), h, {OP_aconst_null}, h});
         },
         ERR_NullObjectAccess, "invokevirtual Holder.get()I on null", nullptr},
        {"invokespecial on null",
         [&](Snippet &s) {
             return cat({{OP_aconst_null}, call(s, OP_invokespecial, "Holder", "get", "()I")});
         },
         ERR_NullObjectAccess, "invokespecial Holder.get()I on null", nullptr},
        {"invokeinterface on null",
         [&](Snippet &s) {
             return cat({{OP_aconst_null}, call(s, OP_invokeinterface, "Iface", "val", "()I")});
         },
         ERR_NullObjectAccess, "invokeinterface Iface.val()I on null", nullptr},
        // Methods that cannot be found, always named with their descriptor.
        {"invokestatic of a method the class does not declare",
         [&](Snippet &s) { return call(s, OP_invokestatic, "Holder", "nothing", "()V"); },
         ERR_CantFindMethod, "class Holder declares no method nothing()V", "nothing()V"},
        {"invokevirtual of a method the class does not have",
         [&](Snippet &s) {
             return cat({make(s, "Holder"), call(s, OP_invokevirtual, "Holder", "nothing", "()V")});
         },
         ERR_CantFindMethod, "class Holder has no method nothing()V", "nothing()V"},
        {"invokevirtual on an object of another class",
         [&](Snippet &s) {
             return cat({make(s, "Other"), call(s, OP_invokevirtual, "Holder", "get", "()I")});
         },
         ERR_CantFindMethod,
         "Holder.get()I called on an object of class Other, which has no such method", "get()I"},
        // The second call finds the method reference resolved already.
        {"invokevirtual on an object of another class, after a Holder",
         [&](Snippet &s) {
             Code h = helperCall(s, "(LRoot;)V",
                                 cat({{OP_aload_0},
                                      call(s, OP_invokevirtual, "Holder", "get", "()I"),
                                      {OP_pop, OP_return}}));
             return cat({make(s, "Holder"), h, make(s, "Other"), h});
         },
         ERR_CantFindMethod,
         "Holder.get()I called on an object of class Other, which has no such method", "get()I"},
        {"invokevirtual on an unrelated object with a method of that shape at that number",
         [&](Snippet &s) {
             return cat({make(s, "Twin"), call(s, OP_invokevirtual, "Holder", "get", "()I")});
         },
         ERR_CantFindMethod,
         "Holder.get()I called on an object of class Twin, which has no such method", "get()I"},
        // The call site has seen a Holder: the second tier selects for the new class afresh.
        {"invokevirtual on an unrelated object with a method of that shape, after a Holder",
         [&](Snippet &s) {
             Code h = helperCall(s, "(LRoot;)V",
                                 cat({{OP_aload_0},
                                      call(s, OP_invokevirtual, "Holder", "get", "()I"),
                                      {OP_pop, OP_return}}));
             return cat({make(s, "Holder"), h, make(s, "Twin"), h});
         },
         ERR_CantFindMethod,
         "Holder.get()I called on an object of class Twin, which has no such method", "get()I"},
        {"invokeinterface on an object that does not implement it",
         [&](Snippet &s) {
             return cat({make(s, "Other"), call(s, OP_invokeinterface, "Iface", "val", "()I")});
         },
         ERR_CantFindMethod,
         "Iface.val()I called on an object of class Other, which has no such method", "val()I"},
        {"an abstract method the receiver does not implement",
         [&](Snippet &s) {
             return cat({make(s, "Sub"), call(s, OP_invokevirtual, "Base", "abstractOne", "()I")});
         },
         ERR_CantFindMethod, "Base.abstractOne()I is abstract and class Sub does not implement it",
         "abstractOne()I"},
        {"a method of an array class",
         [&](Snippet &s) {
             return cat({{OP_iconst_1, OP_newarray, 10},
                         call(s, OP_invokevirtual, "[I", "clone", "()Ljava/lang/Object;")});
         },
         ERR_CantFindMethod,
         "[I.clone()Ljava/lang/Object;: arrays have no methods of their own here",
         "clone()Ljava/lang/Object;"},
        // An instance method reads its receiver's fields without tests in the second tier: every
        // call must give it an object of its class.
        {"invokestatic of an instance method that reads its receiver's field",
         [&](Snippet &s) {
             return cat({s.pushInt(forged), call(s, OP_invokestatic, "Holder", "get", "()I")});
         },
         ERR_BadOpcode, "invokestatic of method Holder.get()I, which is not static", nullptr},
        {"invokevirtual of a static method",
         [&](Snippet &s) {
             s.cls.addMethod(kPublicStatic, "stat", "()V", 1, 1, {OP_return});
             return cat({make(s, "T"), call(s, OP_invokevirtual, "T", "stat", "()V")});
         },
         ERR_BadOpcode, "invokevirtual of method T.stat()V, which is static", nullptr},
        {"invokespecial of a private method on an object of another class",
         [&](Snippet &s) {
             uint16_t x = s.cls.fieldRef("T", "x", "I");
             s.cls.addMethod(0x0002, "own", "()I", 1, 1,
                             {OP_aload_0, OP_getfield, hi(x), lo(x), OP_ireturn});
             return cat({make(s, "Holder"), call(s, OP_invokespecial, "T", "own", "()I")});
         },
         ERR_CantFindMethod,
         "T.own()I called on an object of class Holder, which has no such method", "own()I"},
        // The call site has seen a T: the second tier tests the new receiver's class too.
        {"invokespecial of a private method on an object of another class, after a T",
         [&](Snippet &s) {
             uint16_t x = s.cls.fieldRef("T", "x", "I");
             s.cls.addMethod(0x0002, "own", "()I", 1, 1,
                             {OP_aload_0, OP_getfield, hi(x), lo(x), OP_ireturn});
             Code h = helperCall(s, "(LRoot;)V",
                                 cat({{OP_aload_0},
                                      call(s, OP_invokespecial, "T", "own", "()I"),
                                      {OP_pop, OP_return}}));
             return cat({make(s, "T"), h, make(s, "Holder"), h});
         },
         ERR_CantFindMethod,
         "T.own()I called on an object of class Holder, which has no such method", "own()I"},
        // Local 0 no longer holds the receiver once something else is stored there, on every
        // path or on one: its uses keep their tests.
        {"getfield on local 0 after a number was stored there",
         [&](Snippet &s) {
             uint16_t x = s.cls.fieldRef("T", "x", "I");
             s.cls.addMethod(
                 0x0001, "peek", "(LUnloaded;)I", 1, 2,
                 {OP_aload_1, OP_astore_0, OP_aload_0, OP_getfield, hi(x), lo(x), OP_ireturn});
             return cat({make(s, "T"), s.pushInt(forged),
                         call(s, OP_invokevirtual, "T", "peek", "(LUnloaded;)I")});
         },
         ERR_BadOpcode, "getfield T.x on 305419896, which is not an object", nullptr},
        // An object the method made needs only its null test in the second tier: a path that
        // leaves null in its local meets it, after a call where the object was there.
        {"getfield on a made object that one path replaced with null",
         [&](Snippet &s) { return made(s, {OP_aload_1}, getX); }, ERR_NullObjectAccess,
         "getfield T.x on null", nullptr},
        {"getfield apart from its load on a made object that one path replaced with null",
         [&](Snippet &s) {
             return made(s, {OP_aload_1, OP_nop}, getX);
         },
         ERR_NullObjectAccess, "getfield T.x on null", nullptr},
        {"getfield after a load and a dup of a made object that one path replaced with null",
         [&](Snippet &s) {
             return made(s, {OP_aload_1, OP_dup}, getXBelowItsObject);
         },
         ERR_NullObjectAccess, "getfield T.x on null", nullptr},
        // o.x += 1 and o.x += o.x: one operation in the second tier, which fails as the
        // getfield does.
        {"o.x += 1 on a made object that one path replaced with null",
         [&](Snippet &s) {
             const uint16_t x = s.cls.fieldRef("T", "x", "I");
             const uint8_t plusOne[] = {OP_getfield, OP_iconst_1, OP_iadd,
                                        OP_putfield, hi(x),       lo(x)};
             return made(s, {OP_aload_1, OP_dup}, plusOne);
         },
         ERR_NullObjectAccess, "getfield T.x on null", nullptr},
        {"o.x += o.x on a made object that one path replaced with null",
         [&](Snippet &s) {
             const uint16_t x = s.cls.fieldRef("T", "x", "I");
             const uint8_t doubled[] = {OP_getfield, OP_aload_1,  OP_getfield, hi(x), lo(x),
                                        OP_iadd,     OP_putfield, hi(x),       lo(x)};
             return made(s, {OP_aload_1, OP_dup}, doubled);
         },
         ERR_NullObjectAccess, "getfield T.x on null", nullptr},
        {"putfield on a made object that one path replaced with null",
         [&](Snippet &s) {
             return made(s, {OP_aload_1, OP_iconst_3}, putX);
         },
         ERR_NullObjectAccess, "putfield T.x on null", nullptr},
        // An array the method made needs no type test in the second tier, where its array
        // and index come from locals: a path that leaves null in its local meets it too.
        {"iaload from locals on a made array that one path replaced with null",
         [&](Snippet &s) {
             return madeArray(s, {OP_newarray, 10}, {OP_aload_1, OP_iload_0, OP_iaload, OP_pop});
         },
         ERR_NullArrayAccess, "", nullptr},
        {"iaload after a dup2 of a made array and its index, which one path replaced with null",
         [&](Snippet &s) {
             return madeArray(s, {OP_newarray, 10},
                              {OP_aload_1, OP_iload_0, OP_dup2, OP_iaload, OP_pop, OP_pop2});
         },
         ERR_NullArrayAccess, "", nullptr},
        {"bastore of a constant on a made array that one path replaced with null",
         [&](Snippet &s) {
             return madeArray(s, {OP_newarray, 8},
                              {OP_aload_1, OP_iload_0, OP_iconst_1, OP_bastore});
         },
         ERR_NullArrayAccess, "", nullptr},
        {"aastore of a local on a made array that one path replaced with null",
         [&](Snippet &s) {
             uint16_t root = s.cls.classRef("Root");
             return madeArray(s, {OP_anewarray, hi(root), lo(root)},
                              {OP_aload_1, OP_iload_0, OP_aload_1, OP_aastore});
         },
         ERR_NullArrayAccess, "", nullptr},
        // A store of a computed value takes the array and index from their locals in the
        // second tier.
        {"iastore of a computed value on a made array that one path replaced with null",
         [&](Snippet &s) {
             return madeArray(
                 s, {OP_newarray, 10},
                 {OP_aload_1, OP_iload_0, OP_iload_0, OP_iconst_2, OP_iadd, OP_iastore});
         },
         ERR_NullArrayAccess, "", nullptr},
        {"castore of a narrowed value on a made array that one path replaced with null",
         [&](Snippet &s) {
             return madeArray(s, {OP_newarray, 5},
                              {OP_aload_1, OP_iload_0, OP_iload_0, OP_i2c, OP_castore});
         },
         ERR_NullArrayAccess, "", nullptr},
        {"iastore of a computed value on a made array, at its length",
         [&](Snippet &s) {
             return cat(
                 {{OP_iconst_2},
                  helperCall(s, "(I)V",
                             {OP_iconst_2, OP_newarray, 10, OP_astore_1, OP_aload_1, OP_iload_0,
                              OP_iload_0, OP_iconst_1, OP_iadd, OP_iastore, OP_return})});
         },
         ERR_IndexOutOfRange, "iastore at index 2 of an int[] of length 2", nullptr},
        {"a loop test over the length of an array that one path replaced with null",
         [&](Snippet &s) {
             return madeArray(s, {OP_newarray, 5},
                              {OP_iload_0, OP_aload_1, OP_arraylength, OP_if_icmplt, 0, 3});
         },
         ERR_NullArrayAccess, "", nullptr},
        {"the loop test after an iinc, over an array the loop replaced with null",
         [&](Snippet &s) {
             return cat(
                 {{OP_iconst_0},
                  helperCall(s, "(I)V",
                             {OP_iconst_2, OP_newarray, 10, OP_astore_1, OP_goto, 0, 8,
                              OP_aconst_null, OP_astore_1, OP_iinc, 0, 1, OP_iload_0, OP_aload_1,
                              OP_arraylength, OP_if_icmplt, 0xFF, 0xF8, OP_return})});
         },
         ERR_NullArrayAccess, "", nullptr},
        {"the loop test after i = i + i, over an array the loop replaced with null",
         [&](Snippet &s) {
             return cat({{OP_iconst_1},
                         helperCall(s, "(I)V",
                                    {OP_iconst_2, OP_newarray, 10, OP_astore_1, OP_goto, 0, 9,
                                     OP_aconst_null, OP_astore_1, OP_iload_0, OP_iload_0, OP_iadd,
                                     OP_istore_0, OP_iload_0, OP_aload_1, OP_arraylength,
                                     OP_if_icmplt, 0xFF, 0xF7, OP_return})});
         },
         ERR_NullArrayAccess, "", nullptr},
        {"iaload from locals on a made array, at its length",
         [&](Snippet &s) {
             return cat({{OP_iconst_2},
                         helperCall(s, "(I)V",
                                    {OP_iconst_2, OP_newarray, 10, OP_astore_1, OP_aload_1,
                                     OP_iload_0, OP_iaload, OP_pop, OP_return})});
         },
         ERR_IndexOutOfRange, "iaload at index 2 of an int[] of length 2", nullptr},
        {"putfield on local 0 where one path stored a number there",
         [&](Snippet &s) {
             uint16_t x = s.cls.fieldRef("T", "x", "I");
             s.cls.addMethod(0x0001, "poke", "(ILUnloaded;)V", 2, 3,
                             {OP_iload_1, OP_ifeq, 0, 5, OP_aload_2, OP_astore_0, OP_aload_0,
                              OP_iconst_3, OP_putfield, hi(x), lo(x), OP_return});
             Code poke = call(s, OP_invokevirtual, "T", "poke", "(ILUnloaded;)V");
             return cat({make(s, "T"),
                         {OP_iconst_0, OP_aconst_null},
                         poke,
                         make(s, "T"),
                         {OP_iconst_1},
                         s.pushInt(forged),
                         poke});
         },
         ERR_BadOpcode, "putfield T.x on 305419896, which is not an object", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Snippet sn;
        sn.cls.addField(0x0001, "x", "I");
        Code code =
            cat({{OP_iconst_1}, sn.storeS(), c.code(sn), {OP_iconst_2}, sn.storeR(), {OP_return}});
        sn.cls.addMethod(kPublicStatic, "run", "()V", 8, 4, code);
        HandMadeProgram p;
        addHierarchy(p);
        addHolderAndOther(p);
        p.add(sn.cls);
        TestVm vm({p.archive()}, bare());
        vmReportErrors = false;
        EXPECT_TRUE(vm.runStatic("T", "run"));
        vmReportErrors = true;
        EXPECT_EQ(vmStatus.errorCode, c.error);
        EXPECT_STREQ(vmErrorExplanation(), c.explanation);
        if (c.detail) {
            EXPECT_STREQ(vmStatus.detail, c.detail);
        }
        EXPECT_EQ(vm.staticVar("T", "s"), 1);
        EXPECT_EQ(vm.staticVar("T", "r"), 0);
        EXPECT_EQ(vmStackPtr, 0);
    }
}

// A method that calls a private method of its subclass on its own receiver: a receiver of the
// method's own class fails the call's class test, in either tier, after many receivers of the
// subclass have passed it.
TEST(InterpreterErrors, ACallOnTheReceiverOfASubclassMethodKeepsItsClassTest) {
    WithoutTypeCheck untyped;  // ill-typed code, for the run-time tests behind the check
    ClassBuilder t("T", "Root");
    t.addField(kPublicStatic, "r", "I");
    uint16_t r = t.fieldRef("T", "r", "I");
    uint16_t rootInit = t.methodRef("Root", "<init>", "()V");
    t.addMethod(0x0001, "<init>", "()V", 1, 1,
                {OP_aload_0, OP_invokespecial, hi(rootInit), lo(rootInit), OP_return});
    uint16_t own = t.methodRef("U", "own", "()I");
    t.addMethod(0x0001, "call", "()I", 1, 1,
                {OP_aload_0, OP_invokespecial, hi(own), lo(own), OP_ireturn});
    uint16_t u = t.classRef("U"), tc = t.classRef("T");
    uint16_t uInit = t.methodRef("U", "<init>", "()V"), tInit = t.methodRef("T", "<init>", "()V");
    uint16_t call = t.methodRef("T", "call", "()I");
    t.addMethod(kPublicStatic, "run", "()V", 3, 1,
                {OP_iconst_0,
                 OP_istore_0,
                 OP_new,
                 hi(u),
                 lo(u),
                 OP_dup,
                 OP_invokespecial,
                 hi(uInit),
                 lo(uInit),
                 OP_invokevirtual,
                 hi(call),
                 lo(call),
                 OP_pop,
                 OP_iinc,
                 0,
                 1,
                 OP_iload_0,
                 OP_bipush,
                 20,
                 OP_if_icmplt,
                 0xFF,
                 0xEF,
                 OP_new,
                 hi(tc),
                 lo(tc),
                 OP_dup,
                 OP_invokespecial,
                 hi(tInit),
                 lo(tInit),
                 OP_invokevirtual,
                 hi(call),
                 lo(call),
                 OP_putstatic,
                 hi(r),
                 lo(r),
                 OP_return});
    ClassBuilder sub("U", "T");
    sub.addField(0x0001, "w", "I");
    uint16_t w = sub.fieldRef("U", "w", "I");
    uint16_t superInit = sub.methodRef("T", "<init>", "()V");
    sub.addMethod(0x0001, "<init>", "()V", 2, 1,
                  {OP_aload_0, OP_invokespecial, hi(superInit), lo(superInit), OP_aload_0,
                   OP_bipush, 9, OP_putfield, hi(w), lo(w), OP_return});
    sub.addMethod(0x0002, "own", "()I", 1, 1, {OP_aload_0, OP_getfield, hi(w), lo(w), OP_ireturn});
    HandMadeProgram p;
    p.add(t);
    p.add(sub);
    TestVm vm({p.archive()}, bare());
    vmReportErrors = false;
    EXPECT_TRUE(vm.runStatic("T", "run"));
    vmReportErrors = true;
    EXPECT_EQ(vmStatus.errorCode, ERR_CantFindMethod);
    EXPECT_STREQ(vmErrorExplanation(),
                 "U.own()I called on an object of class T, which has no such method");
    EXPECT_EQ(vm.staticVar("T", "r"), 0);
    EXPECT_EQ(vmStackPtr, 0);
}

// --- Frames and limits ----------------------------------------------------------------------

TEST(InterpreterLimits, HostEntryFrameMustLeaveTheLastWordFree) {
    // 8192 bytes: 2048 cells. A frame needs max_locals + max_stack + 5 cells and is refused when
    // it would reach the last cell.
    for (int size : {2042, 2043}) {
        Snippet sn;
        RunResult r = runSnippet(sn, cat({{OP_iconst_1}, sn.storeR(), {OP_return}}),
                                 static_cast<uint16_t>(size - 2), 2);
        if (size == 2042) {
            EXPECT_EQ(r.error, 0) << size;
            EXPECT_EQ(r.r, 1);
        } else {
            EXPECT_EQ(r.error, ERR_StackOverflow) << size;
            EXPECT_EQ(r.r, 0);
        }
        EXPECT_EQ(r.stackPtrAfter, 0);
    }
}

TEST(InterpreterLimits, RecursionEndsInStackOverflow) {
    Snippet sn;
    uint16_t self = sn.cls.methodRef("T", "deep", "()V");
    sn.cls.addMethod(kPublicStatic, "deep", "()V", 2, 0,
                     cat({{OP_getstatic, hi(sn.s), lo(sn.s), OP_iconst_1, OP_iadd},
                          sn.storeS(),
                          {OP_invokestatic, hi(self), lo(self), OP_return}}));
    RunResult r = runSnippet(sn, {OP_invokestatic, hi(self), lo(self), OP_return});
    EXPECT_EQ(r.error, ERR_StackOverflow);
    EXPECT_EQ(r.stackPtrAfter, 0);
    // Each deep() frame takes 3 + 0 + 2 + 2 = 7 cells and run() 3 + 4 + 8 + 2 = 17; the last
    // cell is never used.
    EXPECT_EQ(r.s, (2048 - 1 - 17) / 7);
}

// A host's call of an instance method must pass an object of the method's class (or a
// subclass) as its receiver, as the calls of the instruction loop do: the method reads its
// receiver's fields without tests in the second tier.
TEST(InterpreterLimits, HostCallsOfInstanceMethodsTakeOnlyAnObjectOfTheirClass) {
    HandMadeProgram p;
    addHolderAndOther(p);
    ClassBuilder sub("SubHolder", "Holder");
    p.add(sub);
    TestVm vm({p.archive()}, bare());
    VmClass *holder = vm.load("Holder");
    VmClass *subHolder = vm.load("SubHolder");
    VmClass *other = vm.load("Other");
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(subHolder, nullptr);
    ASSERT_NE(other, nullptr);
    VmClassMethod *get = getMethod(holder, createUtfString("get"), createUtfString("()I"), nullptr);
    ASSERT_NE(get, nullptr);
    const struct {
        const char *name;
        std::function<Var()> receiver;
        uint16_t error;
    } cases[] = {
        {"a Holder", [&] { return static_cast<Var>(createObject(holder)); }, 0},
        {"a SubHolder", [&] { return static_cast<Var>(createObject(subHolder)); }, 0},
        {"null", [] { return Var{0}; }, ERR_NullObjectAccess},
        {"a number", [] { return Var{0x12345678}; }, ERR_BadOpcode},
        {"an object of another class", [&] { return static_cast<Var>(createObject(other)); },
         ERR_BadOpcode},
        {"an array", [] { return static_cast<Var>(createArray(ARRAY_INT, 4)); }, ERR_BadOpcode},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(&vmStatus, 0, sizeof vmStatus);
        Var receiver = c.receiver();
        // Several calls, so that the method runs in the second tier at the usual threshold too.
        for (int i = 0; i < 20; i++) {
            vmReportErrors = false;
            executeMethod(holder, get, &receiver, 1);
            vmReportErrors = true;
        }
        EXPECT_EQ(vmStatus.errorCode, c.error);
        EXPECT_EQ(vmStackPtr, 0);
    }
}

TEST(InterpreterLimits, HostCallsOfNativeOrAbstractMethodsReturnAtOnce) {
    HandMadeProgram p;
    ClassBuilder c("T", "Root");
    c.addMethodWithoutCode(0x0409, "abs", "()V");
    c.addMethodWithoutCode(0x0109, "nat", "()V");
    p.add(c);
    TestVm vm({p.archive()}, bare());
    testing::internal::CaptureStdout();  // the unbound native is reported on standard output
    VmClass *t = vm.load("T");
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(t, nullptr);
    EXPECT_NE(out.find("** Native Method Missing:"), std::string::npos);
    for (const char *name : {"abs", "nat"}) {
        VmClassMethod *m = getMethod(t, createUtfString(name), createUtfString("()V"), nullptr);
        ASSERT_NE(m, nullptr);
        executeMethod(t, m, nullptr, 0);
        EXPECT_EQ(vmStatus.errorCode, 0) << name;
        EXPECT_EQ(vmStackPtr, 0);
    }
}

TEST(InterpreterErrors, ReportShowsTheFramesInnermostFirst) {
    Snippet sn;
    uint16_t inner = sn.cls.methodRef("T", "inner", "()V");
    sn.cls.addMethod(kPublicStatic, "inner", "()V", 2, 0,
                     {OP_iconst_1, OP_iconst_0, OP_idiv, OP_return});
    sn.cls.addMethod(kPublicStatic, "run", "()V", 2, 0,
                     {OP_invokestatic, hi(inner), lo(inner), OP_return});
    HandMadeProgram p;
    p.add(sn.cls);
    TestVm vm({p.archive()}, bare());
    testing::internal::CaptureStderr();
    vm.runStatic("T", "run");
    std::string err = testing::internal::GetCapturedStderr();
    size_t message = err.find("divide by zero");
    size_t innerAt = err.find("at T.inner()V");
    size_t outerAt = err.find("at T.run()V");
    EXPECT_NE(message, std::string::npos) << err;
    EXPECT_NE(innerAt, std::string::npos) << err;
    EXPECT_NE(outerAt, std::string::npos) << err;
    EXPECT_LT(message, innerAt);
    EXPECT_LT(innerAt, outerAt);
    EXPECT_STREQ(vmStatus.frameClass, "T");
    EXPECT_STREQ(vmStatus.frameMethod, "inner()V");
}

}  // namespace

namespace {

// Bytecode is trusted, but an index that names the wrong kind of constant must not make a
// cached reference be read as another kind of record.
TEST(InterpreterDamaged, CachedReferencesAreOnlyUsedForTheirOwnKind) {
    WithoutTypeCheck untyped;  // ill-typed code, for the run-time tests behind the check
    struct Case {
        const char *name;
        uint8_t misuse;  // opcode applied to the index of an already resolved constant
        bool useFieldIndex;
        uint16_t error;
        Var r;  // 1 when the method ran up to the misuse
    };
    // Field instructions that name anything but a field reference are refused before the method
    // runs; a class instruction on a field reference fails when it runs.
    const Case cases[] = {
        {"new on a resolved Fieldref", OP_new, true, ERR_CantFindClass, 1},
        {"putstatic on a resolved Class", OP_putstatic, false, ERR_BadOpcode, 0},
        {"getfield on a resolved Class", OP_getfield, false, ERR_BadOpcode, 0},
    };
    for (const Case &c : cases) {
        Snippet sn;
        uint16_t self = sn.cls.classRef("T");
        uint16_t index = c.useFieldIndex ? sn.r : self;
        Code code = {OP_iconst_1,   OP_putstatic, hi(sn.r), lo(sn.r),  // resolves the Fieldref
                     OP_new,        hi(self),     lo(self), OP_pop,    // resolves the Class
                     OP_aconst_null};
        if (c.misuse == OP_new) {
            code.insert(code.end(), {OP_pop, OP_new, hi(index), lo(index), OP_pop});
        } else if (c.misuse == OP_putstatic) {
            code.insert(code.end(), {OP_pop, OP_iconst_5, OP_putstatic, hi(index), lo(index)});
        } else {
            code.insert(code.end(), {OP_getfield, hi(index), lo(index), OP_pop});
        }
        code.push_back(OP_return);
        RunResult r = runSnippet(sn, code);
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_EQ(r.r, c.r) << c.name;
        EXPECT_EQ(r.stackPtrAfter, 0) << c.name;
    }
}

TEST(InterpreterDamaged, VirtualCallOnAnUnrelatedReceiverFindsNoMethod) {
    WithoutTypeCheck untyped;  // ill-typed code, for the run-time tests behind the check
    Snippet sn;
    HandMadeProgram p;
    ClassBuilder wide("Wide", "Root");
    for (int i = 0; i < 6; i++) {
        wide.addMethod(0x0001, "m" + std::to_string(i), "()V", 1, 1, {OP_return});
    }
    p.add(wide);
    ClassBuilder narrow("Narrow", "Root");
    p.add(narrow);
    uint16_t narrowClass = sn.cls.classRef("Narrow");
    uint16_t m5 = sn.cls.methodRef("Wide", "m5", "()V");
    sn.cls.addMethod(
        kPublicStatic, "run", "()V", 4, 1,
        {OP_new, hi(narrowClass), lo(narrowClass), OP_invokevirtual, hi(m5), lo(m5), OP_return});
    p.add(sn.cls);
    TestVm vm({p.archive()}, bare());
    vmReportErrors = false;
    EXPECT_TRUE(vm.runStatic("T", "run"));
    vmReportErrors = true;
    EXPECT_EQ(vmStatus.errorCode, ERR_CantFindMethod);
    EXPECT_EQ(vmStackPtr, 0);
}

// A superclass initialiser that creates its subclass runs before the subclass has counted its
// fields: the instance cannot be sized then, so new gives null instead of a too-small object.
TEST(InterpreterInvoke, SubclassCreatedByItsSuperclassInitialiserIsNull) {
    // The objects are used without their constructors, which the check refuses.
    WithoutTypeCheck untyped;
    HandMadeProgram p;
    ClassBuilder base("Base", "Root");
    uint16_t sub = base.classRef("Sub");
    uint16_t inst = base.fieldRef("Base", "inst", "LRoot;");
    base.addField(kPublicStatic, "inst", "LRoot;");
    base.addMethod(kPublicStatic, "<clinit>", "()V", 2, 0,
                   {OP_new, hi(sub), lo(sub), OP_putstatic, hi(inst), lo(inst), OP_return});
    p.add(base);
    ClassBuilder subclass("Sub", "Base");
    for (int i = 0; i < 4; i++) subclass.addField(0x0001, "f" + std::to_string(i), "I");
    p.add(subclass);
    Snippet sn;
    uint16_t subRef = sn.cls.classRef("Sub");
    uint16_t f3 = sn.cls.fieldRef("Sub", "f3", "I");
    // A Sub made now is whole: its last field can be written and read back.
    sn.cls.addMethod(kPublicStatic, "run", "()V", 4, 1,
                     cat({{OP_new, hi(subRef), lo(subRef), OP_astore_0, OP_aload_0, OP_bipush, 9,
                           OP_putfield, hi(f3), lo(f3), OP_aload_0, OP_getfield, hi(f3), lo(f3)},
                          sn.storeR(),
                          {OP_return}}));
    p.add(sn.cls);
    TestVm vm({p.archive()}, bare());
    ASSERT_NE(vm.load("Sub"), nullptr);
    EXPECT_EQ(vm.staticVar("Base", "inst", "LRoot;"), 0);
    ASSERT_TRUE(vm.runStatic("T", "run"));
    EXPECT_EQ(vmStatus.errorCode, 0);
    EXPECT_EQ(vm.staticVar("T", "r"), 9);
}

}  // namespace

// --- Malformed code: refused before it runs, or stopped where it would leave its object -------

// Each case is a small damage of the kind single-byte mutations of real class files produce, or
// ill-typed code made by hand. A method the code check refuses runs not at all (s stays 0, and
// the error names the method and why); damage that only shows at run time ends the invocation at
// the faulty instruction (s is 1). Either way nothing outside the VM stack and the addressed
// object is touched: the sanitizer builds run these too.
TEST(InterpreterDamaged, MalformedCodeEndsWithAnErrorInsteadOfTouchingMemory) {
    struct Case {
        const char *name;
        std::function<Code(Snippet &)> code;  // placed between "s = 1" and "r = 2; return"
        uint16_t maxStack;
        uint16_t error;
        bool refused;
        const char *reason = nullptr;  // how the refusal ends, when the case looks at it
    };
    auto helper = [](Snippet &s, const char *desc, const Code &body, uint16_t maxStack) {
        s.cls.addMethod(kPublicStatic, "h", desc, maxStack, 4, body);
        uint16_t m = s.cls.methodRef("T", "h", desc);
        return Code{OP_invokestatic, hi(m), lo(m)};
    };
    const Case cases[] = {
        {"max_stack 0",
         [](Snippet &) {
             return Code{OP_iconst_1, OP_pop};
         },
         0, ERR_BadOpcode, true},
        {"pop of an empty stack", [](Snippet &) { return Code{OP_pop}; }, 8, ERR_BadOpcode, true,
         "the operand stack underflows: pop at offset 4"},
        {"ior with one operand",
         [](Snippet &) {
             return Code{OP_iconst_1, OP_ior, OP_pop};
         },
         8, ERR_BadOpcode, true},
        {"jump into an instruction",
         [](Snippet &) { return Code{OP_sipush, 0, 0, OP_pop, OP_goto, 0xFF, 0xFD}; }, 8,
         ERR_BadOpcode, true, "jump outside the code or into an instruction: goto at offset 8"},
        {"jump past the code",
         [](Snippet &) {
             return Code{OP_goto, 0x10, 0x00};
         },
         8, ERR_BadOpcode, true},
        {"heights differ where paths meet",
         [](Snippet &) { return Code{OP_iconst_0, OP_ifeq, 0, 4, OP_iconst_1, OP_nop}; }, 8,
         ERR_BadOpcode, true},
        {"local beyond max_locals",
         [](Snippet &) {
             return Code{OP_iload, 200, OP_pop};
         },
         8, ERR_BadOpcode, true, "a local index beyond max_locals: iload at offset 4"},
        {"iinc beyond max_locals",
         [](Snippet &) {
             return Code{OP_iinc, 4, 1};
         },
         8, ERR_BadOpcode, true},
        {"tableswitch with high below low",
         [](Snippet &) {
             Code c{OP_iconst_0, OP_tableswitch, 0, 0};  // operands at offset 4
             appendU32(c, 100);
             appendU32(c, 5);
             appendU32(c, 4);
             return c;
         },
         8, ERR_BadOpcode, true},
        {"lookupswitch default far outside",
         [](Snippet &) {
             Code c{OP_iconst_0, OP_lookupswitch, 0, 0};
             appendU32(c, 0x7FFFFFF0);
             appendU32(c, 0);
             return c;
         },
         8, ERR_BadOpcode, true},
        {"multianewarray of no dimensions",
         [](Snippet &s) {
             uint16_t c = s.cls.classRef("[[I");
             return Code{OP_multianewarray, hi(c), lo(c), 0, OP_pop};
         },
         8, ERR_BadOpcode, true},
        {"getfield naming a method",
         [](Snippet &s) {
             uint16_t m = s.cls.methodRef("T", "run", "()V");
             return Code{OP_aconst_null, OP_getfield, hi(m), lo(m), OP_pop};
         },
         8, ERR_BadOpcode, true},
        {"call with too few arguments on the stack",
         [&](Snippet &s) { return helper(s, "(II)V", {OP_return}, 1); }, 8, ERR_BadOpcode, true},
        {"call whose descriptor cannot be read, of a method that exists",
         [&](Snippet &s) {
             return cat({helper(s, "(J)V", {OP_return}, 1), {OP_pop}});
         },
         8, ERR_BadOpcode, true},
        {"value returned from a void method",
         [&](Snippet &s) {
             return helper(s, "()V", {OP_iconst_1, OP_ireturn}, 1);
         },
         8, ERR_BadOpcode, false},
        {"no value from a method with a result",
         [&](Snippet &s) {
             return cat({helper(s, "()I", {OP_return}, 1), {OP_pop}});
         },
         8, ERR_BadOpcode, false},
        {"ret to an offset that follows no jsr",
         [](Snippet &) {
             return Code{OP_iconst_2, OP_istore_0, OP_ret, 0};
         },
         8, ERR_BadOpcode, false},
        // The code check stops at the long load, so what follows it is never checked: it
        // must never run either, in whichever tier.
        {"long load before code that overfills the stack",
         [](Snippet &) {
             return Code{OP_lload_0, OP_bipush, 7,      OP_bipush, 7,      OP_bipush, 7,
                         OP_bipush,  7,         OP_pop, OP_pop,    OP_pop, OP_pop};
         },
         1, ERR_BadOpcode, false},
        {"wide before an instruction without a wide form",
         [](Snippet &) {
             return Code{OP_wide, OP_bipush, 0, 0};
         },
         8, ERR_BadOpcode, false},
        // A number where a reference belongs is no object: malformed code, not a null.
        {"int used as an array",
         [](Snippet &s) {
             return cat({s.pushInt(static_cast<int32_t>(kFirstHandle) + 7),
                         {OP_iconst_0, OP_iaload, OP_pop}});
         },
         8, ERR_BadOpcode, true, "iaload on an int at offset 8"},
        {"int used as an object",
         [](Snippet &s) {
             uint16_t f = s.cls.fieldRef("T", "x", "I");
             return cat({s.pushInt(123456), {OP_iconst_1, OP_putfield, hi(f), lo(f)}});
         },
         8, ERR_BadOpcode, true, "putfield T.x on an int at offset 8"},
        {"iaload on a byte array",
         [](Snippet &) {
             return Code{OP_iconst_4, OP_newarray, 8, OP_iconst_3, OP_iaload, OP_pop};
         },
         8, ERR_BadOpcode, true, "iaload on a byte[] at offset 8"},
        {"caload on an int array",
         [](Snippet &) {
             return Code{OP_iconst_1, OP_newarray, 10, OP_iconst_0, OP_caload, OP_pop};
         },
         8, ERR_BadOpcode, true, "caload on an int[] at offset 8"},
        {"aastore into an ordinary object",
         [](Snippet &s) {
             uint16_t t = s.cls.classRef("T");
             return Code{OP_new, hi(t), lo(t), OP_iconst_0, OP_aconst_null, OP_aastore};
         },
         8, ERR_BadOpcode, true},
        {"arraylength of an ordinary object",
         [](Snippet &s) {
             return Code{OP_aconst_null,          OP_checkcast,   hi(s.cls.classRef("T")),
                         lo(s.cls.classRef("T")), OP_arraylength, OP_pop};
         },
         8, ERR_BadOpcode, true, "arraylength on an object of class T at offset 8"},
        {"getfield on an array",
         [](Snippet &s) {
             uint16_t f = s.cls.fieldRef("T", "x", "I");
             return Code{OP_iconst_1, OP_newarray, 10, OP_getfield, hi(f), lo(f), OP_pop};
         },
         8, ERR_BadOpcode, true, "getfield T.x on an int[] at offset 7"},
        {"getfield of a static field",
         [](Snippet &s) {
             uint16_t t = s.cls.classRef("T");
             return Code{OP_new, hi(t), lo(t), OP_getfield, hi(s.r), lo(s.r), OP_pop};
         },
         8, ERR_BadOpcode, true,
         "getfield T.r on an object of class T before its constructor has run at offset 7"},
        // Ill-typed code: each is refused before it runs, so nothing it could confuse (a native,
        // a collected array's handle) is ever reached.
        {"an int stored in an Object field",
         [](Snippet &s) {
             uint16_t o = s.cls.fieldRef("T", "o", "Ljava/lang/Object;");
             return cat(
                 {s.pushInt(static_cast<int32_t>(kFirstHandle) + 7), {OP_putstatic, hi(o), lo(o)}});
         },
         8, ERR_BadOpcode, true,
         "putstatic T.o given an int where it takes an object of class java/lang/Object at offset "
         "7"},
        {"an int stored in an Object[] element",
         [](Snippet &s) {
             uint16_t root = s.cls.classRef("Root");
             return Code{OP_iconst_1, OP_anewarray, hi(root), lo(root),
                         OP_iconst_0, OP_bipush,    9,        OP_aastore};
         },
         8, ERR_BadOpcode, true, "aastore given an int where it takes a reference at offset 11"},
        {"an int field read as an array",
         [](Snippet &s) {
             return Code{OP_getstatic, hi(s.r), lo(s.r), OP_iconst_0, OP_iaload, OP_pop};
         },
         8, ERR_BadOpcode, true, "iaload on an int at offset 8"},
        {"an int on one path and an array on the other, used as an array",
         [](Snippet &) {
             return Code{OP_iconst_0, OP_ifeq,     0,           7,  OP_iconst_1, OP_goto,   0,
                         6,           OP_iconst_1, OP_newarray, 10, OP_iconst_0, OP_iaload, OP_pop};
         },
         8, ERR_BadOpcode, true, "iaload on an int at offset 16"},
        {"monitorenter on an int",
         [](Snippet &) {
             return Code{OP_iconst_1, OP_monitorenter};
         },
         8, ERR_BadOpcode, true,
         "monitorenter given an int where it takes a reference at offset 5"},
        {"a float added to an int",
         [](Snippet &) {
             return Code{OP_fconst_1, OP_iconst_1, OP_iadd, OP_pop};
         },
         8, ERR_BadOpcode, true, "iadd given a float where it takes an int at offset 6"},
        {"getfield on an object of another class",
         [](Snippet &s) {
             uint16_t root = s.cls.classRef("Root");
             uint16_t f = s.cls.fieldRef("T", "x", "I");
             return Code{OP_aconst_null, OP_checkcast, hi(root), lo(root),
                         OP_getfield,    hi(f),        lo(f),    OP_pop};
         },
         8, ERR_BadOpcode, true, "getfield T.x on an object of class Root at offset 8"},
        {"invokevirtual on a receiver of another class",
         [](Snippet &s) {
             s.cls.addMethod(0x0001, "m", "()V", 1, 1, {OP_return});
             uint16_t root = s.cls.classRef("Root");
             uint16_t m = s.cls.methodRef("T", "m", "()V");
             return Code{OP_aconst_null,   OP_checkcast, hi(root), lo(root),
                         OP_invokevirtual, hi(m),        lo(m)};
         },
         8, ERR_BadOpcode, true, "invokevirtual T.m()V on an object of class Root at offset 8"},
        {"an object passed on before its constructor has run",
         [](Snippet &s) {
             uint16_t t = s.cls.classRef("T");
             uint16_t o = s.cls.fieldRef("T", "o", "Ljava/lang/Object;");
             return Code{OP_new, hi(t), lo(t), OP_putstatic, hi(o), lo(o)};
         },
         8, ERR_BadOpcode, true},
        {"anewarray of a malformed array name, its elements taken apart",
         [](Snippet &s) {
             uint16_t bad = s.cls.classRef("[");
             return Code{OP_iconst_1, OP_anewarray, hi(bad),   lo(bad), OP_iconst_0,
                         OP_aaload,   OP_iconst_0,  OP_aaload, OP_pop};
         },
         8, ERR_BadOpcode, true, "anewarray of a constant that names no class at offset 5"},
        {"an int returned from a method that returns a float",
         [&](Snippet &s) {
             return cat({helper(s, "()F", {OP_iconst_1, OP_ireturn}, 1), {OP_pop}});
         },
         8, ERR_BadOpcode, false, "ireturn in a method that returns F at offset 1"},
        {"an int returned as an object",
         [&](Snippet &s) {
             return cat({helper(s, "()LRoot;", {OP_iconst_1, OP_areturn}, 1), {OP_pop}});
         },
         8, ERR_BadOpcode, false,
         "areturn given an int where it takes an object of class Root at offset 1"},
        {"putstatic of an instance field",
         [](Snippet &s) {
             uint16_t f = s.cls.fieldRef("T", "x", "I");
             return Code{OP_iconst_5, OP_putstatic, hi(f), lo(f)};
         },
         8, ERR_BadOpcode, false},
    };
    for (const Case &c : cases) {
        Snippet sn;
        sn.cls.addField(0x0001, "x", "I");
        sn.cls.addField(kPublicStatic, "o", "Ljava/lang/Object;");
        Code code =
            cat({{OP_iconst_1}, sn.storeS(), c.code(sn), {OP_iconst_2}, sn.storeR(), {OP_return}});
        RunResult r = runSnippet(sn, code, c.maxStack == 0 ? 1 : c.maxStack);
        if (c.maxStack == 0) {
            // Rebuilt with max_stack 0 for the damaged method alone.
            Snippet zero;
            Code body = cat({c.code(zero), {OP_return}});
            r = runSnippet(zero, body, 0);
        }
        EXPECT_EQ(r.error, c.error) << c.name;
        if (c.reason) {
            EXPECT_TRUE(r.explanation.ends_with(std::string(" is malformed: ") + c.reason))
                << c.name << ": " << r.explanation;
        }
        EXPECT_EQ(r.s, c.refused ? 0 : 1) << c.name;
        EXPECT_EQ(r.r, 0) << c.name;
        EXPECT_EQ(r.stackPtrAfter, 0) << c.name;
    }
}

// Falling off the end of the code is refused like a jump outside it.
TEST(InterpreterDamaged, CodeThatRunsOffItsEndIsRefused) {
    Snippet sn;
    RunResult r = runSnippet(sn, {OP_iconst_1, OP_pop});
    EXPECT_EQ(r.error, ERR_BadOpcode);
    EXPECT_EQ(r.stackPtrAfter, 0);
}

// Subroutines as old compilers emit them for finally still run, and a ret may go back to any
// jsr's return point however often.
TEST(InterpreterDamaged, RetReturnsOnlyToJsrReturnPoints) {
    Snippet sn;
    // 0: jsr 9; 3: jsr 9; 6: goto 15 (the tail); 9: astore_1; 10: iinc 0 1; 13: ret 1; 15: tail
    Code code = {OP_jsr, 0, 9, OP_jsr, 0, 6, OP_goto, 0, 9, OP_astore_1, OP_iinc, 0, 1, OP_ret, 1};
    code = cat({code, {OP_iload_0}, sn.storeR(), {OP_return}});
    RunResult r = runSnippet(sn, code);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.r, 2);
}

// Natives read the fields of library objects (a File's path, a String's characters), which
// malformed code can fill with any int: such a field reads as no text, and nothing else.
TEST(InterpreterDamaged, AFreedArraysHandleIsNoArray) {
    WithoutTypeCheck untyped;  // ill-typed code, for the run-time tests behind the check
    // run(I)V takes the int that a collected array's handle was: every array instruction
    // refuses it instead of following the free entry.
    const struct {
        const char *name;
        Code code;
    } cases[] = {
        {"iaload", {OP_iload_0, OP_iconst_0, OP_iaload, OP_pop, OP_return}},
        {"bastore", {OP_iload_0, OP_iconst_0, OP_iconst_1, OP_bastore, OP_return}},
        {"aaload", {OP_iload_0, OP_iconst_0, OP_aaload, OP_pop, OP_return}},
        {"arraylength", {OP_iload_0, OP_arraylength, OP_pop, OP_return}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Snippet sn;
        sn.cls.addMethod(kPublicStatic, "run", "(I)V", 4, 1, c.code);
        HandMadeProgram p;
        p.add(sn.cls);
        TestVm vm({p.archive()}, bare());
        VmClass *t = vm.load("T");
        ASSERT_NE(t, nullptr);
        const ObjectRef freed = createArray(ARRAY_INT, 4);
        ASSERT_NE(freed, 0u);
        gc();
        ASSERT_FALSE(isLiveHandle(freed));
        ASSERT_TRUE(vm.runStatic("T", "run", "(I)V", {static_cast<Var>(freed)}));
        EXPECT_EQ(vmStatus.errorCode, ERR_BadOpcode);
        EXPECT_EQ(vmStackPtr, 0);
    }
}

// A word that an operation which has seen objects of one class (`seen`, the last of them) may be
// given instead, and what it must answer: the seen object once collected, null, an int outside
// the handle range, an int[], or an object of a class the operation does not take.
enum WrongObject { kCollected, kNull, kForged, kArray, kUnrelated };
struct WrongObjectCase {
    const char *name;
    WrongObject object;
    uint16_t error;
    const char *explanation;  // after the instruction's name and its member
};

// Makes the word of `wrong`; `unrelated` is the class of kUnrelated's object.
Var wrongWord(WrongObject wrong, ObjectRef seen, VmClass *unrelated) {
    switch (wrong) {
        case kCollected:
            gc();
            EXPECT_FALSE(isLiveHandle(seen));
            return static_cast<Var>(seen);
        case kNull:
            return 0;
        case kForged:
            return 0x12345678;
        case kArray:
            return static_cast<Var>(createArray(ARRAY_INT, 4));
        case kUnrelated:
            return static_cast<Var>(createObject(unrelated));
    }
    return 0;
}

// Runs T.method(I)V on `word`, which must end it with `wrong`'s error and leave r at `r`.
void expectRefused(TestVm &vm, const char *method, Var word, const WrongObjectCase &wrong, Var r) {
    vmReportErrors = false;
    EXPECT_TRUE(vm.runStatic("T", method, "(I)V", {word}));
    vmReportErrors = true;
    EXPECT_EQ(vmStatus.errorCode, wrong.error);
    const std::string said = vmErrorExplanation();
    EXPECT_NE(said.find(wrong.explanation), std::string::npos) << said;
    EXPECT_EQ(vm.staticVar("T", "r"), r);  // not stored again
    EXPECT_EQ(vmStackPtr, 0);
}

// A field operation of the second tier whose object the code check does not prove keeps the class
// word of the last object that passed its tests, and lets further objects of that class through
// with one compare: every other word in the object's place still gets the full tests, the handle
// of a collected object of that very class too.
TEST(InterpreterDamaged, AFieldOperationThatHasSeenAClassTestsEveryOtherObject) {
    WithoutTypeCheck untyped;  // ill-typed code, for the run-time tests behind the check
    struct Use {
        const char *name;
        std::function<Code(Snippet &, uint16_t z)> code;  // run(I)V on the int taken as object
        Var result;  // r after two runs on the Holder, whose z starts at 5
        Var z;       // and z
    };
    const Use uses[] = {
        {"getfield",
         [](Snippet &s, uint16_t z) {
             return cat({{OP_iload_0, OP_getfield, hi(z), lo(z)}, s.storeR(), {OP_return}});
         },
         5, 5},
        {"getfield of a local",
         [](Snippet &s, uint16_t z) {
             return cat({{OP_iload_0, OP_istore_1, OP_aload_1, OP_getfield, hi(z), lo(z)},
                         s.storeR(),
                         {OP_return}});
         },
         5, 5},
        {"putfield",
         [](Snippet &s, uint16_t z) {
             return cat({{OP_iload_0, OP_bipush, 9, OP_putfield, hi(z), lo(z), OP_bipush, 9},
                         s.storeR(),
                         {OP_return}});
         },
         9, 9},
        // The compound assignments touch the object once: r only says the run got through,
        // and z what they computed.
        {"o.z += 1 on a local",
         [](Snippet &s, uint16_t z) {
             return cat({{OP_iload_0, OP_istore_1, OP_aload_1, OP_dup, OP_getfield, hi(z), lo(z),
                          OP_iconst_1, OP_iadd, OP_putfield, hi(z), lo(z), OP_iconst_1},
                         s.storeR(),
                         {OP_return}});
         },
         1, 7},
        {"o.z += v on a local",
         [](Snippet &s, uint16_t z) {
             return cat({{OP_iload_0, OP_istore_1, OP_iconst_2, OP_istore_2, OP_aload_1, OP_dup,
                          OP_getfield, hi(z), lo(z), OP_iload_2, OP_iadd, OP_putfield, hi(z), lo(z),
                          OP_iconst_1},
                         s.storeR(),
                         {OP_return}});
         },
         1, 9},
        {"o.z += o.z on a local",
         [](Snippet &s, uint16_t z) {
             return cat({{OP_iload_0, OP_istore_1, OP_aload_1, OP_dup, OP_getfield, hi(z), lo(z),
                          OP_aload_1, OP_getfield, hi(z), lo(z), OP_iadd, OP_putfield, hi(z), lo(z),
                          OP_iconst_1},
                         s.storeR(),
                         {OP_return}});
         },
         1, 20},
    };
    const WrongObjectCase objects[] = {
        {"a collected Holder", kCollected, ERR_BadOpcode, ", which is not an object"},
        {"null", kNull, ERR_NullObjectAccess, " on null"},
        {"an int outside the handle range", kForged, ERR_BadOpcode,
         " on 305419896, which is not an object"},
        {"an int[]", kArray, ERR_BadOpcode, " on an int[]"},
        {"an Other, which has no fields", kUnrelated, ERR_BadOpcode,
         " on an object of class Other"},
    };
    for (const Use &u : uses) {
        for (const auto &bad : objects) {
            SCOPED_TRACE(std::string(u.name) + " on " + bad.name);
            Snippet sn;
            const uint16_t z = sn.cls.fieldRef("Holder", "z", "I");
            sn.cls.addMethod(kPublicStatic, "run", "(I)V", 3, 3, u.code(sn, z));
            HandMadeProgram p;
            addHolderAndOther(p);
            p.add(sn.cls);
            TestVm vm({p.archive()}, bare());
            setThreadedTier(0, kDefaultCodeArea);  // every method translated when it first runs
            VmClass *holder = vm.load("Holder");
            ASSERT_NE(holder, nullptr);
            VmClass *other = vm.load("Other");
            ASSERT_NE(other, nullptr);
            const ObjectRef seen = createObject(holder);
            ASSERT_NE(seen, 0u);
            objectPtr(seen)[2] = 5;  // z, the second slot
            // The first run resolves the field, the second passes the class word's compare.
            for (int run = 0; run < 2; run++) {
                ASSERT_TRUE(vm.runStatic("T", "run", "(I)V", {static_cast<Var>(seen)}));
                ASSERT_EQ(vmStatus.errorCode, 0);
            }
            EXPECT_EQ(vm.staticVar("T", "r"), u.result);
            EXPECT_EQ(objectPtr(seen)[2], u.z);
            expectRefused(vm, "run", wrongWord(bad.object, seen, other), bad, u.result);
        }
    }
}

// checkcast and instanceof remember the class of the last object that passed, and let further
// objects of that class pass with one compare: every other word still gets the full test, the
// handle of a collected object of that very class too.
TEST(InterpreterDamaged, ACastThatHasSeenAClassTestsEveryOtherObject) {
    WithoutTypeCheck untyped;  // ill-typed code, for the run-time tests behind the check
    const struct {
        const char *name;
        WrongObject object;
        uint16_t castError;  // checkcast's error (0: it passes)
        const char *castExplanation;
        Var instanceOf;  // what instanceof gives, where it does not fail as checkcast does
    } objects[] = {
        {"a collected Holder", kCollected, ERR_BadOpcode, ", which is not an object", -1},
        {"null", kNull, 0, "", 0},
        {"an int outside the handle range", kForged, ERR_BadOpcode,
         " on 305419896, which is not an object", -1},
        {"an int[]", kArray, ERR_BadClassCast, "", 0},
        {"an Other", kUnrelated, ERR_BadClassCast, "", 0},
    };
    for (const uint8_t op : {OP_checkcast, OP_instanceof}) {
        for (const auto &bad : objects) {
            SCOPED_TRACE(std::string(op == OP_checkcast ? "checkcast" : "instanceof") + " of " +
                         bad.name);
            // run(I)V: r = 9 after checkcast Holder, r = the answer of instanceof Holder.
            Snippet sn;
            const uint16_t holderRef = sn.cls.classRef("Holder");
            const Code use = op == OP_checkcast
                                 ? Code{OP_iload_0,
                                        OP_checkcast,
                                        hi(holderRef),
                                        lo(holderRef),
                                        OP_pop,
                                        OP_bipush,
                                        9}
                                 : Code{OP_iload_0, OP_instanceof, hi(holderRef), lo(holderRef)};
            sn.cls.addMethod(kPublicStatic, "run", "(I)V", 2, 1,
                             cat({use, sn.storeR(), {OP_return}}));
            HandMadeProgram p;
            addHolderAndOther(p);
            p.add(sn.cls);
            TestVm vm({p.archive()}, bare());
            setThreadedTier(0, kDefaultCodeArea);  // every method translated when it first runs
            VmClass *holder = vm.load("Holder");
            ASSERT_NE(holder, nullptr);
            VmClass *other = vm.load("Other");
            ASSERT_NE(other, nullptr);
            const ObjectRef seen = createObject(holder);
            ASSERT_NE(seen, 0u);
            const Var passed = op == OP_checkcast ? 9 : 1;
            for (int run = 0; run < 2; run++) {
                ASSERT_TRUE(vm.runStatic("T", "run", "(I)V", {static_cast<Var>(seen)}));
                ASSERT_EQ(vmStatus.errorCode, 0);
                EXPECT_EQ(vm.staticVar("T", "r"), passed);
            }
            const Var word = wrongWord(bad.object, seen, other);
            const bool fails = op == OP_checkcast ? bad.castError != 0 : bad.instanceOf < 0;
            if (fails) {
                const uint16_t error =
                    op == OP_checkcast ? bad.castError : static_cast<uint16_t>(ERR_BadOpcode);
                expectRefused(vm, "run", word,
                              WrongObjectCase{bad.name, bad.object, error, bad.castExplanation},
                              passed);
            } else {
                ASSERT_TRUE(vm.runStatic("T", "run", "(I)V", {word}));
                EXPECT_EQ(vmStatus.errorCode, 0);
                EXPECT_EQ(vm.staticVar("T", "r"), op == OP_checkcast ? 9 : bad.instanceOf);
            }
        }
    }
}

// A call site of the second tier that has seen a receiver class lets further receivers of that
// class through with one compare of their class word: every other word in the receiver's place
// still gets the full tests, the handle of a collected object of that very class too.
TEST(InterpreterDamaged, ACallSiteThatHasSeenAClassTestsEveryOtherReceiver) {
    WithoutTypeCheck untyped;  // ill-typed code, for the run-time tests behind the check
    struct Call {
        const char *name;
        uint8_t op;
        const char *cls;
        const char *method;
        Var result;  // what the call gives on a Sub
    };
    const Call calls[] = {
        {"invokevirtual", OP_invokevirtual, "Base", "who", 2},
        {"invokeinterface", OP_invokeinterface, "Iface", "val", 42},
        {"invokespecial", OP_invokespecial, "Base", "who", 1},
    };
    const WrongObjectCase receivers[] = {
        {"a collected Sub", kCollected, ERR_BadOpcode, ", which is not an object"},
        {"null", kNull, ERR_NullObjectAccess, " on null"},
        {"an int outside the handle range", kForged, ERR_BadOpcode,
         " on 305419896, which is not an object"},
        {"an int[]", kArray, ERR_CantFindMethod, " called on an object of class "},
        {"a T, of no class the method belongs to", kUnrelated, ERR_CantFindMethod,
         " called on an object of class T, which has no such method"},
    };
    for (const Call &c : calls) {
        for (const auto &bad : receivers) {
            SCOPED_TRACE(std::string(c.name) + " on " + bad.name);
            // call(I)V: r = the method called on the int taken as its receiver.
            Snippet sn;
            uint16_t m = c.op == OP_invokeinterface
                             ? sn.cls.interfaceMethodRef(c.cls, c.method, "()I")
                             : sn.cls.methodRef(c.cls, c.method, "()I");
            Code invoke = {c.op, hi(m), lo(m)};
            if (c.op == OP_invokeinterface) invoke = cat({invoke, {1, 0}});
            sn.cls.addMethod(kPublicStatic, "call", "(I)V", 2, 1,
                             cat({{OP_iload_0}, invoke, sn.storeR(), {OP_return}}));
            HandMadeProgram p;
            addHierarchy(p);
            p.add(sn.cls);
            TestVm vm({p.archive()}, bare());
            setThreadedTier(0, kDefaultCodeArea);  // every method translated when it first runs
            VmClass *sub = vm.load("Sub");
            ASSERT_NE(sub, nullptr);
            VmClass *t = vm.load("T");
            ASSERT_NE(t, nullptr);
            const ObjectRef seen = createObject(sub);
            ASSERT_NE(seen, 0u);
            // The first call quickens the site, the second takes the seen class's way.
            for (int run = 0; run < 2; run++) {
                ASSERT_TRUE(vm.runStatic("T", "call", "(I)V", {static_cast<Var>(seen)}));
                ASSERT_EQ(vmStatus.errorCode, 0);
                EXPECT_EQ(vm.staticVar("T", "r"), c.result);
            }
            expectRefused(vm, "call", wrongWord(bad.object, seen, t), bad, c.result);
        }
    }
}

TEST(InterpreterDamaged, NativesReadForgedReferenceFieldsAsNothing) {
    WithoutTypeCheck untyped;  // ill-typed code, for the run-time tests behind the check
    struct Case {
        const char *name;
        const char *cls;
        const char *field;
        const char *fieldDesc;
        const char *callee;
        const char *method;
        const char *desc;
        uint8_t invoke;  // invokestatic: the callee takes the forged object as its argument
    };
    const Case cases[] = {
        {"File.exists with an int as its path", "mivo/io/File", "path", "Ljava/lang/String;",
         "mivo/io/File", "exists", "()Z", OP_invokevirtual},
        {"File.isDir with an int as its path", "mivo/io/File", "path", "Ljava/lang/String;",
         "mivo/io/File", "isDir", "()Z", OP_invokevirtual},
        {"Convert.toInt of a String whose characters are an int", "java/lang/String", "chars", "[C",
         "mivo/sys/Convert", "toInt", "(Ljava/lang/String;)I", OP_invokestatic},
        {"Graphics.create with an int as its surface", "mivo/fx/Graphics", "surface",
         "Lmivo/fx/Surface;", "mivo/fx/Graphics", "create", "()V", OP_invokespecial},
    };
    for (const Case &c : cases) {
        ClassBuilder forge("Forge", "java/lang/Object");
        uint16_t result = forge.fieldRef("Forge", "result", "I");
        forge.addField(kPublicStatic, "result", "I");
        uint16_t target = forge.classRef(c.cls);
        uint16_t field = forge.fieldRef(c.cls, c.field, c.fieldDesc);
        uint16_t forged = forge.integer(0x12345678);  // far outside the handle range
        uint16_t call = forge.methodRef(c.callee, c.method, c.desc);
        // The object is made without its constructor, then its field is forged.
        Code code = {OP_new,     hi(target), lo(target),  OP_dup,    OP_ldc_w,
                     hi(forged), lo(forged), OP_putfield, hi(field), lo(field)};
        code.insert(code.end(), {c.invoke, hi(call), lo(call)});
        // A void callee leaves nothing: 0 stands for its result.
        if (std::string(c.desc).back() == 'V') code.push_back(OP_iconst_0);
        code.insert(code.end(),
                    {OP_iconst_1, OP_iadd, OP_putstatic, hi(result), lo(result), OP_return});
        forge.addMethod(kPublicStatic, "run", "()V", 4, 0, code);
        TempDir dir;
        std::string path = dir.file("forge.tsk");
        writeFile(path, plainArchiveBytes({{"Forge.class", forge.bytes()}}));
        TestVm vm({path});
        vmReportErrors = false;
        EXPECT_TRUE(vm.runStatic("Forge", "run")) << c.name;
        vmReportErrors = true;
        EXPECT_EQ(vmStatus.errorCode, 0) << c.name;
        EXPECT_EQ(vm.staticVar("Forge", "result"), 1) << c.name;  // false, or 0, plus one
    }
}

namespace {

// Natives follow their arguments without checks of their own, so a call that does not match
// the native's declaration is stopped, and the sentence names the argument and its type.
TEST(InterpreterDamaged, NativeCallsThatDoNotMatchTheDeclarationSayWhy) {
    WithoutTypeCheck untyped;  // ill-typed code, for the run-time tests behind the check
    const char *const toInt = "(Ljava/lang/String;)I";
    const struct {
        const char *name;
        std::function<Code(ClassBuilder &)> code;  // leaves an int
        const char *explanation;
        uint16_t error = ERR_BadOpcode;
    } cases[] = {
        {"an int[] where a String belongs",
         [&](ClassBuilder &c) {
             uint16_t m = c.methodRef("mivo/sys/Convert", "toInt", toInt);
             return Code{OP_iconst_1, OP_newarray, 10, OP_invokestatic, hi(m), lo(m)};
         },
         "native method mivo/sys/Convert.toInt(Ljava/lang/String;)I given an int[] as its "
         "argument 1, where it takes an object of class java/lang/String"},
        {"a static native called with invokevirtual",
         [&](ClassBuilder &c) {
             uint16_t convert = c.classRef("mivo/sys/Convert");
             uint16_t m = c.methodRef("mivo/sys/Convert", "toInt", toInt);
             return Code{OP_new,           hi(convert), lo(convert), OP_aconst_null,
                         OP_invokevirtual, hi(m),       lo(m)};
         },
         "invokevirtual of native method mivo/sys/Convert.toInt(Ljava/lang/String;)I, which is "
         "static"},
        // The native's rules leave the receiver to the call, which tests its class.
        {"a native's receiver of another class",
         [&](ClassBuilder &c) {
             uint16_t forge = c.classRef("Forge");
             uint16_t m = c.methodRef("mivo/fx/Image", "free", "()V");
             return Code{OP_new, hi(forge), lo(forge), OP_invokespecial, hi(m), lo(m), OP_iconst_0};
         },
         "mivo/fx/Image.free()V called on an object of class Forge, which has no such method",
         ERR_CantFindMethod},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ClassBuilder forge("Forge", "java/lang/Object");
        uint16_t result = forge.fieldRef("Forge", "result", "I");
        forge.addField(kPublicStatic, "result", "I");
        Code code = cat({c.code(forge), {OP_putstatic, hi(result), lo(result), OP_return}});
        forge.addMethod(kPublicStatic, "run", "()V", 4, 0, code);
        TempDir dir;
        std::string path = dir.file("forge.tsk");
        writeFile(path, plainArchiveBytes({{"Forge.class", forge.bytes()}}));
        TestVm vm({path});
        vmReportErrors = false;
        EXPECT_TRUE(vm.runStatic("Forge", "run"));
        vmReportErrors = true;
        EXPECT_EQ(vmStatus.errorCode, c.error);
        EXPECT_STREQ(vmErrorExplanation(), c.explanation);
        EXPECT_EQ(vmStackPtr, 0);
    }
}

}  // namespace
