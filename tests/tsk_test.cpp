// The archive tool: both archive forms byte by byte, round trips through list and extract, the
// directory order, and the names it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "loader/archive.h"
#include "tests/support/archive_support.h"

namespace {

// Reads a big-endian 32-bit value; each char goes through uint8_t first so bytes of 0x80 and above
// do not sign-extend into the high bits.
uint32_t u32At(const std::string &b, size_t at) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 8) |
           static_cast<uint8_t>(b[at + 3]);
}

// The 16-bit big-endian counterpart, widened to uint32_t so it compares directly against sizes and
// counts.
uint32_t u16At(const std::string &b, size_t at) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 8) |
           static_cast<uint8_t>(b[at + 1]);
}

// (name, size) pairs of `tsk list` output, in the order printed.
std::vector<std::pair<std::string, size_t>> parseList(const std::string &out) {
    std::vector<std::pair<std::string, size_t>> rows;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the last space, so a name that holds spaces stays whole and only the final
        // field is read as the size.
        size_t space = line.rfind(' ');
        rows.push_back({line.substr(0, space), std::stoul(line.substr(space + 1))});
    }
    return rows;
}

class TskTest : public ::testing::Test {
  protected:
    // Unmaps every file the VM reader mapped, so each test starts with memFiles empty.
    void TearDown() override { releaseMemFiles(); }
    TempDir dir;
};

TEST_F(TskTest, RoundTripsFoldersAndNamedFilesInBothForms) {
    // Holds a NUL, high bytes and line-end bytes; the explicit length of 9 is needed because the
    // literal starts with a NUL.
    const std::string binary("\0\x01\xFF\xCA\xFE\xBA\xBE\n\r", 9);
    writeFile(dir.file("classes/mivo/lang/Object.class"), "object");
    // A .bak file beside the class shows that the folder walk packs every file, not only .class
    // files.
    writeFile(dir.file("classes/mivo/lang/Object.class.bak"), "backup");
    writeFile(dir.file("classes/Main.class"), binary);
    // An empty file must come back as a zero-length entry.
    writeFile(dir.file("classes/empty"), "");
    writeFile(dir.file("res/logo.bmp"), "BM picture");
    // Listed in directory order: unsigned bytes, a prefix before the longer name.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Main.class", binary},
        {"empty", ""},
        {"images/logo.bmp", "BM picture"},
        {"mivo/lang/Object.class", "object"},
        {"mivo/lang/Object.class.bak", "backup"},
        {"\xC3\xA9t\xC3\xA9.txt", "BM picture"},
    };
    // Each pass builds, lists, extracts and maps the same entries, once in each form.
    for (bool pdb : {false, true}) {
        SCOPED_TRACE(pdb ? "database form" : "plain form");
        std::string out = dir.file(pdb ? "app.pdb" : "app.tsk");
        std::vector<std::string> args = {"create"};
        if (pdb) args.push_back("--pdb");
        // A folder contributes its files under paths relative to itself, while NAME=FILE pairs set
        // their own names; one file goes in under two names, and res itself is never packed as a
        // folder.
        args.insert(args.end(),
                    {out, "\xC3\xA9t\xC3\xA9.txt=" + dir.file("res/logo.bmp"), dir.file("classes"),
                     "images/logo.bmp=" + dir.file("res/logo.bmp")});
        ProcessResult created = runTsk(args);
        ASSERT_EQ(created.status, 0) << created.err;
        // create prints nothing to stdout when it succeeds.
        EXPECT_EQ(created.out, "");

        ProcessResult listed = runTsk({"list", out});
        ASSERT_EQ(listed.status, 0) << listed.err;
        auto rows = parseList(listed.out);
        ASSERT_EQ(rows.size(), expected.size()) << listed.out;
        for (size_t i = 0; i < expected.size(); i++) {
            EXPECT_EQ(rows[i].first, expected[i].first);
            EXPECT_EQ(rows[i].second, expected[i].second.size()) << expected[i].first;
            ProcessResult extracted = runTsk({"extract", out, expected[i].first});
            EXPECT_EQ(extracted.status, 0) << extracted.err;
            EXPECT_EQ(extracted.out, expected[i].second) << expected[i].first;
        }

        // The VM's reader agrees with the tool.
        releaseMemFiles();
        // The releaseMemFiles call just before makes this archive memFiles[0].
        ASSERT_NE(memMapFile(out.c_str()), nullptr);
        EXPECT_EQ(memFiles[0].isDatabase, pdb ? 1 : 0);
        for (const auto &[name, content] : expected) {
            int size = -1;
            // The name is passed as bytes plus a length, and the call fills in the entry's size.
            const uint8_t *p = loadFromMem(name.data(), static_cast<uint32_t>(name.size()), &size);
            ASSERT_NE(p, nullptr) << name;
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(size)),
                      content);
        }

        // A name that is only a prefix of an entry ("mivo/lang/Object" of Object.class) is not
        // found.
        ProcessResult missing = runTsk({"extract", out, "mivo/lang/Object"});
        EXPECT_EQ(missing.status, 1);
        EXPECT_EQ(missing.out, "");
        EXPECT_NE(missing.err.find("mivo/lang/Object"), std::string::npos) << missing.err;
    }
}

