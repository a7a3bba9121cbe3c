// Suspend and resume (MIVO_SNAPSHOT): every sample application's script cut in two by a
// `suspend` line and carried on by a second run ends exactly as the uncut script does; timers go
// on with the time they had left; an application whose object heap is nearly full resumes and
// collects as before; and every kind of unusable snapshot is refused with one line, the
// application then starting afresh.
#include "snapshot/snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "archive_support.h"
#include "sample_apps.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSettingsLines = 7;

// The lines of a script that do something (no blank lines, no comments).
std::vector<std::string> scriptLines(const std::string &script) {
    std::vector<std::string> lines;
    std::istringstream in(script);
    std::string line;
    while (std::getline(in, line)) {
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        lines.push_back(line);
    }
    return lines;
}

std::string joinLines(const std::vector<std::string> &lines, size_t from, size_t to) {
    std::string text;
    for (size_t i = from; i < to; i++) text += lines[i] + "\n";
    return text;
}

// Every file under `root` with its contents, by path relative to `root`, but for those named in
// `skip`.
std::map<std::string, std::string> filesUnder(const std::string &root,
                                              const std::vector<std::string> &skip) {
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string rel = fs::relative(entry.path(), root).string();
        bool skipped = false;
        for (const std::string &s : skip) skipped = skipped || rel == s;
        if (!skipped) files[rel] = readWholeFile(entry.path().string());
    }
    return files;
}

// Standard output without the settings lines a start prints first.
std::string withoutSettings(const std::string &out) {
    size_t at = 0;
    for (int i = 0; i < kSettingsLines && at != std::string::npos; i++) {
        at = out.find('\n', at);
        if (at != std::string::npos) at++;
    }
    return at == std::string::npos ? "" : out.substr(at);
}

struct Cut {
    const SampleApp *app;
    int quarter;  // the script is cut after this many quarters of its lines
};

void PrintTo(const Cut &cut, std::ostream *out) {
    *out << cut.app->name << " cut after " << cut.quarter << "/4";
}

std::vector<Cut> allCuts() {
    std::vector<Cut> cuts;
    for (const SampleApp &app : sampleApps()) {
        for (int q = 1; q <= 3; q++) cuts.push_back({&app, q});
    }
    return cuts;
}

class SuspendedSampleApps : public testing::TestWithParam<Cut> {};

// The screenshots, the files and catalogs left in the folder (the home folder holds the
// catalogs), standard output and the exit statuses are those of the uncut run.
TEST_P(SuspendedSampleApps, EndAsTheUncutScriptDoes) {
    const SampleApp &app = *GetParam().app;
    const std::vector<std::string> lines = scriptLines(readWholeFile(sampleScriptPath(app)));
    const size_t cut = lines.size() * static_cast<size_t>(GetParam().quarter) / 4;
    ASSERT_GT(cut, 0u);

    TempDir scripts;
    writeFile(scripts.file("whole.events"), joinLines(lines, 0, lines.size()));
    writeFile(scripts.file("first.events"), joinLines(lines, 0, cut) + "suspend\n");
    writeFile(scripts.file("second.events"), joinLines(lines, cut, lines.size()));
    const std::string mivo = buildExecutable("mivo");
    const std::vector<std::string> args = {app.mainClass, sampleArchive(app)};

    TempDir whole;
    ProcessOptions wholeOptions = sampleRunOptions(app, whole, scripts.file("whole.events"));
    wholeOptions.env["HOME"] = whole.path();
    const ProcessResult uncut = runProcess(mivo, args, wholeOptions);
    ASSERT_EQ(uncut.status, 0) << uncut.err;

    TempDir parts;
    const std::string snapshot = scripts.file("app.snapshot");
    ProcessOptions options = sampleRunOptions(app, parts, scripts.file("first.events"));
    options.env["HOME"] = parts.path();
    options.env["MIVO_SNAPSHOT"] = snapshot;
    const ProcessResult first = runProcess(mivo, args, options);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    ASSERT_TRUE(fs::exists(snapshot));
    // Tones of the second run go elsewhere: the two halves would not make one WAV file.
    options.env["MIVO_EVENTS"] = scripts.file("second.events");
    options.env["MIVO_SOUND_WAV"] = scripts.file("second.wav");
    const ProcessResult second = runProcess(mivo, args, options);
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err, "mivo: resumed from the snapshot " + snapshot + "\n");
    // The application ended by itself: there is nothing left to resume.
    EXPECT_FALSE(fs::exists(snapshot));

    EXPECT_EQ(first.out + withoutSettings(second.out), uncut.out);
    const auto expected = filesUnder(whole.path(), {"sound.wav"});
    const auto actual = filesUnder(parts.path(), {"sound.wav"});
    EXPECT_EQ(actual.size(), expected.size());
    for (const auto &[name, content] : expected) {
        SCOPED_TRACE(name);
        auto found = actual.find(name);
        ASSERT_NE(found, actual.end()) << "missing after the resumed run";
        EXPECT_TRUE(found->second == content) << "differs from the uncut run's";
    }
}

