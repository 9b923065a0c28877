/*
 * Unpacks a gzip-compressed tar file below a destination folder in one forward pass. Each turn of
 * the loop reads a 512-byte header, checks it, settles the entry's name and then consumes the
 * entry's padded data, so that the stream stands at the next header again. Long-name entries only
 * leave a name for the entry that follows. Files are written as they are read, so a failure leaves
 * behind what was unpacked before it.
 */
#include "Platform/SoftwareUpdate/Archive.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

namespace Platform::SoftwareUpdate {

namespace {

constexpr int blockSize = 512;
using Block = std::array<char, blockSize>;

struct GzCloser {
    void operator()(gzFile file) const { gzclose(file); }
};
using GzFile = std::unique_ptr<std::remove_pointer_t<gzFile>, GzCloser>;

std::unexpected<QString> failure(const QString& reason) { return std::unexpected(reason); }

// Numbers in headers are octal text, padded with spaces or NULs.
std::optional<qint64> octal(const char* field, int width) {
    qint64 value = 0;
    int i = 0;
    while (i < width && field[i] == ' ') ++i;
    // At least one digit is required, so a blank field gives none. So does a size in the binary
    // form, whose first byte is no octal digit.
    if (i == width || field[i] < '0' || field[i] > '7') return std::nullopt;
    for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) {
        // Checked before multiplying, so the next step stays far inside 64 bits.
        if (value > (qint64(1) << 52)) return std::nullopt;
        value = value * 8 + (field[i] - '0');
    }
    for (; i < width; ++i)
        if (field[i] != ' ' && field[i] != '\0') return std::nullopt;
    // "0000644" followed by a NUL gives 6 * 64 + 4 * 8 + 4 = 420.
    return value;
}

// A name may fill its field with no closing NUL, so the search for one stops at the width.
QByteArray fieldText(const char* field, int width) { return QByteArray(field, int(qstrnlen(field, width))); }

bool isZero(const Block& block) {
    for (const char c : block)
        if (c != 0) return false;
    return true;
}

bool checksumHolds(const Block& block) {
    const auto stored = octal(block.data() + 148, 8);
    if (!stored) return false;
    qint64 sum = 0;
    // The sum takes bytes as unsigned and counts the eight checksum bytes as spaces, as they stood
    // when the sum was made.
    for (int i = 0; i < blockSize; ++i) sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(block[i]);
    return sum == *stored;
}

// The entry's place below the destination, or none when it would leave it.
std::optional<QString> relativePath(const QByteArray& name) {
    if (name.isEmpty() || name.startsWith('/')) return std::nullopt;
    QStringList kept;
    for (const QString& part : QString::fromUtf8(name).split(u'/')) {
        if (part.isEmpty() || part == QLatin1String(".")) continue;
        // Refused wherever it stands, even in "a/../b", which would stay inside. "./bin//app"
        // becomes "bin/app", and "./" becomes the empty path, meaning the destination itself.
        if (part == QLatin1String("..")) return std::nullopt;
        kept.append(part);
    }
    return kept.join(u'/');
}

// The "path" record of a pax extended header ("<length> path=<name>\n" records).
std::optional<QByteArray> paxPath(const QByteArray& records) {
    qsizetype at = 0;
    std::optional<QByteArray> path;
    while (at < records.size()) {
        const qsizetype space = records.indexOf(' ', at);
        if (space < 0) return std::nullopt;
        bool ok = false;
        const qsizetype length = records.mid(at, space - at).toLongLong(&ok);
        // The length counts its own digits, the space and the newline. In "16 path=bin/app\n" the
        // space is at 2, the record is the 12 characters from 3, and the next record starts at 16.
        // A length that doesn't reach past the space, runs beyond the data or doesn't end at a
        // newline voids the whole header.
        if (!ok || length <= space - at + 1 || at + length > records.size() || records[at + length - 1] != '\n')
            return std::nullopt;
        const QByteArray record = records.mid(space + 1, length - (space - at) - 2);
        // With several path records the last one counts.
        if (record.startsWith("path=")) path = record.mid(5);
        at += length;
    }
    return path;
}

class Reader {
public:
    explicit Reader(gzFile file) : file_(file) {}

    bool read(char* into, qint64 size) {
        while (size > 0) {
            const int chunk = int(std::min<qint64>(size, 1 << 20));
            // A short count, whether from the end of the file or a read error, is a failure:
            // callers ask only for bytes that must be there.
            if (gzread(file_, into, unsigned(chunk)) != chunk) return false;
            into += chunk;
            size -= chunk;
        }
        return true;
    }
    // Reads an entry's data, padded to whole blocks, handing each piece on.
    template <typename Take>
    bool data(qint64 size, Take take) {
        QByteArray buffer(1 << 16, Qt::Uninitialized);
        // Rounds up to whole blocks: 700 bytes become 1024, of which the first 700 go to take and
        // the other 324 are read and dropped. Without that the next header would be read from the
        // wrong place.
        qint64 left = (size + blockSize - 1) / blockSize * blockSize;
        while (left > 0) {
            const qint64 chunk = std::min<qint64>(left, buffer.size());
            if (!read(buffer.data(), chunk)) return false;
            const qint64 useful = std::min(chunk, size);
            if (useful > 0 && !take(buffer.constData(), useful)) return false;
            size -= useful;
            left -= chunk;
        }
        return true;
    }

private:
    gzFile file_;
};

bool writeAll(int fd, const char* bytes, qint64 size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size_t(size));
        // An interrupted write is repeated; a partial one goes on from where it stopped.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= written;
    }
    return true;
}

}  // namespace

