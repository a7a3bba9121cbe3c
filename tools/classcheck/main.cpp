// mivo-classcheck: reads compiled class files and reports what compiles but cannot run on
// Mivo (long and double, throw, catch, class literals), each as "SOURCE:LINE: message" with
// SOURCE the package path and the class's source file. The application kit runs it after
// compiling and writes no archive when it reports anything. It also warns, on standard error and
// without failing, about a main window class that Mivo cannot start (no constructor without
// arguments).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char kLong[] = "long is not supported: use int (32 bits)";
const char kDouble[] = "double is not supported: use float";
const char kThrow[] =
    "throw is not supported, there are no exceptions: report a failure through a result "
    "(false, -1 or null)";
const char kCatch[] =
    "catch is not supported, nothing is ever thrown so it would never run: check the results "
    "of the calls instead (finally is fine)";
const char kClassLiteral[] =
    "class literals (Name.class) are not supported, there are no Class objects: use the "
    "class's name as a String";

struct Finding {
    std::string source;
    int line;
    std::string message;
    bool operator<(const Finding &o) const {
        return std::tie(source, line, message) < std::tie(o.source, o.line, o.message);
    }
};

// What the main window warning needs of a class: its place in the hierarchy and its
// constructors.
struct ClassSummary {
    std::string name;  // with slashes
    std::string super;
    std::string source;
    bool instantiable = false;  // neither abstract nor an interface
    bool noArgConstructor = false;
    int constructorLine = 0;  // the first line of its first constructor, 0 when unknown
};

constexpr const char *kMainWindow = "mivo/ui/MainWindow";

// A class file that may be damaged: every read is checked, and a failed one makes the whole
// file unreadable (reported once, not guessed at).
class ClassFile {
  public:
    explicit ClassFile(std::vector<uint8_t> bytes) : b_(std::move(bytes)) {}

    bool parse(std::set<Finding> &findings, ClassSummary &summary);

  private:
    struct Constant {
        uint8_t tag = 0;
        size_t at = 0;  // offset of the bytes after the tag
    };

    bool need(size_t pos, size_t n) const { return pos <= b_.size() && n <= b_.size() - pos; }
    uint16_t u16(size_t pos) const { return static_cast<uint16_t>(b_[pos] << 8 | b_[pos + 1]); }
    uint32_t u32(size_t pos) const { return static_cast<uint32_t>(u16(pos)) << 16 | u16(pos + 2); }
    std::string utf(uint16_t index) const;
    std::string className(uint16_t classIndex) const;
    std::string refPart(uint16_t index, int part) const;
    std::string refName(uint16_t index) const { return refPart(index, 0); }
    std::string refDescriptor(uint16_t index) const { return refPart(index, 1); }
    bool checkCode(size_t at, uint32_t length, const std::string &method,
                   std::vector<std::pair<uint32_t, const char *>> &uses, size_t &lineTable);

    std::vector<uint8_t> b_;
    std::vector<Constant> pool_;
};

std::string ClassFile::utf(uint16_t index) const {
    if (index == 0 || index >= pool_.size() || pool_[index].tag != 1) return "";
    const size_t at = pool_[index].at;
    return std::string(reinterpret_cast<const char *>(&b_[at + 2]), u16(at));
}

std::string ClassFile::className(uint16_t index) const {
    if (index == 0 || index >= pool_.size() || pool_[index].tag != 7) return "";
    return utf(u16(pool_[index].at));
}

// Part `part` (0 the name, 1 the descriptor) of the NameAndType of a field or method
// reference constant; "" when the constant is none.
std::string ClassFile::refPart(uint16_t index, int part) const {
    if (index == 0 || index >= pool_.size()) return "";
    const Constant &c = pool_[index];
    if (c.tag < 9 || c.tag > 11) return "";
    const uint16_t nat = u16(c.at + 2);
    if (nat == 0 || nat >= pool_.size() || pool_[nat].tag != 12) return "";
    return utf(u16(pool_[nat].at + 2 * part));
}

