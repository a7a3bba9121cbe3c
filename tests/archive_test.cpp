// Archive mapping and lookup in both forms, damaged archives, the whole-file reader, and loose
// class files along the class path.
#include "loader/archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/vm.h"
#include "tests/support/archive_support.h"

namespace {

// Each test starts and ends with no archive mapped and a cleared status. vmReportErrors is off
// during the test so expected failures stay quiet, and TearDown turns it back on.
class ArchiveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Archives mapped by an earlier test are released first, so this test's first archive is
        // memFiles[0]; insideArchive(p, 0) and the isDatabase checks rely on that.
        releaseMemFiles();
        vmStatus = VmStatus{};
        vmReportErrors = false;
    }
    void TearDown() override {
        releaseMemFiles();
        vmStatus = VmStatus{};
        vmReportErrors = true;
    }

    // Creates an archive with the tool from (name, content) pairs, in the form asked for.
    std::string makeArchive(const std::string &file, const ArchiveEntries &entries, bool pdb) {
        // The tool is given "create", then "--pdb" for the database form, then the target path,
        // then one name=source pair per entry. Each content goes to its own numbered file under
        // src/, so two entries never share a source file.
        std::vector<std::string> args = {"create"};
        if (pdb) args.push_back("--pdb");
        args.push_back(dir.file(file));
        int n = 0;
        for (const auto &[name, content] : entries) {
            std::string source = dir.file("src/" + file + "." + std::to_string(n++));
            writeFile(source, content);
            args.push_back(name + "=" + source);
        }
        // A failed run is recorded here, but the path is still returned; the caller's memMapFile
        // of the missing or broken file then fails its ASSERT.
        ProcessResult r = runTsk(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return dir.file(file);
    }

    // Looks the name up by its bytes and length, with no terminator. A null result becomes
    // "<absent>", and otherwise exactly size bytes are copied.
    static std::string lookup(const std::string &name) {
        int size = -1;
        const uint8_t *p = loadFromMem(name.data(), static_cast<uint32_t>(name.size()), &size);
        if (!p) return "<absent>";
        return std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(size));
    }

    // Goes through class loading rather than raw lookup: the name has no ".class" suffix and may
    // contain folders, as in "pkg/InB".
    static std::string loadClass(const std::string &name) {
        int size = -1;
        const uint8_t *p =
            nativeLoadClass(UtfString{name.data(), static_cast<uint32_t>(name.size())}, &size);
        if (!p) return "<absent>";
        return std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(size));
    }

    // Tells whether a result points into the mapped block of memFiles[index]. This separates
    // content served in place from the damaged archive from content served by the good archive
    // mapped after it.
    static bool insideArchive(const uint8_t *p, int index) {
        const MemFile &f = memFiles[index];
        return p >= f.bytes && p < f.bytes + f.size;
    }

    TempDir dir;
};

// Names that exercise the directory order: prefixes of each other, and bytes above 0x7F, which
// sort after ASCII only when compared unsigned.
const ArchiveEntries kOrderingEntries = {
    {"mivo/lang/Object.class", "object"},
    {"mivo/lang/Object.class.bak", "longer name with the same start"},
    {"mivo/lang/Object.classes", "another longer name"},
    {"mivo/lang/ObjectX.class", "objectx"},
    {"mivo/lang/Obj.class", "shorter name"},
    {"caf\xC3\xA9.bmp", "high bytes"},
    {"cafe.bmp", "ascii"},
    {"a", "single letter"},
    {"z\xFF", "last"},
    {"empty.txt", ""},
};

