// Catalogs kept as Palm database files in the MIVO_CATALOGS folder: records that survive the VM
// and the process (tests/java/storage/CatalogTest.java, RunCounterApp.java), the data-manager
// layer's handles, its temporary-file-then-rename writing, damaged files it refuses and keeps,
// file names that stay in the folder, and the .pdb format itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "archive_support.h"
#include "natives/storage/data_manager.h"
#include "natives/storage/pdb_format.h"
#include "vm_fixture.h"

namespace {

constexpr const char *kClass = "CatalogTest";
using Results = std::vector<Var>;

uint32_t code(const char *four) {
    return static_cast<uint32_t>(four[0]) << 24 | static_cast<uint32_t>(four[1]) << 16 |
           static_cast<uint32_t>(four[2]) << 8 | static_cast<uint32_t>(four[3]);
}

std::vector<std::string> filesIn(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool parseFile(const std::string &path, PdbDatabase *db, std::string *why = nullptr) {
    const std::string bytes = readWholeFile(path);
    return pdbParse(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), db, why);
}

std::string text(const std::vector<uint8_t> &bytes) {
    return std::string(bytes.begin(), bytes.end());
}

size_t linesOf(const std::string &text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Each test gets an empty catalog folder of its own, named by MIVO_CATALOGS.
class CatalogFolder : public testing::Test {
  protected:
    void run(TestVm &vm, const char *method) {
        ASSERT_TRUE(vm.runStatic(kClass, method)) << method;
        ASSERT_STREQ(vm.errorMessage(), "") << method;
    }
    Results results(TestVm &vm, int n) { return vm.staticInts(kClass, "r", n); }
    std::string s(TestVm &vm) { return vm.staticString(kClass, "s"); }
    // Runs `method` in a VM of its own with `input` in CatalogTest.s; the VM ends before return.
    Results runAlone(const char *method, int n, const std::string &input = "",
                     std::string *output = nullptr) {
        TestVm vm({fixturePath("storage.tsk")});
        vm.setStaticString(kClass, "s", input);
        run(vm, method);
        if (output) *output = s(vm);
        return results(vm, n);
    }

    TempDir dir;
    ScopedEnv env{"MIVO_CATALOGS", dir.path().c_str()};
};

TEST_F(CatalogFolder, RecordsSurviveTheVmAndAReopen) {
    std::string written;
    // open; three records added and written; record 1 grown and appended to; record 2 shrunk;
    // record 0 removed; count; close
    EXPECT_EQ(runAlone("writeNotes", 17, "", &written),
              (Results{1, 0, 5, 1, 6, 2, 3, 1, 1, 6, 3, 1, 1, 1, 1, 2, 1}));
    EXPECT_EQ(written, "second!!!|3|");
    EXPECT_EQ(dmLoadedDatabases(), 0);
    ASSERT_EQ(filesIn(dir.path()), std::vector<std::string>{"Notes.pdb"});

    PdbDatabase db;
    std::string why;
    ASSERT_TRUE(parseFile(dir.file("Notes.pdb"), &db, &why)) << why;
    EXPECT_EQ(db.name, "Notes");
    EXPECT_EQ(db.type, code("DATA"));
    EXPECT_EQ(db.creator, code("mivo"));
    ASSERT_EQ(db.records.size(), 2u);
    EXPECT_EQ(text(db.records[0].data), "second!!!");
    EXPECT_EQ(text(db.records[1].data), "3");
    EXPECT_NE(db.records[0].uniqueId, db.records[1].uniqueId);
    EXPECT_NE(db.records[0].uniqueId, 0u);
    EXPECT_NE(db.modificationNumber, 0u);

    struct stat before;
    ASSERT_EQ(stat(dir.file("Notes.pdb").c_str(), &before), 0);
    const std::string bytesBefore = readWholeFile(dir.file("Notes.pdb"));

    // Read-only: records read back; a write, resize, removal and addition are each refused.
    std::string read;
    EXPECT_EQ(runAlone("readNotes", 9, "", &read), (Results{1, 2, 1, -1, 0, 0, -1, 2, 1}));
    EXPECT_EQ(read, "second!!!|3|/second!!!|3|");

    // Nothing changed, so nothing was written: the same file, not a renamed copy.
    struct stat after;
    ASSERT_EQ(stat(dir.file("Notes.pdb").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(readWholeFile(dir.file("Notes.pdb")), bytesBefore);
}

TEST_F(CatalogFolder, AreFoundByNameTypeAndCreatorListedAndDeleted) {
    runAlone("writeNotes", 1);
    // no suffix; the same codes; another type; another creator in create mode; an absent name
    EXPECT_EQ(runAlone("findByTypeAndCreator", 5), (Results{1, 1, 0, 0, 0}));
    EXPECT_EQ(runAlone("createNamed", 2, "Other"), (Results{1, 1}));

    std::string listed;
    // delete; open after; reopened; catalogs left
    EXPECT_EQ(runAlone("listAndDelete", 4, "", &listed), (Results{1, 0, 0, 1}));
    EXPECT_EQ(listed, "Notes|Other|");
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"Other.pdb"});
}

TEST_F(CatalogFolder, TwoCatalogObjectsSeeEachOthersChanges) {
    std::string seen;
    EXPECT_EQ(runAlone("twoViews", 16, "", &seen),
              (Results{0, 4, 1, 1, 1, -1, 2, 1, 2, 1, 1, 1, -1, 1, 1, 0}));
    EXPECT_EQ(seen, std::string("abZ."));
}

TEST_F(CatalogFolder, ACatalogLeftOpenIsWrittenWhenTheVmEnds) {
    EXPECT_EQ(runAlone("leaveOpen", 2), (Results{0, 2}));
    EXPECT_EQ(dmLoadedDatabases(), 0);
    std::string read;
    EXPECT_EQ(runAlone("readNamed", 1, "Open", &read), (Results{1}));
    EXPECT_EQ(read, "ok|");
}

// Names come from the application: whatever they hold, the file lands in the folder itself.
TEST_F(CatalogFolder, NamesMapToFilesInsideTheFolder) {
    const struct {
        const char *name;
        const char *file;  // null: refused
    } cases[] = {
        {"Plain Name_1-2.x", "Plain Name_1-2.x.pdb"},
        {"../escape", "%2E.%2Fescape.pdb"},
        {"..", "%2E..pdb"},
        {".hidden", "%2Ehidden.pdb"},
        {"a/b\\c", "a%2Fb%5Cc.pdb"},
        {"100%", "100%25.pdb"},
        {"caf\xe9", "caf%E9.pdb"},
        {"tab\there", nullptr},
        {"bell\x7f", nullptr},
        {"0123456789012345678901234567890", "0123456789012345678901234567890.pdb"},  // 31 bytes
        {"01234567890123456789012345678901", nullptr},                               // 32 bytes
    };
    for (const auto &c : cases) {
        const Results opened = runAlone("createNamed", 1, c.name);
        EXPECT_EQ(opened, (Results{c.file ? 1 : 0})) << c.name;
        if (c.file) {
            EXPECT_EQ(pdbFileName(c.name), c.file) << c.name;
            PdbDatabase db;
            EXPECT_TRUE(parseFile(dir.file(c.file), &db)) << c.name;
            EXPECT_EQ(db.name, c.name);
        }
    }
    // Everything is a plain file of the folder; nothing was made beside it.
    for (const auto &e : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_TRUE(e.is_regular_file()) << e.path();
    }
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::path(dir.path()).parent_path() / "escape.pdb"));
}

