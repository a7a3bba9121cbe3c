// The application kit: tools/mivo-app compiles a small application and packs it with its
// resources, the archive runs headless, and compile errors and missing files are reported
// without writing an archive.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "archive_support.h"
#include "vm_fixture.h"

namespace {

// The MIVO_BUILD_DIR environment variable, when set, overrides the build folder compiled into the
// test, so the same test binary can point the kit at another build.
std::string buildDir() {
    const char *dir = std::getenv("MIVO_BUILD_DIR");
    return dir ? dir : MIVO_BUILD_DIR;
}

// Runs tools/mivo-app from the source tree with "-C <build folder>" ahead of the test's own
// arguments, in the temporary folder, so relative inputs such as "hello" and outputs such as
// hello.tsk resolve there.
ProcessResult mivoApp(const TempDir &dir, const std::vector<std::string> &args) {
    std::vector<std::string> all = {"-C", buildDir()};
    all.insert(all.end(), args.begin(), args.end());
    ProcessOptions options;
    options.workingDir = dir.path();
    return runProcess(std::string(MIVO_SOURCE_DIR) + "/tools/mivo-app", all, options);
}

// A one-window application whose Quit button, once pressed, ends the VM with status 3; that status
// is how the headless run shows the tap reached the right control.
const char kHello[] =
    "import mivo.ui.*;\n"
    "public class Hello extends MainWindow {\n"
    "    Button quit = new Button(\"Quit\");\n"
    "    public Hello() {\n"
    "        add(new Label(\"Hello\", Label.CENTER), 0, 60, width, 14);\n"
    "        add(quit, 60, 100, 40, 16);\n"
    "    }\n"
    "    public void onEvent(Event e) {\n"
    "        if (e.type == ControlEvent.PRESSED && e.target == quit) exit(3);\n"
    "    }\n"
    "}\n";

TEST(ToolkitKit, BuildsAnApplicationThatRunsHeadless) {
    TempDir dir;
    writeFile(dir.file("hello/Hello.java"), kHello);
    writeFile(dir.file("hello/pics/note.txt"), "a resource\n");
    // No -o is given, so the archive is named after the folder and written to the working folder
    // as hello.tsk.
    ProcessResult built = mivoApp(dir, {"hello/"});  // a slash changes nothing
    ASSERT_EQ(built.status, 0) << built.err;
    // The summary counts Hello.class as the one class and the file under pics as the one resource.
    EXPECT_NE(built.out.find("Wrote hello.tsk: 1 classes, 1 resources."), std::string::npos)
        << built.out;
    // The kit's output names the command that runs the archive it wrote.
    EXPECT_NE(built.out.find("/mivo Hello hello.tsk"), std::string::npos) << built.out;

    ProcessResult listed = runTsk({"list", dir.file("hello.tsk")});
    EXPECT_NE(listed.out.find("Hello.class"), std::string::npos) << listed.out;
    // Resources keep their path below the application folder, and 11 is the byte length of "a
    // resource\n".
    EXPECT_NE(listed.out.find("pics/note.txt 11"), std::string::npos) << listed.out;

    // A tap on Quit (window (80, 108) at screen (320, 268)) ends it with status 3.
    writeFile(dir.file("events.txt"), "down 320 268\nup 320 268\n");
    // The window's origin is at screen (240, 160), so the tap lands on window (80, 108), the
    // middle of Quit's 40 by 16 box at (60, 100).
    ProcessResult ran =
        runProcess(buildExecutable("mivo"), {"Hello", "hello.tsk"}, headlessOptions(dir));
    EXPECT_EQ(ran.status, 3) << ran.err;
}

TEST(ToolkitKit, ReportsCompileErrorsAndMissingFiles) {
    TempDir dir;
    writeFile(dir.file("bad/Bad.java"),
              "public class Bad extends mivo.ui.MainWindow { int x = undefinedName; }\n");
    // -o names the archive so the test can check that exactly that file never appears when
    // compilation fails.
    ProcessResult bad = mivoApp(dir, {"-o", "out.tsk", "bad"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("undefinedName cannot be resolved"), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("compilation failed; out.tsk was not written"), std::string::npos)
        << bad.err;
    // A failed compile leaves no archive at all, not a partial one.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.tsk")));

    // Only the class library is there to compile against: no JDK classes (java.util holds the
    // library's Random, and nothing else).
    writeFile(dir.file("jdk/Jdk.java"),
              "public class Jdk extends mivo.ui.MainWindow { java.util.ArrayList a; }\n");
    // Without -o the kit would write jdk.tsk, but status 1 shows the unresolved JDK class stops
    // it.
    ProcessResult jdk = mivoApp(dir, {"jdk"});
    EXPECT_EQ(jdk.status, 1);
    EXPECT_NE(jdk.err.find("java.util.ArrayList cannot be resolved"), std::string::npos) << jdk.err;

    // A folder argument that does not exist fails with status 1 and names the argument as given.
    ProcessResult missing = mivoApp(dir, {"nothere"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no such file or folder: nothere"), std::string::npos)
        << missing.err;

    // A folder that holds files but no .java source is refused as well.
    writeFile(dir.file("empty/readme.txt"), "no sources\n");
    ProcessResult empty = mivoApp(dir, {"empty"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.err.find("no .java files"), std::string::npos) << empty.err;
}

TEST(ToolkitKit, RefusesWhatCannotRunAtTheLineThatUsesIt) {
    // Each body goes on line 3 of games/Game.java (package games): the message names that file
    // as it was given and that line, and no archive is written.
    const struct {
        const char *what, *member, *message;
    } cases[] = {
        {"a long", "int f(int x) { long y = x; return (int) y; }",
         "long is not supported: use int (32 bits)"},
        {"a long constant", "int f() { long big = 5000000000L; return (int) (big / 2); }",
         "long is not supported: use int (32 bits)"},
        {"a double", "float f(float v) { double d = v; return (float) d; }",
         "double is not supported: use float"},
        {"a double field", "double d = 1;", "double is not supported: use float"},
        {"a throw", "void f() { throw new IllegalStateException(\"no\"); }",
         "throw is not supported, there are no exceptions"},
        {"a catch",
         "int f(String s) { try { return s.length(); } catch (Exception e) { return 0; } }",
         "catch is not supported, nothing is ever thrown"},
        {"a class literal", "Object f() { return Game.class; }",
         "class literals (Name.class) are not supported"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case, so an archive left by an earlier case cannot hide one this
        // case wrongly writes.
        TempDir dir;
        writeFile(dir.file("src/games/Game.java"),
                  std::string("package games;\npublic class Game extends mivo.ui.MainWindow {\n") +
                      c.member + "\n}\n");
        ProcessResult built = mivoApp(dir, {"-o", "game.tsk", "src"});
        EXPECT_EQ(built.status, 1) << built.err;
        // The path is reported as reached from the "src" argument, with src/ in front, not
        // relative to the package folder.
        EXPECT_NE(built.err.find(std::string("src/games/Game.java:3: ") + c.message),
                  std::string::npos)
            << built.err;
        // Beside the line's own message, a closing line names the archive that was left unwritten.
        EXPECT_NE(built.err.find("cannot run on Mivo; game.tsk was not written"), std::string::npos)
            << built.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("game.tsk")));
    }
}

// A main window class (directly or through classes of the application) that has no
// constructor without arguments compiles, but the VM cannot start it: the kit warns at its
// constructor and still writes the archive. Abstract windows and other classes are not started,
// so they may have any constructors.
TEST(ToolkitKit, WarnsAboutAMainWindowWithoutAConstructorWithoutArguments) {
    TempDir dir;
    writeFile(dir.file("src/games/Base.java"),
              "package games;\n"
              "public abstract class Base extends mivo.ui.MainWindow {\n"
              "    protected Base(int level) { }\n"
              "}\n");
    writeFile(dir.file("src/games/Game.java"),
              "package games;\n"
              "public class Game extends Base {\n"
              "\n"
              "    public Game(int level) { super(level); }\n"
              "}\n");
    writeFile(dir.file("src/games/Fine.java"),
              "package games;\n"
              "public class Fine extends Base {\n"
              "    public Fine() { super(1); }\n"
              "}\n");
    writeFile(dir.file("src/games/Direct.java"),
              "package games;\n"
              "public class Direct extends mivo.ui.MainWindow {\n"
              "    public Direct(String title) { }\n"
              "}\n");
    writeFile(dir.file("src/games/Helper.java"),
              "package games;\n"
              "class Helper {\n"
              "    Helper(int x) { }\n"
              "}\n");
    ProcessResult built = mivoApp(dir, {"-o", "game.tsk", "src"});
    // Warnings do not fail the build: status 0, and the archive exists.
    EXPECT_EQ(built.status, 0) << built.err;
    EXPECT_TRUE(std::filesystem::exists(dir.file("game.tsk")));
    // Compared whole, so Base, Fine and Helper must add nothing to stderr, and Direct's warning
    // must come before Game's.
    EXPECT_EQ(built.err,
              "src/games/Direct.java:3: warning: main window class games.Direct has no "
              "constructor without arguments, so Mivo cannot start it: add one, as in public "
              "Direct() { ... }\n"
              "src/games/Game.java:4: warning: main window class games.Game has no constructor "
              "without arguments, so Mivo cannot start it: add one, as in public Game() { ... }\n");
}

TEST(ToolkitKit, FinallyAndSynchronizedStillBuildAndRun) {
    TempDir dir;
    // step() runs n++ (1), the finally block's n += 10 (11) and the synchronized n++ (12), and
    // onStart exits with the result, so status 12 shows all three ran in that order.
    writeFile(dir.file("app/Fin.java"),
              "public class Fin extends mivo.ui.MainWindow {\n"
              "    int n;\n"
              "    int step() { try { n++; } finally { n += 10; } synchronized (this) { n++; }"
              " return n; }\n"
              "    public void onStart() { exit(step()); }\n"
              "}\n");
    ProcessResult built = mivoApp(dir, {"app"});
    ASSERT_EQ(built.status, 0) << built.err;
    // An empty event file: the application ends by itself in onStart without any input.
    writeFile(dir.file("events.txt"), "");
    ProcessResult ran =
        runProcess(buildExecutable("mivo"), {"Fin", "app.tsk"}, headlessOptions(dir));
    EXPECT_EQ(ran.status, 12) << ran.err;
}

// The README's Hello example, as a new user copies it: it builds and runs with the README's
// script, and with one line added it prints to the console when MIVO_CONSOLE asks for it.
TEST(ToolkitKit, TheReadmeHelloExampleRunsAndPrintsADebugLine) {
    std::ifstream readme(std::string(MIVO_SOURCE_DIR) + "/README.md");
    std::string text((std::istreambuf_iterator<char>(readme)), std::istreambuf_iterator<char>());
    // The code block used is the first java fence after the README mentions hello/Hello.java.
    const size_t named = text.find("`hello/Hello.java`");
    ASSERT_NE(named, std::string::npos);
    const size_t begin = text.find("```java\n", named);
    ASSERT_NE(begin, std::string::npos);
    const size_t end = text.find("```", begin + 8);
    ASSERT_NE(end, std::string::npos);
    // 8 is the length of "```java\n", so the source runs from just after the opening fence up to
    // the closing one.
    std::string source = text.substr(begin + 8, end - begin - 8);

    TempDir dir;
    // Two taps, at screen x 280 and 350 on row 268; with the window origin at (240, 160), they
    // land at window (40, 108) and (110, 108).
    writeFile(dir.file("events.txt"), "down 280 268\nup 280 268\ndown 350 268\nup 350 268\n");
    // The same options serve every run below, so each run replays the same two taps.
    ProcessOptions options = headlessOptions(dir);

    writeFile(dir.file("hello/Hello.java"), source);
    ProcessResult built = mivoApp(dir, {"hello"});
    ASSERT_EQ(built.status, 0) << built.err;
    ProcessResult ran = runProcess(buildExecutable("mivo"), {"Hello", "hello.tsk"}, options);
    EXPECT_EQ(ran.status, 0) << ran.err;
    // The README's version as written leaves stderr empty.
    EXPECT_EQ(ran.err, "");

    const std::string counted = "(++count));\n";
    // The println is inserted on the line after the first "(++count));", so if the README's code
    // changes that line, the assertion stops the test and prints the source.
    const size_t at = source.find(counted);
    ASSERT_NE(at, std::string::npos) << source;
    source.insert(at + counted.size(), "        System.out.println(\"count \" + count);\n");
    writeFile(dir.file("hello/Hello.java"), source);
    built = mivoApp(dir, {"hello"});
    ASSERT_EQ(built.status, 0) << built.err;
    ran = runProcess(buildExecutable("mivo"), {"Hello", "hello.tsk"}, options);
    // Without MIVO_CONSOLE, System.out output does not reach stderr.
    EXPECT_EQ(ran.err, "") << "quiet unless asked";
    options.env["MIVO_CONSOLE"] = "stderr";
    ran = runProcess(buildExecutable("mivo"), {"Hello", "hello.tsk"}, options);
    EXPECT_EQ(ran.status, 0) << ran.err;
    // With MIVO_CONSOLE=stderr, the output is two lines, so the added line ran twice, each time
    // printing count 1.
    EXPECT_EQ(ran.err, "count 1\ncount 1\n");
}

}  // namespace
