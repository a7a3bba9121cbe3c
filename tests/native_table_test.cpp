// The native table: its rows against the native methods that the class library in build/mivo.tsk
// declares, the native hash, the binary search, and the report of a native without a row.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "loader/classes.h"
#include "loader/native_binding.h"
#include "memory/arrays.h"

// The table's search, also used by getNativeMethod.
const NativeMethod *findNativeRow(const NativeMethod *rows, size_t count, uint32_t hash);

namespace {

// A native method named by its class, method name and descriptor. Equality needs all three parts
// equal.
struct NativeName {
    std::string cls;
    std::string method;
    std::string descriptor;

    bool operator==(const NativeName &o) const {
        return std::tie(cls, method, descriptor) == std::tie(o.cls, o.method, o.descriptor);
    }
};

std::string describe(const NativeName &n) {
    return n.cls + "." + n.method + n.descriptor;
}

// Each part is passed with its length, so no terminator is needed.
uint32_t hashOf(const NativeName &n) {
    return nativeHash(n.cls.data(), n.cls.size(), n.method.data(), n.method.size(),
                      n.descriptor.data(), n.descriptor.size());
}

// Reads big-endian numbers and fails the test, instead of reading past the end, on short data.
class Reader {
  public:
    // bytes_ is a reference, so the string passed in must outlive the Reader.
    Reader(const std::string &bytes, size_t pos = 0) : bytes_(bytes), pos_(pos) {}
    bool ok() const { return ok_; }
    size_t pos() const { return pos_; }
    void seek(size_t pos) { pos_ = pos; }
    // Reads width bytes, most significant first: bytes 01 02 with width 2 give 0x0102. Once a read
    // would pass the end, ok_ stays false, and every later read returns 0 without moving.
    uint32_t u(int width) {
        if (!ok_ || pos_ + width > bytes_.size()) {
            ok_ = false;
            return 0;
        }
        uint32_t v = 0;
        for (int i = 0; i < width; i++) v = (v << 8) | static_cast<uint8_t>(bytes_[pos_++]);
        return v;
    }
    // Follows the same rule as u, returning an empty string once a read would pass the end.
    std::string text(size_t n) {
        if (!ok_ || pos_ + n > bytes_.size()) {
            ok_ = false;
            return "";
        }
        std::string t = bytes_.substr(pos_, n);
        pos_ += n;
        return t;
    }
    // Skipping reads through text, so it shares the bounds check and the failure rule.
    void skip(size_t n) { text(n); }