// What a descriptor's types need that Mivo lacks: kLong, kDouble or null.
const char *descriptorUse(const std::string &descriptor) {
    bool inClassName = false;
    for (char c : descriptor) {
        if (inClassName) {
            inClassName = c != ';';
        } else if (c == 'L') {
            inClassName = true;
        } else if (c == 'J') {
            return kLong;
        } else if (c == 'D') {
            return kDouble;
        }
    }
    return nullptr;
}

// The long or double instructions, by opcode.
const char *opcodeUse(uint8_t op) {
    // clang-format off
    static constexpr uint8_t kLongOps[] = {
        0x09, 0x0a, 0x16, 0x1e, 0x1f, 0x20, 0x21, 0x2f, 0x37, 0x3f, 0x40, 0x41, 0x42, 0x50,
        0x61, 0x65, 0x69, 0x6d, 0x71, 0x75, 0x79, 0x7b, 0x7d, 0x7f, 0x81, 0x83, 0x85, 0x88,
        0x89, 0x8a, 0x8c, 0x8f, 0x94, 0xad};
    static constexpr uint8_t kDoubleOps[] = {
        0x0e, 0x0f, 0x18, 0x26, 0x27, 0x28, 0x29, 0x31, 0x39, 0x47, 0x48, 0x49, 0x4a, 0x52,
        0x63, 0x67, 0x6b, 0x6f, 0x73, 0x77, 0x87, 0x8d, 0x8e, 0x90, 0x97, 0x98, 0xaf};
    // clang-format on
    for (uint8_t o : kLongOps) {
        if (o == op) return kLong;
    }
    for (uint8_t o : kDoubleOps) {
        if (o == op) return kDouble;
    }
    return nullptr;
}

// The length of the instruction at `pc` (0 when it cannot be decoded).
size_t instructionLength(const std::vector<uint8_t> &b, size_t start, size_t pc, size_t end) {
    // Lengths of the fixed-size instructions; 0 for the switches and wide, measured below.
    // clang-format off
    static constexpr uint8_t kLengths[256] = {
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x00
        2, 3, 2, 3, 3, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1,  // 0x10: bipush .. ldc2_w, indexed loads
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x20
        1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1,  // 0x30: indexed stores
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x40
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x50
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x60
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x70
        1, 1, 1, 1, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x80: iinc
        1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 3, 3, 3, 3, 3,  // 0x90: branches
        3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 0, 0, 1, 1, 1, 1,  // 0xa0: goto, jsr, ret, switches
        1, 1, 3, 3, 3, 3, 3, 3, 3, 5, 0, 3, 2, 3, 1, 1,  // 0xb0: fields, invokes, new
        3, 3, 1, 1, 0, 4, 3, 3, 5, 5, 1, 1, 1, 1, 1, 1,  // 0xc0: casts, monitors, wide
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0xd0
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0xe0
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0xf0
    };
    // clang-format on
    const uint8_t op = b[pc];
    auto s32 = [&](size_t p) -> int64_t {
        return static_cast<int32_t>(static_cast<uint32_t>(b[p]) << 24 | b[p + 1] << 16 |
                                    b[p + 2] << 8 | b[p + 3]);
    };
    if (op == 0xaa || op == 0xab) {
        size_t p = pc + 1;
        while ((p - start) % 4 != 0) p++;
        if (p + 12 > end) return 0;
        if (op == 0xaa) {
            const int64_t low = s32(p + 4), high = s32(p + 8);
            if (high < low || high - low > 65535) return 0;
            return p + 12 + 4 * static_cast<size_t>(high - low + 1) - pc;
        }
        const int64_t pairs = s32(p + 4);
        if (pairs < 0 || pairs > 65535) return 0;
        return p + 8 + 8 * static_cast<size_t>(pairs) - pc;
    }
    if (op == 0xc4) {
        if (pc + 1 >= end) return 0;
        return b[pc + 1] == 0x84 ? 6 : 4;
    }
    return kLengths[op];
}