// A database created, opened and changed through the layer itself.
class LayerDatabase : public CatalogFolder {
  protected:
    void SetUp() override {
        ASSERT_TRUE(DmCreateDatabase("Memo", code("memo"), code("DATA")));
        database_ = find("Memo");
        ASSERT_NE(database_, 0u);
    }
    LocalID find(const char *name) {
        DmSearchState state{};
        LocalID id = 0;
        for (bool first = true; DmGetNextDatabaseByTypeCreator(first, &state, 0, 0, &id);
             first = false) {
            char found[kDmNameBytes];
            if (DmDatabaseInfo(id, found) && std::string(found) == name) return id;
        }
        return 0;
    }
    std::string recordText(MemHandle h) {
        const uint8_t *bytes = MemHandleLock(h);
        return bytes ? std::string(reinterpret_cast<const char *>(bytes),
                                   static_cast<size_t>(MemHandleSize(h)))
                     : "<none>";
    }
    MemHandle add(DmOpenRef ref, int32_t at, const std::string &content) {
        MemHandle h = DmNewRecord(ref, &at, static_cast<int32_t>(content.size()));
        EXPECT_NE(h, 0u);
        EXPECT_TRUE(DmWrite(h, 0, content.data(), static_cast<int32_t>(content.size())));
        return h;
    }
    std::string path() { return dir.file("Memo.pdb"); }
    LocalID database_ = 0;
};

