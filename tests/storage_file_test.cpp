// mivo.io.File and mivo.io.DataStream driven from Java (tests/java/storage), each test in a fresh
// temporary directory made the current one: open modes, reads and writes, name operations,
// directory listing, permission bits, and the life of descriptors up to the collector and
// shutdown.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "java_cases.h"
#include "vm_fixture.h"

namespace {

constexpr const char *kClass = "FileTest";

// Runs each test in its own empty directory.
class InTempDir : public testing::Test {
  protected:
    void SetUp() override {
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        saved_ = cwd;
        std::string pattern =
            std::filesystem::temp_directory_path().string() + "/mivo_files_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override {
        EXPECT_EQ(chdir(saved_.c_str()), 0);
        std::filesystem::remove_all(dir_);
    }
    std::string saved_, dir_;
};

class FileNatives : public InTempDir {
  protected:
    void run(TestVm &vm, const char *method) {
        ASSERT_TRUE(vm.runStatic(kClass, method)) << method;
        ASSERT_STREQ(vm.errorMessage(), "") << method;
    }
    // The first n elements of FileTest.r.
    std::vector<Var> results(TestVm &vm, int n) { return vm.staticInts(kClass, "r", n); }
    std::vector<std::string> names(TestVm &vm) {
        std::vector<std::string> out;
        Var array = vm.staticVar(kClass, "names", "[Ljava/lang/String;");
        if (array == 0) return {"<null>"};
        Var *arr = objectPtr(static_cast<ObjectRef>(array));
        const ObjectRef *elements = reinterpret_cast<const ObjectRef *>(arrayElements(arr));
        for (int i = 0; i < arrayLengthOf(arr); i++) out.push_back(TestVm::text(elements[i]));
        return out;
    }
};

using Results = std::vector<Var>;

TEST_F(FileNatives, CreateWriteSeekAndRead) {
    TestVm vm({fixturePath("storage.tsk")});
    run(vm, "createWriteRead");
    // open, written, length, close, read 5, seek 6, read 5, read at end, seek to end, write -1
    EXPECT_EQ(results(vm, 10), (Results{1, 11, 11, 1, 5, 1, 5, 0, 1, -1}));
    EXPECT_EQ(vm.staticString(kClass, "s"), "hello|world");
}

TEST_F(FileNatives, ModeZeroOnlyNamesThePath) {
    TestVm vm({fixturePath("storage.tsk")});
    run(vm, "dontOpen");
    // isOpen, read, write, seek, length, close, exists
    EXPECT_EQ(results(vm, 7), (Results{0, -1, -1, 0, 0, 1, 1}));
}

TEST_F(FileNatives, OpeningModesAct) {
    TestVm vm({fixturePath("storage.tsk")});
    run(vm, "createEmptiesExisting");
    EXPECT_EQ(vm.staticVar(kClass, "i"), 0);
    EXPECT_EQ(vm.staticString(kClass, "s"), "");

    run(vm, "writeOnlyOverwritesFromStart");
    EXPECT_EQ(vm.staticVar(kClass, "z", "Z"), 1);
    EXPECT_EQ(vm.staticString(kClass, "s"), "XYcdef");

    run(vm, "missingFileStaysClosed");
    EXPECT_EQ(results(vm, 4), (Results{0, 0, 0, 0}));
    EXPECT_EQ(vm.staticVar(kClass, "z", "Z"), 0);

    run(vm, "otherModesReadOnly");  // modes 5 and -1
    EXPECT_EQ(results(vm, 4), (Results{3, -1, 3, -1}));
    EXPECT_EQ(vm.staticString(kClass, "s"), "xyz");

    run(vm, "readWrite");
    EXPECT_EQ(vm.staticVar(kClass, "i"), 4);
    EXPECT_EQ(vm.staticString(kClass, "s"), "3ab6");
}

TEST_F(FileNatives, RangesOutsideTheArrayAreRefused) {
    TestVm vm({fixturePath("storage.tsk")});
    run(vm, "rangeChecks");
    // count 0, start at length, one past the end, negative start, negative count, null array,
    // huge start and count, then a good read, and a seek to -1.
    EXPECT_EQ(results(vm, 9), (Results{0, 0, -1, -1, -1, -1, -1, 4, 0}));
    EXPECT_EQ(vm.staticString(kClass, "s"), "0123");
}

TEST_F(FileNatives, DeleteAndRenameCloseTheFileFirst) {
    TestVm vm({fixturePath("storage.tsk")});
    run(vm, "deleteOpenFile");
    EXPECT_EQ(results(vm, 4), (Results{1, 0, 0, 0}));
    run(vm, "renameFile");
    // rename(null), still open, rename, open, old exists, new exists
    EXPECT_EQ(results(vm, 6), (Results{0, 1, 1, 0, 0, 1}));
    EXPECT_EQ(vm.staticString(kClass, "s"), "a.bin:data");
}

TEST_F(FileNatives, DirectoriesAreMadeTestedAndRemoved) {
    TestVm vm({fixturePath("storage.tsk")});
    run(vm, "directories");
    EXPECT_EQ(results(vm, 12), (Results{1, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0}));
}

TEST_F(FileNatives, BackslashSeparatesNames) {
    TestVm vm({fixturePath("storage.tsk")});
    run(vm, "backslashPaths");
    EXPECT_EQ(vm.staticString(kClass, "s"), "in sub");
    EXPECT_TRUE(std::filesystem::is_regular_file("sub/f.txt"));
}

// The entries of a directory as readdir gives them, without "." and "..".
std::vector<std::string> readdirOrder(const char *path) {
    std::vector<std::string> out;
    DIR *dir = opendir(path);
    if (!dir) return out;
    while (dirent *e = readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") out.push_back(name);
    }
    closedir(dir);
    return out;
}

TEST_F(FileNatives, ListingKeepsTheHostOrder) {
    TestVm vm({fixturePath("storage.tsk")});
    run(vm, "listDirectory");
    std::vector<std::string> listed = names(vm);
    EXPECT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed, readdirOrder("list"));

