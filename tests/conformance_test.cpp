// Java programs compiled with ecj run on Mivo and on the JDK from the same class files; where the
// two machines are meant to agree (integer arithmetic, conversions, control flow, objects,
// arrays, strings) their outputs must be identical.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "archive_support.h"
#include "vm_fixture.h"

namespace {

const char *const kKernels[] = {"KArith", "KControl", "KObjects", "KArrays", "KStrings", "KTypes"};

std::map<std::string, std::string> runOracle() {
    std::vector<std::string> args = {"-Xint", "-cp", fixturePath("fixture_conformance.classes"),
                                     std::string(MIVO_SOURCE_DIR) + "/tests/oracle/Oracle.java"};
    for (const char *k : kKernels) args.push_back(k);
    ProcessResult r = runProcess("/usr/bin/java", args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::string> out;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        size_t tab = line.find('\t');
        if (tab != std::string::npos) out[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return out;
}

TEST(Conformance, KernelsAgreeWithTheJdk) {
    std::map<std::string, std::string> expected = runOracle();
    ASSERT_EQ(expected.size(), std::size(kKernels)) << "the JDK did not run every kernel";
    for (const char *k : kKernels) {
        TestVm vm({fixturePath("conformance.tsk")});
        ASSERT_TRUE(vm.runStatic(k, "run")) << k;
        EXPECT_STREQ(vm.errorMessage(), "") << k;
        EXPECT_EQ(vm.staticString(k, "out"), expected[k]) << k;
    }
}

}  // namespace
