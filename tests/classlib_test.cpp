// The class library's java.lang and java.util classes, run by the VM: every case of the Java
// programs in tests/java/lang (archive lang.tsk) against its "expect:" comment, the parser of
// those comments, Random against a reference generator, Math's float natives, and the
// float-to-text conversion against the C library's "%f".
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "java_cases.h"
#include "natives/system/float_math.h"
#include "vm_fixture.h"

namespace {

class LibraryCase : public testing::TestWithParam<JavaCase> {};

TEST_P(LibraryCase, GivesItsExpectedResult) {
    expectJavaCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(String, LibraryCase,
                         testing::ValuesIn(loadJavaCases("lang", "StringTest")), javaCaseName);
INSTANTIATE_TEST_SUITE_P(StringBuffer, LibraryCase,
                         testing::ValuesIn(loadJavaCases("lang", "StringBufferTest")),
                         javaCaseName);

INSTANTIATE_TEST_SUITE_P(Math, LibraryCase, testing::ValuesIn(loadJavaCases("lang", "MathTest")),
                         javaCaseName);
INSTANTIATE_TEST_SUITE_P(Integer, LibraryCase,
                         testing::ValuesIn(loadJavaCases("lang", "IntegerTest")), javaCaseName);
INSTANTIATE_TEST_SUITE_P(Random, LibraryCase,
                         testing::ValuesIn(loadJavaCases("lang", "RandomTest")), javaCaseName);

TEST(LibraryCases, AreFoundInTheJavaSources) {
    // An unreadable source would leave the suites above without a single case.
    for (const char *cls :
         {"StringTest", "StringBufferTest", "MathTest", "IntegerTest", "RandomTest"}) {
        EXPECT_FALSE(loadJavaCases("lang", cls).empty()) << cls;
    }
}

// The generator Random documents, written again here: a 32-bit LCG state with PCG's
// RXS M XS output step, seeded as PCG seeds, and bounded values by rejection.
class ReferenceRandom {
  public:
    explicit ReferenceRandom(int32_t seed) {
        step();
        state_ += static_cast<uint32_t>(seed);
        step();
    }
    uint32_t next() {
        uint32_t s = state_;
        step();
        uint32_t word = ((s >> ((s >> 28) + 4)) ^ s) * 277803737u;
        return (word >> 22) ^ word;
    }
    int32_t next(int32_t bound) {
        const auto b = static_cast<uint32_t>(bound);
        if ((b & (b - 1)) == 0) {
            uint32_t bits = next();
            return b == 1 ? 0 : static_cast<int32_t>(bits >> (32 - std::countr_zero(b)));
        }
        // Whole runs of `bound` values below 2^31 are accepted, the incomplete last run not.
        const uint32_t accepted = (0x80000000u / b) * b;
        for (;;) {
            uint32_t bits = next() >> 1;
            if (bits < accepted) return static_cast<int32_t>(bits % b);
        }
    }

  private:
    void step() { state_ = state_ * 747796405u + 2891336453u; }
    uint32_t state_ = 0;
};

TEST(Random, FollowsTheDocumentedGenerator) {
    constexpr int kCount = 40;
    TestVm vm({fixturePath("lang.tsk")});
    const struct {
        int32_t seed, bound;
    } cases[] = {{0, 6}, {1, 1000}, {-1, 1 << 20}, {12345, 0x7FFFFFFF}, {-2147483647 - 1, 3 << 29}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", bound " << c.bound);
        ASSERT_TRUE(vm.runStatic("RandomTest", "sequence", "(III)V", {c.seed, c.bound, kCount}));
        ASSERT_STREQ(vm.errorMessage(), "");
        auto ints = static_cast<ObjectRef>(vm.staticVar("RandomTest", "ints", "[I"));
        const auto *got = reinterpret_cast<const int32_t *>(arrayElements(objectPtr(ints)));
        ReferenceRandom r(c.seed);
        for (int k = 0; k < kCount; k++) EXPECT_EQ(got[k], static_cast<int32_t>(r.next())) << k;
        for (int k = 0; k < kCount; k++) EXPECT_EQ(got[kCount + k], r.next(c.bound)) << k;
        for (int k = 0; k < kCount; k++) {
            float f = static_cast<float>(r.next() >> 8) / 16777216.0f;
            EXPECT_EQ(got[2 * kCount + k], std::bit_cast<int32_t>(f)) << k;
        }
        for (int k = 0; k < kCount; k++) {
            EXPECT_EQ(got[3 * kCount + k], (r.next() >> 31) ? 1 : 0) << k;
        }
    }
}

// The value as the program sees it at run time, so that the C library computes the references
// below as it does for the natives (the compiler would fold constant calls more precisely).
float opaque(float f) {
    volatile float v = f;
    return v;
}

// The float natives of Math: bits in, bits out, and no NaN from an argument that is not NaN.
TEST(MathNatives, PassFloatBitsAndKeepResultsSane) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto call1 = [](Var (*native)(Var *), float a) {
        Var args[1] = {floatToVar(a)};
        return varToFloat(native(args));
    };
    auto atan2 = [](float y, float x) {
        Var args[2] = {floatToVar(y), floatToVar(x)};
        return varToFloat(MathAtan2(args));
    };
    const struct {
        Var (*native)(Var *);
        const char *name;
        float (*reference)(float);
    } unary[] = {{MathSqrt, "sqrt", [](float a) { return std::sqrt(a); }},
                 {MathSin, "sin", [](float a) { return std::sin(a); }},
                 {MathCos, "cos", [](float a) { return std::cos(a); }}};
    for (const auto &u : unary) {
        SCOPED_TRACE(u.name);
        for (float a : {0.0f, 0.5f, 1.0f, 2.0f, 3.14159f, 100.0f, 1e-30f, 1e30f, 12345.678f}) {
            EXPECT_EQ(std::bit_cast<uint32_t>(call1(u.native, a)),
                      std::bit_cast<uint32_t>(u.reference(opaque(a))))
                << a;
        }
        EXPECT_TRUE(std::isnan(call1(u.native, nan)));
        for (float a : {-kInf, kInf, -1.0f, -1e-30f}) EXPECT_FALSE(std::isnan(call1(u.native, a)));
    }
    EXPECT_EQ(call1(MathSqrt, -4.0f), 0.0f);
    EXPECT_TRUE(std::signbit(call1(MathSqrt, -0.0f)));
    EXPECT_EQ(call1(MathSqrt, kInf), kInf);
    EXPECT_EQ(call1(MathSin, kInf), 0.0f);
    EXPECT_EQ(call1(MathCos, -kInf), 1.0f);
    // atan2 takes y first.
    EXPECT_EQ(atan2(1.0f, 0.0f), std::atan2(opaque(1.0f), opaque(0.0f)));
    EXPECT_EQ(atan2(0.0f, 1.0f), 0.0f);
    EXPECT_EQ(atan2(-3.0f, -4.0f), std::atan2(opaque(-3.0f), opaque(-4.0f)));
    EXPECT_EQ(atan2(kInf, kInf), std::atan2(opaque(kInf), opaque(kInf)));
    EXPECT_TRUE(std::isnan(atan2(nan, 1.0f)));
}

