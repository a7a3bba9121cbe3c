// Toolkit logic without a window, run as Java through the VM: every case of
// tests/java/toolkit/ToolkitCases.java against its "expect:" comment.
#include <gtest/gtest.h>

#include "java_cases.h"

namespace {

class ToolkitCase : public testing::TestWithParam<JavaCase> {};

TEST_P(ToolkitCase, GivesItsExpectedResult) {
    expectJavaCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Toolkit, ToolkitCase,
                         testing::ValuesIn(loadJavaCases("toolkit", "ToolkitCases")), javaCaseName);

}  // namespace
