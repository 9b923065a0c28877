#include "server/protocol/file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace protocol {

server::Result<int> open_private_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return server::fail(server::Error::os(errno));
    return fd;
}

server::Result<> write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n == 0) {
            return server::fail("failed to write whole buffer");
        } else if (errno != EINTR) {
            return server::fail(server::Error::os(errno));
        }
    }
    return {};
}

server::Result<> write_and_close(int fd, std::string_view bytes, bool sync) {
    auto written = write_all(fd, bytes);
    if (written && sync && ::fsync(fd) != 0) written = server::fail(server::Error::os(errno));
    if (!written) {
        ::close(fd);
        return written;
    }
    if (::close(fd) != 0 && errno != EINTR) return server::fail(server::Error::os(errno));
    return {};
}

server::Result<std::string> read_whole_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return server::fail(server::Error::os(errno));
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            content.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            const int error = errno;
            ::close(fd);
            return server::fail(server::Error::os(error));
        }
    }
    ::close(fd);
    return content;
}

}  // namespace protocol