// Both places an expectation may stand, its three kinds of value with their escapes, and the
// expectations that belong to no method.
TEST(JavaCaseParser, ReadsBothLayoutsAndFlagsStrayExpectations) {
    std::istringstream source(
        "public class T {\n"                                      // 1
        "    // expect: \"a\\tb\\0\\\"\"\n"                       // 2
        "    static void above() { s = x; }\n"                    // 3
        "    static void sameLine() { i = -7; } // expect: -7\n"  // 4
        "    static void closing() {\n"                           // 5
        "        z = true;\n"                                     // 6
        "    } // expect: true\n"                                 // 7
        "    // expect: 1\n"                                      // 8
        "    int notAMethod;\n"                                   // 9
        "    int y = 0; // expect: 2\n"                           // 10
        "    // expect: \"unterminated\n"                         // 11
        "    static void bad() {}\n"                              // 12
        "}\n");
    std::vector<JavaCase> cases = parseJavaCases(source, "lang", "T");
    struct Expected {
        const char *method;
        int line;
        char field;
        std::string text;
        Var value;
    };
    const Expected expected[] = {
        {"above", 2, 's', std::string("a\tb\0\"", 5), 0},
        {"sameLine", 4, 'i', "", -7},
        {"closing", 7, 'z', "", 1},
        {"unparsed_line_8", 8, 'i', "", 1},
        {"unparsed_line_10", 10, 'i', "", 2},
        {"unparsed_line_11", 11, 's', "", 0},
    };
    ASSERT_EQ(cases.size(), std::size(expected));
    for (size_t k = 0; k < cases.size(); k++) {
        SCOPED_TRACE(expected[k].method);
        EXPECT_EQ(cases[k].method, expected[k].method);
        EXPECT_EQ(cases[k].line, expected[k].line);
        EXPECT_EQ(cases[k].folder, "lang");
        EXPECT_EQ(cases[k].cls, "T");
        EXPECT_EQ(cases[k].field, expected[k].field);
        if (expected[k].field == 's' && cases[k].method == "above") {
            EXPECT_EQ(cases[k].text, expected[k].text);
        }
        if (expected[k].field != 's') {
            EXPECT_EQ(cases[k].value, expected[k].value);
        }
    }
}

// What the C library prints for "%f", with the special texts the VM's conversion uses.
std::string cText(float f) {
    if (std::isnan(f)) return "NaN";
    if (std::isinf(f)) return f < 0 ? "-Inf" : "Inf";
    if (f == 0) return "0.000000";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", static_cast<double>(f));
    return buf;
}

TEST(FloatText, MatchesTheCLibrary) {
    std::vector<float> values = {
        1.5f,
        -0.25f,
        0.1f,
        0.9999999f,  // the last carries into the integer digits
        -0.0f,
        0.0f,
        1.0f,
        10.0f,
        999999.9f,
        16777216.0f,
        123456.789f,
        std::numeric_limits<float>::max(),
        std::numeric_limits<float>::min(),
        std::numeric_limits<float>::denorm_min(),
        -1e-9f,
        5e-7f,
        4e-7f,
        std::ldexp(1.0f, -21),  // 0.000000476837..., above half of the last decimal
        std::ldexp(1.0f, -7),   // 0.0078125: an exact tie, kept even (0.007812)
        std::ldexp(3.0f, -7),   // 0.0234375: an exact tie, rounded up to even (0.023438)
        std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::quiet_NaN()};
    // And a fixed spread of bit patterns over all exponents.
    uint32_t seed = 12345;
    for (int k = 0; k < 150; k++) {
        seed = seed * 1103515245u + 12345u;
        uint32_t bits = (seed & 0x807FFFFFu) | ((static_cast<uint32_t>(k) * 255 / 150) << 23);
        values.push_back(std::bit_cast<float>(bits));
    }

    TestVm vm({fixturePath("lang.tsk")});
    for (float f : values) {
        ASSERT_TRUE(vm.runStatic("StringTest", "floatText", "(F)V", {floatToVar(f)}));
        ASSERT_STREQ(vm.errorMessage(), "");
        EXPECT_EQ(vm.staticString("StringTest", "s"), cText(f))
            << "bits 0x" << std::hex << std::bit_cast<uint32_t>(f);
    }
}

}  // namespace