// The same entries in both forms: each name gives back its exact content, including the empty one,
// and every near miss is absent.
TEST_F(ArchiveTest, FindsEveryEntryInBothFormsAndNothingElse) {
    for (bool pdb : {false, true}) {
        SCOPED_TRACE(pdb ? "database form" : "plain form");
        // Without this release the plain archive from the first pass would stay at index 0 and
        // answer the second pass's lookups.
        releaseMemFiles();
        ASSERT_NE(memMapFile(makeArchive("order.tsk", kOrderingEntries, pdb).c_str()), nullptr);
        EXPECT_EQ(memFiles[0].isDatabase, pdb ? 1 : 0);
        for (const auto &[name, content] : kOrderingEntries) {
            EXPECT_EQ(lookup(name), content) << name;
        }
        // Prefixes of entry names, extensions of them, and names between or around them.
        for (const char *absent : {"mivo/lang/Object.clas", "mivo/lang/Object.class.", "",
                                   "mivo/lang/Object.class\x01", "mivo/lang/Object", "b", "\xFF",
                                   "caf", "cafe.bmpx", "0", "mivo/lang/ObjectY.class"}) {
            EXPECT_EQ(lookup(absent), "<absent>") << absent;
        }
    }
}

// Entries are e1, e3, e5 and so on, so every even name e0, e2, and so on falls just before or
// between them, and the name after the last one is also probed. Directory sizes 1 to 9 make each
// probe land at every position of the search. Example for n = 3: hits are e1, e3 and e5; misses
// are e0, e2, e4 and e7.
TEST_F(ArchiveTest, BinarySearchReachesEveryPositionForEachDirectorySize) {
    for (bool pdb : {false, true}) {
        for (int n = 1; n <= 9; n++) {
            SCOPED_TRACE((pdb ? "database form, n=" : "plain form, n=") + std::to_string(n));
            releaseMemFiles();
            ArchiveEntries entries;
            for (int i = 0; i < n; i++) {
                entries.push_back(
                    {"e" + std::to_string(i * 2 + 1), "content " + std::to_string(i)});
            }
            ASSERT_NE(memMapFile(makeArchive("n.tsk", entries, pdb).c_str()), nullptr);
            for (int i = 0; i < n; i++) {
                EXPECT_EQ(lookup("e" + std::to_string(i * 2 + 1)), "content " + std::to_string(i));
                EXPECT_EQ(lookup("e" + std::to_string(i * 2)), "<absent>");
            }
            EXPECT_EQ(lookup("e" + std::to_string(n * 2 + 1)), "<absent>");
        }
    }
}

