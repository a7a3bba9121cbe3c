// The second tier: when methods are translated, what stays in the first tier, a code area that
// fills up and is flushed, and the settings that choose the threshold and the area's size. The
// instruction-level expectations of both tiers are in the suites that run again with every
// method translated (their tests end in /SecondTier).
#include "engine/threaded.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <iterator>

#include "class_builder.h"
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
    program.add(f);
    VmOptions options;
    options.withClassLibrary = false;
    options.loadStringClass = false;
    TestVm vm({program.archive()}, options);
    setThreadedTier(0, kDefaultCodeArea);
    VmClass *cls = getClass(createUtfString("F"));
    VmClassMethod *mix = methodOf("F", "mix", "(FF)F");
    ASSERT_NE(mix, nullptr);
    ASSERT_TRUE(checkMethodCode(cls, mix));
    mix->checked = kCodeSound;
    const ThreadedMethod *tm = translateMethod(cls, mix, true);
    ASSERT_NE(tm, nullptr);
    const ThreadedOpCode expected[] = {TOP_ll_fmul_st, TOP_lk_fadd,      TOP_dup,          TOP_push,
                                       TOP_fcmp_ifge,  TOP_lk_fcmp_ifge, TOP_ll_fcmp_ifgt, TOP_pop,
                                       TOP_push,       TOP_return_value};
    ASSERT_EQ(tm->opCount, std::size(expected) + 1);  // and the final "bad" operation
    for (size_t i = 0; i < std::size(expected); i++) {
        EXPECT_EQ(tm->ops[i].handler, static_cast<uintptr_t>(expected[i])) << "operation " << i;
    }
    EXPECT_EQ(tm->ops[1].u.i.b, std::bit_cast<int32_t>(0.25f));
    EXPECT_EQ(tm->ops[5].u.i.b, std::bit_cast<int32_t>(2.0f));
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
