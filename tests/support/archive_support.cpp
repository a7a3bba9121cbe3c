// Temporary folders, files, hand-made archives and child processes for the archive, tool and
// start-up tests.
#include "tests/support/archive_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

// mkdtemp replaces the trailing XXXXXX in place with a unique suffix and creates the directory, so
// path_ only ever names a folder that was really made; on failure the constructor throws.
TempDir::TempDir() {
    char pattern[] = "/tmp/mivo-test-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

// The error_code overload of remove_all keeps a failed removal from throwing out of the
// destructor.
TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

// Missing parent folders are created first, and the stream is checked only after the write, so a
// failed open and a failed write both end in the same exception.
void writeFile(const std::string &path, const std::string &bytes) {
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string readWholeFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A non-empty MIVO_BUILD_DIR in the environment wins over the compiled-in MIVO_BUILD_DIR; an empty
// one is ignored.
std::string buildExecutable(const std::string &name) {
    const char *dir = std::getenv("MIVO_BUILD_DIR");
    return std::string(dir && *dir ? dir : MIVO_BUILD_DIR) + "/" + name;
}

namespace {

// Reads both pipes to their end together, so that neither child stream can fill up and block.
void drain(int outFd, int errFd, std::string &out, std::string &err) {
    struct pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string *sinks[2] = {&out, &err};
    // Counts the pipes not yet at end of file; a closed pipe gets fd -1, which poll ignores and
    // the loop below skips.
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            // A read interrupted by a signal (n < 0, errno EINTR) leaves the pipe open for the
            // next round; end of file or any other error closes it.
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                open--;
            }
        }
    }
}

}  // namespace

// The child gets the pipes as stdout and stderr and /dev/null as stdin, exits 126 if the working
// folder cannot be entered and 127 if execv fails; options.argv0 changes only argv[0], not the
// program run.
StartedProcess startProcess(const std::string &program, const std::vector<std::string> &args,
                            const ProcessOptions &options) {
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> argvText;
    argvText.push_back(options.argv0 ? *options.argv0 : program);
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // These pointers point into argvText, which stays alive through execv because both live in
    // this frame.
    for (std::string &a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(outPipe[1]);
        close(errPipe[0]);
        close(errPipe[1]);
        int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, 0);
        if (!options.workingDir.empty() && chdir(options.workingDir.c_str()) != 0) _exit(126);
        // An entry with no value removes the variable from the child's environment instead of
        // setting it.
        for (const auto &[name, value] : options.env) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // The parent must close its write ends, or drain would never see end of file after the child
    // exits.
    close(outPipe[1]);
    close(errPipe[1]);
    return StartedProcess{pid, outPipe[0], errPipe[0]};
}

// Draining before waitpid matters: a child blocked on a full pipe would never exit, and waiting
// first would hang.
ProcessResult finishProcess(StartedProcess &child) {
    ProcessResult result;
    drain(child.outFd, child.errFd, result.out, result.err);
    int wstatus = 0;
    while (waitpid(child.pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    // A child that calls exit(3) gives 3; one killed by a signal gives -1.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    child = StartedProcess{};
    return result;
}

ProcessResult runProcess(const std::string &program, const std::vector<std::string> &args,
                         const ProcessOptions &options) {
    StartedProcess child = startProcess(program, args, options);
    return finishProcess(child);
}

ProcessResult runTsk(const std::vector<std::string> &args) {
    return runProcess(buildExecutable("tsk"), args);
}

// Binding to port 0 lets the kernel pick a free loopback port, which getsockname then reports.
int freeLoopbackPort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr *>(&address), &size);
    close(s);
    return ntohs(address.sin_port);
}

// Each listed variable is unset in the child, so values inherited from the test runner cannot
// change the headless run.
ProcessOptions headlessOptions(const TempDir &dir) {
    ProcessOptions options;
    options.workingDir = dir.path();
    options.env["GRX20DRV"] = "memory";
    options.env["MIVO_EVENTS"] = dir.file("events.txt");
    for (const char *name : {"MIVO_SCREENSHOT", "MIVO_SCREENSHOT_AREA", "MIVO_RECORD",
                             "MIVO_CONSOLE", "DISPLAY", "XDG_DATA_HOME", "MIVO_CATALOGS"}) {
        options.env[name] = std::nullopt;
    }
    // The test's folder is the home folder: catalogs go to its .local/share/mivo/catalogs.
    options.env["HOME"] = dir.path();
    return options;
}

