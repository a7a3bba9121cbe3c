// Test support for the suites that need a real X server: finding programs on PATH, starting
// helpers quietly, and an Xvfb server on a display number of its own choice.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

bool onPath(const std::string &program);

// Starts a program with its output thrown away; the process id, or -1.
pid_t spawnQuiet(std::vector<std::string> argv);

// An Xvfb server of 640 x 480 pixels; stopped by the destructor.
class XServer {
  public:
    XServer() = default;
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;
    ~XServer();
    bool start();
    const std::string &display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};
