/*
 * Changes close-on-exec through fcntl and finds the open descriptors by listing /proc/self/fd.
 * Both adopt functions and close_others_at_exec go through set_inheritable, so the flag is changed
 * in one place. The numbers noted at start stay in one file-level list until close_extra_fds
 * closes them and empties it.
 */
#include "server/handoff/descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

namespace server::handoff {

namespace {

// Plain numbers, including any adopted later, so close_extra_fds suits only a start that keeps
// none of them.
std::vector<int> inherited;

std::string system_error_text(int error_number) { return std::strerror(error_number); }

}  // namespace

base::Result<> set_inheritable(int fd, bool inheritable) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0) return base::fail("fd " + std::to_string(fd) + " 不能用：" + system_error_text(errno));
    // F_SETFD replaces the whole flag set, so the bit is altered in the value just read.
    const int wanted = inheritable ? flags & ~FD_CLOEXEC : flags | FD_CLOEXEC;
    if (::fcntl(fd, F_SETFD, wanted) != 0)
        return base::fail("改不了 fd " + std::to_string(fd) + "：" + system_error_text(errno));
    return {};
}

// A number that is not open fails here with EBADF, so this also checks that the descriptor exists.
base::Result<int> adopt_fd(int fd) {
    if (auto made = set_inheritable(fd, false); !made) return base::fail(made.error());
    return fd;
}

base::Result<boost::asio::local::stream_protocol::acceptor> adopt_listener(runtime::Executor executor, int fd) {
    auto adopted = adopt_fd(fd);
    if (!adopted) return base::fail(adopted.error());
    // A descriptor that is not listening would leave the loop waiting on it for ever.
    int listening = 0;
    socklen_t size = sizeof listening;
    // A descriptor that is no socket makes the call fail; a connected socket reports 0. Both are
    // refused.
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening) {
        ::close(fd);
        return base::fail("fd " + std::to_string(fd) + " 不能用：不是在听的套接字");
    }
    boost::asio::local::stream_protocol::acceptor listener(executor);
    boost::system::error_code error;
    listener.assign(boost::asio::local::stream_protocol(), fd, error);
    if (error) {
        ::close(fd);
        return base::fail(base::Error::os(error.value()).context("fd " + std::to_string(fd) + " 不能用"));
    }
    listener.non_blocking(true, error);
    // The acceptor has owned the descriptor since assign succeeded and closes it on destruction; a
    // close here would be a second one.
    if (error) return base::fail(base::Error::os(error.value()).context("fd " + std::to_string(fd) + " 不能用"));
    return listener;
}

std::vector<int> open_descriptors() {
    std::vector<int> fds;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return fds;
    // The listing contains the descriptor opendir itself uses, which is gone after closedir.
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        int fd = -1;
        const std::string_view name = entry->d_name;
        auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), fd);
        // The whole name must be a number: "12" gives 12, while "." and ".." do not parse.
        if (error == std::errc{} && end == name.data() + name.size() && fd >= 3 && fd != own) fds.push_back(fd);
    }
    ::closedir(dir);
    std::sort(fds.begin(), fds.end());
    return fds;
}

void note_inherited_descriptors() { inherited = open_descriptors(); }

void close_extra_fds() {
    for (int fd : inherited) ::close(fd);
    inherited.clear();
}

// Leaves those in `kept` as they are; exec_new_program has made them inheritable before. With 3,
// 4, 5 and 7 open and 4 and 7 kept, 3 and 5 get the flag.
void close_others_at_exec(std::span<const int> kept) {
    for (int fd : open_descriptors())
        if (std::find(kept.begin(), kept.end(), fd) == kept.end()) (void)set_inheritable(fd, false);
}

}  // namespace server::handoff