TEST_F(ArchiveTest, LookupNeedsNoTerminatorAndReportsContentSize) {
    ASSERT_NE(memMapFile(makeArchive("t.tsk", {{"ab", "12345"}, {"abc", "x"}}, false).c_str()),
              nullptr);
    const char text[] = "abcdef";
    int size = -1;
    // Only the first two bytes of "abcdef" are the name, so "ab" is found with its 5-byte content
    // and not "abc".
    const uint8_t *p = loadFromMem(text, 2, &size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(std::memcmp(p, "12345", 5), 0);
    EXPECT_TRUE(insideArchive(p, 0));
    // A null size pointer is accepted, and length 3 selects the other entry.
    EXPECT_NE(loadFromMem(text, 3, nullptr), nullptr);
}

// Each file is rejected: it is empty, its magic is short or in the wrong case, it is plain text,
// or it has the type one byte before offset 60. A missing file and a folder are rejected too. None
// of these is counted or sets an error code.
TEST_F(ArchiveTest, FilesThatAreNoArchivesAreNotMapped) {
    std::string typeAt59(64, 'x');
    std::memcpy(typeAt59.data() + 59, "Tsk1", 4);
    const std::vector<std::pair<const char *, std::string>> cases = {
        {"empty", ""},
        {"short magic", "Tsk"},
        {"lower case magic", std::string("tsk1\0\0\0\0\0\0\0\x0c", 12)},
        {"text", "just some text that is long enough to have bytes at sixty and beyond.."},
        {"type at 59", typeAt59},
    };
    for (const auto &[label, bytes] : cases) {
        writeFile(dir.file(label), bytes);
        EXPECT_EQ(memMapFile(dir.file(label).c_str()), nullptr) << label;
    }
    EXPECT_EQ(memMapFile(dir.file("missing.tsk").c_str()), nullptr);
    EXPECT_EQ(memMapFile(dir.path().c_str()), nullptr) << "a folder";
    EXPECT_EQ(numMemFiles, 0);
    EXPECT_EQ(vmStatus.errorCode, 0);
}

TEST_F(ArchiveTest, TypeAtOffset60WinsOverPlainMagic) {
    // Both magics: read as a database whose record list points at "db"; read as the plain form,
    // the same bytes would give a huge count and no usable entry.
    std::string bytes = databaseArchiveBytes({{"db", "database content"}});
    // The plain magic is written over the first four bytes, so the file carries both marks.
    std::memcpy(bytes.data(), "Tsk1", 4);
    writeFile(dir.file("both.tsk"), bytes);
    ASSERT_NE(memMapFile(dir.file("both.tsk").c_str()), nullptr);
    EXPECT_EQ(memFiles[0].isDatabase, 1);
    // The mapping covers the whole file, not only the part the directory describes.
    EXPECT_EQ(memFiles[0].size, static_cast<int>(bytes.size()));
    EXPECT_EQ(lookup("db"), "database content");

    // The shortest file with the type: mapped, though too short to hold a record count.
    std::string typeOnly(64, '\0');
    // Only the four type bytes at offset 60 are set; the rest is zeros.
    std::memcpy(typeOnly.data() + 60, "Tsk1", 4);
    writeFile(dir.file("typeonly.tsk"), typeOnly);
    ASSERT_NE(memMapFile(dir.file("typeonly.tsk").c_str()), nullptr);
    EXPECT_EQ(memFiles[1].isDatabase, 1);
    // No record count can be read here, so even the empty name finds nothing.
    EXPECT_EQ(lookup(""), "<absent>");
}

// An archive with no entries still maps. Lookups pass over it to the next archive, and the empty
// name matches nothing in either.
TEST_F(ArchiveTest, ArchiveWithoutEntriesIsSkippedInLookups) {
    for (bool pdb : {false, true}) {
        SCOPED_TRACE(pdb ? "database form" : "plain form");
        releaseMemFiles();
        writeFile(dir.file("none.tsk"), pdb ? databaseArchiveBytes({}) : plainArchiveBytes({}));
        EXPECT_NE(memMapFile(dir.file("none.tsk").c_str()), nullptr);
        ASSERT_NE(memMapFile(makeArchive("one.tsk", {{"x", "found"}}, pdb).c_str()), nullptr);
        EXPECT_EQ(lookup("x"), "found");
        EXPECT_EQ(lookup(""), "<absent>");
    }
}

// Each case damages one field named by its label. In the plain form, the count is at 4, then a
// 4-byte offset per entry from 8, and for three entries the end marker is at 20. In the database
// form, a 2-byte count is at 76 and 8-byte records start at 78. The named entry must then be
// absent from the damaged archive.
TEST_F(ArchiveTest, DamagedEntriesAreAbsentAndNeverReadOutsideTheBlock) {
    const ArchiveEntries entries = {{"a", "first"}, {"b", "second"}, {"c", "third"}};
    const std::string plain = plainArchiveBytes(entries);
    const std::string db = databaseArchiveBytes(entries);
    const uint32_t plainSize = static_cast<uint32_t>(plain.size());
    // bytes is taken by value, so each case patches its own copy and plain and db stay intact.
    auto patched = [](std::string bytes, size_t at, uint32_t value, int width) {
        putBigEndian(bytes, at, value, width);
        return bytes;
    };
    struct Case {
        const char *label;
        std::string bytes;
        const char *name;  // the entry made unusable
    };
    const std::vector<Case> cases = {
        {"magic only", "Tsk1", "b"},
        {"count cut off", std::string("Tsk1\0\0", 6), "b"},
        {"huge count, short directory", patched(plain, 4, 0xFFFFFFFF, 4), "b"},
        {"entry offset beyond the end", patched(plain, 12, plainSize + 100, 4), "b"},
        {"entry offset at the last byte", patched(plain, 12, plainSize - 1, 4), "b"},
        {"name longer than the block", patched(plain, plain.find('b') - 2, 0xFFFF, 2), "b"},
        {"end marker beyond the end", patched(plain, 20, plainSize + 1, 4), "c"},
        {"end before the content", patched(plain, 20, 0, 4), "c"},
        {"directory cut off", plain.substr(0, 18), "c"},
        {"database count cut off", db.substr(0, 77), "a"},
        {"database record list cut off", db.substr(0, 78 + 8 + 3), "b"},
        {"database huge count", patched(db, 76, 0xFFFF, 2), "c"},
        {"database offset beyond the end", patched(db, 78 + 8, 0x7FFFFFFF, 4), "b"},
        {"database name cut off", db.substr(0, db.size() - 6), "c"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        releaseMemFiles();
        writeFile(dir.file("damaged.tsk"), c.bytes);
        // Damage in the directory does not stop the mapping itself.
        ASSERT_NE(memMapFile(dir.file("damaged.tsk").c_str()), nullptr);
        // A good archive behind it still answers for the name.
        ASSERT_NE(memMapFile(makeArchive("good.tsk", {{c.name, "good"}}, false).c_str()), nullptr);
        EXPECT_EQ(lookup(c.name), "good");
        int size = -1;
        // "d" and "" are never entries. Results from the good archive are skipped, and any result
        // served from the damaged block must end inside it.
        for (const char *name : {"a", "b", "c", "d", ""}) {
            const uint8_t *p = loadFromMem(name, static_cast<uint32_t>(std::strlen(name)), &size);
            if (p && insideArchive(p, 0)) {
                EXPECT_LE(p + size, memFiles[0].bytes + memFiles[0].size) << name;
            }
        }
    }
}

// kMaxMemFiles archives are mapped, alternating plain and database form. Each holds a name of its
// own plus a "shared" entry.
TEST_F(ArchiveTest, MapsAtMostSixteenArchives) {
    for (int i = 0; i < kMaxMemFiles; i++) {
        std::string name = "only" + std::to_string(i);
        ASSERT_NE(memMapFile(makeArchive(name + ".tsk", {{name, "in " + name}, {"shared", name}},
                                         i % 2 == 1)
                                 .c_str()),
                  nullptr);
    }
    std::string seventeenth = makeArchive("extra.tsk", {{"extra", "x"}}, false);
    // One archive past the limit is refused and not counted, so its entry is never found.
    EXPECT_EQ(memMapFile(seventeenth.c_str()), nullptr);
    EXPECT_EQ(numMemFiles, kMaxMemFiles);
    EXPECT_EQ(lookup("only15"), "in only15");
    EXPECT_EQ(lookup("extra"), "<absent>");
    // The first archive mapped (the default one at start-up) wins over later ones.
    EXPECT_EQ(lookup("shared"), "only0");
}

TEST_F(ArchiveTest, ReaderTurnsBackslashesIntoSlashesInTheCallersBuffer) {
    writeFile(dir.file("sub/file.txt"), "abc");
    std::string path = dir.path() + "\\sub\\file.txt";
    int size = -1;
    // The path buffer is written to: its backslashes become slashes in place, as the check after
    // the read shows. A second argument of 1 appends a terminator that counts in the size, so
    // "abc" gives 4.
    uint8_t *block = readFileIntoMemory(path.data(), 1, &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(path, dir.file("sub/file.txt"));
    EXPECT_EQ(size, 4) << "the terminator counts in the size";
    EXPECT_EQ(std::memcmp(block, "abc", 4), 0);
    // The block belongs to the caller and is released with free.
    free(block);

    block = readFileIntoMemory(path.data(), 0, &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 3);
    free(block);

    writeFile(dir.file("empty"), "");
    std::string emptyPath = dir.file("empty");
    block = readFileIntoMemory(emptyPath.data(), 0, &size);
    // An empty file gives a block of size 0, not null.
    ASSERT_NE(block, nullptr) << "an empty file is read, not a failure";
    EXPECT_EQ(size, 0);
    free(block);

    std::string missing = dir.file("missing");
    // A missing file gives null without setting an error code.
    EXPECT_EQ(readFileIntoMemory(missing.data(), 0, &size), nullptr);
    EXPECT_EQ(vmStatus.errorCode, 0) << "only an allocation failure is an error";
}

// The class path is read once and then kept (see below). It is forgotten before and after each
// test, so no test sees another's path.
class ClassPathTest : public ArchiveTest {
  protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        resetClassPath();
    }
    void TearDown() override {
        resetClassPath();
        ArchiveTest::TearDown();
    }
};

// The search starts in the current folder and then walks the pieces in order. ';' and ':' both
// separate pieces, empty pieces are skipped, and the earlier folder wins: "a;;b;" finds a/Both and
// "b;a" finds b/Both.
TEST_F(ClassPathTest, SearchesCurrentFolderThenClassPathEntriesInOrder) {
    ScopedCwd cwd(dir.path());
    writeFile(dir.file("InCwd.class"), classFileBytes("cwd"));
    writeFile(dir.file("a/InA.class"), classFileBytes("a"));
    writeFile(dir.file("a/Both.class"), classFileBytes("a"));
    writeFile(dir.file("b/Both.class"), classFileBytes("b"));
    writeFile(dir.file("b/pkg/InB.class"), classFileBytes("b"));
    writeFile(dir.file("c/NotOnPath.class"), classFileBytes("c"));
    struct Case {
        const char *classPath;
        const char *cls;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"a;;b;", "InA", classFileBytes("a")},   {"a;;b;", "pkg/InB", classFileBytes("b")},
        {"a;;b;", "Both", classFileBytes("a")},  {"b;a", "Both", classFileBytes("b")},
        {"a:b", "pkg/InB", classFileBytes("b")}, {"b::a:", "InA", classFileBytes("a")},
        {"a;b", "InCwd", classFileBytes("cwd")}, {"a;b", "NotOnPath", "<absent>"},
        {";;;", "InCwd", classFileBytes("cwd")}, {"", "InA", "<absent>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("CLASSPATH=") + c.classPath + ", class " + c.cls);
        // Forgotten each case; otherwise the first case's path would stay in force for the rest.
        resetClassPath();
        ScopedEnv env("CLASSPATH", c.classPath);
        EXPECT_EQ(loadClass(c.cls), c.expected);
    }
    // Folder names with DOS separators and with a separator of their own at the end.
    for (const char *classPath : {"sub\\deeper", "sub/deeper/", "sub\\deeper\\"}) {
        SCOPED_TRACE(classPath);
        writeFile(dir.file("sub/deeper/Deep.class"), classFileBytes("deep"));
        resetClassPath();
        ScopedEnv env("CLASSPATH", classPath);
        EXPECT_EQ(loadClass("Deep"), classFileBytes("deep"));
    }
    EXPECT_EQ(vmStatus.errorCode, 0);
}

// With CLASSPATH unset only the current folder is searched, and a name with a folder part is found
// below it.
TEST_F(ClassPathTest, WithoutClassPathOnlyTheCurrentFolderIsSearched) {
    ScopedCwd cwd(dir.path());
    ScopedEnv env("CLASSPATH", nullptr);
    writeFile(dir.file("Here.class"), classFileBytes("here"));
    writeFile(dir.file("lib/There.class"), classFileBytes("there"));
    EXPECT_EQ(loadClass("Here"), classFileBytes("here"));
    EXPECT_EQ(loadClass("There"), "<absent>");
    EXPECT_EQ(loadClass("lib/There"), classFileBytes("there"));
}

TEST_F(ClassPathTest, ClassPathIsReadOnceAndHoldsTwentyEntries) {
    ScopedCwd cwd(dir.path());
    // Pieces d1..d25: with "." first, the table ends after d19.
    std::string classPath;
    for (int i = 1; i <= 25; i++) {
        classPath += "d" + std::to_string(i) + ";";
        writeFile(dir.file("d" + std::to_string(i) + "/C" + std::to_string(i) + ".class"),
                  classFileBytes(std::to_string(i)));
    }
    {
        ScopedEnv env("CLASSPATH", classPath.c_str());
        EXPECT_EQ(loadClass("C19"), classFileBytes("19"));
        EXPECT_EQ(loadClass("C20"), "<absent>");
    }
    // A later change of the variable has no effect until the path is forgotten.
    ScopedEnv env("CLASSPATH", "d20");
    EXPECT_EQ(loadClass("C20"), "<absent>");
    resetClassPath();
    EXPECT_EQ(loadClass("C20"), classFileBytes("20"));
}

// "a" comes before "b", and only a/ holds the broken file. Failing the magic check stops the
// search there, so b/Bad.class is never reached. The error names the class in detail and leaves
// subjectClass empty.
TEST_F(ClassPathTest, LooseFileWithoutClassMagicIsBadClassAndEndsTheSearch) {
    ScopedCwd cwd(dir.path());
    ScopedEnv env("CLASSPATH", "a;b");
    writeFile(dir.file("b/Bad.class"), classFileBytes("good copy further on"));
    writeFile(dir.file("b/Short.class"), classFileBytes(""));
    const std::vector<std::pair<const char *, std::string>> cases = {
        {"Bad", "\xCA\xFE\xBA\xBF rest"},
        {"Short", "\xCA\xFE\xBA"},
        {"Empty", ""},
    };
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        // Each case starts from a cleared status, so the error seen is that case's own.
        vmStatus = VmStatus{};
        writeFile(dir.file(std::string("a/") + name + ".class"), bytes);
        EXPECT_EQ(loadClass(name), "<absent>");
        EXPECT_EQ(vmStatus.errorCode, ERR_BadClass);
        EXPECT_STREQ(vmStatus.detail, name);
        EXPECT_STREQ(vmStatus.subjectClass, "");
    }
    // Exactly the magic and nothing else is a class file as far as this search goes.
    writeFile(dir.file("a/Magic.class"), classFileBytes(""));
    vmStatus = VmStatus{};
    EXPECT_EQ(loadClass("Magic"), classFileBytes(""));
    EXPECT_EQ(vmStatus.errorCode, 0);
}

// A 121-byte name is found as a loose file and through an archive, but a 122-byte name is found in
// neither. Its archive entry is still reachable by direct lookup of the full 128-byte name with
// ".class".
TEST_F(ClassPathTest, ClassNamesLongerThan121BytesAreNeverFound) {
    ScopedCwd cwd(dir.path());
    ScopedEnv env("CLASSPATH", nullptr);
    const std::string name121 = std::string(121, 'L');
    const std::string name122 = std::string(122, 'L');
    const std::string name121InArchive = std::string(120, 'A') + "1";
    const std::string name122InArchive = std::string(121, 'A') + "2";
    writeFile(dir.file(name121 + ".class"), classFileBytes("121"));
    writeFile(dir.file(name122 + ".class"), classFileBytes("122"));
    ASSERT_NE(memMapFile(makeArchive("long.tsk",
                                     {{name121InArchive + ".class", "a121"},
                                      {name122InArchive + ".class", "a122"}},
                                     false)
                             .c_str()),
              nullptr);
    EXPECT_EQ(loadClass(name121), classFileBytes("121"));
    EXPECT_EQ(loadClass(name122), "<absent>");
    EXPECT_EQ(loadClass(name121InArchive), "a121");
    EXPECT_EQ(loadClass(name122InArchive), "<absent>");
    EXPECT_EQ(lookup(name122InArchive + ".class"), "a122") << "the archive itself holds it";
    EXPECT_EQ(vmStatus.errorCode, 0);
}

TEST_F(ClassPathTest, ArchivesComeBeforeLooseFiles) {
    ScopedCwd cwd(dir.path());
    ScopedEnv env("CLASSPATH", nullptr);
    // The archive copy has no class magic: classes from archives are not checked.
    writeFile(dir.file("mivo/lang/Object.class"), classFileBytes("loose"));
    ASSERT_NE(
        memMapFile(makeArchive("first.tsk", {{"mivo/lang/Object.class", "first"}}, true).c_str()),
        nullptr);
    ASSERT_NE(memMapFile(
                  makeArchive("second.tsk", {{"mivo/lang/Object.class", "second"}}, false).c_str()),
              nullptr);
    int size = -1;
    // 16 is the length of "mivo/lang/Object"; no terminator is needed. The result lies in
    // memFiles[0], the database-form archive mapped first, ahead of both the second archive and
    // the loose file.
    const uint8_t *p = nativeLoadClass(UtfString{"mivo/lang/Object", 16}, &size);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(insideArchive(p, 0));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(size)), "first");
    EXPECT_EQ(vmStatus.errorCode, 0);
}

}  // namespace
