// Reading and running the Java test cases of tests/java (see java_cases.h).
#include "java_cases.h"

#include <cctype>
#include <fstream>
#include <optional>

#include "vm_fixture.h"

namespace {

// The text of a quoted expectation, with the escapes \n, \t, \0, \\ and \".
std::string unquote(const std::string &quoted, bool *ok) {
    // ok holds only when quoted starts and ends with a quote; the loop then covers the characters
    // between them. A backslash right before the closing quote reads as '?', so "a\" fails, as
    // does any unknown escape; the caller then marks the case unparsed.
    std::string out;
    *ok = quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"';
    for (size_t i = 1; *ok && i + 1 < quoted.size(); i++) {
        char c = quoted[i];
        if (c == '\\') {
            switch (i + 2 < quoted.size() ? quoted[++i] : '?') {
                case 'n':
                    c = '\n';
                    break;
                case 't':
                    c = '\t';
                    break;
                case '0':
                    c = '\0';
                    break;
                case '\\':
                    c = '\\';
                    break;
                case '"':
                    c = '"';
                    break;
                default:
                    *ok = false;
            }
        }
        out.push_back(c);
    }
    return out;
}

// The method a line starts to define, "static void name() {", or "".
std::string methodStartedOn(const std::string &line) {
    // Uses the first "static void " on the line and requires "() {" right after the identifier:
    // "static void add_one() {" gives add_one, and "static void f(int x) {" gives "".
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

// Allows one leading minus and needs at least one digit, so "" and "-" are not decimal.
bool isDecimal(const std::string &text) {
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); i++) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

// The case of an expectation written on line n for `method` ("" when it belongs to none).
JavaCase makeCase(const std::string &folder, const std::string &cls, const std::string &method,
                  int n, const std::string &value) {
    // ok starts out false when there is no method, so an expectation outside any method is always
    // unparsed. true and false set field 'z', decimals set 'i', and anything else is parsed as
    // quoted text with field left at 's'.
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
        c.text = unquote(value, &ok);
    }
    // The name holds the line, so it is unique, and expectJavaCase fails on this prefix.
    if (!ok) c.method = "unparsed_line_" + std::to_string(n);
    return c;
}

}  // namespace

void PrintTo(const JavaCase &c, std::ostream *os) {
    *os << c.cls << ".java:" << c.line << " " << c.method;
}

std::vector<JavaCase> parseJavaCases(std::istream &in, const std::string &folder,
                                     const std::string &cls) {
    const std::string marker = "// expect: ";
    std::vector<JavaCase> cases;
    std::string line;
    // Cleared once an expectation uses it, so a second trailing expectation with no new method in
    // between gets "" and is unparsed.
    std::string method;  // the method that still waits for its expectation
    std::optional<std::pair<int, std::string>> above;  // an expectation for the next line
    for (int n = 1; std::getline(in, line); n++) {
        std::string started = methodStartedOn(line);
        // The line below an expectation of its own is used at once, whether or not it starts a
        // method, and method is cleared: a trailing expectation on that same line then belongs to
        // no method.
        if (above) {
            // The line right below an expectation of its own must start the method.
            cases.push_back(makeCase(folder, cls, started, above->first, above->second));
            above.reset();
            method.clear();
        } else if (!started.empty()) {
            method = started;
        }
        // Every line is searched, so "static void f() { i = 3; } // expect: 3" works on one line:
        // method is set above and used just below.
        size_t at = line.find(marker);
        if (at == std::string::npos) continue;
        std::string value = line.substr(at + marker.size());
        // The expectation stands on its own line when the marker is the first character that is
        // not a space or tab.
        if (line.find_first_not_of(" \t") == at) {
            above.emplace(n, value);
        } else {
            cases.push_back(makeCase(folder, cls, method, n, value));
            method.clear();
        }
    }
    // An own-line expectation on the last line has nothing below it, so it becomes unparsed.
    if (above) cases.push_back(makeCase(folder, cls, "", above->first, above->second));
    return cases;
}

std::vector<JavaCase> loadJavaCases(const std::string &folder, const std::string &cls) {
    // A file that cannot be opened makes getline fail at once, giving no cases.
    std::ifstream in(std::string(MIVO_SOURCE_DIR) + "/tests/java/" + folder + "/" + cls + ".java");
    return parseJavaCases(in, folder, cls);
}

void expectJavaCase(const JavaCase &c) {
    // rfind with position 0 checks for the prefix only.
    ASSERT_EQ(c.method.rfind("unparsed_line_", 0), std::string::npos)
        << c.cls << ".java:" << c.line << ": expectation not understood";
    TestVm vm({fixturePath(c.folder + ".tsk")});
    ASSERT_TRUE(vm.runStatic(c.cls.c_str(), c.method.c_str())) << c.cls << "." << c.method;
    ASSERT_STREQ(vm.errorMessage(), "") << c.cls << ".java:" << c.line;
    // The field was chosen from the form of the value: 's' reads the String field s, 'i' the field
    // i, and anything else the boolean field z with descriptor "Z".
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

// Unparsed cases are named unparsed_line_N, so they differ from one another.
std::string javaCaseName(const testing::TestParamInfo<JavaCase> &info) {
    return info.param.method;
}