TEST_F(TskTest, PlainFormLayout) {
    writeFile(dir.file("f"), "xyz");
    std::string out = dir.file("plain.tsk");
    // "bb" is given before "a", yet "a" is stored first: entries follow directory order, not
    // argument order.
    ASSERT_EQ(runTsk({"create", out, "bb=" + dir.file("f"), "a=" + dir.file("f")}).status, 0);
    std::string b = readWholeFile(out);
    // 8 bytes of magic and count, 12 for two entry offsets plus the end marker, then each entry as
    // a 2-byte name length, the name and the 3 content bytes: 33 bytes in all.
    ASSERT_EQ(b.size(), 8u + 12 + (2 + 1 + 3) + (2 + 2 + 3));
    EXPECT_EQ(b.substr(0, 4), "Tsk1");
    EXPECT_EQ(u32At(b, 4), 2u);
    // "a" starts at 20 (8 + 12), "bb" at 26 (20 + 6), and the end marker is 33.
    EXPECT_EQ(u32At(b, 8), 20u);
    EXPECT_EQ(u32At(b, 12), 26u);
    EXPECT_EQ(u32At(b, 16), b.size()) << "end marker";
    EXPECT_EQ(b.substr(20, 6), std::string("\0\x01"
                                           "axyz",
                                           6));
    EXPECT_EQ(b.substr(26), std::string("\0\x02"
                                        "bbxyz",
                                        7));
}

