#include "server/protocol/file_io.h"

#include "base/fd.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace protocol {

namespace {

// Reads `fd` to its end and closes it.
server::Result<std::string> read_and_close(int fd) {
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

// Writes all of `bytes`, flushes them to the disk when `sync`, and closes `fd` in any case.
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

}  // namespace

server::Result<> replace_private_file(const std::string& path, std::string_view bytes, bool sync) {
    const std::string temporary = path + ".tmp";
    ::unlink(temporary.c_str());
    server::Fd file = server::open_own_file(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL);
    if (!file.valid()) return server::fail(server::Error::os(errno));
    // The umask may only narrow the mode; this keeps it exact.
    if (::fchmod(file.get(), 0600) != 0) return server::fail(server::Error::os(errno));
    if (auto written = write_and_close(file.release(), bytes, sync); !written) return written;
    if (std::rename(temporary.c_str(), path.c_str()) != 0) return server::fail(server::Error::os(errno));
    return {};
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

server::Result<std::string> read_whole_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return server::fail(server::Error::os(errno));
    return read_and_close(fd);
}

server::Result<std::string> read_own_file(const std::string& path) {
    server::Fd file = server::open_own_file(path.c_str(), O_RDONLY);
    if (!file.valid()) return server::fail(server::Error::os(errno));
    return read_and_close(file.release());
}

}  // namespace protocol
