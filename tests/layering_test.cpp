// The include layering: scripts/check-layers.sh passes the repository as it is, and on small
// trees made here it refuses every kind of upward include while letting the allowed ones pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_support.h"

namespace {

ProcessResult checkLayers(const std::string &root) {
    return runProcess("/bin/bash",
                      {std::string(MIVO_SOURCE_DIR) + "/scripts/check-layers.sh", root});
}

TEST(Layering, RepositoryIncludesRunDownward) {
    ProcessResult r = checkLayers(MIVO_SOURCE_DIR);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

struct Case {
    const char *file;
    const char *include;    // the whole #include line
    const char *complaint;  // what standard error must hold; null when the include is allowed
};

// Each case is a tree of one file holding one include after a comment line.
const Case kCases[] = {
    // The upward calls that hooks replace.
    {"memory/heap.cpp", "#include \"engine/frames.h\"",
     "memory/heap.cpp:2: memory/ may not include engine/frames.h"},
    {"loader/classes.cpp", "#include \"engine/interpreter.h\"",
     "loader/classes.cpp:2: loader/ may not include engine/interpreter.h"},
    {"loader/classes.h", "#include \"engine/vm.h\"", "loader/ may not include engine/vm.h"},
    {"state/errors.cpp", "#include \"loader/classes.h\"",
     "state/ may not include loader/classes.h"},
    {"state/errors.cpp", "#include \"memory/heap.h\"", "state/ may not include memory/heap.h"},
    // Natives sit beside the engine, below the host.
    {"natives/display/display.cpp", "#include \"host/settings.h\"",
     "natives/ may not include host/settings.h"},
    {"natives/system/vm.cpp", "#include \"engine/interpreter.h\"",
     "natives/ may not include engine/interpreter.h"},
    {"engine/vm.cpp", "#include \"natives/display/display.h\"",
     "engine/ may not include natives/display/display.h"},
    {"platform/grx/draw.cpp", "#include \"state/types.h\"",
     "platform/ may not include state/types.h"},
    // The debugger's agent sits beside the host: the engine and what lies below never call it,
    // and it does not reach into the host, the natives or the platform.
    {"engine/interpreter.cpp", "#include \"debug/jdwp_agent.h\"",
     "engine/ may not include debug/jdwp_agent.h"},
    {"loader/classes.cpp", "#include \"debug/jdwp_session.h\"",
     "loader/ may not include debug/jdwp_session.h"},
    {"debug/jdwp_agent.cpp", "#include \"host/settings.h\"",
     "debug/ may not include host/settings.h"},
    {"debug/jdwp_session.cpp", "#include \"natives/display/display.h\"",
     "debug/ may not include natives/display/display.h"},
    // Suspend and resume sits beside the host too: it rebuilds the engine's, the natives' and
    // the platform's state, and nothing below it, nor the debugger's agent, calls it.
    {"engine/vm.cpp", "#include \"snapshot/snapshot.h\"",
     "engine/ may not include snapshot/snapshot.h"},
    {"natives/display/image.cpp", "#include \"snapshot/snapshot.h\"",
     "natives/ may not include snapshot/snapshot.h"},
    {"platform/grx/context.cpp", "#include \"snapshot/snapshot.h\"",
     "platform/ may not include snapshot/snapshot.h"},
    {"debug/jdwp_agent.cpp", "#include \"snapshot/snapshot.h\"",
     "debug/ may not include snapshot/snapshot.h"},
    {"snapshot/snapshot.cpp", "#include \"host/settings.h\"",
     "snapshot/ may not include host/settings.h"},
    {"snapshot/snapshot.cpp", "#include \"debug/jdwp_agent.h\"",
     "snapshot/ may not include debug/jdwp_agent.h"},
    // Other spellings of the same include.
    {"memory/heap.h", "  #  include \"engine/frames.h\"",
     "memory/ may not include engine/frames.h"},
    {"state/types.h", "#include <engine/vm.h>", "state/ may not include engine/vm.h"},
    {"engine/vm.cpp", "#include \"../host/settings.h\"",
     "includes ../host/settings.h: name it from the repository's top"},
    {"memory/heap.h", "#include \"memory/../engine/frames.h\"",
     "includes memory/../engine/frames.h"},
    // Test and tool code is no part of the machine.
    {"loader/archive.cpp", "#include \"tests/support/archive_support.h\"",
     "loader/ may not include tests/support/archive_support.h, which is outside the machine"},
    // Allowed: downward, sideways within a level, system headers and generated files.
    {"host/startup.cpp", "#include \"engine/vm.h\"", nullptr},
    {"host/event_loop.cpp", "#include \"natives/display/display.h\"", nullptr},
    {"engine/interpreter.cpp", "#include \"memory/heap.h\"", nullptr},
    {"engine/frames.cpp", "#include \"state/vm_state.h\"", nullptr},
    {"loader/classes.cpp", "#include \"memory/heap.h\"", nullptr},
    {"memory/heap.h", "#include \"loader/classes.h\"", nullptr},
    {"natives/display/image.cpp", "#include \"loader/archive.h\"", nullptr},
    {"natives/display/display.h", "#include \"platform/grx/grx.h\"", nullptr},
    {"state/errors.cpp", "#include \"state/vm_state.h\"", nullptr},
    {"debug/jdwp_session.cpp", "#include \"engine/frames.h\"", nullptr},
    {"debug/jdwp_session.cpp", "#include \"memory/heap.h\"", nullptr},
    {"host/startup.cpp", "#include \"debug/jdwp_agent.h\"", nullptr},
    {"host/suspend.cpp", "#include \"snapshot/snapshot.h\"", nullptr},
    {"snapshot/snapshot.cpp", "#include \"engine/vm.h\"", nullptr},
    {"snapshot/snapshot.cpp", "#include \"natives/display/image.h\"", nullptr},
    {"snapshot/snapshot.h", "#include \"platform/grx/grx.h\"", nullptr},
    {"loader/native_binding.cpp", "#include \"native_rows.inc\"", nullptr},
    {"memory/heap.cpp", "#include <sys/types.h>", nullptr},
    {"engine/vm.cpp", "// #include \"host/settings.h\" in a comment", nullptr},
};

TEST(Layering, RefusesUpwardIncludesAndAllowsTheRest) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.include);
        TempDir tree;
        writeFile(tree.file(c.file), std::string("// A file of the tree.\n") + c.include + "\n");
        ProcessResult r = checkLayers(tree.path());
        if (c.complaint) {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find(c.complaint), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
        }
    }
}

// Every violation is reported, not only the first, each with its file and line.
TEST(Layering, ReportsEveryViolation) {
    TempDir tree;
    writeFile(tree.file("memory/heap.cpp"),
              "// The heap.\n#include \"state/types.h\"\n#include \"engine/frames.h\"\n");
    writeFile(tree.file("loader/classes.cpp"), "#include \"engine/interpreter.h\"\n");
    ProcessResult r = checkLayers(tree.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("memory/heap.cpp:3: memory/ may not include engine/frames.h"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("loader/classes.cpp:1: loader/ may not include engine/interpreter.h"),
              std::string::npos)
        << r.err;
}

}  // namespace
