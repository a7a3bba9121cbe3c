// Start-up as the user sees it: the usage text, the options read from the command line as shown by
// the settings lines, the archives mapped and their order, and the exit status of a failed start
// with the line on standard error that says why.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/vm.h"
#include "host/settings.h"
#include "loader/archive.h"
#include "state/settings.h"
#include "tests/support/archive_support.h"
#include "tests/support/class_builder.h"
#include "vm_fixture.h"

namespace {

// Values that mivo prints in its settings lines. The defaults are what a start without size
// options shows: a 160 by 160 window, stacks of 8192 bytes and heaps of 80000 bytes. A case
// written with designated initializers overrides only the fields it names.
struct Settings {
    int width = 160;
    int height = 160;
    int vmStack = 8192;
    int nmStack = 8192;
    int classHeap = 80000;
    int objectHeap = 80000;
    std::string className;
};

// Builds the seven lines in the order mivo prints them, with the class name between '#' signs. For
// example, {.className = "MyApp"} gives the six default lines followed by "className #MyApp#\n".
// Because of the signs, a case such as "App " shows whether the trailing space was kept.
std::string settingsLines(const Settings &s) {
    return "mainWinWidth " + std::to_string(s.width) + "\nmainWinHeight " +
           std::to_string(s.height) + "\nvmStackSize " + std::to_string(s.vmStack) +
           "\nnmStackSize " + std::to_string(s.nmStack) + "\nclassHeapSize " +
           std::to_string(s.classHeap) + "\nobjectHeapSize " + std::to_string(s.objectHeap) +
           "\nclassName #" + s.className + "#\n";
}

// Runs the mivo executable as a separate process, and each test gets a fresh empty folder in
// `dir`.
class StartupProcessTest : public ::testing::Test {
  protected:
    // Runs build/mivo from an empty folder, with argument 0 naming a program in that folder, so
    // that no default archive and no loose class is found and the start fails.
    ProcessResult runMivo(const std::vector<std::string> &args) {
        ProcessOptions options;
        options.workingDir = dir.path();
        // Argument 0 names a program inside the empty folder, so the default archive is looked for
        // beside it, in that folder.
        options.argv0 = dir.file("mivo");
        // The test clears the class path, so the only place classes could come from is the folder
        // the test made.
        options.env["CLASSPATH"] = std::nullopt;
        return runProcess(buildExecutable("mivo"), args, options);
    }
    TempDir dir;
};

// A start without arguments prints the banner, an ownership notice and the usage text on standard
// output, and nothing on standard error.
TEST_F(StartupProcessTest, WithoutArgumentsPrintsUsageAndFails) {
    ProcessResult r = runMivo({});
    EXPECT_EQ(r.status, 1);
    const std::string before = "Mivo (TM) Virtual Machine Version 1.0 Beta for 80x86\n";
    const std::string after =
        "\n"
        "Usage: mivo [options] appclass [teskfile]\n"
        "\n"
        "Options:\n"
        "  /l   Assign size of class heap (e.g. /l 10000)\n"
        "  /m   Assign size of object heap (e.g. /m 20000)\n"
        "  /s   Assign size of stack (e.g. /s 2000)\n"
        "  /t   Assign size of native stack (e.g. /t 50)\n"
        "  /w   Assign window width (e.g. /w 160)\n"
        "  /h   Assign window height (e.g. /h 160)\n"
        "  /b   Black and white\n"
        "\n"
        "Example:\n"
        "  mivo /m 20000 MyApp myapp.tsk\n"
        "\n";
    // The notice between the banner and the usage text is not compared word for word. The test
    // only checks that it is one non-empty line.
    ASSERT_EQ(r.out.substr(0, before.size()), before);
    size_t secondEnd = r.out.find('\n', before.size());
    ASSERT_NE(secondEnd, std::string::npos);
    // If secondEnd were equal to before.size(), the second line would be empty.
    EXPECT_GT(secondEnd, before.size()) << "the ownership notice is a line of text";
    EXPECT_EQ(r.out.substr(secondEnd + 1), after);
    EXPECT_EQ(r.err, "");
}

TEST_F(StartupProcessTest, OptionsShowInTheSettingsLines) {
    struct Case {
        std::vector<std::string> args;
        Settings expected;
    };
    // A class name of 700 characters must still appear whole in the className line.
    const std::string longName(700, 'C');
    // In these cases a value that does not start with digits is read as 0 and is then taken as the
    // class name ("/m abc"). Digits followed by other text keep the digits and leave the rest as
    // the class name ("20000x" gives 20000 and class "x"). An unknown letter such as /x or /W
    // skips the argument after it. Numbers wrap modulo 2^32, so 4294967396, which is 2^32 + 100,
    // gives a width of 100.
    const std::vector<Case> cases = {
        {{"MyApp"}, {.className = "MyApp"}},
        {{"/b"}, {.className = "mivo/ui/Welcome"}},
        {{"/w"}, {.className = "mivo/ui/Welcome"}},
        {{"/b", "MyApp"}, {.className = "MyApp"}},
        {{"/w", "/h", "100", "MyApp"}, {.width = 0, .height = 100, .className = "MyApp"}},
        {{"/W", "200", "MyApp"}, {.className = "MyApp"}},
        {{"/x", "7", "/w", "9", "MyApp"}, {.width = 9, .className = "MyApp"}},
        {{"/w", "200", "/bMyApp"}, {.width = 200, .className = "MyApp"}},
        {{"/m", "20000x", "MyApp"}, {.objectHeap = 20000, .className = "x"}},
        {{"/m", "abc", "MyApp"}, {.objectHeap = 0, .className = "abc"}},
        {{"/x", "5", "-x"}, {.className = "-x"}},
        {{"/l", "1000", "/m", "2000", "/s", "3000", "/t", "4000", "/w", "50", "/h", "60", "a/B"},
         {50, 60, 3000, 4000, 1000, 2000, "a/B"}},
        // Arguments are joined with single spaces and no quotes; a second space after the letter
        // leaves the number empty.
        {{"/h 70   /w 16 App extra.tsk"}, {.width = 16, .height = 70, .className = "App"}},
        {{"/h", "70", "/w  16", "App"}, {.width = 0, .height = 70, .className = "16"}},
        {{"/w", "12 34"}, {.width = 12, .className = "34"}},
        {{"/", "App"}, {.className = "App"}},
        {{"/w", "-5", "App"}, {.width = 0, .className = "-5"}},
        {{"/w", "4294967396", "App"}, {.width = 100, .className = "App"}},
        {{"my.pkg.App"}, {.className = "my.pkg.App"}},
        {{"/w", "1", longName, "a.tsk"}, {.width = 1, .className = longName}},
        {{"App "}, {.className = "App"}},
    };
    // None of these classes exists, so every run fails after printing its settings. Only standard
    // output is compared here.
    for (const Case &c : cases) {
        std::string joined;
        // Arguments are joined with '|' in the trace, so it shows where one argument ends and the
        // next begins, including spaces inside an argument.
        for (const auto &a : c.args) joined += a + "|";
        SCOPED_TRACE(joined);
        ProcessResult r = runMivo(c.args);
        EXPECT_EQ(r.status, 1) << "the class cannot start";
        EXPECT_EQ(r.out, settingsLines(c.expected)) << "standard output holds only these lines";
    }
}

// A failed start still prints the settings lines, with the options as they were read, even when
// the archives and the class path hold nothing usable.
TEST_F(StartupProcessTest, FailedStartEndsWithStatusOne) {
    // A default archive that holds something but not the class, a folder and a text file among
    // the archives, and a class path that holds nothing usable.
    writeFile(dir.file("x"), "x");
    // The default archive beside argv0 holds a single entry named x, so it opens but does not
    // provide NoSuchApp.
    ASSERT_EQ(runTsk({"create", dir.file("mivo.tsk"), "x=" + dir.file("x")}).status, 0);
    writeFile(dir.file("notes.txt"), "no archive");
    ProcessOptions options;
    options.workingDir = dir.path();
    options.argv0 = dir.file("mivo");
    // The class path is the folder itself, which holds only x, mivo.tsk and notes.txt, so no class
    // file is found there.
    options.env["CLASSPATH"] = dir.path();
    // Among the archives are a text file, a folder and a name in literal quotes with a space,
    // which names no file.
    ProcessResult r = runProcess(
        buildExecutable("mivo"),
        {"/m", "5000", "NoSuchApp", "notes.txt", dir.path(), "\"missing one.tsk\""}, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, settingsLines({.objectHeap = 5000, .className = "NoSuchApp"}));
}

// True when `text` holds `line` as a whole line.
bool hasLine(const std::string &text, const std::string &line) {
    // A newline is put in front of the text so that its first line matches too. A line matches
    // only if a newline ends it.
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// The lines of standard error that speak of options: those that quote one or name its letter.
std::vector<std::string> optionNotes(const std::string &err) {
    std::vector<std::string> notes;
    size_t start = 0;
    while (start < err.size()) {
        size_t end = err.find('\n', start);
        // The last line may have no newline, so it runs to the end of the text.
        if (end == std::string::npos) end = err.size();
        const std::string line = err.substr(start, end - start);
        // rfind(prefix, 0) == 0 is a starts-with test. Lines that do not speak of an option, such
        // as class-not-found errors, are left out.
        if (line.rfind("mivo: '", 0) == 0 || line.rfind("mivo: /", 0) == 0) notes.push_back(line);
        start = end + 1;
    }
    return notes;
}

TEST_F(StartupProcessTest, OptionsReadOtherwiseThanMeantAreNamed) {
    // The list of option letters that the notes quote when a letter is unknown.
    const std::string list = "/l /m /s /t /w /h /b";
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> notes;
    };
    // Each case lists the option notes in the order they appear on standard error. An empty list
    // means that none may appear, even when the start fails for other reasons.
    const std::vector<Case> cases = {
        // Nothing to say.
        {{"MyApp"}, {}},
        {{"/b", "MyApp"}, {}},
        {{"/b", "5", "/w", "20", "/l", "100", "MyApp", "a.tsk"}, {}},
        {{"/b", "abc"}, {}},
        // Values that are not numbers: read as today, and named.
        {{"/m", "abc", "MyApp"}, {"mivo: /m takes a number, not 'abc': it is read as 0"}},
        {{"/m", "12x", "MyApp"}, {"mivo: /m takes a number, not '12x': it is read as 12"}},
        {{"/w", "-5", "App"}, {"mivo: /w takes a number, not '-5': it is read as 0"}},
        {{"/w", "/h", "100", "App"}, {"mivo: /w takes a number and none follows: it is read as 0"}},
        {{"/h 70 /w  16 App"}, {"mivo: /w takes a number and none follows: it is read as 0"}},
        // Letters that are no option, and options cut short.
        {{"/x", "5", "App"}, {"mivo: '/x' is not an option: the options are " + list}},
        {{"/x", "7", "/W", "9", "/q", "1", "App"},
         {"mivo: '/x' is not an option: the options are " + list,
          "mivo: '/W' is not an option: option letters are lower case, as in /w",
          "mivo: '/q' is not an option: the options are " + list}},
        {{"/xyz", "App"}, {"mivo: '/xyz' is not an option: the options are " + list}},
        {{"/", "App"}, {"mivo: '/' alone is not an option"}},
        {{"/w", "9", "/"}, {"mivo: '/' alone is not an option"}},
        {{"/w", "200", "/bMyApp"},
         {"mivo: '/bMyApp' is not read as an option: a space must follow its letter, as in /b "
          "MyApp"}},
        {{"/b"},
         {"mivo: '/b' is not read as an option: nothing follows it, and options come before the "
          "class name"}},
        // Options written with '-'.
        {{"-m", "20000", "MyApp"},
         {"mivo: '-m' is not an option: options start with '/', as in /m"}},
        {{"-x", "5", "MyApp"},
         {"mivo: '-x' is not an option: options start with '/' and are " + list}},
        {{"--help"}, {"mivo: '--help' is not an option: options start with '/' and are " + list}},
    };
    for (const Case &c : cases) {
        std::string joined;
        for (const auto &a : c.args) joined += a + "|";
        SCOPED_TRACE(joined);
        ProcessResult r = runMivo(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(optionNotes(r.err), c.notes) << r.err;
        EXPECT_EQ(r.out.find("mivo:"), std::string::npos) << "messages stay off standard output";
    }
}

// An error that a larger memory area would have prevented names the option, the size in force
// and an example that is larger than both that size and the default.
TEST(StartupMessages, LimitHintsSuggestMoreThanTheSizeInForceAndTheDefault) {
    // In each case the size in force is below the default. The example is therefore twice the
    // default: 160000 for the heaps, whose default is 80000, and 16384 for the stacks, whose
    // default is 8192.
    struct Case {
        std::vector<std::string> args;
        std::string hint;
    };
    const std::vector<Case> cases = {
        {{"/m", "abc", "mivo/ui/Welcome"},
         "  the object heap holds 0 bytes; raise it with /m (for example /m 160000)"},
        {{"/m", "1000", "mivo/ui/Welcome"},
         "  the object heap holds 1000 bytes; raise it with /m (for example /m 160000)"},
        {{"/l", "100", "mivo/ui/Welcome"},
         "  the class heap holds 100 bytes; raise it with /l (for example /l 160000)"},
        {{"/s", "100", "mivo/ui/Welcome"},
         "  the VM stack holds 100 bytes; raise it with /s (for example /s 16384)"},
        {{"/t", "0", "mivo/ui/Welcome"},
         "  the native stack holds 0 bytes; raise it with /t (for example /t 16384)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        // Each case uses its own folder, so nothing one run leaves behind is seen by the next.
        TempDir dir;
        ProcessOptions options = headlessOptions(dir);
        options.env["CLASSPATH"] = std::nullopt;
        ProcessResult r = runProcess(buildExecutable("mivo"), c.args, options);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(hasLine(r.err, c.hint)) << r.err;
    }
}

// No mivo.tsk lies beside argv0 in the empty folder. The error therefore names that path, and a
// second line reports that the class library is missing.
TEST_F(StartupProcessTest, MissingClassLibraryIsNamed) {
    ProcessResult r = runMivo({"MyApp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(hasLine(r.err, "mivo: cannot open the class library '" + dir.file("mivo.tsk") +
                                   "': No such file or directory"))
        << r.err;
    EXPECT_TRUE(hasLine(r.err,
                        "mivo: the class library is missing: no mivo/lang/String in the "
                        "folder ."))
        << r.err;
}

TEST(StartupMessages, EachFailedStartSaysWhy) {
    // The class library that was built; the class-not-found messages name it as the first place
    // searched.
    const std::string library = buildPath("mivo.tsk");
    // A main window class file without any constructor, as no compiler writes one.
    TempDir handMade;
    const std::string noInit = handMade.file("noinit.tsk");
    writeFile(noInit,
              plainArchiveBytes(
                  {{"NoInitApp.class", ClassBuilder("NoInitApp", "mivo/ui/MainWindow").bytes()}}));
    // Each case completes this prefix. Adding " ." gives "the folder .", and adding "s .,
    // /nowhere/a and /nowhere/b" gives "the folders ., /nowhere/a and /nowhere/b" when the class
    // path has two entries.
    const std::string notFound =
        "mivo: class NoSuch was not found: looked for NoSuch.class in the "
        "archive " +
        library + ", then the folder";
    struct Case {
        std::vector<std::string> args;
        // std::nullopt stands for a run without CLASSPATH. A string value is used as the class
        // path.
        std::optional<std::string> classPath;
        // Most cases fail with status 1. The last one starts, so its expected status is 0.
        int status;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {{"NoSuch"}, std::nullopt, 1, {notFound + " ."}},
        {{"NoSuch"}, "/nowhere/a:/nowhere/b", 1, {notFound + "s ., /nowhere/a and /nowhere/b"}},
        {{"mivo.ui.Welcome"},
         std::nullopt,
         1,
         {"mivo: class mivo.ui.Welcome was not found: looked for mivo.ui.Welcome.class in the "
          "archive " +
              library + ", then the folder .",
          "mivo: class names are written with slashes: mivo/ui/Welcome"}},
        {{"mivo/ui/Button"},
         std::nullopt,
         1,
         {"mivo: class mivo/ui/Button does not extend mivo/ui/MainWindow, so it cannot run as an "
          "application"}},
        {{"ArgsOnlyApp", fixturePath("startup.tsk")},
         std::nullopt,
         1,
         {"mivo: class ArgsOnlyApp has no constructor without arguments, so no object of it can "
          "be made"}},
        {{"NoInitApp", noInit},
         std::nullopt,
         1,
         {"mivo: class NoInitApp has no constructor at all (its class file declares no <init>), "
          "so no object of it can be made"}},
        {{"-m", "20000", "mivo/ui/Welcome"},
         std::nullopt,
         1,
         {"mivo: '-m' is not an option: options start with '/', as in /m"}},
        // The application still starts from the archives that could be opened.
        {{"mivo/ui/Welcome", "nothere.tsk"},
         std::nullopt,
         0,
         {"mivo: cannot open archive 'nothere.tsk': No such file or directory; classes are looked "
          "for in the other archives and the class path"}},
    };
    for (const Case &c : cases) {
        std::string joined;
        for (const auto &a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        TempDir dir;
        ProcessOptions options;
        options.workingDir = dir.path();
        options.env["CLASSPATH"] = c.classPath;
        // The memory graphics driver, together with the cleared event, screenshot and display
        // variables, lets the one case that starts run without a window and without a script.
        options.env["GRX20DRV"] = "memory";
        options.env["MIVO_EVENTS"] = std::nullopt;
        options.env["MIVO_SCREENSHOT"] = std::nullopt;
        options.env["DISPLAY"] = std::nullopt;
        ProcessResult r = runProcess(buildExecutable("mivo"), c.args, options);
        EXPECT_EQ(r.status, c.status);
        // Only the listed lines are required. Standard error may hold other lines as well.
        for (const std::string &line : c.lines) EXPECT_TRUE(hasLine(r.err, line)) << r.err;
        // Standard output must begin with the default width line, that is, with the settings
        // lines.
        EXPECT_EQ(r.out.rfind("mainWinWidth 160\n", 0), 0u) << "only the settings on stdout";
    }
}

// startApp in this process, where the archive table shows what was mapped and in which order.
const char *const kArchives[] = {"bin/mivo.tsk", "a.tsk", "my b.tsk", "c.tsk", "mivo.tsk"};

// Calls startApp inside the test process, so that the global archive table memFiles/numMemFiles
// and the display globals can be read directly.
class StartAppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Empties the archive table, in case an earlier test in the same process left entries in
        // it.
        releaseMemFiles();
        vmReportErrors = false;
        nGetVMIsColor = 1;
        std::filesystem::create_directories(dir.file("bin"));
        writeFile(dir.file("content"), "content");
        // Each archive holds the same "id" entry plus an entry named after itself. This makes
        // every archive's bytes unique, and mappedArchives relies on that to tell them apart.
        for (const char *name : kArchives) {
            ProcessResult r = runTsk({"create", dir.file(name), "id=" + dir.file("content"),
                                      std::string(name) + "=" + dir.file("content")});
            ASSERT_EQ(r.status, 0) << r.err;
        }
    }
    // Puts back the globals that SetUp and the tests change, so that later tests in the same
    // process start from their defaults.
    void TearDown() override {
        VmFree();
        releaseMemFiles();
        vmStatus = VmStatus{};
        vmReportErrors = true;
        nGetVMIsColor = 1;
    }

    // startApp takes a modifiable char pointer, so the command line is passed by value and its
    // buffer is handed over. VmFree runs before the result is returned.
    ObjectRef start(const std::string &exePath, std::string commandLine) {
        ObjectRef app = startApp(exePath.c_str(), commandLine.data());
        VmFree();
        return app;
    }

    // The files behind the archive table's entries, identified by their unique entry.
    std::vector<std::string> mappedArchives() {
        std::vector<std::string> names;
        for (int i = 0; i < numMemFiles; i++) {
            std::string found = "?";
            for (const char *name : kArchives) {
                std::string bytes = readWholeFile(dir.file(name));
                if (memFiles[i].size == static_cast<int>(bytes.size()) &&
                    std::memcmp(memFiles[i].bytes, bytes.data(), bytes.size()) == 0) {
                    found = name;
                }
            }
            names.push_back(found);
        }
        return names;
    }

    TempDir dir;
};

TEST_F(StartAppTest, MapsDefaultArchiveFirstThenTheNamedOnesInOrder) {
    ScopedCwd cwd(dir.path());
    struct Case {
        std::string exePath;
        std::string commandLine;
        std::vector<std::string> mapped;
    };
    const std::string bin = dir.file("bin/mivo");
    // These cases show how the command line is read. A quoted name may hold spaces and may run
    // straight into the next name. An unclosed quote runs to the end of the line. Missing files
    // and "" are skipped. "my b.tsk" without quotes names two files that do not exist. Backslashes
    // in the program path count as separators. A program folder without mivo.tsk contributes no
    // default archive.
    const std::vector<Case> cases = {
        {bin, "App a.tsk \"my b.tsk\" c.tsk", {"bin/mivo.tsk", "a.tsk", "my b.tsk", "c.tsk"}},
        {bin, "/w 5 App c.tsk a.tsk", {"bin/mivo.tsk", "c.tsk", "a.tsk"}},
        {bin, "App \"my b.tsk\"c.tsk", {"bin/mivo.tsk", "my b.tsk", "c.tsk"}},
        {bin, "App \"my b.tsk", {"bin/mivo.tsk", "my b.tsk"}},
        {bin, "App missing.tsk  \"\" a.tsk   ", {"bin/mivo.tsk", "a.tsk"}},
        {bin, "App my b.tsk", {"bin/mivo.tsk"}},
        {"bin/mivo", "App", {"bin/mivo.tsk"}},
        {dir.path() + "\\bin\\mivo", "App", {"bin/mivo.tsk"}},
        {dir.path() + "/bin\\mivo", "App", {"bin/mivo.tsk"}},
        {dir.file("elsewhere/mivo"), "App a.tsk", {"a.tsk"}},
        {"bin/", "App", {"bin/mivo.tsk"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.exePath + " " + c.commandLine);
        // Each case starts from an empty table, so the entries compared are only those that case
        // mapped.
        releaseMemFiles();
        // No class App exists in these archives, so every start returns 0.
        EXPECT_EQ(start(c.exePath, c.commandLine), 0u);
        EXPECT_EQ(mappedArchives(), c.mapped);
    }
}

TEST_F(StartAppTest, BareProgramNameFindsArchiveBesideRealExecutableThenInCurrentFolder) {
    ScopedCwd cwd(dir.path());
    // A bare program name has no folder, so the test finds the folder of the running test
    // executable through /proc/self/exe.
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string beside = exe.substr(0, exe.rfind('/') + 1) + "mivo.tsk";
    EXPECT_EQ(start("mivo", "App"), 0u);
    ASSERT_EQ(numMemFiles, 1);
    // An archive beside the executable takes precedence. The archive in the current folder is
    // mapped only when there is none beside it.
    if (std::filesystem::exists(beside)) {
        std::string bytes = readWholeFile(beside);
        ASSERT_EQ(memFiles[0].size, static_cast<int>(bytes.size()));
        EXPECT_EQ(std::memcmp(memFiles[0].bytes, bytes.data(), bytes.size()), 0);
    } else {
        EXPECT_EQ(mappedArchives(), std::vector<std::string>{"mivo.tsk"});
    }
}

TEST_F(StartAppTest, OptionsSetTheDisplayGlobals) {
    struct Case {
        std::string commandLine;
        int width, height, color;
    };
    // "/b" alone leaves colour on, because nothing follows it. "/b MyApp" turns colour off. "/w"
    // followed by "/h" gives a width of 0. "/bMyApp" and "/B" are not read as options.
    const std::vector<Case> cases = {
        {"MyApp", 160, 160, 1},         {"/b", 160, 160, 1},
        {"/b MyApp", 160, 160, 0},      {"/b 5 /w 20 MyApp", 20, 160, 0},
        {"/w /h 100 MyApp", 0, 100, 1}, {"/w 200 /bMyApp", 200, 160, 1},
        {"/B MyApp", 160, 160, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.commandLine);
        // The globals are set to -1 before each case, so a value left over from the previous case
        // cannot make the check pass.
        nGetVMIsColor = 1;
        g_mainWinWidth = -1;
        g_mainWinHeight = -1;
        start(dir.file("bin/mivo"), c.commandLine);
        EXPECT_EQ(g_mainWinWidth, c.width);
        EXPECT_EQ(g_mainWinHeight, c.height);
        EXPECT_EQ(nGetVMIsColor, c.color);
        releaseMemFiles();
    }
}

}  // namespace
