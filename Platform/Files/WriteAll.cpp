/*
 * Sends bytes in a loop, moving past what each call took, and works for sockets and other
 * descriptors alike.
 */
#include "Platform/Files/WriteAll.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace Platform {

bool writeAll(QByteArrayView bytes, int fd) {
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    bool socket = true;
    while (left > 0) {
        ssize_t written = socket ? ::send(fd, data, size_t(left), MSG_NOSIGNAL) : ::write(fd, data, size_t(left));
        // ENOTSOCK means nothing was sent, so the same bytes go again through write(), as do the
        // rest.
        if (written < 0 && socket && errno == ENOTSOCK) {
            socket = false;
            continue;
        }
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

}  // namespace Platform
