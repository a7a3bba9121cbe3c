// The class library's String and StringBuffer, run by the VM: every case of the Java programs in
// tests/java/lang (archive lang.tsk), checked against the "expect:" comment above it, and the
// float-to-text conversion against the C library's "%f".
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "vm_fixture.h"

namespace {

// One case: a static ()V method of `cls` whose result lands in s (text), i (int) or z (boolean).
struct JavaCase {
    std::string cls;
    std::string method;
    int line = 0;
    char field = 's';
    std::string text;
    Var value = 0;
};

// How gtest names a case in its messages.
void PrintTo(const JavaCase &c, std::ostream *os) {
    *os << c.cls << ".java:" << c.line;
}

std::string unescape(const std::string &quoted, bool *ok) {
    std::string out;
    *ok = quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"';
    for (size_t i = 1; *ok && i + 1 < quoted.size(); i++) {
        char c = quoted[i];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        switch (i + 2 < quoted.size() ? quoted[++i] : '?') {
            case 'n':
                out.push_back('\n');
                break;
            case 't':
                out.push_back('\t');
                break;
            case '0':
                out.push_back('\0');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case '"':
                out.push_back('"');
                break;
            default:
                *ok = false;
        }
    }
    return out;
}

constexpr const char *kIdentifierChars =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_$";

bool isNumber(const std::string &t) {
    size_t first = !t.empty() && t[0] == '-' ? 1 : 0;
    return t.size() > first && t.find_first_not_of("0123456789", first) == std::string::npos;
}

// The text after `prefix` when `line`, less its indentation, starts with it.
std::optional<std::string> after(const std::string &line, const std::string &prefix) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, prefix.size(), prefix) != 0) return {};
    return line.substr(at + prefix.size());
}

// The cases of tests/java/lang/<cls>.java: a line "// expect: value" right above the line
// "static void name() ...". An expectation that does not parse is a failed case of its own.
std::vector<JavaCase> loadCases(const std::string &cls) {
    std::vector<JavaCase> cases;
    std::ifstream in(std::string(MIVO_SOURCE_DIR) + "/tests/java/lang/" + cls + ".java");
    std::string line;
    std::optional<std::string> value;
    for (int n = 1; std::getline(in, line); n++) {
        if (!value) {
            value = after(line, "// expect: ");
            continue;
        }
        JavaCase c;
        c.cls = cls;
        c.line = n;
        std::optional<std::string> rest = after(line, "static void ");
        size_t nameEnd = rest ? rest->find("()") : std::string::npos;
        bool ok = nameEnd != std::string::npos && nameEnd > 0 &&
                  rest->find_first_not_of(kIdentifierChars) == nameEnd;
        if (ok) {
            c.method = rest->substr(0, nameEnd);
            if (*value == "true" || *value == "false") {
                c.field = 'z';
                c.value = *value == "true";
            } else if (isNumber(*value)) {
                c.field = 'i';
                c.value = static_cast<Var>(std::stoll(*value));
            } else {
                c.text = unescape(*value, &ok);
            }
        }
        if (!ok) c.method = "unparsed_line_" + std::to_string(n);
        cases.push_back(c);
        value.reset();
    }
    return cases;
}

class LibraryCase : public testing::TestWithParam<JavaCase> {};

TEST_P(LibraryCase, GivesItsExpectedResult) {
    const JavaCase &c = GetParam();
    ASSERT_EQ(c.method.rfind("unparsed_line_", 0), std::string::npos)
        << c.cls << ".java:" << c.line << ": expectation not understood";
    TestVm vm({fixturePath("lang.tsk")});
    ASSERT_TRUE(vm.runStatic(c.cls.c_str(), c.method.c_str())) << c.cls << "." << c.method;
    ASSERT_STREQ(vm.errorMessage(), "") << c.cls << ".java:" << c.line;
    switch (c.field) {
        case 's':
            EXPECT_EQ(vm.staticString(c.cls.c_str(), "s"), c.text);
            break;
        case 'i':
            EXPECT_EQ(vm.staticVar(c.cls.c_str(), "i"), c.value);
            break;
        default:
            EXPECT_EQ(vm.staticVar(c.cls.c_str(), "z", "Z"), c.value);
            break;
    }
}

std::string caseName(const testing::TestParamInfo<JavaCase> &info) {
    return info.param.method;
}

INSTANTIATE_TEST_SUITE_P(String, LibraryCase, testing::ValuesIn(loadCases("StringTest")), caseName);
INSTANTIATE_TEST_SUITE_P(StringBuffer, LibraryCase,
                         testing::ValuesIn(loadCases("StringBufferTest")), caseName);

TEST(LibraryCases, AreFoundInTheJavaSources) {
    // An unreadable source would leave the suites above without a single case.
    EXPECT_FALSE(loadCases("StringTest").empty());
    EXPECT_FALSE(loadCases("StringBufferTest").empty());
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
