// MIVO_SNAPSHOT: resuming at start-up, suspending on a close request, and removing the file when
// the application has ended.
#include "host/suspend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "debug/jdwp_agent.h"
#include "engine/vm.h"
#include "loader/archive.h"
#include "natives/display/display.h"
#include "natives/system/clock.h"
#include "platform/grx/grx.h"
#include "snapshot/snapshot.h"

namespace {

#ifdef __EMSCRIPTEN__
// clang-format off
// The page keeps the file in the browser's storage (kept 1) or drops what it keeps (kept 0).
EM_JS(void, tellPage, (int kept), { Mivo.snapshot.changed(kept !== 0); });
// clang-format on
#else
void tellPage(int) {}
#endif

SnapshotRun currentRun;
bool resumed = false;

SnapshotRun runOf(const StartSettings &s) {
    SnapshotRun run;
    run.className = s.className ? s.className : "";
    run.vmStackBytes = static_cast<uint32_t>(s.vmStackSize);
    run.nativeStackBytes = static_cast<uint32_t>(s.nmStackSize);
    run.classHeapBytes = static_cast<uint32_t>(s.classHeapSize);
    run.objectHeapBytes = static_cast<uint32_t>(s.objectHeapSize);
    run.windowWidth = s.windowWidth;
    run.windowHeight = s.windowHeight;
    run.colour = s.blackAndWhite ? 0 : 1;
    return run;
}

// The whole file at `path`; false when there is none (or it cannot be read).
bool readWhole(const std::string &path, std::vector<uint8_t> &bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (ok) bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    bytes.resize(done);
    return ok;
}

void notUsed(const std::string &path, const std::string &why) {
    std::fprintf(stderr, "mivo: the snapshot %s was not used: %s; the application starts afresh\n",
                 path.c_str(), why.c_str());
}

}  // namespace

std::string snapshotPath() {
    const char *path = std::getenv("MIVO_SNAPSHOT");
    return path ? path : "";
}

bool resumedFromSnapshot() {
    return resumed;
}

ObjectRef resumeFromSnapshot(const StartSettings &settings) {
    currentRun = runOf(settings);
    resumed = false;
    const std::string path = snapshotPath();
    if (path.empty() || !vmInitialized) return 0;
    std::vector<uint8_t> bytes;
    if (!readWhole(path, bytes)) return 0;
    if (jdwpEnabled()) {
        notUsed(path, "the debugger's agent is on (MIVO_JDWP)");
        return 0;
    }
    SnapshotData data;
    std::string why;
    if (!readSnapshot(bytes.data(), bytes.size(), currentRun, true, data, why)) {
        notUsed(path, why);
        tellPage(0);
        return 0;
    }
    const ObjectRef app = applySnapshot(data, why);
    if (app == 0) {
        notUsed(path, why);
        tellPage(0);
        // What the attempt made goes, and the application starts in a VM of its own, in text
        // mode as at any start.
        const bool displayStarted = windowDrawable();
        VmFree();
        resetDisplayState();
        if (displayStarted) GrSetMode(GR_default_text);
        VmInit(currentRun.vmStackBytes, currentRun.nativeStackBytes, currentRun.classHeapBytes,
               currentRun.objectHeapBytes);
        setTimeSource(grxNowMillis);
        return 0;
    }
    resumed = true;
    std::fprintf(stderr, "mivo: resumed from the snapshot %s\n", path.c_str());
    return app;
}

bool suspendToSnapshot(ObjectRef app) {
    const std::string path = snapshotPath();
    if (path.empty()) return false;
    if (jdwpEnabled()) {
        std::fprintf(stderr,
                     "mivo: no snapshot is written while the debugger's agent is on (MIVO_JDWP); "
                     "the application ends\n");
        return false;
    }
    std::vector<uint8_t> bytes;
    std::string why;
    if (!writeSnapshot(currentRun, app, bytes, why) || !saveSnapshotFile(path, bytes, why)) {
        std::fprintf(stderr,
                     "mivo: the snapshot %s could not be written: %s; the application ends\n",
                     path.c_str(), why.c_str());
        return false;
    }
    return true;
}

void keepSnapshot(ObjectRef app) {
    const std::string path = snapshotPath();
    if (path.empty() || jdwpEnabled()) return;
    std::vector<uint8_t> bytes;
    std::string why;
    if (!writeSnapshot(currentRun, app, bytes, why) || !saveSnapshotFile(path, bytes, why)) {
        std::fprintf(stderr, "mivo: the snapshot %s could not be written: %s\n", path.c_str(),
                     why.c_str());
        // An older snapshot would bring back less than the application has done since.
        tellPage(0);
        return;
    }
    tellPage(1);
}

int endSuspendedRun() {
    VmFree();
    releaseMemFiles();
    return 0;
}

void dropSnapshot() {
    const std::string path = snapshotPath();
    // A run under a debugger neither used the file nor wrote it: it stays for a later run.
    if (path.empty() || jdwpEnabled()) return;
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        std::fprintf(stderr, "mivo: the snapshot %s could not be removed: %s\n", path.c_str(),
                     std::strerror(errno));
    }
}