INSTANTIATE_TEST_SUITE_P(SampleApps, SuspendedSampleApps, testing::ValuesIn(allCuts()),
                         [](const testing::TestParamInfo<Cut> &info) {
                             return std::string(info.param.app->name) + "_" +
                                    std::to_string(info.param.quarter) + "of4";
                         });

// A headless run of a fixture of tests/java/snapshot in `dir` with its console on stdout.
struct FixtureRun {
    TempDir dir;
    std::string snapshot = dir.file("app.snapshot");
    // Variables set (or replaced) for every later run, such as another graphics driver.
    std::map<std::string, std::string> env;
    // The application's classes come from loose class files in the folder instead of the
    // fixture archive (see takeClassesLoose).
    bool loose = false;

    ProcessResult run(const std::vector<std::string> &options, const std::string &script,
                      bool keep = true) {
        writeFile(dir.file("events.txt"), script);
        ProcessOptions o = headlessOptions(dir);
        o.env["MIVO_CONSOLE"] = "stdout";
        if (keep) o.env["MIVO_SNAPSHOT"] = snapshot;
        for (const auto &[name, value] : env) o.env[name] = value;
        std::vector<std::string> args = options;
        if (!loose) args.push_back(std::string(MIVO_FIXTURE_DIR) + "/snapshot.tsk");
        return runProcess(buildExecutable("mivo"), args, o);
    }

    // Copies the fixture's classes out of its archive into the folder, where a run without the
    // archive finds them as loose class files in its current folder.
    void takeClassesLoose() {
        const std::string archive = std::string(MIVO_FIXTURE_DIR) + "/snapshot.tsk";
        for (const char *name : {"TickApp.class", "FullHeapApp.class", "KeepOpenApp.class"}) {
            const ProcessResult out = runTsk({"extract", archive, name});
            ASSERT_EQ(out.status, 0) << out.err;
            writeFile(dir.file(name), out.out);
        }
        loose = true;
    }
};

// The timer's ticks are 700 ms apart. Suspended at 2000 ms, 1400 ms after the last tick, the
// resumed run ticks 100 ms after it starts, at 2100 ms on the application's clock, as the uncut
// run does: the time between the two runs does not pass for the application.
TEST(SuspendAndResume, TimersGoOnWithTheTimeTheyHadLeft) {
    FixtureRun uncut;
    const ProcessResult whole =
        uncut.run({"TickApp"}, "wait 1000\nwait 1000\nwait 1000\nkey 'q'\n", false);
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(withoutSettings(whole.out), "start\ntick @700\ntick @1400\ntick @2100\ntick @2800\n");

    FixtureRun parts;
    const ProcessResult first = parts.run({"TickApp"}, "wait 1000\nwait 1000\nsuspend\n");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(withoutSettings(first.out), "start\ntick @700\ntick @1400\n");
    const ProcessResult second = parts.run({"TickApp"}, "wait 100\nwait 1000\nkey 'q'\n");
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(withoutSettings(second.out), "tick @2100\ntick @2800\n");
}

