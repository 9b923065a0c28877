/*
 * Reads descriptors to their end, writes whole buffers, and replaces a file by way of a temporary
 * one beside it. A PrivateFile goes through create, any number of writes and one commit; while its
 * path_ is not empty, the temporary file is still its to remove. System failures come back as the
 * errno of the call that failed.
 */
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
base::Result<std::string> read_and_close(int fd) {
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            content.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            // Saved first because close may overwrite errno.
            const int error = errno;
            ::close(fd);
            return base::fail(base::Error::os(error));
        }
    }
    ::close(fd);
    return content;
}

std::string temporary_of(const std::string& path) { return path + ".tmp"; }

}  // namespace

base::Result<PrivateFile> PrivateFile::create(std::string path) {
    const std::string temporary = temporary_of(path);
    ::unlink(temporary.c_str());
    // O_EXCL makes the open fail if anything, even a link, has appeared at that name since the
    // unlink.
    base::Fd file = base::open_own_file(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL);
    if (!file.valid()) return base::fail(base::Error::os(errno));
    // From here on an early return runs the destructor, which removes the temporary file.
    PrivateFile created(std::move(path), std::move(file));
    // The umask may only narrow the mode; this keeps it exact.
    if (::fchmod(created.file_.get(), 0600) != 0) return base::fail(base::Error::os(errno));
    return created;
}

base::Result<> PrivateFile::write(std::string_view bytes) { return write_all(file_.get(), bytes); }

base::Result<> PrivateFile::commit(bool sync) {
    if (sync && ::fsync(file_.get()) != 0) return base::fail(base::Error::os(errno));
    // release comes first so that file_ does not close the number again; an interrupted close
    // counts as done, as Linux has freed the descriptor by then.
    if (::close(file_.release()) != 0 && errno != EINTR) return base::fail(base::Error::os(errno));
    if (std::rename(temporary_of(path_).c_str(), path_.c_str()) != 0) return base::fail(base::Error::os(errno));
    // Emptied only after the rename, so that a failed commit leaves the destructor a file to
    // remove.
    path_.clear();
    return {};
}

PrivateFile::~PrivateFile() {
    if (!path_.empty()) ::unlink(temporary_of(path_).c_str());
}

base::Result<> replace_private_file(const std::string& path, std::string_view bytes, bool sync) {
    auto file = PrivateFile::create(path);
    if (!file) return base::fail(std::move(file.error()));
    if (auto written = file->write(bytes); !written) return written;
    return file->commit(sync);
}

base::Result<> write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    // With 10 bytes and a first write of 4, the next call starts at offset 4 and asks for 6; empty
    // input makes no call.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n == 0) {
            return base::fail("failed to write whole buffer");
        } else if (errno != EINTR) {
            return base::fail(base::Error::os(errno));
        }
    }
    return {};
}

base::Result<std::string> read_whole_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return base::fail(base::Error::os(errno));
    return read_and_close(fd);
}

base::Result<std::string> read_own_file(const std::string& path) {
    base::Fd file = base::open_own_file(path.c_str(), O_RDONLY);
    if (!file.valid()) return base::fail(base::Error::os(errno));
    // read_and_close closes the number itself, so file must give it up or it would be closed
    // twice.
    return read_and_close(file.release());
}

}  // namespace protocol