// Files must not exist yet below the destination, because each is created exclusively. An archive
// that names the same file twice fails for the same reason.
std::expected<void, QString> unpackArchive(const QString& archivePath, const QString& destination) {
    const GzFile file(gzopen(QFile::encodeName(archivePath).constData(), "rb"));
    if (!file) return failure(QStringLiteral("the package can't be opened"));
    Reader reader(file.get());
    const QDir root(destination);
    std::optional<QByteArray> longName;
    Block header;
    while (true) {
        if (!reader.read(header.data(), blockSize)) return failure(QStringLiteral("the package ends early"));
        // The first zero block ends the archive. It must be tested before the checksum, which a
        // zero block would fail for want of a digit.
        if (isZero(header)) return {};
        if (!checksumHolds(header)) return failure(QStringLiteral("the package is damaged"));
        const auto size = octal(header.data() + 124, 12);
        if (!size) return failure(QStringLiteral("the package is damaged"));
        const char type = header[156];
        if (type == 'L' || type == 'x' || type == 'g') {
            // This data is collected in memory, hence the limit of 1 MiB.
            if (*size > (1 << 20)) return failure(QStringLiteral("the package is damaged"));
            QByteArray meta;
            if (!reader.data(*size, [&](const char* bytes, qint64 n) { return meta.append(bytes, n), true; }))
                return failure(QStringLiteral("the package ends early"));
            // A GNU long name ends with a NUL, which fieldText() cuts off. Global pax headers
            // ('g') are read past and otherwise ignored.
            if (type == 'L') longName = fieldText(meta.constData(), int(meta.size()));
            if (type == 'x')
                if (const auto path = paxPath(meta)) longName = *path;
            continue;
        }
        QByteArray name = fieldText(header.data(), 100);
        // Only ustar headers define a prefix field: prefix "share/app" and name "icon.png" give
        // "share/app/icon.png".
        if (std::memcmp(header.data() + 257, "ustar", 5) == 0) {
            const QByteArray prefix = fieldText(header.data() + 345, 155);
            if (!prefix.isEmpty()) name = prefix + '/' + name;
        }
        // Taken and cleared in one step, so a long name serves one entry only.
        if (longName) name = *std::exchange(longName, std::nullopt);
        // Comes after the prefix and long name are settled, so names from all three sources pass
        // the same check.
        const auto path = relativePath(name);
        if (!path)
            return failure(
                QStringLiteral("the package has an entry outside its folder: %1").arg(QString::fromUtf8(name)));
        const auto mode = octal(header.data() + 100, 8).value_or(0644);
        if (type == '5') {
            if (!path->isEmpty() && !root.mkpath(*path))
                return failure(QStringLiteral("can't make the folder %1").arg(*path));
            // Folders normally have no data, but any that is stated must be skipped to reach the
            // next header.
            if (!reader.data(*size, [](const char*, qint64) { return true; }))
                return failure(QStringLiteral("the package ends early"));
            continue;
        }
        // Both values mark a regular file, NUL in older archives. Links are refused, so no entry
        // can create one that a later entry's path would pass through.
        if (type != '0' && type != '\0')
            return failure(QStringLiteral("the package has an entry that is not a file or folder: %1")
                               .arg(QString::fromUtf8(name)));
        if (path->isEmpty()) return failure(QStringLiteral("the package has a file without a name"));
        const QString target = root.filePath(*path);
        // The archive need not list a folder before the files in it.
        if (!root.mkpath(QFileInfo(*path).path()))
            return failure(QStringLiteral("can't make the folder for %1").arg(*path));
        // The mode keeps no set-id bits and no write access for others, and the owner can always
        // read and write: 0777 gives 0755 and 0444 gives 0644, before the umask.
        const int fd = ::open(QFile::encodeName(target).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t((mode & 0755) | 0600));
        if (fd < 0)
            return failure(QStringLiteral("can't write %1: %2").arg(*path, QString::fromLocal8Bit(strerror(errno))));
        const bool written = reader.data(*size, [&](const char* bytes, qint64 n) { return writeAll(fd, bytes, n); });
        // Closed before either result is looked at, so a failed write doesn't leak the descriptor.
        // close() itself may report a late write error.
        const bool closed = ::close(fd) == 0;
        if (!written || !closed) return failure(QStringLiteral("can't unpack %1").arg(*path));
    }
}

}  // namespace Platform::SoftwareUpdate
