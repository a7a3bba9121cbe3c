// Start-up: the options of the command line, the archives to map, the settings printed at every
// start, and the VM's first steps up to the application's main window object.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/vm.h"
#include "host/settings.h"
#include "loader/archive.h"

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

// Maps "mivo.tsk" from the directory part of `exePath`. A bare program name (found through PATH)
// has no directory part: the archive beside the real executable is taken then, else the one in
// the current directory.
void mapDefaultArchive(const char *exePath) {
    std::string path(exePath);
    size_t separator = path.find_last_of("/\\");
    if (separator != std::string::npos) {
        path.resize(separator + 1);
        memMapFile((path + kDefaultArchiveName).c_str());
        return;
    }
    std::string directory = executableDirectory();
    if (!directory.empty() && memMapFile((directory + kDefaultArchiveName).c_str())) return;
    memMapFile(kDefaultArchiveName);
}

}  // namespace

std::string joinArguments(int argc, char **argv) {
    std::string commandLine;
    for (int i = 1; i < argc; i++) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    return commandLine;
}

StartSettings readCommandLine(char *commandLine) {
    StartSettings settings;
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
                settings.classHeapSize = number;
                break;
            case 'm':
                settings.objectHeapSize = number;
                break;
            case 's':
                settings.vmStackSize = number;
                break;
            case 't':
                settings.nmStackSize = number;
                break;
            case 'w':
                settings.windowWidth = number;
                break;
            case 'h':
                settings.windowHeight = number;
                break;
            case 'b':
                settings.blackAndWhite = true;
                break;
            default:
                break;
        }
        while (*p == ' ') p++;
    }

    const char *className = p;
    while (*p != '\0' && *p != ' ') p++;
    if (*p == ' ') *p++ = '\0';
    settings.className = *className == '\0' ? kDefaultClassName : className;

    while (*p != '\0') {
        while (*p == ' ') p++;
        char end = ' ';
        if (*p == '"') {
            end = '"';
            p++;
        }
        const char *name = p;
        while (*p != '\0' && *p != end) p++;
        if (*p == end) *p++ = '\0';
        settings.archives.push_back(name);
    }
    return settings;
}

ObjectRef startApp(const char *exePath, char *commandLine) {
    const StartSettings settings = readCommandLine(commandLine);
    g_mainWinWidth = settings.windowWidth;
    g_mainWinHeight = settings.windowHeight;
    if (settings.blackAndWhite) nGetVMIsColor = 0;

    // The default archive first, so that it is searched before all others.
    mapDefaultArchive(exePath);
    for (const char *name : settings.archives) memMapFile(name);

    std::printf("mainWinWidth %d\n", g_mainWinWidth);
    std::printf("mainWinHeight %d\n", g_mainWinHeight);
    std::printf("vmStackSize %d\n", settings.vmStackSize);
    std::printf("nmStackSize %d\n", settings.nmStackSize);
    std::printf("classHeapSize %d\n", settings.classHeapSize);
    std::printf("objectHeapSize %d\n", settings.objectHeapSize);
    std::printf("className #%s#\n", settings.className);
    // Any report of a failed start goes to standard error after these lines.
    std::fflush(stdout);

    VmInit(static_cast<uint32_t>(settings.vmStackSize), static_cast<uint32_t>(settings.nmStackSize),
           static_cast<uint32_t>(settings.classHeapSize),
           static_cast<uint32_t>(settings.objectHeapSize));
    return VmStartApp(settings.className);
}
