// The second tier: when methods are translated, what stays in the first tier, a code area that
// fills up and is flushed, and the settings that choose the threshold and the area's size. The
// instruction-level expectations of both tiers are in the suites that run again with every
// method translated (their tests end in /SecondTier).
#include "engine/threaded.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "class_builder.h"
#include "engine/interpreter.h"
#include "engine/opcodes.h"
#include "engine/verifier.h"
#include "vm_fixture.h"

namespace {

constexpr uint16_t kPublicStatic = 0x0009;

VmClassMethod *methodOf(const char *cls, const char *name, const char *descriptor) {
    VmClass *c = getClass(createUtfString(cls));
    if (!c) return nullptr;
    return getMethod(c, createUtfString(name), createUtfString(descriptor), nullptr);
}

bool translated(const char *cls, const char *name, const char *descriptor) {
    VmClassMethod *m = methodOf(cls, name, descriptor);
    return m && isTranslated(m->tier);
}

TEST(SecondTier, MethodsAreTranslatedOnceTheyAreHot) {
    TestVm vm({fixturePath("tier.tsk")});
    setThreadedTier(3, kDefaultCodeArea);
    // Calls: three are counted, the fourth is translated and runs in the second tier.
    for (int call = 1; call <= 6; call++) {
        ASSERT_TRUE(vm.runStatic("tier/Tier", "callAdd"));
        EXPECT_EQ(vm.staticVar("tier/Tier", "result"), 3 * call);
        EXPECT_EQ(translated("tier/Tier", "add", "(II)I"), call >= 4) << "after call " << call;
    }
    // Backward branches: a loop that runs once moves to the second tier while it runs.
    ASSERT_TRUE(vm.runStatic("tier/Tier", "loop"));
    int expected = 0;
    for (int i = 0; i < 50; i++) expected += i * i - (i & 3);
    EXPECT_EQ(vm.staticVar("tier/Tier", "result"), expected);
    EXPECT_TRUE(translated("tier/Tier", "loop", "()V"));
    EXPECT_GT(threadedCodeAreaUsed(), 0u);
    EXPECT_STREQ(vm.errorMessage(), "");
}

// The shape each small method of tier/Quick settles in (see QuickShape) once sites that have
// been quickened call it.
QuickShape quickShapeOf(const char *cls, const char *name, const char *descriptor) {
    VmClassMethod *m = methodOf(cls, name, descriptor);
    if (!m || !isTranslated(m->tier)) return kQuickNone;
    return static_cast<QuickShape>(threadedMethodAt(m->tier)->quick);
}

TEST(SecondTier, SmallMethodsRunWithoutAFrameAndGiveWhatTheFirstTierGives) {
    TestVm vm({fixturePath("tier.tsk")});
    // What the first tier computes and reports is the reference.
    setThreadedTier(kDefaultHotThreshold, 0);
    ASSERT_TRUE(vm.runStatic("tier/Quick", "run")) << vm.errorMessage();
    const Var expected = vm.staticVar("tier/Quick", "result");
    // The error a call leaves, where it was met and what it found.
    auto fault = [&vm](const char *call) {
        EXPECT_TRUE(vm.runStatic("tier/Quick", call));
        std::string text = std::string(vm.errorMessage()) + " in " + vmStatus.frameMethod + ": " +
                           vmErrorExplanation();
        clearErrorRecord();
        return text;
    };
    const char *const nullCalls[] = {"getOnNull", "setOnNull"};
    std::vector<std::string> nullFaults;
    for (const char *call : nullCalls) {
        nullFaults.push_back(fault(call));
        const std::string &f = nullFaults.back();
        EXPECT_EQ(f.rfind("null object access in ", 0), 0u) << f;
        EXPECT_NE(f.find(": invokevirtual tier/Quick$Base."), std::string::npos) << f;
    }

    setThreadedTier(0, kDefaultCodeArea);
    for (int round = 0; round < 3; round++) {
        ASSERT_TRUE(vm.runStatic("tier/Quick", "run")) << vm.errorMessage();
        EXPECT_EQ(vm.staticVar("tier/Quick", "result"), expected) << "round " << round;
    }
    const struct {
        const char *cls;
        const char *name;
        const char *descriptor;
        QuickShape shape;
    } cases[] = {
        {"tier/Quick$Base", "getA", "()I", kQuickGetter},
        {"tier/Quick$Base", "getRef", "()Ljava/lang/Object;", kQuickGetter},
        {"tier/Quick$Base", "getF", "()F", kQuickGetter},
        {"tier/Quick$Base", "seven", "()I", kQuickConstant},
        {"tier/Quick$Base", "half", "()F", kQuickConstant},
        {"tier/Quick$Base", "none", "()Ljava/lang/Object;", kQuickConstant},
        {"tier/Quick$Derived", "seven", "()I", kQuickConstant},
        {"tier/Quick$Box", "size", "()I", kQuickGetter},
        {"tier/Quick$Empty", "size", "()I", kQuickConstant},
        {"tier/Quick$Base", "<init>", "()V", kQuickStores},
        {"tier/Quick$Base", "<init>", "(ILjava/lang/Object;)V", kQuickStores},
        {"tier/Quick$Box", "<init>", "(I)V", kQuickStores},
        {"tier/Quick$Base", "setA", "(I)V", kQuickStores},
        {"tier/Quick$Base", "reset", "()V", kQuickStores},
        {"tier/Quick$Base", "nothing", "()V", kQuickStores},
        {"tier/Quick$Derived", "setPair", "(II)V", kQuickStores},
        {"tier/Quick", "add", "(II)I", kQuickIntOp},
        {"tier/Quick", "shift", "(I)I", kQuickIntOp},
        {"tier/Quick", "twice", "(II)I", kQuickIntOp},
        {"tier/Quick", "mask", "(I)I", kQuickIntOp},
        {"tier/Quick", "minus", "(II)I", kQuickIntOp},
        {"tier/Quick", "scale", "(II)I", kQuickIntOp},
        {"tier/Quick", "either", "(I)I", kQuickIntOp},
        {"tier/Quick", "flip", "(II)I", kQuickIntOp},
        {"tier/Quick", "halve", "(I)I", kQuickIntOp},
        {"tier/Quick$Base", "plusA", "(I)I", kQuickFieldOp},
        {"tier/Quick$Base", "aMinus", "(I)I", kQuickFieldOp},
        {"tier/Quick$Base", "quarter", "()I", kQuickFieldOp},
        {"tier/Quick$Base", "next", "()I", kQuickFieldOp},
        {"tier/Quick$Derived", "getA", "()I", kQuickFieldOp},
        {"tier/Quick$Derived", "plusA", "(I)I", kQuickIntOp},
        // Look-alikes, which run with a frame: another object's field, two operations, an
        // operation that may fail, a compound assignment, a constructor that runs its
        // superclass's, more stores than are kept, and a call.
        {"tier/Quick$Base", "other", "(Ltier/Quick$Base;)I", kQuickNone},
        {"tier/Quick$Base", "otherPlus", "(Ltier/Quick$Base;I)I", kQuickNone},
        {"tier/Quick", "sub3", "(III)I", kQuickNone},
        {"tier/Quick", "div", "(II)I", kQuickNone},
        {"tier/Quick$Base", "count", "()V", kQuickNone},
        {"tier/Quick$Derived", "<init>", "(II)V", kQuickNone},
        {"tier/Quick$Derived", "setAll", "(IIIII)V", kQuickNone},
        {"tier/Quick", "getOf", "(Ltier/Quick$Base;)I", kQuickNone},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(quickShapeOf(c.cls, c.name, c.descriptor), c.shape)
            << c.cls << "." << c.name << c.descriptor;
    }
    // A null receiver still fails at the call, as in the first tier.
    for (size_t k = 0; k < std::size(nullCalls); k++) EXPECT_EQ(fault(nullCalls[k]), nullFaults[k]);
}

TEST(SecondTier, CompoundAssignmentsToFieldsAreOneOperation) {
    TestVm vm({fixturePath("tier.tsk")});
    const char *const failing[] = {"nullObject", "nullCounter", "nullArgument"};
    // What a run leaves: the result, or the error with where it was met and what it found.
    auto outcomes = [&vm, &failing]() {
        std::vector<std::string> seen;
        for (int round = 0; round < 3; round++) {
            EXPECT_TRUE(vm.runStatic("tier/Fields", "run"));
            seen.push_back(std::to_string(vm.staticVar("tier/Fields", "result")) +
                           vm.errorMessage());
            for (const char *call : failing) {
                EXPECT_TRUE(vm.runStatic("tier/Fields", call));
                seen.push_back(std::string(call) + ": " + vm.errorMessage() + " in " +
                               vmStatus.frameMethod + ": " + vmErrorExplanation());
                clearErrorRecord();
            }
        }
        return seen;
    };
    setThreadedTier(kDefaultHotThreshold, 0);
    const std::vector<std::string> firstTier = outcomes();
    for (size_t k = 1; k < 4; k++) {
        EXPECT_NE(firstTier[k].find(": null object access in "), std::string::npos) << firstTier[k];
    }
    setThreadedTier(0, kDefaultCodeArea);
    EXPECT_EQ(outcomes(), firstTier);

    // What the translator makes of them.
    const struct {
        const char *cls;
        const char *name;
        const char *descriptor;
        std::vector<ThreadedOpCode> ops;
        std::vector<int32_t> addends;  // b of the o.f += k forms, c of static f += k, in order
    } cases[] = {
        {"tier/Fields$Particle",
         "step",
         "(I)V",
         {TOP_l_field_add_field_r, TOP_l_field_add_l_r, TOP_l_field_add_k_r, TOP_l_field_add_k_r,
          TOP_return_void},
         {-2, 1}},
        {"tier/Fields",
         "move",
         "(Ltier/Fields$Particle;I)V",
         {TOP_l_field_add_field_r, TOP_l_field_add_l_r, TOP_l_field_add_k_r, TOP_static_add_k_r,
          TOP_static_add_l_r, TOP_static_add_k_r, TOP_return_void},
         {-1, 1, -5}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VmClass *cls = getClass(createUtfString(c.cls));
        VmClassMethod *m = methodOf(c.cls, c.name, c.descriptor);
        ASSERT_NE(m, nullptr);
        const ThreadedMethod *tm = translateMethod(cls, m, false);
        ASSERT_NE(tm, nullptr);
        ASSERT_EQ(tm->opCount, c.ops.size() + 1);
        std::vector<int32_t> addends;
        for (size_t i = 0; i < c.ops.size(); i++) {
            const ThreadedOp &op = tm->ops[i];
            EXPECT_EQ(op.handler, static_cast<uintptr_t>(c.ops[i])) << "operation " << i;
            if (op.handler == TOP_l_field_add_k_r) addends.push_back(op.u.i.b);
            if (op.handler == TOP_static_add_k_r) addends.push_back(op.c);
        }
        EXPECT_EQ(addends, c.addends);
    }
}

int expectedMany() {
    int s = 1;
    for (int round = 0; round < 2; round++) {
        auto loop = [&](auto step) {
            for (int i = 0; i < 3; i++) s = step(s, i);
        };
        auto u = [](int v) { return static_cast<uint32_t>(v); };
        loop([&](int v, int i) { return static_cast<int>(u(v) * 3 + u(i)); });
        loop([&](int v, int i) { return static_cast<int>(u(v) * 5 - u(i)); });
        loop([&](int v, int i) { return static_cast<int>(u(v ^ i) + 7); });
        loop([&](int v, int i) { return static_cast<int>(u(v) - u(i << 2)); });
        loop([&](int v, int) { return static_cast<int>(u(v) * 7 + (u(v) >> 3)); });
        loop([&](int v, int i) { return static_cast<int>(u(v) + u(i * i)); });
        loop([&](int v, int) { return static_cast<int>(u(v & 0xffff) * 3); });
        loop([&](int v, int i) { return v | (1 << i); });
    }
    return s;
}

TEST(SecondTier, AFullCodeAreaIsFlushedAndRefilled) {
    const int expected = expectedMany();
    // Sizes from "too small for any method" through "a few at a time" to "all of them".
    for (size_t area : {size_t{64}, size_t{1500}, size_t{3000}, kDefaultCodeArea}) {
        SCOPED_TRACE(area);
        TestVm vm({fixturePath("tier.tsk")});
        setThreadedTier(0, area);
        for (int run = 0; run < 3; run++) {
            ASSERT_TRUE(vm.runStatic("tier/Tier", "many"));
            EXPECT_EQ(vm.staticVar("tier/Tier", "result"), expected);
        }
        EXPECT_STREQ(vm.errorMessage(), "");
        EXPECT_LE(threadedCodeAreaPeak(), area);
        int resident = 0;
        for (const char *m : {"m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7"})
            resident += translated("tier/Tier", m, "(I)I");
        if (area == kDefaultCodeArea) {
            EXPECT_EQ(resident, 8);
        } else if (area == 64) {
            EXPECT_EQ(resident, 0);
        } else if (area == 1500) {
            // A small area keeps only the methods translated since its last flush.
            EXPECT_LT(resident, 8);
        }
    }
}

// Class "S" with static int r and run()V of `code`.
struct SubroutineClass {
    ClassBuilder cls{"S", "Root"};
    uint16_t r = cls.fieldRef("S", "r", "I");
    SubroutineClass() { cls.addField(kPublicStatic, "r", "I"); }
};

TEST(SecondTier, WhatTheTranslatorDoesNotTakeStaysInTheFirstTier) {
    HandMadeProgram program;
    ClassBuilder root("Root", "");
    program.add(root);
    SubroutineClass sub;
    // jsr to a subroutine that sets r = 9 and returns with ret.
    sub.cls.addMethod(kPublicStatic, "run", "()V", 2, 2,
                      {OP_jsr, 0, 4, OP_return,                             // 0..3
                       OP_astore_1, OP_bipush, 9, OP_putstatic, hi(sub.r),  // 4..
                       lo(sub.r), OP_ret, 1});
    // A field instruction whose constant is a method reference: the code check refuses it, and
    // so does the translator on its own.
    const uint16_t notAField = sub.cls.methodRef("S", "run", "()V");
    sub.cls.addMethod(kPublicStatic, "odd", "()V", 2, 0,
                      {OP_getstatic, hi(notAField), lo(notAField), OP_pop, OP_return});
    program.add(sub.cls);
    VmOptions options;
    options.withClassLibrary = false;
    options.loadStringClass = false;
    TestVm vm({program.archive()}, options);
    setThreadedTier(0, kDefaultCodeArea);

    ASSERT_TRUE(vm.runStatic("S", "run"));
    EXPECT_EQ(vm.staticVar("S", "r"), 9);
    EXPECT_EQ(methodOf("S", "run", "()V")->tier, kTierRefused);

    VmClass *s = getClass(createUtfString("S"));
    VmClassMethod *odd = methodOf("S", "odd", "()V");
    ASSERT_NE(odd, nullptr);
    EXPECT_FALSE(checkMethodCode(s, odd));
    odd->checked = kCodeSound;  // as if the code check had let it through
    EXPECT_EQ(translateMethod(s, odd, true), nullptr);
    EXPECT_EQ(odd->tier, kTierRefused);
}

// A method sent back to the first tier while its loop runs translated (as a debugger's breakpoint
// does) goes on there from the loop's head, which in each case starts an operation that fuses
// several instructions: the first tier must resume at the first of them.
VmClassMethod *sentBack = nullptr;
bool sendBackOnPoll() {
    // Polls at calls come before offset 20; the loop's own test, a backward branch, after it.
    if (pollOffset() > 20) {
        sentBack->tier = kTierRefused;
    } else {
        pollSoon();
    }
    return false;
}

TEST(SecondTier, ALoopSentBackToTheFirstTierGoesOnFromTheStartOfItsHead) {
    const struct {
        const char *name;
        Code head;  // the loop body's first instructions (local 1 sum, 2 i, 3 int[n], 4 a T)
        std::vector<ThreadedOpCode> headOps;  // what the translator makes of them
        Code result;                          // leaves the result on the stack
    } cases[] = {
        {"sum += i",
         {OP_iload_1, OP_iload_2, OP_iadd, OP_istore_1},
         {TOP_ll_iadd_st},
         {OP_iload_1}},
        {"a[i] = i, then sum += a[i]",
         {OP_aload_3, OP_iload_2, OP_iload_2, OP_iastore, OP_iload_1, OP_aload_3, OP_iload_2,
          OP_iaload, OP_iadd, OP_istore_1},
         {TOP_ll_iastore_l_made},
         {OP_iload_1}},
        {"a[i] = i - sum + sum, then sum += a[i]",
         {OP_aload_3, OP_iload_2, OP_iload_2, OP_iload_1, OP_isub, OP_iload_1, OP_iadd, OP_iastore,
          OP_iload_1, OP_aload_3, OP_iload_2, OP_iaload, OP_iadd, OP_istore_1},
         {TOP_ll_isub, TOP_iadd_l, TOP_ll_iastore_s_made},
         {OP_iload_1}},
        {"t.x += i", {OP_aload, 4, OP_dup}, {TOP_l_field_add_l_r}, {OP_aload, 4}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HandMadeProgram program;
        ClassBuilder root("Root", "");
        root.addMethod(0x0001, "<init>", "()V", 0, 1, {OP_return});
        program.add(root);
        ClassBuilder t("T", "Root");
        t.addField(kPublicStatic, "r", "I");
        t.addField(0x0001, "x", "I");
        const uint16_t rootInit = t.methodRef("Root", "<init>", "()V");
        t.addMethod(0x0001, "<init>", "()V", 1, 1,
                    {OP_aload_0, OP_invokespecial, hi(rootInit), lo(rootInit), OP_return});
        const uint16_t tc = t.classRef("T"), init = t.methodRef("T", "<init>", "()V");
        const uint16_t x = t.fieldRef("T", "x", "I"), r = t.fieldRef("T", "r", "I");
        Code head = c.head;
        if (head.back() == OP_dup) {  // the getfield, the add and the putfield of t.x += i
            head.insert(head.end(), {OP_getfield, hi(x), lo(x), OP_iload_2, OP_iadd, OP_putfield,
                                     hi(x), lo(x)});
        }
        Code result = c.result;
        if (result.back() == 4) result.insert(result.end(), {OP_getfield, hi(x), lo(x)});
        const auto bodyLength = static_cast<uint8_t>(head.size() + 3);  // and the iinc
        Code loop = cat({{OP_iconst_0,
                          OP_istore_1,
                          OP_iconst_0,
                          OP_istore_2,
                          OP_iload_0,
                          OP_newarray,
                          10,
                          OP_astore_3,
                          OP_new,
                          hi(tc),
                          lo(tc),
                          OP_dup,
                          OP_invokespecial,
                          hi(init),
                          lo(init),
                          OP_astore,
                          4,
                          OP_goto,
                          0,
                          static_cast<uint8_t>(3 + bodyLength)},
                         head,
                         {OP_iinc, 2, 1, OP_iload_2, OP_iload_0, OP_if_icmplt, 0xFF,
                          static_cast<uint8_t>(0x100 - 2 - bodyLength)},
                         result,
                         {OP_ireturn}});
        t.addMethod(kPublicStatic, "loop", "(I)I", 4, 5, loop);
        const uint16_t loopRef = t.methodRef("T", "loop", "(I)I");
        t.addMethod(kPublicStatic, "run", "()V", 1, 0,
                    {OP_sipush, 0x0B, 0xB8, OP_invokestatic, hi(loopRef), lo(loopRef), OP_putstatic,
                     hi(r), lo(r), OP_return});  // loop(3000)
        program.add(t);
        const std::string archive = program.archive();
        VmOptions options;
        options.withClassLibrary = false;
        options.loadStringClass = false;
        {
            // What the translator makes of the loop: the goto's target starts the fused head.
            TestVm vm({archive}, options);
            VmClass *cls = getClass(createUtfString("T"));
            VmClassMethod *m = methodOf("T", "loop", "(I)I");
            ASSERT_NE(m, nullptr);
            ASSERT_TRUE(checkMethodCode(cls, m));
            m->checked = kCodeSound;
            const ThreadedMethod *tm = translateMethod(cls, m, true);
            ASSERT_NE(tm, nullptr);
            const uint16_t headOp = tm->opAt[20];
            for (size_t k = 0; k < c.headOps.size(); k++) {
                EXPECT_EQ(tm->ops[headOp + k].handler, static_cast<uintptr_t>(c.headOps[k]));
            }
        }
        TestVm vm({archive}, options);
        setThreadedTier(0, kDefaultCodeArea);
        sentBack = methodOf("T", "loop", "(I)I");
        ASSERT_NE(sentBack, nullptr);
        setStopPoll(sendBackOnPoll);
        pollSoon();
        const bool ran = vm.runStatic("T", "run");
        setStopPoll(nullptr);
        ASSERT_TRUE(ran) << vm.errorMessage();
        EXPECT_EQ(sentBack->tier, kTierRefused);
        EXPECT_EQ(vm.staticVar("T", "r"), 3000 * 2999 / 2);
        sentBack = nullptr;
    }
}

// A snippet of code run as T.sK(x, i), with locals 2 and 3 an int[4] and a char[4] (or a
// byte[4]), the int array made there or the one in T.shared, and local 4 free, which then
// leaves a[x & 3] + c[x & 3] (or + b[x & 3]) + x in T.r.
struct Snippet4 {
    const char *name;
    bool sharedArray;
    Code code;
    std::vector<ThreadedOpCode> ops;  // what the translator makes of the snippet
    bool byteArray = false;
};

// The class the snippets are methods of, before they are added: its constants so far are the
// same each time, so a snippet can name T.twice(I)I, which doubles its argument, by the index
// snippetClass().methodRef gives.
ClassBuilder snippetClass() {
    ClassBuilder t("T", "Root");
    t.methodRef("T", "twice", "(I)I");
    return t;
}

// Translates each snippet and checks its operations, then runs each, for (x, i) = (5, 1),
// (5, 0) and (5, 4), in both tiers: they must end alike, with the same result or error (an
// index past the end, a division by zero and others the snippets meet).
void expectSnippetsTranslatedAndRunAlike(const std::vector<Snippet4> &cases,
                                         const std::vector<const char *> &errors) {
    constexpr uint8_t kIntArray = 10;
    constexpr uint8_t kCharArray = 5;
    constexpr uint8_t kByteArray = 8;
    HandMadeProgram program;
    program.add(ClassBuilder("Root", ""));
    ClassBuilder t = snippetClass();
    t.addField(kPublicStatic, "shared", "[I");
    t.addField(kPublicStatic, "r", "I");
    const uint16_t shared = t.fieldRef("T", "shared", "[I");
    const uint16_t r = t.fieldRef("T", "r", "I");
    t.addMethod(kPublicStatic, "twice", "(I)I", 2, 1,
                {OP_iload_0, OP_iload_0, OP_iadd, OP_ireturn});
    for (size_t k = 0; k < cases.size(); k++) {
        const Snippet4 &c = cases[k];
        Code start = c.sharedArray ? Code{OP_getstatic, hi(shared), lo(shared), OP_astore_2}
                                   : Code{OP_iconst_4, OP_newarray, kIntArray, OP_astore_2};
        // The nop keeps the last store from taking the snippet's first load.
        start.insert(start.end(), {OP_iconst_4, OP_newarray, c.byteArray ? kByteArray : kCharArray,
                                   OP_astore_3, OP_nop});
        t.addMethod(
            kPublicStatic, ("s" + std::to_string(k)).c_str(), "(II)I", 5, 5,
            cat({start,
                 c.code,
                 {OP_aload_2, OP_iload_0, OP_iconst_3, OP_iand, OP_iaload, OP_aload_3, OP_iload_0,
                  OP_iconst_3, OP_iand, c.byteArray ? uint8_t{OP_baload} : uint8_t{OP_caload},
                  OP_iadd, OP_iload_0, OP_iadd, OP_putstatic, hi(r), lo(r), OP_iconst_0,
                  OP_ireturn}}));
    }
    t.addMethod(
        kPublicStatic, "setup", "()V", 1, 0,
        {OP_iconst_4, OP_newarray, kIntArray, OP_putstatic, hi(shared), lo(shared), OP_return});
    program.add(t);
    VmOptions options;
    options.withClassLibrary = false;
    options.loadStringClass = false;
    const std::string archive = program.archive();
    auto outcomes = [&](int threshold, size_t codeArea) {
        TestVm vm({archive}, options);
        setThreadedTier(threshold, codeArea);
        std::vector<std::string> seen;
        EXPECT_TRUE(vm.runStatic("T", "setup"));
        VmClassField *result = getField(vm.load("T"), createUtfString("r"), createUtfString("I"));
        for (size_t k = 0; k < cases.size(); k++) {
            const std::string name = "s" + std::to_string(k);
            for (Var i : {1, 0, 4}) {
                for (int round = 0; round < 2; round++) {  // the second runs quickened
                    clearErrorRecord();
                    result->staticValue = -1;
                    EXPECT_TRUE(vm.runStatic("T", name.c_str(), "(II)I", {5, i}));
                    seen.push_back(std::string(cases[k].name) + " at i = " + std::to_string(i) +
                                   ": " + std::to_string(result->staticValue) + " " +
                                   vm.errorMessage() + " " + vmErrorExplanation());
                }
            }
        }
        return seen;
    };
    const std::vector<std::string> firstTier = outcomes(kDefaultHotThreshold, 0);
    const std::vector<std::string> secondTier = outcomes(0, kDefaultCodeArea);
    EXPECT_EQ(secondTier, firstTier);
    for (const char *error : errors) {
        EXPECT_TRUE(std::any_of(firstTier.begin(), firstTier.end(), [error](const std::string &o) {
            return o.find(error) != std::string::npos;
        })) << error;
    }

    TestVm vm({archive}, options);
    VmClass *cls = getClass(createUtfString("T"));
    ASSERT_NE(cls, nullptr);
    for (size_t k = 0; k < cases.size(); k++) {
        const Snippet4 &c = cases[k];
        SCOPED_TRACE(c.name);
        const std::string name = "s" + std::to_string(k);
        VmClassMethod *m = methodOf("T", name.c_str(), "(II)I");
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(checkMethodCode(cls, m));
        m->checked = kCodeSound;
        const ThreadedMethod *tm = translateMethod(cls, m, true);
        ASSERT_NE(tm, nullptr);
        const uint16_t first = tm->opAt[9];  // where the snippet starts
        for (size_t i = 0; i < c.ops.size(); i++) {
            EXPECT_EQ(tm->ops[first + i].handler, static_cast<uintptr_t>(c.ops[i]))
                << "operation " << i;
        }
        // A store that takes its array and index from their locals: both loads lead to the
        // first operation of the value's code.
        static constexpr ThreadedOpCode kLocalsStores[] = {TOP_ll_iastore_s, TOP_ll_iastore_s_made,
                                                           TOP_ll_castore_s, TOP_ll_castore_s_made};
        if (std::find(std::begin(kLocalsStores), std::end(kLocalsStores), c.ops.back()) !=
            std::end(kLocalsStores)) {
            EXPECT_EQ(tm->opAt[10], first) << "the index load leads to the same operation";
        }
    }
}

// An array store of a value computed from plain instructions takes its array and index from
// their locals: their loads get no operations of their own. A narrowing the store makes anyway
// gets none either. Stores whose index or array may change before the store stay as they are.
TEST(SecondTier, ArrayStoresOfAComputedValueTakeTheArrayAndIndexFromTheirLocals) {
    const uint16_t twice = snippetClass().methodRef("T", "twice", "(I)I");
    expectSnippetsTranslatedAndRunAlike(
        {
            {"a[i] = x * 3 + 1",
             false,
             {OP_aload_2, OP_iload_1, OP_iload_0, OP_iconst_3, OP_imul, OP_iconst_1, OP_iadd,
              OP_iastore},
             {TOP_lk_imul, TOP_iadd_k, TOP_ll_iastore_s_made}},
            {"shared[i] = x * 3 + 1",
             true,
             {OP_aload_2, OP_iload_1, OP_iload_0, OP_iconst_3, OP_imul, OP_iconst_1, OP_iadd,
              OP_iastore},
             {TOP_lk_imul, TOP_iadd_k, TOP_ll_iastore_s}},
            {"c[i] = (char) (x + 1)",
             false,
             {OP_aload_3, OP_iload_1, OP_iload_0, OP_iconst_1, OP_iadd, OP_i2c, OP_castore},
             {TOP_lk_iadd, TOP_ll_castore_s_made}},
            {"c[i] = (char) (byte) x",
             false,
             {OP_aload_3, OP_iload_1, OP_iload_0, OP_i2b, OP_i2c, OP_castore},
             {TOP_load, TOP_i2b, TOP_ll_castore_s_made}},
            {"a[i] = x / i",
             false,
             {OP_aload_2, OP_iload_1, OP_iload_0, OP_iload_1, OP_idiv, OP_iastore},
             {TOP_load2, TOP_idiv, TOP_ll_iastore_s_made}},
            {"a[i] = a[x & 3] ^ c[i]",
             false,
             {OP_aload_2, OP_iload_1, OP_aload_2, OP_iload_0, OP_iconst_3, OP_iand, OP_iaload,
              OP_aload_3, OP_iload_1, OP_caload, OP_ixor, OP_iastore},
             {TOP_load2, TOP_iand_k, TOP_iaload, TOP_ll_caload_made, TOP_ixor,
              TOP_ll_iastore_s_made}},
            // The index changes after its load, a call stands in between, a value is kept in a
            // local: the loads stay.
            {"a[i] = i++",
             false,
             {OP_aload_2, OP_iload_1, OP_iload_1, OP_iinc, 1, 1, OP_iastore},
             {TOP_load2, TOP_load, TOP_iinc, TOP_iastore}},
            {"a[i] = twice(x)",
             false,
             {OP_aload_2, OP_iload_1, OP_iload_0, OP_invokestatic, hi(twice), lo(twice),
              OP_iastore},
             {TOP_load2, TOP_load, TOP_invoke_r, TOP_iastore}},
            {"a[i] = (x = 7)",
             false,
             {OP_aload_2, OP_iload_1, OP_bipush, 7, OP_dup, OP_istore_0, OP_iastore},
             {TOP_load2, TOP_push, TOP_dup, TOP_store, TOP_iastore}},
        },
        {"divide by zero", "index out of range"});
}

// A test of bits (x & k against zero), a test of an array element against zero, and the end
// of a loop over an array (iinc or i = i + x, then the test against the array's length) are
// one operation.
TEST(SecondTier, TestsOfBitsAndElementsAndArrayLoopEndsAreOneOperation) {
    expectSnippetsTranslatedAndRunAlike(
        {
            {"if ((x & 4) == 0) a[i] = 1",
             false,
             {OP_iload_0, OP_iconst_4, OP_iand, OP_ifne, 0, 7, OP_aload_2, OP_iload_1, OP_iconst_1,
              OP_iastore},
             {TOP_lk_iand_ifne, TOP_ll_iastore_k_made}},
            {"if ((x & 5) != 0) a[i] = 1",
             false,
             {OP_iload_0, OP_iconst_5, OP_iand, OP_ifeq, 0, 7, OP_aload_2, OP_iload_1, OP_iconst_1,
              OP_iastore},
             {TOP_lk_iand_ifeq, TOP_ll_iastore_k_made}},
            {"if (a[i] == 0) a[i] = 2",
             false,
             {OP_aload_2, OP_iload_1, OP_iaload, OP_ifne, 0, 7, OP_aload_2, OP_iload_1, OP_iconst_2,
              OP_iastore},
             {TOP_ll_iaload_made_ifne, TOP_ll_iastore_k_made}},
            {"if (shared[i] != 0) shared[i] = 2",
             true,
             {OP_aload_2, OP_iload_1, OP_iaload, OP_ifeq, 0, 7, OP_aload_2, OP_iload_1, OP_iconst_2,
              OP_iastore},
             {TOP_ll_iaload_ifeq, TOP_ll_iastore_k}},
            {"if (b[i] == 0) b[i] = 3",
             false,
             {OP_aload_3, OP_iload_1, OP_baload, OP_ifne, 0, 7, OP_aload_3, OP_iload_1, OP_iconst_3,
              OP_bastore},
             {TOP_ll_baload_made_ifne, TOP_ll_bastore_k_made},
             true},
            {"for (; i < a.length; i++) a[i] = x",
             false,
             {OP_goto, 0, 10, OP_aload_2, OP_iload_1, OP_iload_0, OP_iastore, OP_iinc, 1, 1,
              OP_iload_1, OP_aload_2, OP_arraylength, OP_if_icmplt, 0xFF, 0xF6},
             {TOP_jump, TOP_ll_iastore_l_made, TOP_iinc_l_alen_if_icmplt_b,
              TOP_l_alen_if_icmplt_b}},
            {"for (; i < a.length; i = i + x) a[i] = 7",
             false,
             {OP_goto, 0, 12, OP_aload_2, OP_iload_1, OP_bipush, 7, OP_iastore, OP_iload_1,
              OP_iload_0, OP_iadd, OP_istore_1, OP_iload_1, OP_aload_2, OP_arraylength,
              OP_if_icmplt, 0xFF, 0xF4},
             {TOP_jump, TOP_ll_iastore_k_made, TOP_ll_iadd_st_alen_if_icmplt_b,
              TOP_l_alen_if_icmplt_b}},
        },
        {"index out of range"});
}

// v += x, v -= x and the like, where x's code is plain, take v from its local at the end: its
// load before x's code gets no operation of its own. Where x's code changes a local, v's load
// stays.
TEST(SecondTier, AccumulationsIntoALocalTakeItAtTheEnd) {
    expectSnippetsTranslatedAndRunAlike(
        {
            {"x += a[i] * 3",
             false,
             {OP_iload_0, OP_aload_2, OP_iload_1, OP_iaload, OP_iconst_3, OP_imul, OP_iadd,
              OP_istore_0},
             {TOP_ll_iaload_made, TOP_imul_k, TOP_iadd_to}},
            {"x -= i * i + 1",
             false,
             {OP_iload_0, OP_iload_1, OP_iload_1, OP_imul, OP_iconst_1, OP_iadd, OP_isub,
              OP_istore_0},
             {TOP_ll_imul, TOP_iadd_k, TOP_isub_to}},
            {"x ^= a[i] + c[i]",
             false,
             {OP_iload_0, OP_aload_2, OP_iload_1, OP_iaload, OP_aload_3, OP_iload_1, OP_caload,
              OP_iadd, OP_ixor, OP_istore_0},
             {TOP_ll_iaload_made, TOP_ll_caload_made, TOP_iadd, TOP_ixor_to}},
            {"x += x / i",
             false,
             {OP_iload_0, OP_iload_0, OP_iload_1, OP_idiv, OP_iadd, OP_istore_0},
             {TOP_load2, TOP_idiv, TOP_iadd_to}},
            {"f = x; f += i * 2.0f; x = (int) f",
             false,
             {OP_iload_0, OP_i2f, OP_fstore, 4, OP_fload, 4, OP_iload_1, OP_i2f, OP_fconst_2,
              OP_fmul, OP_fadd, OP_fstore, 4, OP_fload, 4, OP_f2i, OP_istore_0},
             // The last store takes the first load after the snippet.
             {TOP_l_i2f, TOP_store, TOP_l_i2f, TOP_fmul_k, TOP_fadd_to, TOP_l_f2i, TOP_store_load}},
            {"x += x++",
             false,
             {OP_iload_0, OP_iload_0, OP_iinc, 0, 1, OP_iadd, OP_istore_0},
             {TOP_load2, TOP_iinc, TOP_iadd_st}},
        },
        {"divide by zero"});
}

// An operation on stack values whose result is stored at once stores it itself, and a
// division by a constant other than 0 takes its dividend from a local.
TEST(SecondTier, StoredResultsAndDivisionsByAConstantAreOneOperation) {
    expectSnippetsTranslatedAndRunAlike(
        {
            {"x = (x + i) * (i - 1)",
             false,
             {OP_iload_0, OP_iload_1, OP_iadd, OP_iload_1, OP_iconst_1, OP_isub, OP_imul,
              OP_istore_0},
             {TOP_ll_iadd, TOP_lk_isub, TOP_imul_st}},
            {"x = (x + i) * 3",
             false,
             {OP_iload_0, OP_iload_1, OP_iadd, OP_iconst_3, OP_imul, OP_istore_0},
             {TOP_ll_iadd, TOP_imul_k_st}},
            {"x = x / -1 + i % 3 + x / 3",
             false,
             {OP_iload_0, OP_iconst_m1, OP_idiv, OP_iload_1, OP_iconst_3, OP_irem, OP_iadd,
              OP_iload_0, OP_iconst_3, OP_idiv, OP_iadd, OP_istore_0},
             {TOP_lk_idiv, TOP_lk_irem, TOP_iadd, TOP_lk_idiv, TOP_iadd_st}},
            {"x = (1 << 31); x = x / -1 + x % -1",
             false,
             {OP_iconst_1, OP_bipush, 31, OP_ishl, OP_istore_0, OP_iload_0, OP_iconst_m1, OP_idiv,
              OP_iload_0, OP_iconst_m1, OP_irem, OP_iadd, OP_istore_0},
             {TOP_push, TOP_ishl_k_st, TOP_lk_idiv, TOP_lk_irem, TOP_iadd_st}},
            {"x = x / 0",
             false,
             {OP_iload_0, OP_iconst_0, OP_idiv, OP_istore_0},
             {TOP_load, TOP_push, TOP_idiv}},
            {"f = x; f = f * 2.0f / 2.0f; x = (int) f",
             false,
             {OP_iload_0, OP_i2f, OP_fstore, 4, OP_fload, 4, OP_fconst_2, OP_fmul, OP_fconst_2,
              OP_fdiv, OP_fstore, 4, OP_fload, 4, OP_f2i, OP_istore_0},
             {TOP_l_i2f, TOP_store_load, TOP_fmul_k, TOP_fdiv_k_st}},
        },
        {"divide by zero"});
}

// Float arithmetic takes its operands from locals and constants, and a float compare is fused
// with the test of its result, as the int operations are. (What they compute, in both tiers, is
// in the interpreter's suite.)
TEST(SecondTier, FloatPairsBecomeOneOperation) {
    HandMadeProgram program;
    program.add(ClassBuilder("Root", ""));
    ClassBuilder f("F", "Root");
    const uint16_t quarter = f.floating(0.25f);
    // x = a * b; y = x + 0.25; y when y >= 2, x >= 2 or a > b, else 0.
    f.addMethod(kPublicStatic, "mix", "(FF)F", 3, 3,
                {OP_fload_0, OP_fload_1,  OP_fmul,     OP_fstore_2,               // 0..3
                 OP_fload_2, OP_ldc_w,    hi(quarter), lo(quarter), OP_fadd,      // 4..8
                 OP_dup,     OP_fconst_2, OP_fcmpg,    OP_ifge,     0,       17,  // 9..12
                 OP_fload_2, OP_fconst_2, OP_fcmpg,    OP_ifge,     0,       11,  // 15..18
                 OP_fload_0, OP_fload_1,  OP_fcmpl,    OP_ifgt,     0,       5,
                 OP_pop,     OP_fconst_0,  // 21..28
                 OP_freturn});             // 29
    // A store followed by a float compare of the stored local: the compare keeps its local.
    f.addMethod(kPublicStatic, "stored", "()I", 2, 1,
                {OP_fconst_1, OP_fstore_0, OP_fload_0, OP_fconst_2, OP_fcmpl, OP_ifge, 0, 5,
                 OP_iconst_0, OP_ireturn, OP_iconst_1, OP_ireturn});
    program.add(f);
    VmOptions options;
    options.withClassLibrary = false;
    options.loadStringClass = false;
    TestVm vm({program.archive()}, options);
    setThreadedTier(0, kDefaultCodeArea);
    VmClass *cls = getClass(createUtfString("F"));
    // Translates F.name`desc` and checks its operations; the translation, or null.
    auto translatedAs = [&](const char *name, const char *desc,
                            std::vector<ThreadedOpCode> expected) -> const ThreadedMethod * {
        SCOPED_TRACE(name);
        VmClassMethod *m = methodOf("F", name, desc);
        EXPECT_NE(m, nullptr);
        if (!m || !checkMethodCode(cls, m)) return nullptr;
        m->checked = kCodeSound;
        const ThreadedMethod *tm = translateMethod(cls, m, true);
        EXPECT_NE(tm, nullptr);
        if (!tm) return nullptr;
        EXPECT_EQ(tm->opCount, expected.size() + 1);  // and the final "bad" operation
        for (size_t i = 0; i < expected.size() && i < tm->opCount; i++) {
            EXPECT_EQ(tm->ops[i].handler, static_cast<uintptr_t>(expected[i])) << "operation " << i;
        }
        return tm;
    };
    const ThreadedMethod *tm =
        translatedAs("mix", "(FF)F",
                     {TOP_ll_fmul_st, TOP_lk_fadd, TOP_dup, TOP_push, TOP_fcmp_ifge,
                      TOP_lk_fcmp_ifge, TOP_ll_fcmp_ifgt, TOP_pop, TOP_push, TOP_return_value});
    ASSERT_NE(tm, nullptr);
    EXPECT_EQ(tm->ops[1].u.i.b, std::bit_cast<int32_t>(0.25f));
    EXPECT_EQ(tm->ops[5].u.i.b, std::bit_cast<int32_t>(2.0f));
    translatedAs("stored", "()I",
                 {TOP_push, TOP_store, TOP_lk_fcmp_ifge, TOP_push, TOP_return_value, TOP_push,
                  TOP_return_value});
}

// An operation the second tier fuses with its operands, its result's conversion or its store.
struct FusedOperation {
    const char *name;
    uint8_t op;          // 0: the conversion alone, of local 0
    uint8_t conversion;  // i2f, f2i or 0
    bool floatOperands;
    // The operation each shape below becomes (only the first for the conversion alone).
    ThreadedOpCode forms[7];
};
#define FORMS(op)                                                                         \
    {                                                                                     \
        TOP_##op, TOP_##op##_l, TOP_##op##_k, TOP_ll_##op, TOP_lk_##op, TOP_ll_##op##_st, \
            TOP_lk_##op##_st                                                              \
    }
const FusedOperation kFused[] = {
    {"fadd", OP_fadd, 0, true, FORMS(fadd)},
    {"fsub", OP_fsub, 0, true, FORMS(fsub)},
    {"fmul", OP_fmul, 0, true, FORMS(fmul)},
    {"fdiv", OP_fdiv, 0, true, FORMS(fdiv)},
    {"frem", OP_frem, 0, true, FORMS(frem)},
    {"fadd f2i", OP_fadd, OP_f2i, true, FORMS(fadd_f2i)},
    {"fsub f2i", OP_fsub, OP_f2i, true, FORMS(fsub_f2i)},
    {"fmul f2i", OP_fmul, OP_f2i, true, FORMS(fmul_f2i)},
    {"fdiv f2i", OP_fdiv, OP_f2i, true, FORMS(fdiv_f2i)},
    {"frem f2i", OP_frem, OP_f2i, true, FORMS(frem_f2i)},
    {"f2i of a local", 0, OP_f2i, true, {TOP_l_f2i}},
    {"iadd i2f", OP_iadd, OP_i2f, false, FORMS(iadd_i2f)},
    {"isub i2f", OP_isub, OP_i2f, false, FORMS(isub_i2f)},
    {"imul i2f", OP_imul, OP_i2f, false, FORMS(imul_i2f)},
    {"iand i2f", OP_iand, OP_i2f, false, FORMS(iand_i2f)},
    {"ior i2f", OP_ior, OP_i2f, false, FORMS(ior_i2f)},
    {"ixor i2f", OP_ixor, OP_i2f, false, FORMS(ixor_i2f)},
    {"ishl i2f", OP_ishl, OP_i2f, false, FORMS(ishl_i2f)},
    {"ishr i2f", OP_ishr, OP_i2f, false, FORMS(ishr_i2f)},
    {"iushr i2f", OP_iushr, OP_i2f, false, FORMS(iushr_i2f)},
    {"i2f of a local", 0, OP_i2f, false, {TOP_l_i2f}},
};
#undef FORMS

// The instruction sequences of the forms, in MIVO_INT_FORMS order, with a and b in locals 0 and
// 1: A and B load them, K pushes b as a constant, X is the operation, C its conversion, S and
// L store into and load local 2. A nop keeps apart what would otherwise be fused.
enum Piece : uint8_t { A, B, K, X, C, S, L, NOP };
const std::vector<Piece> kShapes[] = {
    {A, B, NOP, X, C}, {A, NOP, B, X, C},  {A, NOP, K, X, C},  {A, B, X, C},
    {A, K, X, C},      {A, B, X, C, S, L}, {A, K, X, C, S, L},
};

struct FusedRun {
    uint16_t error;
    Var word;  // the result's bits
};

// Runs every form of every operation of kFused whose operands are floats (or ints) on a and b,
// in the first tier or translated; in the second tier each form must become its operation.
std::vector<FusedRun> runFused(bool floats, Var a, Var b, bool translate) {
    HandMadeProgram program;
    program.add(ClassBuilder("Root", ""));
    ClassBuilder p("P", "Root");
    p.addField(kPublicStatic, "r", "I");
    p.addField(kPublicStatic, "f", "F");
    const uint16_t r = p.fieldRef("P", "r", "I");
    const uint16_t f = p.fieldRef("P", "f", "F");
    const uint16_t k = floats ? p.floating(std::bit_cast<float>(b)) : p.integer(b);
    const char *descriptor = floats ? "(FF)V" : "(II)V";
    struct Method {
        std::string name;
        ThreadedOpCode form;
        bool floatResult;
    };
    std::vector<Method> methods;
    for (const FusedOperation &o : kFused) {
        if (o.floatOperands != floats) continue;
        const size_t shapes = o.op ? std::size(kShapes) : 1;
        for (size_t s = 0; s < shapes; s++) {
            std::vector<uint8_t> code;
            for (Piece piece : o.op ? kShapes[s] : std::vector<Piece>{A, C}) {
                switch (piece) {
                    case A:
                        code.push_back(floats ? OP_fload_0 : OP_iload_0);
                        break;
                    case B:
                        code.push_back(floats ? OP_fload_1 : OP_iload_1);
                        break;
                    case K:
                        code.insert(code.end(), {OP_ldc_w, hi(k), lo(k)});
                        break;
                    case X:
                        code.push_back(o.op);
                        break;
                    case C:
                        if (o.conversion) code.push_back(o.conversion);
                        break;
                    case S:
                    case L: {
                        const bool floatResult = floats == !o.conversion;
                        code.push_back(piece == S ? (floatResult ? OP_fstore_2 : OP_istore_2)
                                                  : (floatResult ? OP_fload_2 : OP_iload_2));
                        break;
                    }
                    case NOP:
                        code.push_back(OP_nop);
                        break;
                }
            }
            const bool floatResult = floats == !o.conversion;
            const uint16_t field = floatResult ? f : r;
            code.insert(code.end(), {OP_putstatic, hi(field), lo(field), OP_return});
            methods.push_back({"m" + std::to_string(methods.size()), o.forms[s], floatResult});
            p.addMethod(kPublicStatic, methods.back().name, descriptor, 3, 3, code);
        }
    }
    program.add(p);
    VmOptions options;
    options.withClassLibrary = false;
    options.loadStringClass = false;
    TestVm vm({program.archive()}, options);
    VmClass *cls = getClass(createUtfString("P"));
    if (translate) {
        setThreadedTier(0, kDefaultCodeArea);
        for (const Method &m : methods) {
            VmClassMethod *method = methodOf("P", m.name.c_str(), descriptor);
            EXPECT_TRUE(checkMethodCode(cls, method));
            method->checked = kCodeSound;
            const ThreadedMethod *tm = translateMethod(cls, method, true);
            EXPECT_NE(tm, nullptr);
            if (!tm) continue;
            bool found = false;
            for (uint32_t i = 0; i < tm->opCount; i++)
                found = found || tm->ops[i].handler == static_cast<uintptr_t>(m.form);
            EXPECT_TRUE(found) << m.name << " has no operation " << m.form;
        }
    }
    // The translations above were only looked at: this sends them back, and the methods are
    // translated again as they first run.
    setThreadedTier(0, translate ? kDefaultCodeArea : 0);
    std::vector<FusedRun> runs;
    for (const Method &m : methods) {
        clearErrorRecord();
        vmReportErrors = false;
        EXPECT_TRUE(vm.runStatic("P", m.name.c_str(), descriptor, {a, b}));
        vmReportErrors = true;
        EXPECT_EQ(vmStackPtr, 0) << m.name;
        EXPECT_EQ(isTranslated(methodOf("P", m.name.c_str(), descriptor)->tier), translate);
        runs.push_back({vmStatus.errorCode,
                        m.floatResult ? vm.staticVar("P", "f", "F") : vm.staticVar("P", "r")});
    }
    return runs;
}

// Float arithmetic and the conversions between int and float, in every form the second tier
// fuses, give what the first tier gives on edge values: NaN, signed zeros, infinities, results
// beyond the int range (f2i saturates, NaN gives 0), ints that no float holds (i2f rounds), and
// a divisor of +0.0 or -0.0, which ends fdiv and frem with "divide by zero".
TEST(SecondTier, FusedFloatFormsComputeWhatTheFirstTierDoes) {
    const struct {
        float a, b;
    } floatPairs[] = {
        {1.5f, 2.25f},  {-7.5f, 2.0f},         {1.0f, 0.0f},           {1.0f, -0.0f}, {0.0f, NAN},
        {NAN, 1.0f},    {INFINITY, 2.0f},      {-INFINITY, INFINITY},  {-0.0f, 0.0f}, {3e9f, 1.0f},
        {-3e9f, 0.5f},  {2147483520.0f, 1.0f}, {-2147483648.0f, 1.0f}, {1e30f, 3.0f}, {2.5f, -1.0f},
        {1e-45f, 0.5f},
    };
    const struct {
        int32_t a, b;
    } intPairs[] = {
        {1023, 1023}, {16777217, 0}, {INT32_MAX, 1},      {INT32_MIN, -1}, {-1, 31},
        {-3, 32},     {-5, 33},      {0x12345678, 0x7FF}, {-16777217, 2},
    };
    auto compare = [](bool floats, Var a, Var b) {
        const std::vector<FusedRun> first = runFused(floats, a, b, false);
        const std::vector<FusedRun> second = runFused(floats, a, b, true);
        ASSERT_EQ(first.size(), second.size());
        size_t m = 0;
        for (const FusedOperation &o : kFused) {
            if (o.floatOperands != floats) continue;
            const bool divides = o.op == OP_fdiv || o.op == OP_frem;
            const bool zero = floats && std::bit_cast<float>(b) == 0.0f;
            for (size_t s = 0; s < (o.op ? std::size(kShapes) : 1); s++, m++) {
                SCOPED_TRACE(testing::Message() << o.name << " form " << s);
                EXPECT_EQ(first[m].error, divides && zero ? ERR_DivideByZero : 0);
                EXPECT_EQ(second[m].error, first[m].error);
                if (first[m].error != 0) continue;
                const bool floatResult = floats == !o.conversion;
                if (floatResult && std::isnan(std::bit_cast<float>(first[m].word))) {
                    EXPECT_TRUE(std::isnan(std::bit_cast<float>(second[m].word)));
                } else {
                    EXPECT_EQ(second[m].word, first[m].word);
                }
            }
        }
    };
    for (const auto &p : floatPairs) {
        SCOPED_TRACE(testing::Message() << p.a << ", " << p.b);
        compare(true, floatToVar(p.a), floatToVar(p.b));
    }
    for (const auto &p : intPairs) {
        SCOPED_TRACE(testing::Message() << p.a << ", " << p.b);
        compare(false, p.a, p.b);
    }
}

TEST(SecondTier, SettingsComeFromTheEnvironment) {
    const struct {
        const char *threshold;
        const char *area;
        int expectedThreshold;
        size_t expectedArea;
        bool complaint;
    } cases[] = {
        {nullptr, nullptr, kDefaultHotThreshold, kDefaultCodeArea, false},
        {"0", "4096", 0, 4096, false},
        {"255", "0", 255, 0, false},
        {"256", nullptr, kDefaultHotThreshold, kDefaultCodeArea, true},
        {"-1", nullptr, kDefaultHotThreshold, kDefaultCodeArea, true},
        {"12x", nullptr, kDefaultHotThreshold, kDefaultCodeArea, true},
        {nullptr, "lots", kDefaultHotThreshold, kDefaultCodeArea, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.threshold ? c.threshold : "unset") << " "
                                        << (c.area ? c.area : "unset"));
        if (c.threshold) {
            setenv("MIVO_HOT_THRESHOLD", c.threshold, 1);
        } else {
            unsetenv("MIVO_HOT_THRESHOLD");
        }
        if (c.area) {
            setenv("MIVO_CODE_AREA", c.area, 1);
        } else {
            unsetenv("MIVO_CODE_AREA");
        }
        testing::internal::CaptureStderr();
        {
            TestVm vm({fixturePath("tier.tsk")});
            EXPECT_EQ(hotThreshold, c.expectedThreshold);
            EXPECT_EQ(threadedCodeAreaSize(), c.expectedArea);
            // With no area nothing is translated, however hot.
            if (c.expectedArea == 0) {
                for (int i = 0; i < 300; i++) ASSERT_TRUE(vm.runStatic("tier/Tier", "callAdd"));
                EXPECT_FALSE(translated("tier/Tier", "add", "(II)I"));
                EXPECT_EQ(vm.staticVar("tier/Tier", "result"), 900);
            }
        }
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("must be a whole number") != std::string::npos, c.complaint) << err;
    }
    unsetenv("MIVO_HOT_THRESHOLD");
    unsetenv("MIVO_CODE_AREA");
}

}  // namespace