TEST_F(LayerDatabase, HandlesKeepToTheirRecords) {
    DmOpenRef ref = DmOpenDatabase(database_, kDmModeReadWrite);
    ASSERT_NE(ref, 0u);
    MemHandle a = add(ref, 0, "A");
    MemHandle b = add(ref, 0, "B");   // inserted before A
    MemHandle c = add(ref, 99, "C");  // past the end: appended
    EXPECT_EQ(DmNumRecords(ref), 3);
    EXPECT_EQ(DmGetRecord(ref, 1), a);
    EXPECT_EQ(recordText(a), "A");
    ASSERT_TRUE(DmRemoveRecord(ref, 0));  // B
    EXPECT_EQ(recordText(a), "A");
    EXPECT_EQ(recordText(b), "<none>");
    EXPECT_FALSE(DmWrite(b, 0, "x", 1));
    ASSERT_TRUE(DmDeleteRecord(ref, 1));  // C keeps its entry, without data
    EXPECT_EQ(DmNumRecords(ref), 2);
    EXPECT_EQ(recordText(c), "<none>");
    EXPECT_EQ(DmGetRecord(ref, 1), 0u);
    EXPECT_FALSE(DmWrite(a, 1, "x", 1));  // past the end of A
    ASSERT_TRUE(DmCloseDatabase(ref));
    EXPECT_EQ(recordText(a), "<none>");  // the reference is closed

    PdbDatabase db;
    ASSERT_TRUE(parseFile(path(), &db));
    ASSERT_EQ(db.records.size(), 2u);
    EXPECT_EQ(text(db.records[0].data), "A");
    EXPECT_FALSE(db.records[1].hasData);
    EXPECT_TRUE(db.records[1].attributes & kPdbRecDelete);
}

TEST_F(LayerDatabase, IsWrittenThroughATemporaryFileRenamedOverTheOld) {
    struct stat created, after;
    ASSERT_EQ(stat(path().c_str(), &created), 0);
    DmOpenRef ref = DmOpenDatabase(database_, kDmModeReadWrite);
    add(ref, 0, "hello");
    // Until the close, the file on disk is the empty database.
    PdbDatabase db;
    ASSERT_TRUE(parseFile(path(), &db));
    EXPECT_TRUE(db.records.empty());
    ASSERT_TRUE(DmCloseDatabase(ref));
    ASSERT_EQ(stat(path().c_str(), &after), 0);
    EXPECT_NE(after.st_ino, created.st_ino);  // a new file took the name
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"Memo.pdb"});
    ASSERT_TRUE(parseFile(path(), &db));
    ASSERT_EQ(db.records.size(), 1u);
    EXPECT_EQ(text(db.records[0].data), "hello");
}

// Makes every file write past `bytes` fail (with EFBIG) while it lives.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, oldHandler_);
    }

  private:
    rlimit saved_{};
    sighandler_t oldHandler_;
};