  private:
    const std::string &bytes_;
    size_t pos_;
    bool ok_ = true;
};

// The entries (name, content) of a tesk archive in the plain form.
std::vector<std::pair<std::string, std::string>> archiveEntries(const std::string &bytes) {
    // The plain form is "Tsk1", a 4-byte entry count n, then n + 1 offsets. Entry i runs from
    // offsets[i] to offsets[i + 1] and starts with a 2-byte name length and the name, and the
    // content fills the rest.
    std::vector<std::pair<std::string, std::string>> entries;
    Reader r(bytes);
    EXPECT_EQ(r.text(4), "Tsk1");
    uint32_t n = r.u(4);
    std::vector<uint32_t> offsets;
    // The extra offset marks where the last entry ends.
    for (uint32_t i = 0; i <= n && r.ok(); i++) offsets.push_back(r.u(4));
    for (uint32_t i = 0; i < n && r.ok(); i++) {
        Reader e(bytes, offsets[i]);
        std::string name = e.text(e.u(2));
        // This check comes before the subtraction below, which on size_t would wrap to a huge
        // length.
        if (offsets[i + 1] < e.pos()) {
            ADD_FAILURE() << "entry " << name << " ends before its name";
            break;
        }
        std::string content = e.text(offsets[i + 1] - e.pos());
        EXPECT_TRUE(e.ok()) << "entry " << i << " lies outside the archive";
        entries.emplace_back(name, content);
    }
    EXPECT_TRUE(r.ok()) << "archive directory cut short";
    return entries;
}

// The native methods a class file declares, named by the class's own name.
std::vector<NativeName> declaredNatives(const std::string &entry, const std::string &bytes) {
    // Position 8 skips the 4-byte magic and the two 2-byte version numbers, and the constant pool
    // count follows.
    Reader r(bytes, 8);
    uint32_t count = r.u(2);
    std::vector<std::string> utf(count);
    std::vector<uint32_t> classNameIndex(count);
    // A class file has no constant 0, so the loop starts at 1. Only Utf8 texts and Class name
    // indexes are kept, and other kinds are skipped by their fixed sizes.
    for (uint32_t i = 1; i < count && r.ok(); i++) {
        switch (r.u(1)) {
            case CONSTANT_Utf8:
                utf[i] = r.text(r.u(2));
                break;
            case CONSTANT_Class:
                classNameIndex[i] = r.u(2);
                break;
            case CONSTANT_String:
                r.skip(2);
                break;
            case CONSTANT_Integer:
            case CONSTANT_Float:
            case CONSTANT_Fieldref:
            case CONSTANT_Methodref:
            case CONSTANT_InterfaceMethodref:
            case CONSTANT_NameAndType:
                r.skip(4);
                break;
            case CONSTANT_Long:
            case CONSTANT_Double:
                r.skip(8);
                // A Long or Double constant takes two pool entries.
                i++;
                break;
            // An unknown tag leaves its size unknown, so parsing stops with no natives.
            default:
                ADD_FAILURE() << entry << ": unknown constant tag";
                return {};
        }
    }
    r.skip(2);  // access flags
    uint32_t thisClass = r.u(2);
    // this_class names a Class constant, whose name index gives the Utf8 text. An index at or past
    // count leaves the name empty, which the check at the end reports.
    std::string cls = thisClass < count ? utf[classNameIndex[thisClass]] : "";
    r.skip(2);  // super class
    // Skips the interface list: a 2-byte count, then 2 bytes each.
    r.skip(2 * r.u(2));
    // Fields and methods share one layout: access, name and descriptor indexes, then attributes
    // that each hold a 2-byte name index, a 4-byte length and that many bytes.
    auto skipMembers = [&](bool collect, std::vector<NativeName> *out) {
        uint32_t members = r.u(2);
        for (uint32_t m = 0; m < members && r.ok(); m++) {
            uint32_t access = r.u(2);
            uint32_t name = r.u(2);
            uint32_t descriptor = r.u(2);
            uint32_t attributes = r.u(2);
            for (uint32_t a = 0; a < attributes && r.ok(); a++) {
                r.skip(2);
                r.skip(r.u(4));
            }
            if (collect && (access & ACC_NATIVE) && name < count && descriptor < count) {
                out->push_back({cls, utf[name], utf[descriptor]});
            }
        }
    };
    std::vector<NativeName> natives;
    // Fields come first and are only skipped, and natives are collected from the methods.
    skipMembers(false, nullptr);
    skipMembers(true, &natives);
    EXPECT_TRUE(r.ok()) << entry << ": class file cut short";
    EXPECT_FALSE(cls.empty()) << entry << ": no class name";
    return natives;
}

std::vector<NativeName> libraryNatives() {
    // A missing file leaves the bytes empty, which archiveEntries then reports as a wrong magic
    // and a short directory.
    std::ifstream in(std::string(MIVO_BUILD_DIR) + "/mivo.tsk", std::ios::binary);
    EXPECT_TRUE(in) << "build/mivo.tsk missing";
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<NativeName> natives;
    for (const auto &[name, content] : archiveEntries(bytes)) {
        // Only entries ending in ".class" are parsed, and names shorter than the suffix are passed
        // over before the compare.
        if (name.size() < 6 || name.compare(name.size() - 6, 6, ".class") != 0) continue;
        for (NativeName &n : declaredNatives(name, content)) natives.push_back(n);
    }
    return natives;
}

NativeName rowName(const NativeMethod &row) {
    return {row.className, row.methodName, row.descriptor};
}

// A class record that names itself `name` and holds nothing else, for getNativeMethod.
class FakeClass {
  public:
    // bytes_ gets 10 zero bytes and then one Utf8 constant at offset 10: the tag, a big-endian
    // 2-byte length and the name. The table's single offset is 10, the count is 2, and the
    // record's name is constant 1.
    explicit FakeClass(const std::string &name) {
        bytes_.assign(10, 0);
        bytes_.push_back(CONSTANT_Utf8);
        bytes_.push_back(static_cast<char>(name.size() >> 8));
        bytes_.push_back(static_cast<char>(name.size() & 0xFF));
        bytes_ += name;
        constants_[0] = 10;
        // The record points into bytes_ and constants_, so both must stay unchanged for as long as
        // record_ is used.
        record_.classBytes = reinterpret_cast<const uint8_t *>(bytes_.data());
        record_.classSize = static_cast<uint32_t>(bytes_.size());
        record_.constantCount = 2;
        record_.constantTable = constants_;
        record_.nameIndex = 1;
    }
    // The pointer is valid only while this FakeClass lives.
    VmClass *get() { return &record_; }

