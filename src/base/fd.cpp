/*
 * Opens files without blocking, checks the kind on the open descriptor rather than the path, reads
 * within a bound and identifies socket peers. The opening functions report failure as an invalid
 * Fd with the reason in errno, which read_regular_file turns into its error value, so nothing may
 * disturb errno in between.
 */
#include "base/fd.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace base {

// The argument must not be the descriptor already held, which would be closed and then kept.
void Fd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

namespace {

int outside_flags(Links links, int access = O_RDONLY) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and O_NOCTTY keeps a terminal
    // from becoming the controlling one before its kind is checked.
    return access | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (links == Links::refused ? O_NOFOLLOW : 0);
}

Fd regular_only(Fd fd) {
    if (!fd.valid()) return fd;
    struct stat info{};
    if (::fstat(fd.get(), &info) != 0) return Fd();
    if (!S_ISREG(info.st_mode)) {
        // Closed before errno is set, since close may overwrite it.
        fd.reset();
        errno = S_ISDIR(info.st_mode) ? EISDIR : EACCES;
    }
    return fd;
}

}  // namespace

Fd open_regular_file(const char* path, Links links) { return regular_only(Fd(::open(path, outside_flags(links)))); }

Fd open_regular_file_at(int folder, const char* name, Links links, int access) {
    return regular_only(Fd(::openat(folder, name, outside_flags(links, access), 0666)));
}

std::expected<std::string, int> read_bounded(int fd, const ReadBound& bound) {
    std::string text;
    char buffer[65536];
    for (;;) {
        // One byte past the bound tells a file that is longer from one that fits exactly.
        const std::size_t wanted = std::min(sizeof buffer, bound.max_bytes + 1 - text.size());
        // With a bound of 10 the first read asks for 11; if 10 arrive, the next asks for 1. The
        // size never reaches 0, so a result of 0 always means end of file.
        const ssize_t got = ::read(fd, buffer, wanted);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(errno);
        if (got == 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > bound.max_bytes) {
            if (bound.longer == Longer::refused) return std::unexpected(EFBIG);
            text.resize(bound.max_bytes);
            return text;
        }
    }
}

std::expected<std::string, int> read_regular_file(const char* path, const ReadBound& bound) {
    const Fd fd = open_regular_file(path, bound.links);
    if (!fd.valid()) return std::unexpected(errno);
    return read_bounded(fd.get(), bound);
}

Fd open_own_file(const char* path, int flags) {
    Fd fd(::open(path, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!fd.valid()) return fd;
    struct stat info{};
    // A file created here belongs to the effective user, hence the comparison with geteuid.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        fd.reset();
        errno = EACCES;
    }
    return fd;
}

bool peer_is_this_user(int socket) { return own_user_peer(socket).has_value(); }

std::optional<pid_t> own_user_peer(int socket) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    // The kernel recorded these credentials when the connection was set up, so the process may
    // have exited since.
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return std::nullopt;
    if (length != sizeof(credentials) || credentials.uid != ::getuid()) return std::nullopt;
    return credentials.pid;
}

}  // namespace base