TEST_F(LayerDatabase, AFailedWriteLeavesTheOldFileWholeAndNoTemporaryFile) {
    DmOpenRef ref = DmOpenDatabase(database_, kDmModeReadWrite);
    add(ref, 0, "kept");
    ASSERT_TRUE(DmCloseDatabase(ref));
    const std::string old = readWholeFile(path());

    ref = DmOpenDatabase(database_, kDmModeReadWrite);
    add(ref, 1, std::string(30000, 'x'));
    testing::internal::CaptureStderr();
    {
        FileSizeLimit limit(4096);  // the new file is cut off part way
        EXPECT_TRUE(DmCloseDatabase(ref));
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(linesOf(err), 1u) << err;
    EXPECT_NE(err.find("could not be written"), std::string::npos) << err;
    EXPECT_EQ(readWholeFile(path()), old);
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"Memo.pdb"});

    // Kept in memory, it is written at the next chance.
    EXPECT_EQ(dmLoadedDatabases(), 1);
    dmSaveAll();
    EXPECT_EQ(dmLoadedDatabases(), 0);
    PdbDatabase db;
    ASSERT_TRUE(parseFile(path(), &db));
    ASSERT_EQ(db.records.size(), 2u);
    EXPECT_EQ(db.records[1].data.size(), 30000u);
}

TEST_F(LayerDatabase, AReadOnlyFolderLeavesTheOldFile) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    DmOpenRef ref = DmOpenDatabase(database_, kDmModeReadWrite);
    add(ref, 0, "new");
    const std::string old = readWholeFile(path());
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(DmCloseDatabase(ref));
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    EXPECT_NE(err.find("could not be written"), std::string::npos) << err;
    EXPECT_EQ(readWholeFile(path()), old);
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"Memo.pdb"});
    dmSaveAll();
}

