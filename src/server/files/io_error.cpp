/*
 * Carries errno values and their texts from failed system calls to the error words of a reply, and
 * holds the write loop that reports through them.
 */
#include "server/files/io_error.h"

#include <unistd.h>

#include <cerrno>

#include "base/error.h"

namespace server::files {

IoError IoError::os(int number) { return {number, base::os_error_text(number)}; }

IoError IoError::with_text(int number, std::string text) { return {number, std::move(text)}; }

// Call it straight after the failed call, before another one can overwrite errno.
IoError IoError::last() { return os(errno); }

std::expected<void, IoError> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(IoError::last());
        }
        // If 4 of 10 bytes were taken, the next round offers the remaining 6.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Failure io_error_code(const IoError& error) {
    switch (error.number) {
    case ENOENT: return {"not-found", std::nullopt};
    case EEXIST: return {"exists", std::nullopt};
    case EACCES:
    case EPERM: return {"unreadable", error.text};
    default: return {"failed", error.text};
    }
}

}  // namespace server::files