bool ClassFile::checkCode(size_t at, uint32_t length, const std::string &method,
                          std::vector<std::pair<uint32_t, const char *>> &uses, size_t &lineTable) {
    if (length < 12) return false;
    const uint32_t codeLength = u32(at + 4);
    if (codeLength > length - 12) return false;
    const size_t start = at + 8, end = start + codeLength;
    size_t p = end;
    if (!need(p, 2)) return false;
    const uint16_t handlers = u16(p);
    p += 2;
    if (!need(p, 8u * handlers + 2)) return false;
    // Locals that a catch-all handler (finally, synchronized) saves its exception in: an athrow
    // right after loading one of them passes the exception on and is no throw of the user's.
    std::set<uint32_t> rethrown;
    // Handlers a compiler writes for a class literal (catching ClassNotFoundException from
    // Class.forName): the literal is reported, not its handler or the throw in it.
    std::set<uint32_t> literalHandlers;
    for (uint16_t i = 0; i < handlers; i++, p += 8) {
        const uint16_t handlerPc = u16(p + 4);
        const uint16_t catchType = u16(p + 6);
        if (catchType != 0) {
            if (className(catchType) == "java/lang/ClassNotFoundException") {
                literalHandlers.insert(handlerPc);
            } else {
                uses.emplace_back(handlerPc, kCatch);
            }
        } else if (handlerPc < codeLength) {
            const uint8_t op = b_[start + handlerPc];
            if (op == 0x3a && handlerPc + 1u < codeLength)
                rethrown.insert(b_[start + handlerPc + 1]);
            if (op >= 0x4b && op <= 0x4e) rethrown.insert(op - 0x4bu);
        }
    }
    const bool literalHelper = method == "class$";
    int64_t previousLoad = -1;
    uint8_t previousOp = 0;
    bool inLiteralHandler = false;
    for (size_t pc = start; pc < end;) {
        const size_t n = instructionLength(b_, start, pc, end);
        if (n == 0 || n > end - pc) return false;
        const uint8_t op = b_[pc];
        const auto offset = static_cast<uint32_t>(pc - start);
        if (literalHandlers.count(offset)) inLiteralHandler = true;
        const char *use = opcodeUse(op);
        if (op == 0x14) {  // ldc2_w: a long or a double constant
            const uint16_t index = u16(pc + 1);
            if (index < pool_.size()) use = pool_[index].tag == 5 ? kLong : kDouble;
        } else if (op == 0xbc) {  // newarray of double (7) or long (11)
            use = b_[pc + 1] == 11 ? kLong : b_[pc + 1] == 7 ? kDouble : nullptr;
        } else if (op >= 0xb2 && op <= 0xb9) {
            use = descriptorUse(refDescriptor(u16(pc + 1)));
            // The compiler's helper for literals, or Class.forName, which it calls in place.
            if (op == 0xb8 &&
                refDescriptor(u16(pc + 1)) == "(Ljava/lang/String;)Ljava/lang/Class;" &&
                (refName(u16(pc + 1)) == "class$" || refName(u16(pc + 1)) == "forName")) {
                use = kClassLiteral;
            }
        } else if (op == 0x12 || op == 0x13) {  // ldc of a class: a newer compiler's literal
            const uint16_t index = op == 0x12 ? b_[pc + 1] : u16(pc + 1);
            if (index < pool_.size() && pool_[index].tag == 7) use = kClassLiteral;
        } else if (op == 0xbf) {
            // A rethrow: after a catch-all handler's saved exception, or after monitorexit
            // (a synchronized block's handler keeps the exception on the stack).
            const bool rethrow =
                previousOp == 0xc3 ||
                (previousLoad >= 0 && rethrown.count(static_cast<uint32_t>(previousLoad)));
            if (!rethrow && !literalHelper && !inLiteralHandler) use = kThrow;
            inLiteralHandler = false;
        } else if (op == 0xc4 && opcodeUse(b_[pc + 1])) {
            use = opcodeUse(b_[pc + 1]);
        }
        if (use && !(literalHelper && use == kCatch)) uses.emplace_back(offset, use);
        previousLoad = op == 0x19 ? b_[pc + 1] : (op >= 0x2a && op <= 0x2d) ? op - 0x2a : -1;
        previousOp = op;
        pc += n;
    }
    if (literalHelper) {
        // The compiler's own helper for class literals: its catch is not the user's.
        uses.erase(std::remove_if(uses.begin(), uses.end(),
                                  [](const auto &u) { return u.second == kCatch; }),
                   uses.end());
    }
    // The line table, for the caller to turn offsets into lines.
    lineTable = 0;
    if (!need(p, 2)) return false;
    const uint16_t attributes = u16(p);
    p += 2;
    for (uint16_t i = 0; i < attributes; i++) {
        if (!need(p, 6)) return false;
        const uint32_t size = u32(p + 2);
        if (!need(p + 6, size)) return false;
        if (utf(u16(p)) == "LineNumberTable" && size >= 2 && 2u + 4u * u16(p + 6) <= size) {
            lineTable = p + 6;
        }
        p += 6 + size;
    }
    return true;
}