    run(vm, "listManyEntries");
    listed = names(vm);
    EXPECT_EQ(listed.size(), 60u);
    EXPECT_EQ(listed, readdirOrder("many"));

    run(vm, "listEmptyDirectory");
    EXPECT_EQ(vm.staticVar(kClass, "i"), 0);
    run(vm, "listNotADirectory");
    EXPECT_EQ(vm.staticVar(kClass, "z", "Z"), 1);
}

TEST_F(FileNatives, CreatedFilesAndDirectoriesFollowTheUmask) {
    // As other programs make them: files 0666 and directories 0777, less the umask.
    const struct {
        mode_t mask, file, dir;
    } cases[] = {{0, 0666, 0777}, {022, 0644, 0755}, {077, 0600, 0700}, {027, 0640, 0750}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mask);
        std::filesystem::remove("created.bin");
        std::filesystem::remove("made");
        mode_t savedMask = umask(c.mask);
        {
            TestVm vm({fixturePath("storage.tsk")});
            run(vm, "createFile");
        }
        umask(savedMask);
        struct stat info;
        ASSERT_EQ(stat("created.bin", &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.file);
        ASSERT_EQ(stat("made", &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.dir);
    }
}

// The descriptor of this process open on `path`, or -1.
int descriptorOf(const std::string &path) {
    std::string target = std::filesystem::canonical(path).string();
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        std::filesystem::path link = std::filesystem::read_symlink(entry.path(), error);
        if (!error && link == target) return std::stoi(entry.path().filename().string());
    }
    return -1;
}

TEST_F(FileNatives, TheCollectorClosesAnUnreferencedOpenFile) {
    TestVm vm({fixturePath("storage.tsk")});
    run(vm, "openAndDrop");
    ASSERT_EQ(vm.staticVar(kClass, "z", "Z"), 1);
    int fd = descriptorOf("dropped.bin");
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    gc();
    EXPECT_EQ(descriptorOf("dropped.bin"), -1);
    EXPECT_STREQ(checkHeapInvariants(), "");
}

TEST_F(FileNatives, ShutdownClosesAFileStillReferenced) {
    {
        TestVm vm({fixturePath("storage.tsk")});
        run(vm, "openAndKeep");
        ASSERT_EQ(vm.staticVar(kClass, "z", "Z"), 1);
        gc();  // reachable from a static field: stays open
        EXPECT_GE(descriptorOf("kept.bin"), 0);
    }
    EXPECT_EQ(descriptorOf("kept.bin"), -1);
}

// Guards against closing descriptor 0 for a File whose constructor never opened anything: its
// hidden slot still holds the zero of a fresh object.
TEST_F(FileNatives, AFileLeftUnconstructedClosesNothing) {
    int stand = open("stdin.txt", O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(stand, 0);
    int savedStdin = dup(0);
    ASSERT_EQ(dup2(stand, 0), 0);
    close(stand);
    bool savedReport = vmReportErrors;
    vmReportErrors = false;
    {
        TestVm vm({fixturePath("storage.tsk")});
        ASSERT_TRUE(vm.runStatic(kClass, "abortedConstructor"));
        EXPECT_STREQ(vm.errorMessage(), "null array access");
        gc();
    }
    vmReportErrors = savedReport;
    EXPECT_EQ(descriptorOf("stdin.txt"), 0);
    if (savedStdin >= 0) {
        dup2(savedStdin, 0);
        close(savedStdin);
    } else {
        close(0);  // there was no standard input before
    }
}

class DataStreamCase : public InTempDir, public testing::WithParamInterface<JavaCase> {};

TEST_P(DataStreamCase, GivesItsExpectedResult) {
    expectJavaCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(DataStream, DataStreamCase,
                         testing::ValuesIn(loadJavaCases("storage", "DataStreamTest")),
                         javaCaseName);

TEST(DataStreamCases, AreFoundInTheJavaSource) {
    EXPECT_GT(loadJavaCases("storage", "DataStreamTest").size(), 5u);
}

}  // namespace
