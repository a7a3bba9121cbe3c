// Runs one command as a child process and writes, to the file named first, its wall-clock time
// and CPU time (user + sys) in milliseconds and its peak resident memory in KiB:
// "<real ms> <cpu ms> <max rss KiB>". The command keeps its own standard streams, and the exit
// status is the command's (128 + signal when a signal ended it).
//
//   bench_measure FIGURES-FILE command [argument...]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

double milliseconds(const timeval &t) {
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_measure FIGURES-FILE command [argument...]\n");
        return 2;
    }
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child < 0) {
        std::fprintf(stderr, "bench_measure: fork failed: %s\n", std::strerror(errno));
        return 2;
    }
    if (child == 0) {
        execvp(argv[2], argv + 2);
        std::fprintf(stderr, "bench_measure: cannot run %s: %s\n", argv[2], std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::fprintf(stderr, "bench_measure: wait failed: %s\n", std::strerror(errno));
            return 2;
        }
    }
    double realMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The child's own usage, which includes the threads it ran; ru_maxrss is in KiB on Linux.
    double cpuMs = milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
    std::FILE *out = std::fopen(argv[1], "w");
    if (!out) {
        std::fprintf(stderr, "bench_measure: cannot write %s: %s\n", argv[1], std::strerror(errno));
        return 2;
    }
    std::fprintf(out, "%.3f %.3f %ld\n", realMs, cpuMs, usage.ru_maxrss);
    std::fclose(out);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