// The string grows with zero bytes as needed, and the most significant byte is written first:
// value 0x0102 with width 2 at offset 0 gives bytes 01 02.
void putBigEndian(std::string &bytes, size_t at, uint32_t value, int width) {
    if (bytes.size() < at + static_cast<size_t>(width)) bytes.resize(at + width, '\0');
    for (int i = 0; i < width; i++) {
        bytes[at + i] = static_cast<char>((value >> (8 * (width - 1 - i))) & 0xFF);
    }
}

namespace {

// An entry is a two-byte name length, the name, then the contents.
std::string entryBytes(const std::pair<std::string, std::string> &entry) {
    std::string bytes;
    putBigEndian(bytes, 0, static_cast<uint32_t>(entry.first.size()), 2);
    return bytes + entry.first + entry.second;
}

}  // namespace

// Layout: "Tsk1", a four-byte count, then count + 1 offsets, the last marking the end. One entry
// named "a" holding "xy": the table ends at 8 + 4*2 = 16, the entry takes 2 + 1 + 2 = 5 bytes, so
// the offsets are 16 and 21.
std::string plainArchiveBytes(const ArchiveEntries &entries) {
    std::string bytes = "Tsk1";
    putBigEndian(bytes, 4, static_cast<uint32_t>(entries.size()), 4);
    size_t offset = 8 + 4 * (entries.size() + 1);
    std::string body;
    for (size_t i = 0; i < entries.size(); i++) {
        putBigEndian(bytes, 8 + 4 * i, static_cast<uint32_t>(offset + body.size()), 4);
        body += entryBytes(entries[i]);
    }
    putBigEndian(bytes, 8 + 4 * entries.size(), static_cast<uint32_t>(offset + body.size()), 4);
    return bytes + body;
}

// A 78-byte header with "test" at 0, "Tsk1" at 60, "Mivo" at 64 and a two-byte count at 76, then
// eight bytes per entry: its offset and an id counting from 1. There is no end offset; with two
// entries the first body starts at 78 + 16 = 94.
std::string databaseArchiveBytes(const ArchiveEntries &entries) {
    std::string bytes(78, '\0');
    std::memcpy(bytes.data(), "test", 4);
    std::memcpy(bytes.data() + 60, "Tsk1", 4);
    std::memcpy(bytes.data() + 64, "Mivo", 4);
    putBigEndian(bytes, 76, static_cast<uint32_t>(entries.size()), 2);
    size_t offset = 78 + 8 * entries.size();
    std::string body;
    for (size_t i = 0; i < entries.size(); i++) {
        putBigEndian(bytes, 78 + 8 * i, static_cast<uint32_t>(offset + body.size()), 4);
        putBigEndian(bytes, 78 + 8 * i + 4, static_cast<uint32_t>(i + 1), 4);
        body += entryBytes(entries[i]);
    }
    return bytes + body;
}

std::string classFileBytes(const std::string &body) {
    return std::string("\xCA\xFE\xBA\xBE", 4) + body;
}

// The old value is saved before the change; a null value unsets the variable, and the destructor
// restores the old value or unsets the variable if there was none.
ScopedEnv::ScopedEnv(const char *name, const char *value) : name_(name) {
    if (const char *old = std::getenv(name)) saved_ = old;
    if (value) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (saved_) {
        setenv(name_.c_str(), saved_->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

// The previous folder is captured in the initializer before switching; the destructor's error_code
// overload keeps a failed return from throwing.
ScopedCwd::ScopedCwd(const std::string &dir) : saved_(fs::current_path().string()) {
    fs::current_path(dir);
}

ScopedCwd::~ScopedCwd() {
    std::error_code ec;
    fs::current_path(saved_, ec);
}