// With about 1% of its object heap free, the application resumes with every array intact, and
// the collections that its garbage then causes keep them so.
TEST(SuspendAndResume, AnApplicationWhoseHeapIsNearlyFull) {
    const std::vector<std::string> options = {"/m", "61000", "FullHeapApp"};
    FixtureRun uncut;
    const ProcessResult whole =
        uncut.run(options, "key 'c'\nkey 'g'\nkey 'g'\nkey 'c'\nkey 'q'\n", false);
    ASSERT_EQ(whole.status, 0) << whole.err;

    FixtureRun parts;
    const ProcessResult first = parts.run(options, "key 'c'\nsuspend\n");
    ASSERT_EQ(first.status, 0) << first.err;
    const ProcessResult second = parts.run(options, "key 'g'\nkey 'g'\nkey 'c'\nkey 'q'\n");
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(withoutSettings(first.out) + withoutSettings(second.out), withoutSettings(whole.out));
    EXPECT_NE(whole.out.find("garbage made"), std::string::npos);
}

// Files and a catalog open across the suspension go on from where they were: the reading file
// at its position, the written file and the catalog's current record where the next bytes go.
// A file that is gone by the time the application resumes is closed.
TEST(SuspendAndResume, OpenFilesAndCatalogsGoOnWhereTheyWere) {
    const std::string input = "abcdefghijklmnopqrstuvwxyz";
    const std::string keys = "key 'r'\nkey 'w'\nkey 'w'\nkey 'a'\n";
    const std::string after = "key 'r'\nkey 'w'\nkey 'r'\nkey 'w'\nkey 'q'\n";
    const std::string catalog = ".local/share/mivo/catalogs/Keep.pdb";
    FixtureRun uncut;
    writeFile(uncut.dir.file("input.txt"), input);
    const ProcessResult whole = uncut.run({"KeepOpenApp"}, keys + after, false);
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_TRUE(fs::exists(uncut.dir.file(catalog))) << whole.err;

    FixtureRun parts;
    writeFile(parts.dir.file("input.txt"), input);
    const ProcessResult first = parts.run({"KeepOpenApp"}, keys + "suspend\n");
    ASSERT_EQ(first.status, 0) << first.err;
    const ProcessResult second = parts.run({"KeepOpenApp"}, after);
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(withoutSettings(first.out) + withoutSettings(second.out), withoutSettings(whole.out));
    EXPECT_NE(whole.out.find("read 5 [fghij]"), std::string::npos) << whole.out;
    EXPECT_EQ(readWholeFile(parts.dir.file("output.txt")), "line 1\nline 2\nline 3\nline 4\n");
    EXPECT_EQ(readWholeFile(parts.dir.file("output.txt")),
              readWholeFile(uncut.dir.file("output.txt")));
    // The same records; the header's dates and its count of modifications aside (the snapshot
    // wrote the catalog back once more).
    auto records = [](std::string pdb) {
        if (pdb.size() >= 56) std::fill(pdb.begin() + 36, pdb.begin() + 56, '\0');
        return pdb;
    };
    EXPECT_TRUE(records(readWholeFile(parts.dir.file(catalog))) ==
                records(readWholeFile(uncut.dir.file(catalog))));

    FixtureRun gone;
    writeFile(gone.dir.file("input.txt"), input);
    ASSERT_EQ(gone.run({"KeepOpenApp"}, keys + "suspend\n").status, 0);
    fs::remove(gone.dir.file("input.txt"));
    const ProcessResult resumed = gone.run({"KeepOpenApp"}, "key 'r'\nkey 'q'\n");
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(withoutSettings(resumed.out), "input closed\n");
}

