// Java test cases with their expectations beside them: in tests/java/<folder>/<Class>.java, a
// static no-argument method "static void name() {" leaves its result in the static field s
// (String), i (int) or z (boolean), and a comment "// expect: value" on the same line or on the
// line that closes the method gives the result: a quoted text, an integer, true or false.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "vm_fixture.h"

struct JavaCase {
    std::string folder;
    std::string cls;
    std::string method;
    int line = 0;
    char field = 's';
    std::string text;
    Var value = 0;
};

// Names a case in test output by its class and method.
inline void PrintTo(const JavaCase &c, std::ostream *os) {
    *os << c.cls << "." << c.method;
}

inline std::string unquoteExpectation(const std::string &quoted, bool *ok) {
    std::string out;
    *ok = quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"';
    for (size_t i = 1; *ok && i + 1 < quoted.size(); i++) {
        char c = quoted[i];
        if (c == '\\') {
            c = i + 2 < quoted.size() ? quoted[++i] : '?';
            if (c == 'n') {
                c = '\n';
            } else if (c != '\\' && c != '"') {
                *ok = false;
            }
        }
        out.push_back(c);
    }
    return out;
}

// The method a line starts to define, "static void name() {", or "".
inline std::string javaCaseMethodName(const std::string &line) {
    const std::string head = "static void ";
    size_t start = line.find(head);
    if (start == std::string::npos) return "";
    start += head.size();
    size_t end = start;
    while (end < line.size() &&
           (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_')) {
        end++;
    }
    if (end == start || line.compare(end, 4, "() {") != 0) return "";
    return line.substr(start, end - start);
}

inline bool isDecimal(const std::string &text) {
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); i++) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

// The cases of one class, in source order. An expectation that does not parse, or that follows
// no method, becomes a case named unparsed_line_N, which fails.
inline std::vector<JavaCase> loadJavaCases(const std::string &folder, const std::string &cls) {
    std::vector<JavaCase> cases;
    std::ifstream in(std::string(MIVO_SOURCE_DIR) + "/tests/java/" + folder + "/" + cls + ".java");
    std::string line, method;
    for (int n = 1; std::getline(in, line); n++) {
        std::string name = javaCaseMethodName(line);
        if (!name.empty()) method = name;
        size_t expect = line.find("// expect: ");
        if (expect == std::string::npos) continue;
        std::string value = line.substr(expect + 11);
        JavaCase c;
        c.folder = folder;
        c.cls = cls;
        c.method = method;
        c.line = n;
        bool ok = !method.empty();
        if (value == "true" || value == "false") {
            c.field = 'z';
            c.value = value == "true";
        } else if (isDecimal(value)) {
            c.field = 'i';
            c.value = static_cast<Var>(std::stoll(value));
        } else {
            c.text = unquoteExpectation(value, &ok);
        }
        if (!ok) c.method = "unparsed_line_" + std::to_string(n);
        cases.push_back(c);
        method.clear();
    }
    return cases;
}

// Runs one case in a fresh VM on the archive of its folder and checks its result.
inline void expectJavaCase(const JavaCase &c) {
    ASSERT_EQ(c.method.rfind("unparsed_line_", 0), std::string::npos)
        << c.cls << ".java:" << c.line << ": expectation not understood";
    TestVm vm({fixturePath(c.folder + ".tsk")});
    ASSERT_TRUE(vm.runStatic(c.cls.c_str(), c.method.c_str())) << c.cls << "." << c.method;
    ASSERT_STREQ(vm.errorMessage(), "") << c.cls << ".java:" << c.line;
    switch (c.field) {
        case 's':
            EXPECT_EQ(vm.staticString(c.cls.c_str(), "s"), c.text) << c.cls << ".java:" << c.line;
            break;
        case 'i':
            EXPECT_EQ(vm.staticVar(c.cls.c_str(), "i"), c.value) << c.cls << ".java:" << c.line;
            break;
        default:
            EXPECT_EQ(vm.staticVar(c.cls.c_str(), "z", "Z"), c.value)
                << c.cls << ".java:" << c.line;
            break;
    }
}

inline std::string javaCaseName(const testing::TestParamInfo<JavaCase> &info) {
    return info.param.method;
}
