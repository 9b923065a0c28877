/*
 * Reads the end of a file through one descriptor: its size fixes where to start, and a loop of
 * reads fills the buffer from there.
 */
#include "Platform/Files/FileTail.h"

#include "Platform/Files/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

std::optional<FileTail> FileTail::read(const QString& path, qint64 limit) {
    QFile file;
    if (!openRegularFile(file, path)) return std::nullopt;
    const int fd = file.handle();
    struct stat info{};
    std::optional<FileTail> tail;
    if (::fstat(fd, &info) == 0) {
        // With a limit of 100, a file of 250 bytes is read from 150; one shorter than the limit is
        // read from 0.
        const qint64 start = std::max<qint64>(0, info.st_size - limit);
        tail = FileTail{QByteArray(info.st_size - start, Qt::Uninitialized), info.st_size};
        qint64 done = 0;
        while (done < tail->bytes.size()) {
            const ssize_t count = ::pread(fd, tail->bytes.data() + done, tail->bytes.size() - done, start + done);
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) {
                tail.reset();
                break;
            }
            if (count == 0) break;  // cut short while we read
            done += count;
        }
        // The buffer began uninitialized, so what no read has filled must be cut off.
        if (tail) tail->bytes.truncate(done);
    }
    return tail;
}

}  // namespace Platform
