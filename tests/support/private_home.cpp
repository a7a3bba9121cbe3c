// Every test executable runs with a home folder of its own: before any test starts, HOME names a
// fresh folder under /tmp (removed when the process ends) and XDG_DATA_HOME and MIVO_CATALOGS
// are unset. A VM started in the process or in a child then keeps its catalogs in that folder's
// .local/share/mivo/catalogs, never in the user's home folder, whatever a test forgets to set.
// Linked into every test executable (tests/CMakeLists.txt), not into the support library, so
// that no test can leave it out.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class PrivateHome {
  public:
    PrivateHome() : owner_(getpid()) {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/mivo-home-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("tests: cannot make a private home folder");
            std::abort();
        }
        path_ = pattern;
        setenv("HOME", path_.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        unsetenv("MIVO_CATALOGS");
    }
    ~PrivateHome() {
        // A forked child that ends through exit() leaves the folder to its parent.
        if (getpid() != owner_) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    PrivateHome(const PrivateHome &) = delete;
    PrivateHome &operator=(const PrivateHome &) = delete;

  private:
    pid_t owner_;
    std::string path_;
};

// Made before the other static objects of the executable, so that a test file's own settings
// made at start-up (a ScopedEnv at namespace scope) come after it and stand.
__attribute__((init_priority(101))) const PrivateHome privateHome;

}  // namespace