// Each way a new database's file can take its name, as on a file system without the ways before
// it (the browser's has no hard links): the database is created whole, with no other file left
// behind, and a file that already holds the name, another database's or a damaged one, is never
// replaced.
TEST_F(CatalogFolder, CreatingNeverReplacesAFileWhateverTheFileSystemLacks) {
    struct RestoreWay {
        ~RestoreWay() { dmSetFirstExclusiveWay(DmExclusiveWay::kLink); }
    } restore;
    const struct {
        const char *what;
        DmExclusiveWay way;
    } ways[] = {{"hard link", DmExclusiveWay::kLink},
                {"rename that does not replace", DmExclusiveWay::kRenameNoReplace},
                {"reserved name", DmExclusiveWay::kReserveName}};
    PdbDatabase other;
    other.name = "Other";  // held in the file that "Memo" maps to
    other.records.resize(1);
    other.records[0].data = {'k', 'e', 'e', 'p'};
    const std::string occupants[] = {text(pdbSerialize(other)), "not a catalog at all"};
    int n = 0;
    for (const auto &w : ways) {
        SCOPED_TRACE(w.what);
        dmSetFirstExclusiveWay(w.way);
        const std::string folder = dir.file("fresh" + std::to_string(n));
        std::filesystem::create_directory(folder);
        {
            ScopedEnv caseEnv("MIVO_CATALOGS", folder.c_str());
            testing::internal::CaptureStderr();
            EXPECT_TRUE(DmCreateDatabase("Memo", code("memo"), code("DATA")));
            EXPECT_FALSE(DmCreateDatabase("Memo", code("memo"), code("DATA")));
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            PdbDatabase db;
            ASSERT_TRUE(parseFile(folder + "/Memo.pdb", &db));
            EXPECT_EQ(db.name, "Memo");
            EXPECT_EQ(db.type, code("DATA"));
            EXPECT_TRUE(db.records.empty());
            EXPECT_EQ(filesIn(folder), std::vector<std::string>{"Memo.pdb"});
        }
        for (const std::string &occupant : occupants) {
            const std::string folder = dir.file("taken" + std::to_string(n++));
            const std::string file = folder + "/Memo.pdb";
            writeFile(file, occupant);
            struct stat before, after;
            ASSERT_EQ(stat(file.c_str(), &before), 0);
            ScopedEnv caseEnv("MIVO_CATALOGS", folder.c_str());
            testing::internal::CaptureStderr();
            EXPECT_FALSE(DmCreateDatabase("Memo", code("memo"), code("DATA")));
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(err.find("could not be created"), std::string::npos) << err;
            EXPECT_EQ(readWholeFile(file), occupant);
            ASSERT_EQ(stat(file.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(filesIn(folder), std::vector<std::string>{"Memo.pdb"});
        }
    }
}

// A valid database of two records with appInfo, as bytes to damage.
std::string goodDatabase() {
    PdbDatabase db;
    db.name = "Memo";
    db.type = code("DATA");
    db.creator = code("memo");
    db.appInfo = {1, 2, 3, 4};
    db.records.resize(2);
    db.records[0].data = {'o', 'n', 'e'};
    db.records[0].uniqueId = 1;
    db.records[1].data = {'t', 'w', 'o'};
    db.records[1].uniqueId = 2;
    const std::vector<uint8_t> bytes = pdbSerialize(db);
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(CatalogFolder, DamagedFilesAreRefusedAndKeptUntilRemoved) {
    const std::string good = goodDatabase();
    // Offsets: name 0, attributes 32, appInfo 52, next list 72, count 76, entries from 78
    // (record 0 at 78, record 1 at 86); the gap, appInfo and records follow from 94.
    const struct {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"cut inside the header", good.substr(0, 40)},
        {"cut inside the record list", good.substr(0, 82)},
        {"record past the end",
         [&] {
             auto b = good;
             putBigEndian(b, 86, 5000, 4);
             return b;
         }()},
        {"records out of order",
         [&] {
             auto b = good;
             putBigEndian(b, 78, 104, 4);
             return b;
         }()},
        {"record inside the header",
         [&] {
             auto b = good;
             putBigEndian(b, 78, 20, 4);
             return b;
         }()},
        {"absurd count",
         [&] {
             auto b = good;
             putBigEndian(b, 76, 0xFFFF, 2);
             return b;
         }()},
        {"appInfo past the end",
         [&] {
             auto b = good;
             putBigEndian(b, 52, 999, 4);
             return b;
         }()},
        {"name without zero",
         [&] {
             auto b = good;
             b.replace(0, 32, 32, 'N');
             return b;
         }()},
        {"empty name",
         [&] {
             auto b = good;
             b[0] = 0;
             return b;
         }()},
        {"control byte in name",
         [&] {
             auto b = good;
             b[1] = '\n';
             return b;
         }()},
        {"resource database",
         [&] {
             auto b = good;
             putBigEndian(b, 32, 1, 2);
             return b;
         }()},
        {"chained record list",
         [&] {
             auto b = good;
             putBigEndian(b, 72, 7, 4);
             return b;
         }()},
    };
    PdbDatabase check;
    ASSERT_TRUE(
        pdbParse(reinterpret_cast<const uint8_t *>(good.data()), good.size(), &check, nullptr));
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = dir.file("case" + std::to_string(n++));
        const std::string file = folder + "/Memo.pdb";
        writeFile(file, c.bytes);
        ScopedEnv caseEnv("MIVO_CATALOGS", folder.c_str());
        testing::internal::CaptureStderr();
        EXPECT_EQ(runAlone("createNamed", 1, "Memo"), (Results{0}));
        EXPECT_EQ(runAlone("readNamed", 1, "Memo"), (Results{0}));
        EXPECT_EQ(runAlone("listAndDelete", 4), (Results{0, 0, 0, 0}));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(linesOf(err), 1u) << err;
        EXPECT_NE(err.find(file + " cannot be read as a catalog"), std::string::npos) << err;
        EXPECT_EQ(readWholeFile(file), c.bytes);
        EXPECT_EQ(filesIn(folder), std::vector<std::string>{"Memo.pdb"});
    }
    // Once the file is removed, the name can be created again.
    ASSERT_EQ(std::remove(dir.file("case0/Memo.pdb").c_str()), 0);
    ScopedEnv caseEnv("MIVO_CATALOGS", dir.file("case0").c_str());
    EXPECT_EQ(runAlone("createNamed", 1, "Memo"), (Results{1}));
}

TEST(CatalogFolderSetting, AFolderThatCannotServeIsReportedOnceAndIgnored) {
    TempDir dir;
    writeFile(dir.file("plain"), "not a folder");
    for (const std::string &folder : {dir.file("missing"), dir.file("plain")}) {
        ProcessOptions options;
        options.workingDir = dir.path();
        options.env["MIVO_CATALOGS"] = folder;
        options.env["GRX20DRV"] = "memory";
        options.env["DISPLAY"] = std::nullopt;
        options.env["MIVO_EVENTS"] = std::nullopt;
        options.env["MIVO_SCREENSHOT"] = std::nullopt;
        options.env["MIVO_RECORD"] = std::nullopt;
        const ProcessResult run = runProcess(
            buildExecutable("mivo"), {"RunCounterApp", fixturePath("storage.tsk")}, options);
        EXPECT_EQ(run.status, 1) << run.err;  // counted from nothing, in no catalog
        EXPECT_EQ(run.err,
                  "mivo: MIVO_CATALOGS=" + folder + " is not usable (" +
                      (folder == dir.file("plain") ? "not a folder" : "No such file or directory") +
                      "): no catalogs are kept\n");
        EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"plain"});
    }
}

