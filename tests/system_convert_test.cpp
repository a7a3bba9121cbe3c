// mivo.sys.Convert: the parsing and formatting tables run as Java through the VM, plus what
// Java source cannot express (booleans other than 0 and 1) and the float text area's size.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "java_cases.h"
#include "natives/system/convert.h"
#include "vm_fixture.h"

namespace {

class ConvertCase : public testing::TestWithParam<JavaCase> {};

TEST_P(ConvertCase, GivesItsExpectedResult) {
    expectJavaCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Convert, ConvertCase,
                         testing::ValuesIn(loadJavaCases("system", "ConvertTest")), javaCaseName);

TEST(ConvertCases, AreFoundInTheJavaSource) {
    EXPECT_GT(loadJavaCases("system", "ConvertTest").size(), 40u);
}

// A boolean cell is true whenever it is not 0; compiled Java only ever passes 0 or 1.
TEST(ConvertBooleanToString, AnyNonZeroCellIsTrue) {
    TestVm vm;
    const struct {
        Var cell;
        const char *text;
    } cases[] = {{1, "true"}, {-1, "true"}, {2, "true"}, {0, "false"}};
    for (const auto &c : cases) {
        Var args[1] = {c.cell};
        EXPECT_EQ(TestVm::text(static_cast<ObjectRef>(ConvertBooleanToString(args))), c.text)
            << c.cell;
    }
}

// Every float's "%f" text must fit the text area: walk the magnitudes up to the largest float,
// positive and negative, and compare with the C library.
TEST(FormatFloat, FitsTheTextAreaForEveryMagnitude) {
    char text[kFloatTextBytes];
    for (float magnitude = FLT_MIN; std::isfinite(magnitude); magnitude *= 2) {
        for (float f : {magnitude, -magnitude, std::nextafter(magnitude * 2, 0.0f)}) {
            std::memset(text, 'x', sizeof text);
            int length = formatFloat(f, text);
            char expected[128];
            std::snprintf(expected, sizeof expected, "%f", static_cast<double>(f));
            ASSERT_LT(length, static_cast<int>(kFloatTextBytes)) << expected;
            EXPECT_STREQ(text, expected);
        }
    }
    EXPECT_EQ(formatFloat(FLT_MAX, text), 46);
    EXPECT_EQ(formatFloat(-FLT_MAX, text), 47);
}

}  // namespace
