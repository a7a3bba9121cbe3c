// The containers of mivo.util (object vector, int vector, String-keyed hash table), run as Java
// through the VM: every case of tests/java/system/UtilTest.java against its "expect:" comment.
#include <gtest/gtest.h>

#include "java_cases.h"

namespace {

class UtilCase : public testing::TestWithParam<JavaCase> {};

TEST_P(UtilCase, GivesItsExpectedResult) {
    expectJavaCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Util, UtilCase, testing::ValuesIn(loadJavaCases("system", "UtilTest")),
                         javaCaseName);

TEST(UtilCases, AreFoundInTheJavaSource) {
    EXPECT_GT(loadJavaCases("system", "UtilTest").size(), 30u);
}

}  // namespace