TEST_F(TskTest, DatabaseFormHasAPalmDatabaseHeader) {
    writeFile(dir.file("f"), "xyz");
    std::string out = dir.file("My Application Archive With A Long Name.pdb");
    ProcessResult r = runTsk({"create", "--pdb", out, "bb=" + dir.file("f"), "a=" + dir.file("f"),
                              "c=" + dir.file("f")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string b = readWholeFile(out);
    const size_t n = 3;
    // 78 header bytes, 8 per record entry (offset, then attributes and 24-bit unique id) and 2
    // bytes before the first record give 104 for three entries; the records add 6 + 6 + 7 for 123
    // in all.
    const size_t firstRecord = 78 + 8 * n + 2;
    ASSERT_EQ(b.size(), firstRecord + (2 + 1 + 3) * 2 + (2 + 2 + 3));

    // Name: zero-terminated within its 32 bytes.
    std::string name = b.substr(0, 32);
    ASSERT_NE(name.find('\0'), std::string::npos);
    name.resize(name.find('\0'));
    // The 39-character name is cut to 31 characters so the 32-byte field keeps its terminating
    // NUL.
    EXPECT_EQ(name, std::string("My Application Archive With A Long Name").substr(0, 31));
    EXPECT_NE(u32At(b, 36), 0u) << "creation date";
    EXPECT_NE(u32At(b, 40), 0u) << "modification date";
    // The type at 60 is the same magic that opens the plain form, followed by the creator at 64.
    EXPECT_EQ(b.substr(60, 4), "Tsk1");
    EXPECT_EQ(b.substr(64, 4), "Mivo");
    EXPECT_EQ(u32At(b, 72), 0u) << "no further record list";
    EXPECT_EQ(u16At(b, 76), n);

    std::vector<uint32_t> ids;
    uint32_t expectedOffset = static_cast<uint32_t>(firstRecord);
    const char *names[] = {"a", "bb", "c"};
    for (size_t i = 0; i < n; i++) {
        // Records follow directory order a, bb, c, each starting where the last ended: 104, 110,
        // 116.
        EXPECT_EQ(u32At(b, 78 + 8 * i), expectedOffset);
        // The low 24 bits of the record entry's second word are its unique id.
        ids.push_back(u32At(b, 78 + 8 * i + 4) & 0xFFFFFF);
        EXPECT_EQ(u16At(b, expectedOffset), std::strlen(names[i]));
        EXPECT_EQ(b.substr(expectedOffset + 2, std::strlen(names[i])), names[i]);
        expectedOffset += static_cast<uint32_t>(2 + std::strlen(names[i]) + 3);
    }
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_NE(ids[0], ids[2]);
    // The seed at 68 must exceed every id already given, so ids handed out later cannot collide
    // with them.
    EXPECT_GT(u32At(b, 68), *std::max_element(ids.begin(), ids.end())) << "unique id seed";
}

TEST_F(TskTest, RefusesArchivesTheReaderWouldMisread) {
    writeFile(dir.file("f"), "x");
    writeFile(dir.file("classes/A.class"), "a");
    // 65536 does not fit the 16-bit name length; 65535, the largest that does, is accepted below.
    std::string tooLong(65536, 'n');
    std::string longest(65535, 'n');
    // Content that would put "Tsk1" at offset 60 of a plain archive with the single entry "n".
    std::string lookalike = std::string(60 - 19, '.') + "Tsk1";
    writeFile(dir.file("lookalike"), lookalike);
    struct Case {
        const char *label;
        std::vector<std::string> args;
        const char *message;  // part of the expected complaint
    };
    const std::vector<Case> cases = {
        {"same name twice", {"x=" + dir.file("f"), "x=" + dir.file("f")}, "duplicate name: x"},
        {"folder entry named again",
         {dir.file("classes"), "A.class=" + dir.file("f")},
         "duplicate name: A.class"},
        {"name of 65536 bytes", {tooLong + "=" + dir.file("f")}, "name too long"},
        {"neither folder nor NAME=FILE", {dir.file("f")}, "NAME=FILE"},
        {"missing file", {"x=" + dir.file("missing")}, "missing"},
        {"plain form read as database", {"n=" + dir.file("lookalike")}, "--pdb"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        std::string out = dir.file("refused.tsk");
        std::vector<std::string> args = {"create", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProcessResult r = runTsk(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // A refused create leaves no partial file behind.
        EXPECT_FALSE(std::filesystem::exists(out)) << "nothing is written";
    }
    ProcessResult ok = runTsk({"create", dir.file("long.tsk"), longest + "=" + dir.file("f")});
    EXPECT_EQ(ok.status, 0) << ok.err;
    // The same content is accepted in the database form, whose own header occupies the front.
    ok = runTsk({"create", "--pdb", dir.file("lookalike.pdb"), "n=" + dir.file("lookalike")});
    EXPECT_EQ(ok.status, 0) << ok.err;
}

TEST_F(TskTest, DatabaseFormHoldsAtMost65535Entries) {
    // Empty content keeps an archive of 65536 entries small.
    writeFile(dir.file("f"), "");
    // Short relative arguments keep the command line well within the system's limit.
    std::vector<std::string> args = {"create", "--pdb", "many.pdb"};
    // 65536 entries is one more than the 16-bit record count at offset 76 can hold.
    for (int i = 0; i < 65536; i++) args.push_back(std::to_string(i) + "=f");
    ProcessOptions options;
    options.workingDir = dir.path();
    ProcessResult r = runProcess(buildExecutable("tsk"), args, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("65535"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("many.pdb")));
    // The plain form counts in 32 bits.
    args.erase(args.begin() + 1);
    args[1] = "many.tsk";
    r = runProcess(buildExecutable("tsk"), args, options);
    ASSERT_EQ(r.status, 0) << r.err;
    // The plain form's entry count is the 32-bit word at offset 4.
    EXPECT_EQ(u32At(readWholeFile(dir.file("many.tsk")), 4), 65536u);
}

TEST_F(TskTest, ReportsBadUseAndBadArchives) {
    writeFile(dir.file("text"), "not an archive at all");
    std::string damaged = plainArchiveBytes({{"a", "1"}, {"b", "2"}});
    // Overwrites the 32-bit word at byte 12, which in the plain layout is the second entry's
    // offset, with 1000, far past the end of this short file.
    putBigEndian(damaged, 12, 1000, 4);
    writeFile(dir.file("damaged.tsk"), damaged);
    // No command, an unknown command, create without an output, --pdb without one, list without an
    // archive, then a file that is not an archive, the damaged archive, a missing file, and
    // extract from the damaged archive.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"unpack", dir.file("text")},
        {"create"},
        {"create", "--pdb"},
        {"list"},
        {"list", dir.file("text")},
        {"list", dir.file("damaged.tsk")},
        {"list", dir.file("missing.tsk")},
        {"extract", dir.file("damaged.tsk"), "a"},
    };
    for (const auto &args : cases) {
        std::string joined;
        for (const auto &a : args) joined += a + " ";
        SCOPED_TRACE(joined);
        ProcessResult r = runTsk(args);
        EXPECT_EQ(r.status, 1);
        // Every failure writes only to stderr; stdout stays empty.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err, "");
    }
}

}  // namespace
