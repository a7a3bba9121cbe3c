// Start-up: the options of the command line, the archives to map, the settings printed at every
// start, and the VM's first steps up to the application's main window object.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/vm.h"
#include "host/settings.h"
#include "loader/archive.h"
#include "natives/system/clock.h"
#include "platform/grx/grx.h"
#include "platform/system/sleep.h"

int g_mainWinWidth = 160;
int g_mainWinHeight = 160;
int nGetVMIsColor = 1;
int nExitCode = 0;

namespace {

constexpr const char *kDefaultClassName = "mivo/ui/Welcome";
constexpr const char *kDefaultArchiveName = "mivo.tsk";

// Directory of the running executable itself, with a trailing '/', or "" when it is unknown.
std::string executableDirectory() {
    std::string target(4096, '\0');
    ssize_t length = readlink("/proc/self/exe", target.data(), target.size());
    if (length <= 0 || static_cast<size_t>(length) >= target.size()) return "";
    target.resize(static_cast<size_t>(length));
    size_t slash = target.rfind('/');
    return slash == std::string::npos ? "" : target.substr(0, slash + 1);
}

// Why memMapFile did not map `path`.
std::string mapProblem(const char *path) {
    if (numMemFiles >= kMaxMemFiles) return "no more than 16 archives can be open";
    std::string local(path);
    std::replace(local.begin(), local.end(), '\\', '/');
    struct stat info;
    if (stat(local.c_str(), &info) != 0) return std::strerror(errno);
    if (S_ISDIR(info.st_mode)) return "it is a folder";
    if (access(local.c_str(), R_OK) != 0) return std::strerror(errno);
    return "it is not a tesk archive";
}

// Maps "mivo.tsk" from the directory part of `exePath`. A bare program name (found through PATH)
// has no directory part: the archive beside the real executable is taken then, else the one in
// the current directory.
void mapDefaultArchive(const char *exePath) {
    std::string path(exePath);
    size_t separator = path.find_last_of("/\\");
    if (separator != std::string::npos) {
        path.resize(separator + 1);
        path += kDefaultArchiveName;
    } else {
        std::string directory = executableDirectory();
        if (!directory.empty() && memMapFile((directory + kDefaultArchiveName).c_str())) return;
        path = kDefaultArchiveName;
    }
    if (!memMapFile(path.c_str())) {
        std::fprintf(stderr, "mivo: cannot open the class library '%s': %s\n", path.c_str(),
                     mapProblem(path.c_str()).c_str());
    }
}

// An option written the way other programs write theirs ("-m"): the letter of one of ours.
bool looksLikeDashOption(const char *name) {
    return name[0] == '-' && name[1] != '\0' && std::strchr("lmstwhb", name[1]) && name[2] == '\0';
}

}  // namespace

ObjectRef startApp(const char *exePath, char *commandLine) {
    int vmStackSize = 8192;
    int nmStackSize = 8192;
    int classHeapSize = 80000;
    int objectHeapSize = 80000;
    g_mainWinWidth = 160;
    g_mainWinHeight = 160;

    // Options: "/x n" with a lower-case letter x, a space and an unsigned number. Parsing stops
    // at the first text that is not such an option, behind the letter when the space is missing.
    char *p = commandLine;
    while (*p == '/') {
        p++;
        if (*p == '\0') break;
        char letter = *p++;
        if (*p != ' ') break;
        p++;
        uint32_t value = 0;
        while (*p >= '0' && *p <= '9') value = value * 10 + static_cast<uint32_t>(*p++ - '0');
        int number = static_cast<int>(value);
        switch (letter) {
            case 'l':
                classHeapSize = number;
                break;
            case 'm':
                objectHeapSize = number;
                break;
            case 's':
                vmStackSize = number;
                break;
            case 't':
                nmStackSize = number;
                break;
            case 'w':
                g_mainWinWidth = number;
                break;
            case 'h':
                g_mainWinHeight = number;
                break;
            case 'b':
                nGetVMIsColor = 0;
                break;
            default:
                break;
        }
        while (*p == ' ') p++;
    }

    const char *className = p;
    while (*p != '\0' && *p != ' ') p++;
    if (*p == ' ') *p++ = '\0';
    if (*className == '\0') className = kDefaultClassName;
    // What follows such an option is its number and the real class name, not archives.
    const bool dashOption = looksLikeDashOption(className);

    // The default archive first, so that it is searched before all others.
    if (!dashOption) mapDefaultArchive(exePath);

    while (*p != '\0' && !dashOption) {
        while (*p == ' ') p++;
        char end = ' ';
        if (*p == '"') {
            end = '"';
            p++;
        }
        const char *name = p;
        while (*p != '\0' && *p != end) p++;
        if (*p == end) *p++ = '\0';
        if (!memMapFile(name) && *name != '\0') {
            std::fprintf(stderr,
                         "mivo: cannot open archive '%s': %s; classes are looked for in the other "
                         "archives and the class path\n",
                         name, mapProblem(name).c_str());
        }
    }

    std::printf("mainWinWidth %d\n", g_mainWinWidth);
    std::printf("mainWinHeight %d\n", g_mainWinHeight);
    std::printf("vmStackSize %d\n", vmStackSize);
    std::printf("nmStackSize %d\n", nmStackSize);
    std::printf("classHeapSize %d\n", classHeapSize);
    std::printf("objectHeapSize %d\n", objectHeapSize);
    std::printf("className #%s#\n", className);
    // Any report of a failed start goes to standard error after these lines.
    std::fflush(stdout);
    if (dashOption) {
        std::fprintf(stderr, "mivo: '%s' is not an option: options start with '/', as in /%c\n",
                     className, className[1]);
        return 0;
    }

    VmInit(static_cast<uint32_t>(vmStackSize), static_cast<uint32_t>(nmStackSize),
           static_cast<uint32_t>(classHeapSize), static_cast<uint32_t>(objectHeapSize));
    // One clock for the whole run from here on, before any class can take a stamp: the display
    // layer's (uptime with a window, virtual time from 0 headless). Stamps taken before the
    // window opens then compare with those after it, and a headless run gives the same stamps
    // every time.
    setTimeSource(grxNowMillis);
    setSleepFunction(grxSleepMillis);
    return VmStartApp(className);
}