// Where a run keeps its catalogs: without MIVO_CATALOGS in the user's data folder, made (for
// the user alone) when the first catalog is created and named on standard error when catalogs
// are first used; with MIVO_CATALOGS=DIR in DIR without a word; with none nowhere. An
// application that uses no catalog makes no folder.
TEST(CatalogFolderSetting, DefaultsToTheUsersDataFolder) {
    struct Case {
        const char *what;
        // Values starting with '@' are paths in the test's folder.
        std::map<std::string, std::optional<std::string>> env;
        std::string folder;  // where Runs.pdb is kept, in the test's folder; "" for nowhere
        bool named;          // each run says where catalogs are kept
        const char *app = "RunCounterApp";
    };
    const std::string share = "/home/.local/share/mivo/catalogs";
    const std::vector<Case> cases = {
        {"home", {{"HOME", "@/home"}}, share, true},
        {"XDG_DATA_HOME",
         {{"HOME", "@/home"}, {"XDG_DATA_HOME", "@/data"}},
         "/data/mivo/catalogs",
         true},
        {"empty XDG_DATA_HOME", {{"HOME", "@/home"}, {"XDG_DATA_HOME", ""}}, share, true},
        {"relative XDG_DATA_HOME", {{"HOME", "@/home"}, {"XDG_DATA_HOME", "data"}}, share, true},
        {"empty MIVO_CATALOGS", {{"HOME", "@/home"}, {"MIVO_CATALOGS", ""}}, share, true},
        {"MIVO_CATALOGS", {{"HOME", "@/home"}, {"MIVO_CATALOGS", "@/mine/"}}, "/mine", false},
        {"none", {{"HOME", "@/home"}, {"MIVO_CATALOGS", "none"}}, "", false},
        {"no catalog used", {{"HOME", "@/home"}}, "", false, "mivo/ui/Welcome"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::filesystem::create_directory(dir.file("mine"));
        writeFile(dir.file("events.txt"), "");
        ProcessOptions options = headlessOptions(dir);
        for (const auto &[name, value] : c.env) {
            options.env[name] = value && !value->empty() && (*value)[0] == '@'
                                    ? dir.path() + value->substr(1)
                                    : value;
        }
        const bool counter = std::string(c.app) == "RunCounterApp";
        for (int run = 1; run <= 2; run++) {
            const ProcessResult r =
                runProcess(buildExecutable("mivo"), {c.app, fixturePath("storage.tsk")}, options);
            // The counter's exit status is its count: 2 on the second run only when kept.
            EXPECT_EQ(r.status, counter ? (c.folder.empty() ? 1 : run) : 0) << r.err;
            EXPECT_EQ(r.err, c.named ? "mivo: catalogs are kept in " + dir.path() + c.folder +
                                           " (MIVO_CATALOGS=DIR keeps them in DIR, "
                                           "MIVO_CATALOGS=none keeps none)\n"
                                     : "");
        }
        if (!c.folder.empty()) {
            EXPECT_TRUE(std::filesystem::exists(dir.path() + c.folder + "/Runs.pdb"));
        }
        // Nothing was made but the folder in use.
        const bool defaultUsed = c.named && c.folder == share;
        EXPECT_EQ(std::filesystem::exists(dir.file("home")), defaultUsed);
        EXPECT_EQ(std::filesystem::exists(dir.file("data")), c.named && !defaultUsed);
        if (c.named) {
            // Made as a data folder is: for the user alone.
            for (std::string folder = dir.path() + c.folder; folder != dir.path();
                 folder = folder.substr(0, folder.rfind('/'))) {
                struct stat info;
                ASSERT_EQ(stat(folder.c_str(), &info), 0) << folder;
                EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
            }
        }
    }
}

TEST(CatalogFolderSetting, ADefaultFolderThatCannotBeMadeIsReportedAndNothingIsKept) {
    TempDir dir;
    writeFile(dir.file("plain"), "a file where the home folder should be");
    writeFile(dir.file("events.txt"), "");
    ProcessOptions options = headlessOptions(dir);
    options.env["HOME"] = dir.file("plain");
    const std::string folder = dir.file("plain/.local/share/mivo/catalogs");
    for (int run = 1; run <= 2; run++) {
        const ProcessResult r = runProcess(buildExecutable("mivo"),
                                           {"RunCounterApp", fixturePath("storage.tsk")}, options);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err, "mivo: catalogs are kept in " + folder +
                             " (MIVO_CATALOGS=DIR keeps them in DIR, MIVO_CATALOGS=none keeps "
                             "none)\nmivo: catalogs cannot be kept in " +
                             folder + " (Not a directory): none is created\n");
    }
    EXPECT_EQ(readWholeFile(dir.file("plain")), "a file where the home folder should be");
}