  private:
    std::string bytes_;
    uint16_t constants_[1] = {0};
    VmClass record_{};
};

NativeFunc bind(const std::string &cls, const std::string &method, const std::string &desc) {
    // The class record lives only for this call.
    FakeClass c(cls);
    return getNativeMethod(c.get(), method.data(), static_cast<uint32_t>(method.size()),
                           desc.data(), static_cast<uint32_t>(desc.size()));
}

TEST(NativeTable, EveryDeclaredNativeHasExactlyOneRowAndEveryRowOneDeclaration) {
    // The library's declared natives and nativeMethods are compared both ways.
    std::vector<NativeName> declared = libraryNatives();
    ASSERT_FALSE(declared.empty()) << "no native method found in build/mivo.tsk";

    for (const NativeName &d : declared) {
        int byName = 0;
        int byKey = 0;
        for (size_t i = 0; i < nativeMethodCount; i++) {
            byName += rowName(nativeMethods[i]) == d;
            // Counting hash matches as well catches a row of another method that shares the key.
            byKey += nativeMethods[i].hash == hashOf(d);
        }
        EXPECT_EQ(byName, 1) << "rows for the declared native " << describe(d);
        // A row of another method with this key would be bound to this method instead.
        EXPECT_EQ(byKey, 1) << "rows with the key of the declared native " << describe(d);
    }
    for (size_t i = 0; i < nativeMethodCount; i++) {
        NativeName row = rowName(nativeMethods[i]);
        int declarations = 0;
        for (const NativeName &d : declared) declarations += d == row;
        EXPECT_EQ(declarations, 1) << "declarations of the row " << describe(row);
    }
}

TEST(NativeTable, RowsAreSortedByTheKeysOfTheirNames) {
    for (size_t i = 0; i < nativeMethodCount; i++) {
        // Each stored hash must equal the one computed from its names. Hashes must also strictly
        // increase, so no two rows share a key and findNativeRow can search them in order.
        EXPECT_EQ(nativeMethods[i].hash, hashOf(rowName(nativeMethods[i])))
            << describe(rowName(nativeMethods[i]));
        if (i > 0) {
            EXPECT_LT(nativeMethods[i - 1].hash, nativeMethods[i].hash) << "row " << i;
        }
    }
}

// The first two cases differ only in the class name, and only the high 16 bits change, while the
// low half stays 0x4244.
TEST(NativeHash, KnownKeys) {
    struct Case {
        NativeName name;
        uint32_t hash;
    } cases[] = {
        {{"A", "b", "()V"}, 0x1041u << 16 | 0x4244u},
        // Bytes count as signed: 0xE9 adds -23.
        {{"\xE9", "b", "()V"}, 0xFA41u << 16 | 0x4244u},
        // Both parts are cut to 16 bits (0x10ECB and 0xEE89 + 0x3A1AA before).
        {{"mivo/sys/Vm", "copyArray", "(Ljava/lang/Object;ILjava/lang/Object;II)Z"},
         0x0ECBu << 16 | 0x9033u},
    };
    for (const Case &c : cases) EXPECT_EQ(hashOf(c.name), c.hash) << describe(c.name);
}

TEST(NativeHash, DescriptorsWithDifferentKeysGiveDifferentHashes) {
    // (I)V and (F)V differ in one byte, so their keys differ.
    EXPECT_NE(hashOf({"C", "m", "(I)V"}), hashOf({"C", "m", "(F)V"}));
    // The key sums bytes, so descriptors with the same bytes in another order collide.
    EXPECT_EQ(hashOf({"C", "m", "(IF)V"}), hashOf({"C", "m", "(FI)V"}));
}

// The searches below compare only keys and return row addresses, so any function of this type
// serves for the rows.
Var rowFunction(Var *) {
    return 0;
}

TEST(NativeSearch, FindsEveryKeyAndNoAbsentKeyForEveryTableSize) {
    // n starts at 0, so an empty table is searched too.
    for (size_t n = 0; n <= 20; n++) {
        // Keys step across 0x80000000, so a signed comparison would lose them.
        std::vector<NativeMethod> rows;
        for (size_t j = 0; j < n; j++) {
            // j = 4 gives 0x80000000, the first key at or above the sign bit.
            rows.push_back(
                {0x7FFFFF00u + 0x40u * static_cast<uint32_t>(j), rowFunction, "", "", ""});
        }
        for (size_t j = 0; j < n; j++) {
            EXPECT_EQ(findNativeRow(rows.data(), n, rows[j].hash), &rows[j])
                << n << " rows, row " << j;
            // Keys step by 0x40, so key + 1 is never present.
            EXPECT_EQ(findNativeRow(rows.data(), n, rows[j].hash + 1), nullptr)
                << n << " rows, just above row " << j;
        }
        // 0 and 0xFFFFFFFF lie outside all keys, and 0x7FFFFEFF is just below the first.
        // 0x80000020 falls between rows 4 and 5 once there are six rows.
        for (uint32_t absent : {0u, 0x7FFFFEFFu, 0x80000020u, 0xFFFFFFFFu}) {
            EXPECT_EQ(findNativeRow(rows.data(), n, absent), nullptr)
                << n << " rows, key " << absent;
        }
    }
}

TEST(NativeSearch, FirstProbeIsTheMiddleRow) {
    // With every key equal, the row returned is the one probed first.
    for (size_t n = 1; n <= 9; n++) {
        std::vector<NativeMethod> rows(n, NativeMethod{7, rowFunction, "", "", ""});
        // For n = 4 the first probe is rows[2], and for n = 1 it is rows[0].
        EXPECT_EQ(findNativeRow(rows.data(), n, 7), &rows[n / 2]) << n << " rows";
    }
}

TEST(NativeBinding, EveryRowBindsItsFunctionSilently) {
    // Binding a row that exists must print nothing, so stdout is captured across all rows.
    testing::internal::CaptureStdout();
    for (size_t i = 0; i < nativeMethodCount; i++) {
        const NativeMethod &row = nativeMethods[i];
        EXPECT_EQ(bind(row.className, row.methodName, row.descriptor), row.func)
            << describe(rowName(row));
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // One known row is also checked against its function directly.
    EXPECT_EQ(bind("mivo/sys/Vm", "copyArray", "(Ljava/lang/Object;ILjava/lang/Object;II)Z"),
              &copyArray);
}

TEST(NativeBinding, MissingNativeIsReportedOnStdoutAndBindsNothing) {
    struct Case {
        NativeName name;
        const char *report;
    } cases[] = {
        {{"A", "b", "()V"}, "** Native Method Missing:\n// A_b_()V\n{ 272712260, func },\n"},
        // The right class part is not enough: copyArray's name with another descriptor.
        {{"mivo/sys/Vm", "copyArray", "()Z"},
         "** Native Method Missing:\n// mivo/sys/Vm_copyArray_()Z\n{ 248191308, func },\n"},
        // The class part is that of the class being loaded, even for a subclass of the Vm class.
        {{"mivo/sys/Vm2", "copyArray", "(Ljava/lang/Object;ILjava/lang/Object;II)Z"},
         "** Native Method Missing:\n"
         "// mivo/sys/Vm2_copyArray_(Ljava/lang/Object;ILjava/lang/Object;II)Z\n"
         "{ 458002483, func },\n"},
    };
    // The report is a header line, then // with the parts joined by underscores, then a row line
    // with the hash in decimal. 272712260 is 0x1041 << 16 | 0x4244, the key KnownKeys gives
    // A.b()V.
    for (const Case &c : cases) {
        testing::internal::CaptureStdout();
        NativeFunc f = bind(c.name.cls, c.name.method, c.name.descriptor);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.report) << describe(c.name);
        // A native without a row binds to null.
        EXPECT_EQ(f, nullptr) << describe(c.name);
    }
}

}  // namespace