// The reader gets past an object heap that holds no object at all, to refuse what follows it
// (found by the fuzz target under the undefined-behaviour sanitizer: the empty block was copied
// from no storage).
TEST(SnapshotReader, GetsPastAnEmptyObjectHeap) {
    const std::string bytes = readWholeFile(std::string(MIVO_SOURCE_DIR) +
                                            "/fuzz/corpus/fuzz_snapshot/finding-empty-object-heap");
    SnapshotData data;
    std::string why;
    EXPECT_FALSE(readSnapshot(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(),
                              SnapshotRun{}, false, data, why));
    EXPECT_EQ(data.memUsed, 0u);
    EXPECT_EQ(why, "it is damaged (its contents do not read)");
}

// The bytes of a snapshot written by a suspended TickApp.
std::string tickSnapshot(FixtureRun &run) {
    const ProcessResult first = run.run({"TickApp"}, "wait 1000\nsuspend\n");
    EXPECT_EQ(first.status, 0) << first.err;
    return readWholeFile(run.snapshot);
}

// Replaces the checksum at the end with the one of the bytes before it.
std::string resealed(std::string bytes) {
    const uint64_t sum =
        snapshotHash(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size() - 8);
    for (int i = 0; i < 8; i++)
        bytes[bytes.size() - 8 + static_cast<size_t>(i)] = static_cast<char>(sum >> (8 * i));
    return bytes;
}

struct Refusal {
    const char *what;
    // Makes the snapshot unusable: changes its bytes, or the run's options.
    std::string (*damage)(const std::string &bytes);
    std::vector<std::string> options;
    const char *reason;
    // Before the first run, what the runs are made of; before the second, what changes in the
    // world the snapshot comes back to.
    void (*before)(FixtureRun &run) = nullptr;
    void (*between)(FixtureRun &run) = nullptr;
};

const Refusal kRefusals[] = {
    {"not a snapshot",
     [](const std::string &) { return std::string("notes of a meeting\n"); },
     {"TickApp"},
     "it is not a snapshot"},
    {"cut short",
     [](const std::string &b) { return b.substr(0, b.size() / 2); },
     {"TickApp"},
     "it is damaged (its checksum does not match)"},
    {"a byte changed",
     [](const std::string &b) {
         std::string d = b;
         d[d.size() / 2] = static_cast<char>(d[d.size() / 2] ^ 0x20);
         return d;
     },
     {"TickApp"},
     "it is damaged (its checksum does not match)"},
    {"another format version",
     [](const std::string &b) {
         std::string d = b;
         d[8] = 2;  // the version follows the eight bytes of the magic number
         return resealed(d);
     },
     {"TickApp"},
     "it has format version 2, this VM reads version 1"},
    {"another build",
     [](const std::string &b) {
         std::string d = b;
         const size_t at = d.find(snapshotBuildId());
         d[at + snapshotBuildId().size() - 1] ^= 1;
         return resealed(d);
     },
     {"TickApp"},
     "it was written by another build of the VM"},
    {"another object heap size",
     [](const std::string &b) { return b; },
     {"/m", "90000", "TickApp"},
     "it belongs to another application or other options (class TickApp)"},
    {"another application",
     [](const std::string &b) { return b; },
     {"FullHeapApp"},
     "it belongs to another application or other options (class TickApp)"},
    {"other archives",
     [](const std::string &b) { return b; },
     {"TickApp", std::string(MIVO_FIXTURE_DIR) + "/display_app.tsk"},
     "it was made with other archives"},
    // A loose class file, which no archive hash covers, edited in place: same size, same class
    // heap use, one letter of its source file's name changed.
    {"a class file changed",
     [](const std::string &b) { return b; },
     {"TickApp"},
     "its classes have changed",
     [](FixtureRun &run) { run.takeClassesLoose(); },
     [](FixtureRun &run) {
         std::string bytes = readWholeFile(run.dir.file("TickApp.class"));
         const size_t at = bytes.find("TickApp.java");
         ASSERT_NE(at, std::string::npos);
         bytes[at] = 'S';
         writeFile(run.dir.file("TickApp.class"), bytes);
     }},
    {"another graphics mode",
     [](const std::string &b) { return b; },
     {"TickApp"},
     "it was made in another graphics mode",
     nullptr,
     [](FixtureRun &run) { run.env["GRX20DRV"] = "memory gw 800 gh 600"; }},
};

