#include "server/session/pty.h"

#include "base/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace server::session {

base::Result<base::Fd> duplicate(int fd) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return base::fail(base::Error::os(errno));
    return base::Fd(copy);
}

bool is_own_child(std::int32_t pid) {
    if (pid <= 1) return false;
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // "pid (comm) state ppid ...": the name may hold anything, so read after its last ')'.
    const auto name_end = stat.rfind(')');
    if (name_end == std::string::npos) return false;
    std::istringstream rest(stat.substr(name_end + 1));
    std::string state;
    long parent = 0;
    return static_cast<bool>(rest >> state >> parent) && parent == ::getpid();
}

}  // namespace server::session
