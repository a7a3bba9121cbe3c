// The application kit: tools/mivo-app compiles a small application and packs it with its
// resources, the archive runs headless, and compile errors and missing files are reported
// without writing an archive.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "archive_support.h"
#include "vm_fixture.h"

namespace {

std::string buildDir() {
    const char *dir = std::getenv("MIVO_BUILD_DIR");
    return dir ? dir : MIVO_BUILD_DIR;
}

ProcessResult mivoApp(const TempDir &dir, const std::vector<std::string> &args) {
    std::vector<std::string> all = {"-C", buildDir()};
    all.insert(all.end(), args.begin(), args.end());
    ProcessOptions options;
    options.workingDir = dir.path();
    return runProcess(std::string(MIVO_SOURCE_DIR) + "/tools/mivo-app", all, options);
}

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
    ProcessResult built = mivoApp(dir, {"hello/"});  // a slash changes nothing
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_NE(built.out.find("Wrote hello.tsk: 1 classes, 1 resources."), std::string::npos)
        << built.out;
    EXPECT_NE(built.out.find("/mivo Hello hello.tsk"), std::string::npos) << built.out;

    ProcessResult listed = runTsk({"list", dir.file("hello.tsk")});
    EXPECT_NE(listed.out.find("Hello.class"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("pics/note.txt 11"), std::string::npos) << listed.out;

    // A tap on Quit (window (80, 108) at screen (320, 268)) ends it with status 3.
    writeFile(dir.file("events.txt"), "down 320 268\nup 320 268\n");
    ProcessOptions options;
    options.workingDir = dir.path();
    options.env["GRX20DRV"] = "memory";
    options.env["MIVO_EVENTS"] = dir.file("events.txt");
    options.env["MIVO_SCREENSHOT"] = std::nullopt;
    options.env["DISPLAY"] = std::nullopt;
    ProcessResult ran = runProcess(buildExecutable("mivo"), {"Hello", "hello.tsk"}, options);
    EXPECT_EQ(ran.status, 3) << ran.err;
}

TEST(ToolkitKit, ReportsCompileErrorsAndMissingFiles) {
    TempDir dir;
    writeFile(dir.file("bad/Bad.java"),
              "public class Bad extends mivo.ui.MainWindow { int x = undefinedName; }\n");
    ProcessResult bad = mivoApp(dir, {"-o", "out.tsk", "bad"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("undefinedName cannot be resolved"), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("compilation failed; out.tsk was not written"), std::string::npos)
        << bad.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.tsk")));

    // Only the class library is there to compile against: no JDK classes (java.util holds the
    // library's Random, and nothing else).
    writeFile(dir.file("jdk/Jdk.java"),
              "public class Jdk extends mivo.ui.MainWindow { java.util.ArrayList a; }\n");
    ProcessResult jdk = mivoApp(dir, {"jdk"});
    EXPECT_EQ(jdk.status, 1);
    EXPECT_NE(jdk.err.find("java.util.ArrayList cannot be resolved"), std::string::npos) << jdk.err;

    ProcessResult missing = mivoApp(dir, {"nothere"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no such file or folder: nothere"), std::string::npos)
        << missing.err;

    writeFile(dir.file("empty/readme.txt"), "no sources\n");
    ProcessResult empty = mivoApp(dir, {"empty"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.err.find("no .java files"), std::string::npos) << empty.err;
}

}  // namespace
