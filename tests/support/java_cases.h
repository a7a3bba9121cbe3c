// Java test cases with their expectations beside them, shared by every suite that runs them: in
// tests/java/<folder>/<Class>.java a static no-argument method "static void name() {" leaves its
// result in the static field s (String), i (int) or z (boolean), and a comment "// expect: value"
// gives the result: a quoted text, an integer, true or false.
//
// The comment stands either on a line of its own right above the method, or after code on the
// method's first line or on the line that closes it.
#pragma once

#include <gtest/gtest.h>

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "state/types.h"

struct JavaCase {
    std::string folder;
    std::string cls;
    std::string method;
    int line = 0;  // the line of the expectation
    char field = 's';
    std::string text;
    Var value = 0;
};

// Names a case in test output by its source line and method.
void PrintTo(const JavaCase &c, std::ostream *os);

// The cases of one class, in source order. An expectation that does not parse, or that belongs
// to no method, becomes a case named unparsed_line_N, which fails.
std::vector<JavaCase> loadJavaCases(const std::string &folder, const std::string &cls);

// The same from Java source text read from `in`, for the class `cls` of the archive `folder`.
std::vector<JavaCase> parseJavaCases(std::istream &in, const std::string &folder,
                                     const std::string &cls);

// Runs one case in a fresh VM on the archive of its folder and checks its result.
void expectJavaCase(const JavaCase &c);

// The case's method name, for test names.
std::string javaCaseName(const testing::TestParamInfo<JavaCase> &info);
