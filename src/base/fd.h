#pragma once

#include <sys/types.h>

#include <optional>
#include <utility>

namespace server {

// A file descriptor that closes itself; -1 when it holds none.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~Fd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Hands the descriptor over without closing it.
    int release() { return std::exchange(fd_, -1); }
    // Closes the descriptor held, if any, and holds `fd` instead.
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// Opens a regular file for reading. Anything else fails, with errno EISDIR for a folder and
// EACCES otherwise: a FIFO or a device could hold the reading thread until someone writes.
Fd open_regular_file(const char* path);

// Opens a file of the daemon's own with `flags` (created with mode 0600 when they say so),
// never through a link, and only a regular file of this user: anything else fails with
// errno ELOOP or EACCES, so that nobody else's file can stand in for it.
Fd open_own_file(const char* path, int flags);

// Whether the peer of a connected unix socket runs as this user.
bool peer_is_this_user(int socket);
// The process id of the peer of a connected unix socket when it runs as this user.
std::optional<pid_t> own_user_peer(int socket);

}  // namespace server
