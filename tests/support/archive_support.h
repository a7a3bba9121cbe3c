// Test helpers for archives and the executables: temporary folders, files, tesk archives written
// byte by byte, and child processes (build/tsk, build/mivo) with their output and exit status.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A fresh folder under /tmp, removed with everything in it by the destructor.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    // Full path of `relative` in the folder.
    std::string file(const std::string &relative) const { return path_ + "/" + relative; }

  private:
    std::string path_;
};

// Writes `bytes` to `path`, creating missing parent folders.
void writeFile(const std::string &path, const std::string &bytes);
std::string readWholeFile(const std::string &path);

// Path of an executable in the build tree: $MIVO_BUILD_DIR/<name>, else the compiled-in build dir.
std::string buildExecutable(const std::string &name);

struct ProcessResult {
    int status = -1;  // exit status, or -1 when the process did not exit normally
    std::string out;
    std::string err;
};

struct ProcessOptions {
    std::string workingDir;                                 // empty: the caller's
    std::optional<std::string> argv0;                       // what the program sees as argument 0
    std::map<std::string, std::optional<std::string>> env;  // set (value) or unset (nullopt)
};

// Runs `program` with `args`, without a shell, and collects standard output and standard error.
ProcessResult runProcess(const std::string &program, const std::vector<std::string> &args,
                         const ProcessOptions &options = {});
ProcessResult runTsk(const std::vector<std::string> &args);

// A child process still running, for tests that act on it meanwhile (signals): its output waits
// in the pipes until finishProcess reads it and the exit status.
struct StartedProcess {
    int pid = -1;
    int outFd = -1;
    int errFd = -1;
};
StartedProcess startProcess(const std::string &program, const std::vector<std::string> &args,
                            const ProcessOptions &options = {});
ProcessResult finishProcess(StartedProcess &child);

// A TCP port of the loopback address that was free a moment ago (for MIVO_JDWP).
int freeLoopbackPort();

// A headless run of build/mivo in `dir`: the memory driver, the script dir/events.txt, no
// screenshot, recording, display or console output unless the caller sets them, and `dir` as
// the home folder, so that catalogs are kept in the default folder under it.
ProcessOptions headlessOptions(const TempDir &dir);

// Archive bytes made here rather than by the tool, for damaged and unusual layouts.
// Entries are written in the order given (the caller sorts them).
using ArchiveEntries = std::vector<std::pair<std::string, std::string>>;
std::string plainArchiveBytes(const ArchiveEntries &entries);
std::string databaseArchiveBytes(const ArchiveEntries &entries);
void putBigEndian(std::string &bytes, size_t at, uint32_t value, int width);

// Bytes that pass for a class file with the given body after the 0xCAFEBABE magic.
std::string classFileBytes(const std::string &body);

// Sets or unsets an environment variable for the life of the guard.
class ScopedEnv {
  public:
    ScopedEnv(const char *name, const char *value);  // value null: unset
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

  private:
    std::string name_;
    std::optional<std::string> saved_;
};

// Changes the working folder for the life of the guard.
class ScopedCwd {
  public:
    explicit ScopedCwd(const std::string &dir);
    ~ScopedCwd();
    ScopedCwd(const ScopedCwd &) = delete;
    ScopedCwd &operator=(const ScopedCwd &) = delete;

  private:
    std::string saved_;
};
