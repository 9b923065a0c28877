#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <utility>

namespace base {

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

// Whether opening a file from outside follows a link in its last component. Where the file must
// be the place's own (a project's, a repository's), a link there is refused with ELOOP: it could
// lead out of the place, or in a loop.
enum class Links { follow, refused };

// The one opening of a file from outside (a project's, a repository's, a transcript, a peer's):
// for reading, never blocking, and only a regular file, the kind checked on what was opened.
// Anything else fails, with errno EISDIR for a folder and EACCES otherwise: a FIFO or a device
// could hold the reading thread until someone writes, or hand out bytes without end.
Fd open_regular_file(const char* path, Links links = Links::follow);
// The same, `name` taken in the open folder `folder`; `access` may ask for writing and creating
// as well (O_RDWR, O_APPEND, O_CREAT with mode 0666).
Fd open_regular_file_at(int folder, const char* name, Links links = Links::follow, int access = O_RDONLY);

// What a whole read does with a file longer than its bound.
enum class Longer { refused, cut };

struct ReadBound {
    std::size_t max_bytes;
    Links links = Links::follow;
    // Refused fails with EFBIG; cut gives the first `max_bytes`.
    Longer longer = Longer::refused;
};

// The contents of a regular file from outside, opened as above and read within the bound;
// the error is the errno value.
std::expected<std::string, int> read_regular_file(const char* path, const ReadBound& bound);
// The contents of an open file, read from where it stands within the bound.
std::expected<std::string, int> read_bounded(int fd, const ReadBound& bound);

// Opens a file of this program's own with `flags` (created with mode 0600 when they say so),
// never through a link, and only a regular file of this user: anything else fails with
// errno ELOOP or EACCES, so that nobody else's file can stand in for it.
Fd open_own_file(const char* path, int flags);

// Whether the peer of a connected unix socket runs as this user.
bool peer_is_this_user(int socket);
// The process id of the peer of a connected unix socket when it runs as this user.
std::optional<pid_t> own_user_peer(int socket);

}  // namespace base