// The run counter in separate processes: its catalog, left open, is written as each run ends,
// whether the application exits or a VM error ends it.
TEST_F(CatalogFolder, SurvivesTheProcess) {
    auto runApp = [&](const char *app) {
        ProcessOptions options;
        options.env["MIVO_CATALOGS"] = dir.path();
        options.env["GRX20DRV"] = "memory";
        options.env["DISPLAY"] = std::nullopt;
        options.env["MIVO_EVENTS"] = std::nullopt;
        options.env["MIVO_SCREENSHOT"] = std::nullopt;
        options.env["MIVO_RECORD"] = std::nullopt;
        return runProcess(buildExecutable("mivo"), {app, fixturePath("storage.tsk")}, options);
    };
    EXPECT_EQ(runApp("RunCounterApp").status, 1);
    EXPECT_EQ(runApp("RunCounterApp").status, 2);
    const ProcessResult failed = runApp("RunCounterFailApp");
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("mivo: error:"), std::string::npos) << failed.err;
    EXPECT_EQ(runApp("RunCounterApp").status, 4);
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"Runs.pdb"});
}

// A file laid out as other writers do: no gap after the record list, appInfo and sortInfo, a
// deleted record's bare entry. It reads as written and comes back in the same form.
TEST(PdbFormat, ReadsAnotherWritersLayoutAndWritesItBack) {
    std::string bytes(78 + 3 * 8, '\0');
    bytes.replace(0, 5, "Todo!");
    putBigEndian(bytes, 32, 0x0008, 2);  // backup bit
    putBigEndian(bytes, 34, 3, 2);
    putBigEndian(bytes, 36, 0xB0000000u, 4);
    putBigEndian(bytes, 48, 17, 4);
    putBigEndian(bytes, 60, code("DATA"), 4);
    putBigEndian(bytes, 64, code("todo"), 4);
    putBigEndian(bytes, 68, 5, 4);  // a seed below a unique id in use
    putBigEndian(bytes, 76, 3, 2);
    const size_t appInfo = bytes.size();
    bytes += "AI";
    const size_t sortInfo = bytes.size();
    bytes += "SRT";
    const size_t first = bytes.size();
    bytes += "alpha";
    putBigEndian(bytes, 52, static_cast<uint32_t>(appInfo), 4);
    putBigEndian(bytes, 56, static_cast<uint32_t>(sortInfo), 4);
    const uint32_t offsets[] = {static_cast<uint32_t>(first), static_cast<uint32_t>(first + 5),
                                static_cast<uint32_t>(first + 5)};
    const uint8_t attributes[] = {0x41, 0x80, 0x00};
    const uint32_t ids[] = {9, 10, 0x123456};
    for (int i = 0; i < 3; i++) {
        putBigEndian(bytes, 78 + 8 * i, offsets[i], 4);
        bytes[78 + 8 * i + 4] = static_cast<char>(attributes[i]);
        putBigEndian(bytes, 78 + 8 * i + 5, ids[i], 3);
    }
    PdbDatabase db;
    std::string why;
    ASSERT_TRUE(pdbParse(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), &db, &why))
        << why;
    EXPECT_EQ(db.name, "Todo!");
    EXPECT_EQ(db.attributes, 0x0008);
    EXPECT_EQ(db.version, 3);
    EXPECT_EQ(db.creationDate, 0xB0000000u);
    EXPECT_EQ(db.modificationNumber, 17u);
    EXPECT_EQ(text(db.appInfo), "AI");
    EXPECT_EQ(text(db.sortInfo), "SRT");
    ASSERT_EQ(db.records.size(), 3u);
    EXPECT_EQ(text(db.records[0].data), "alpha");
    EXPECT_EQ(db.records[0].attributes, 0x41);
    EXPECT_FALSE(db.records[1].hasData);  // deleted, no data
    EXPECT_TRUE(db.records[2].hasData);   // empty, not deleted
    EXPECT_EQ(db.records[2].uniqueId, 0x123456u);
    EXPECT_EQ(pdbTakeUniqueId(&db), 0x123457u);

    const std::vector<uint8_t> out = pdbSerialize(db);
    ASSERT_EQ(out.size(), pdbFileSize(db));
    // Ours: the two gap bytes after the list, then appInfo, sortInfo and the records.
    const std::string written(out.begin(), out.end());
    EXPECT_EQ(written.substr(78 + 24, 2), std::string(2, '\0'));
    EXPECT_EQ(written.substr(78 + 24 + 2), "AISRTalpha");
    PdbDatabase again;
    ASSERT_TRUE(pdbParse(out.data(), out.size(), &again, &why)) << why;
    EXPECT_EQ(again.name, db.name);
    EXPECT_EQ(text(again.appInfo), "AI");
    EXPECT_EQ(text(again.sortInfo), "SRT");
    ASSERT_EQ(again.records.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(again.records[i].data, db.records[i].data) << i;
        EXPECT_EQ(again.records[i].attributes, db.records[i].attributes) << i;
        EXPECT_EQ(again.records[i].uniqueId, db.records[i].uniqueId) << i;
        EXPECT_EQ(again.records[i].hasData, db.records[i].hasData) << i;
    }
    EXPECT_EQ(again.uniqueIdSeed, db.uniqueIdSeed);
}

}  // namespace
