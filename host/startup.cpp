// Start-up: the options of the command line, the archives to map, the settings printed at every
// start, and the VM's first steps up to the application's main window object.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "debug/jdwp_agent.h"
#include "engine/vm.h"
#include "host/settings.h"
#include "host/stop_control.h"
#include "host/suspend.h"
#include "loader/archive.h"
#include "natives/storage/data_manager.h"
#include "natives/system/clock.h"
#include "platform/grx/grx.h"
#include "platform/system/sleep.h"
#include "state/settings.h"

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

constexpr const char *kOptionLetters = "lmstwhb";
constexpr const char *kOptionList = "/l /m /s /t /w /h /b";

// An option written the way other programs write theirs ("-m", "-x", "--help"); no class name
// starts so. A number such as "-5" is a value that was not read as one.
bool looksLikeDashOption(const char *name) {
    return name[0] == '-' && (name[1] == '-' || std::isalpha(static_cast<unsigned char>(name[1])));
}

// The word that starts at `p`: up to the next space or the end of the line.
std::string wordAt(const char *p) {
    return std::string(p, std::strcspn(p, " "));
}

// The line for an option whose letter the VM does not know.
std::string unknownOptionNote(const std::string &written, char letter) {
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    if (lower != letter && std::strchr(kOptionLetters, lower)) {
        return "mivo: '" + written + "' is not an option: option letters are lower case, as in /" +
               lower;
    }
    return "mivo: '" + written + "' is not an option: the options are " + kOptionList;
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
    // What the user may not have meant is noted, without changing how it is read.
    char *p = commandLine;
    while (*p == '/') {
        const char *option = p;
        p++;
        if (*p == '\0' || *p == ' ') {
            settings.notes.push_back("mivo: '/' alone is not an option");
            if (*p == '\0') break;
        }
        char letter = *p++;
        const bool known = std::strchr(kOptionLetters, letter) != nullptr;
        if (*p != ' ') {
            if (letter == ' ') break;
            const std::string written = wordAt(option);
            std::string note = unknownOptionNote(written, letter);
            if (known && written.size() == 2) {
                note = "mivo: '" + written +
                       "' is not read as an option: nothing follows it, and options come before "
                       "the class name";
            } else if (known) {
                note = "mivo: '" + written +
                       "' is not read as an option: a space must follow its letter, as in /" +
                       letter + " " + written.substr(2);
            }
            settings.notes.push_back(note);
            break;
        }
        if (!known && letter != ' ') {
            settings.notes.push_back(unknownOptionNote(std::string("/") + letter, letter));
        }
        p++;
        const char *digits = p;
        uint32_t value = 0;
        while (*p >= '0' && *p <= '9') value = value * 10 + static_cast<uint32_t>(*p++ - '0');
        int number = static_cast<int>(value);
        // Every known letter but b takes a number, which must end at a space or the line's end.
        if (known && letter != 'b' && (p == digits || (*p != ' ' && *p != '\0'))) {
            const std::string written = wordAt(digits);
            const std::string option = std::string("/") + letter;
            settings.notes.push_back(written.empty() || written[0] == '/'
                                         ? "mivo: " + option +
                                               " takes a number and none follows: it is read as 0"
                                         : "mivo: " + option + " takes a number, not '" + written +
                                               "': it is read as " + std::to_string(number));
        }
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
    // What follows such an option is its number and the real class name, not archives.
    settings.dashOption = looksLikeDashOption(settings.className);
    if (settings.dashOption) {
        const char *name = settings.className;
        settings.notes.push_back(
            name[2] == '\0' && std::strchr(kOptionLetters, name[1])
                ? "mivo: '" + std::string(name) +
                      "' is not an option: options start with '/', as in /" + name[1]
                : "mivo: '" + std::string(name) +
                      "' is not an option: options start with '/' and are " + kOptionList);
    }

    while (*p != '\0' && !settings.dashOption) {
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
    if (!settings.dashOption) mapDefaultArchive(exePath);
    for (const char *name : settings.archives) {
        if (!memMapFile(name) && *name != '\0') {
            std::fprintf(stderr,
                         "mivo: cannot open archive '%s': %s; classes are looked for in the other "
                         "archives and the class path\n",
                         name, mapProblem(name).c_str());
        }
    }

    std::printf("mainWinWidth %d\n", g_mainWinWidth);
    std::printf("mainWinHeight %d\n", g_mainWinHeight);
    std::printf("vmStackSize %d\n", settings.vmStackSize);
    std::printf("nmStackSize %d\n", settings.nmStackSize);
    std::printf("classHeapSize %d\n", settings.classHeapSize);
    std::printf("objectHeapSize %d\n", settings.objectHeapSize);
    std::printf("className #%s#\n", settings.className);
    // Any report of a failed start goes to standard error after these lines.
    std::fflush(stdout);
    for (const std::string &note : settings.notes) std::fprintf(stderr, "%s\n", note.c_str());
    if (settings.dashOption) return 0;

    // A debugger's address that cannot be had fails the start before the VM is made.
    if (!jdwpListen()) return 0;
    // A catalog folder that cannot serve is reported now rather than at the first Catalog.
    dmCatalogFolder();
    VmInit(static_cast<uint32_t>(settings.vmStackSize), static_cast<uint32_t>(settings.nmStackSize),
           static_cast<uint32_t>(settings.classHeapSize),
           static_cast<uint32_t>(settings.objectHeapSize));
    // One clock for the whole run from here on, before any class can take a stamp: the display
    // layer's (uptime with a window, virtual time from 0 headless). Stamps taken before the
    // window opens then compare with those after it, and a headless run gives the same stamps
    // every time.
    setTimeSource(grxNowMillis);
    setSleepFunction(grxSleepMillis);
    // From the constructor on, the user can stop a computing application and the watchdog
    // times its callbacks.
    startStopControl();
    // A debugger waited for takes over here, before the application's first instruction.
    jdwpAttach();
    // A suspended run of this application carries on where it was instead of starting.
    if (const ObjectRef app = resumeFromSnapshot(settings)) return app;
    return VmStartApp(settings.className);
}