bool ClassFile::parse(std::set<Finding> &findings, ClassSummary &summary) {
    if (!need(0, 10) || u32(0) != 0xCAFEBABE) return false;
    const uint16_t count = u16(8);
    pool_.assign(count, Constant{});
    size_t p = 10;
    for (uint16_t i = 1; i < count; i++) {
        if (!need(p, 1)) return false;
        const uint8_t tag = b_[p];
        pool_[i] = Constant{tag, p + 1};
        size_t size;
        switch (tag) {
            case 1:
                if (!need(p + 1, 2)) return false;
                size = 2 + u16(p + 1);
                break;
            case 3:
            case 4:
            case 9:
            case 10:
            case 11:
            case 12:
            case 18:
                size = 4;
                break;
            case 5:
            case 6:
                size = 8;
                break;
            case 7:
            case 8:
            case 16:
            case 19:
            case 20:
                size = 2;
                break;
            case 15:
                size = 3;
                break;
            default:
                return false;
        }
        if (!need(p + 1, size)) return false;
        p += 1 + size;
        if (tag == 5 || tag == 6) i++;
    }
    if (!need(p, 8)) return false;
    const std::string thisName = className(u16(p + 2));
    summary.name = thisName;
    summary.super = className(u16(p + 4));
    summary.instantiable = (u16(p) & 0x0600) == 0;  // ACC_INTERFACE, ACC_ABSTRACT
    p += 6;
    p += 2 + 2 * static_cast<size_t>(u16(p));
    struct MethodUses {
        std::vector<std::pair<uint32_t, const char *>> uses;
        size_t lineTable;
    };
    std::vector<MethodUses> methods;
    for (int list = 0; list < 2; list++) {
        if (!need(p, 2)) return false;
        const uint16_t members = u16(p);
        p += 2;
        for (uint16_t m = 0; m < members; m++) {
            if (!need(p, 8)) return false;
            const std::string name = utf(u16(p + 2));
            const bool constructor = list == 1 && name == "<init>";
            if (constructor && utf(u16(p + 4)) == "()V") summary.noArgConstructor = true;
            const uint16_t attributes = u16(p + 6);
            p += 8;
            MethodUses found{{}, 0};
            for (uint16_t a = 0; a < attributes; a++) {
                if (!need(p, 6)) return false;
                const uint32_t size = u32(p + 2);
                if (!need(p + 6, size)) return false;
                if (list == 1 && utf(u16(p)) == "Code" &&
                    !checkCode(p + 6, size, name, found.uses, found.lineTable)) {
                    return false;
                }
                p += 6 + size;
            }
            if (constructor && summary.constructorLine == 0 && found.lineTable) {
                const uint16_t entries = u16(found.lineTable);
                for (uint16_t e = 0; e < entries; e++) {
                    const int line = u16(found.lineTable + 2 + 4u * e + 2);
                    if (summary.constructorLine == 0 || line < summary.constructorLine)
                        summary.constructorLine = line;
                }
            }
            if (!found.uses.empty()) methods.push_back(std::move(found));
        }
    }
    std::string source;
    if (need(p, 2)) {
        const uint16_t attributes = u16(p);
        p += 2;
        for (uint16_t a = 0; a < attributes && need(p, 6); a++) {
            const uint32_t size = u32(p + 2);
            if (!need(p + 6, size)) break;
            if (utf(u16(p)) == "SourceFile" && size == 2) source = utf(u16(p + 6));
            p += 6 + size;
        }
    }
    // Named as the compiler would find the source: the package's folders and the file.
    const size_t slash = thisName.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : thisName.substr(0, slash + 1);
    if (source.empty()) source = thisName.substr(folder.size()) + ".java";
    source = folder + source;
    summary.source = source;
    for (const MethodUses &m : methods) {
        for (const auto &[offset, message] : m.uses) {
            int line = 0;
            if (m.lineTable) {
                uint32_t best = 0;
                const uint16_t entries = u16(m.lineTable);
                for (uint16_t e = 0; e < entries; e++) {
                    const size_t at = m.lineTable + 2 + 4u * e;
                    const uint16_t startPc = u16(at);
                    if (startPc <= offset && (line == 0 || startPc >= best)) {
                        best = startPc;
                        line = u16(at + 2);
                    }
                }
            }
            findings.insert({source, line, message});
        }
    }
    return true;
}

