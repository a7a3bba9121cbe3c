// Test support for the suites that need a real X server.
#include "xserver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

extern char **environ;

// Splits PATH at each ':' and tests each folder joined with the program for execute permission,
// falling back to /usr/bin and /bin when PATH is unset. The <= in the loop lets a trailing ':'
// give one last, empty folder.
bool onPath(const std::string &program) {
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        if (access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// The pointers point into argv's own strings, so argv is taken by value to keep them alive until
// posix_spawnp returns. In the child, fds 1 and 2 are reopened on /dev/null.
pid_t spawnQuiet(std::vector<std::string> argv) {
    std::vector<char *> args;
    for (std::string &a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

bool XServer::start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    // With -displayfd, Xvfb picks a free display and writes its number and a newline to this
    // descriptor.
    pid_ = spawnQuiet({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "640x480x24",
                       "-nolisten", "tcp"});
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    // Reads one byte at a time up to the newline, waiting at most 10 s for each byte; a failed
    // spawn skips the loop.
    while (pid_ > 0 && poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(fds[0]);
    display_ = ":" + number;
    // Fails when no digits arrived, and display_ is then just ":".
    return !number.empty();
}

XServer::~XServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}
