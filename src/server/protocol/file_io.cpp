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

std::string temporary_of(const std::string& path) { return path + ".tmp"; }

}  // namespace

server::Result<PrivateFile> PrivateFile::create(std::string path) {
    const std::string temporary = temporary_of(path);
    ::unlink(temporary.c_str());
    server::Fd file = server::open_own_file(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL);
    if (!file.valid()) return server::fail(server::Error::os(errno));
    PrivateFile created(std::move(path), std::move(file));
    // The umask may only narrow the mode; this keeps it exact.
    if (::fchmod(created.file_.get(), 0600) != 0) return server::fail(server::Error::os(errno));
    return created;
}

server::Result<> PrivateFile::write(std::string_view bytes) { return write_all(file_.get(), bytes); }

server::Result<> PrivateFile::commit(bool sync) {
    if (sync && ::fsync(file_.get()) != 0) return server::fail(server::Error::os(errno));
    if (::close(file_.release()) != 0 && errno != EINTR) return server::fail(server::Error::os(errno));
    if (std::rename(temporary_of(path_).c_str(), path_.c_str()) != 0) return server::fail(server::Error::os(errno));
    path_.clear();
    return {};
}

PrivateFile::~PrivateFile() {
    if (!path_.empty()) ::unlink(temporary_of(path_).c_str());
}

server::Result<> replace_private_file(const std::string& path, std::string_view bytes, bool sync) {
    auto file = PrivateFile::create(path);
    if (!file) return server::fail(std::move(file.error()));
    if (auto written = file->write(bytes); !written) return written;
    return file->commit(sync);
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