// Whether `c` extends the main window class, directly or through classes of the application.
bool isMainWindow(const ClassSummary &c, const std::map<std::string, ClassSummary> &classes) {
    std::string super = c.super;
    for (size_t depth = 0; depth <= classes.size(); depth++) {
        if (super == kMainWindow) return true;
        auto next = classes.find(super);
        if (next == classes.end()) return false;
        super = next->second.super;
    }
    return false;  // a cycle, which no compiler writes
}

// A main window class is started with its constructor without arguments: one without it
// compiles, but the VM refuses to start it.
void warnAboutMainWindows(const std::map<std::string, ClassSummary> &classes) {
    for (const auto &[name, c] : classes) {
        if (!c.instantiable || c.noArgConstructor || !isMainWindow(c, classes)) continue;
        std::string dotted = name;
        std::replace(dotted.begin(), dotted.end(), '/', '.');
        const std::string simple = name.substr(name.rfind('/') + 1);
        std::fprintf(stderr,
                     "%s:%d: warning: main window class %s has no constructor without "
                     "arguments, so Mivo cannot start it: add one, as in public %s() { ... }\n",
                     c.source.c_str(), c.constructorLine, dotted.c_str(), simple.c_str());
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mivo-classcheck CLASS_FOLDER_OR_FILE...\n");
        return 2;
    }
    std::vector<fs::path> files;
    for (int i = 1; i < argc; i++) {
        std::error_code ec;
        if (fs::is_directory(argv[i], ec)) {
            for (const auto &entry : fs::recursive_directory_iterator(argv[i], ec)) {
                if (entry.is_regular_file() && entry.path().extension() == ".class") {
                    files.push_back(entry.path());
                }
            }
        } else {
            files.emplace_back(argv[i]);
        }
    }
    std::sort(files.begin(), files.end());
    std::set<Finding> findings;
    std::map<std::string, ClassSummary> classes;
    bool unreadable = false;
    for (const fs::path &file : files) {
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        std::set<Finding> found;
        ClassSummary summary;
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "mivo-classcheck: cannot read %s\n", file.c_str());
            unreadable = true;
        } else if (!ClassFile(std::move(bytes)).parse(found, summary)) {
            std::fprintf(stderr, "mivo-classcheck: %s is not a class file it can read\n",
                         file.c_str());
            unreadable = true;
        } else {
            classes[summary.name] = summary;
        }
        findings.insert(found.begin(), found.end());
    }
    warnAboutMainWindows(classes);
    for (const Finding &f : findings) {
        std::printf("%s:%d: %s\n", f.source.c_str(), f.line, f.message.c_str());
    }
    return findings.empty() && !unreadable ? 0 : 1;
}
