// tools/mivo-web without a browser: it refuses a class that no archive holds, writes a clean
// page folder while keeping the user's own files, and builds the web VM when there is none
// (here with stand-ins for Emscripten's commands that log what they are asked). The pages
// themselves run in tests/web/browser_test.py.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_support.h"

namespace {

namespace fs = std::filesystem;

std::string buildDir() {
    const char *dir = std::getenv("MIVO_BUILD_DIR");
    return dir ? dir : MIVO_BUILD_DIR;
}

std::string app(const std::string &name) {
    return buildDir() + "/apps/" + name + ".tsk";
}

std::vector<std::string> filesIn(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_directory()) names.push_back(fs::relative(e.path(), dir).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

size_t linesOf(const std::string &text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

class WebTool : public testing::Test {
  protected:
    void SetUp() override {
        // A web VM built elsewhere: the tool copies it as it is.
        writeFile(web_.file("mivo.js"), "// the VM\n");
        writeFile(web_.file("mivo.wasm"), "wasm");
    }
    ProcessResult mivoWeb(const std::vector<std::string> &args, const std::string &web = "",
                          const ProcessOptions &options = {}) {
        std::vector<std::string> all = {"-C", buildDir(), "-W", web.empty() ? web_.path() : web};
        all.insert(all.end(), args.begin(), args.end());
        return runProcess(std::string(MIVO_SOURCE_DIR) + "/tools/mivo-web", all, options);
    }
    TempDir dir_, web_;
};

TEST_F(WebTool, RefusesAClassThatNoArchiveHolds) {
    writeFile(dir_.file("junk.tsk"), "not an archive at all");
    const struct {
        std::vector<std::string> args;
        const char *said;  // on the one line of a refusal; null when the page is written
    } cases[] = {
        {{app("notes"), "Notes"}, nullptr},
        {{app("notes"), "mivo/ui/Welcome"}, nullptr},             // in the class library
        {{app("notes"), "Clock", app("clock")}, nullptr},         // in a later archive
        {{app("notes"), "Note"}, "class Note is in none of "},    // a near miss
        {{app("notes"), "Clock"}, "class Clock is in none of "},  // in an archive not given
        {{app("notes"), "notes/Notes"}, "class notes/Notes is in none of "},
        {{dir_.file("junk.tsk"), "Notes"}, "junk.tsk cannot be read as an archive"},
    };
    int n = 0;
    for (const auto &c : cases) {
        const std::string out = dir_.file("page" + std::to_string(n++));
        std::vector<std::string> args = {"-o", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProcessResult run = mivoWeb(args);
        SCOPED_TRACE(c.args[1] + "\n" + run.err);
        if (!c.said) {
            EXPECT_EQ(run.status, 0);
            EXPECT_TRUE(fs::exists(out + "/index.html"));
            continue;
        }
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(linesOf(run.err), 1u);
        EXPECT_EQ(run.err.rfind("mivo-web: ", 0), 0u);
        EXPECT_NE(run.err.find(c.said), std::string::npos);
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(WebTool, WritesACleanFolderAndKeepsTheUsersFiles) {
    const std::string out = dir_.file("page");
    writeFile(dir_.file("seed.txt"), "seed");
    ProcessResult first = mivoWeb({"-o", out, "-f", "notes/todo.txt=" + dir_.file("seed.txt"),
                                   app("notes"), "Notes", app("clock")});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(fs::exists(out + "/files/notes/todo.txt"));
    writeFile(out + "/my-notes.txt", "mine");  // the user's, beside the page

    // The next run leaves nothing of the first behind but the user's file.
    ProcessResult second = mivoWeb({"-o", out, app("scribble"), "Scribble"});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(filesIn(out),
              (std::vector<std::string>{"helv11.fnt", "helv11b.fnt", "index.html", "mivo.js",
                                        "mivo.tsk", "mivo.wasm", "my-notes.txt", "scribble.tsk"}));
    EXPECT_EQ(readWholeFile(out + "/my-notes.txt"), "mine");

    // A folder holding anything but an earlier page is refused and left as it was; an empty
    // one is taken.
    const std::string other = dir_.file("other");
    writeFile(other + "/index.html", "<p>my own page</p>");
    writeFile(other + "/photo.bmp", "BM");
    ProcessResult refused = mivoWeb({"-o", other, app("scribble"), "Scribble"});
    EXPECT_NE(refused.status, 0);
    EXPECT_EQ(linesOf(refused.err), 1u) << refused.err;
    EXPECT_NE(refused.err.find("is not empty and holds no page written by mivo-web"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(filesIn(other), (std::vector<std::string>{"index.html", "photo.bmp"}));
    EXPECT_EQ(readWholeFile(other + "/index.html"), "<p>my own page</p>");
    fs::create_directory(dir_.file("empty"));
    EXPECT_EQ(mivoWeb({"-o", dir_.file("empty"), app("scribble"), "Scribble"}).status, 0);
}

TEST_F(WebTool, BuildsTheWebVmWhenThereIsNone) {
    // Stand-ins for emcmake and cmake that log their arguments; the configure step makes a
    // build folder, the build step the VM.
    const std::string bin = dir_.file("bin"), log = dir_.file("log");
    writeFile(bin + "/emcmake", "#!/bin/sh\necho \"emcmake $*\" >> '" + log + "'\nexec \"$@\"\n");
    writeFile(bin + "/cmake", "#!/bin/sh\necho \"cmake $*\" >> '" + log +
                                  "'\n"
                                  "if [ \"$1\" = --build ]; then\n"
                                  "  echo built > \"$2/mivo.js\"; echo built > \"$2/mivo.wasm\"\n"
                                  "else\n"
                                  "  while [ \"$1\" != -B ]; do shift; done\n"
                                  "  mkdir -p \"$2\" && touch \"$2/build.ninja\"\n"
                                  "fi\n");
    chmod((bin + "/emcmake").c_str(), 0755);
    chmod((bin + "/cmake").c_str(), 0755);
    ProcessOptions options;
    options.env["PATH"] = bin + ":" + std::getenv("PATH");
    const std::string web = dir_.file("build-web");

    ProcessResult first =
        mivoWeb({"-o", dir_.file("page"), app("scribble"), "Scribble"}, web, options);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.err.find("building the web VM in " + web), std::string::npos) << first.err;
    EXPECT_EQ(readWholeFile(log), "emcmake cmake -S " + std::string(MIVO_SOURCE_DIR) + " -B " +
                                      web +
                                      " -G Ninja -DCMAKE_BUILD_TYPE=Release\n"
                                      "cmake -S " +
                                      std::string(MIVO_SOURCE_DIR) + " -B " + web +
                                      " -G Ninja -DCMAKE_BUILD_TYPE=Release\n"
                                      "cmake --build " +
                                      web + " --target mivo\n");
    EXPECT_EQ(readWholeFile(dir_.file("page/mivo.js")), "built\n");

    // Once it is a build folder, every run brings it up to date.
    writeFile(log, "");
    ProcessResult again =
        mivoWeb({"-o", dir_.file("page"), app("scribble"), "Scribble"}, web, options);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(readWholeFile(log), "cmake --build " + web + " --target mivo\n");

    // A folder of something else is not built into.
    const std::string taken = dir_.file("taken");
    writeFile(taken + "/thesis.txt", "mine");
    ProcessResult refused =
        mivoWeb({"-o", dir_.file("page2"), app("scribble"), "Scribble"}, taken, options);
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("is not a build folder"), std::string::npos) << refused.err;
    EXPECT_EQ(filesIn(taken), std::vector<std::string>{"thesis.txt"});
}

}  // namespace