void PrintTo(const Refusal &refusal, std::ostream *out) {
    *out << refusal.what;
}

class RefusedSnapshots : public testing::TestWithParam<Refusal> {};

// One line on standard error says why, then the application starts afresh; when it ends, the
// unusable file goes.
TEST_P(RefusedSnapshots, StartTheApplicationAfresh) {
    const Refusal &refusal = GetParam();
    FixtureRun run;
    if (refusal.before) refusal.before(run);
    const std::string good = tickSnapshot(run);
    ASSERT_FALSE(good.empty());
    writeFile(run.snapshot, refusal.damage(good));
    if (refusal.between) refusal.between(run);
    const ProcessResult second = run.run(refusal.options, "wait 800\nkey 'q'\n");
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err, "mivo: the snapshot " + run.snapshot + " was not used: " +
                              refusal.reason + "; the application starts afresh\n");
    if (std::find(refusal.options.begin(), refusal.options.end(), "TickApp") !=
        refusal.options.end()) {
        EXPECT_EQ(withoutSettings(second.out), "start\ntick @700\n");
    }
    EXPECT_FALSE(fs::exists(run.snapshot));
}

INSTANTIATE_TEST_SUITE_P(Reasons, RefusedSnapshots, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal> &info) {
                             std::string name;
                             for (const char *c = info.param.what; *c; c++) {
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

// With the debugger's agent on, a snapshot is neither used nor written nor removed: the
// application starts afresh, a close request ends it with onExit, and the file stays.
TEST(SuspendAndResume, TheDebuggersAgentLeavesSnapshotsAlone) {
    FixtureRun run;
    const std::string good = tickSnapshot(run);
    ASSERT_FALSE(good.empty());
    writeFile(run.dir.file("events.txt"), "wait 800\nsuspend\n");
    ProcessOptions options = headlessOptions(run.dir);
    options.env["MIVO_CONSOLE"] = "stdout";
    options.env["MIVO_SNAPSHOT"] = run.snapshot;
    options.env["MIVO_JDWP"] = "address=" + std::to_string(freeLoopbackPort()) + ",suspend=n";
    const ProcessResult r =
        runProcess(buildExecutable("mivo"),
                   {"TickApp", std::string(MIVO_FIXTURE_DIR) + "/snapshot.tsk"}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    // After the agent's line on where it listens.
    const std::string notUsed = "mivo: the snapshot " + run.snapshot +
                                " was not used: the debugger's agent is on (MIVO_JDWP); the "
                                "application starts afresh\n";
    const std::string notWritten =
        "mivo: no snapshot is written while the debugger's agent is on (MIVO_JDWP); the "
        "application ends\n";
    const size_t at = r.err.find(notUsed);
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.substr(at), notUsed + notWritten);
    EXPECT_EQ(withoutSettings(r.out), "start\ntick @700\n");
    EXPECT_TRUE(readWholeFile(run.snapshot) == good);
}

// Without MIVO_SNAPSHOT a close request ends the application as it always has, and a snapshot
// file of an earlier run is neither used nor removed.
TEST(SuspendAndResume, NothingIsKeptWithoutTheSetting) {
    FixtureRun run;
    writeFile(run.snapshot, "left alone");
    const ProcessResult r = run.run({"TickApp"}, "wait 800\nsuspend\n", false);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(withoutSettings(r.out), "start\ntick @700\n");
    EXPECT_EQ(readWholeFile(run.snapshot), "left alone");
}

}  // namespace
