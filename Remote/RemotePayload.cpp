/*
 * Works out which daemon and support folders suit a host, checks that they are present locally,
 * names their contents with a short digest and packs the folders for sending. The two parsers for
 * the host's answers yield the platform and architecture that the other methods take, and those
 * two select one local daemon file. A single folder list feeds both the digest and the tar stream,
 * so the version follows what would be sent. The only state is the resources path; everything else
 * is read from disk when asked for.
 */
#include "Remote/RemotePayload.h"

#include "Remote/SSHRunner.h"

#include "Platform/Files/FileNameBytes.h"
#include "base/folder_walk.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

constexpr quint32 cpuTypeARM64 = 0x0100000C;
constexpr quint32 cpuTypeX86_64 = 0x01000007;

// Needs four readable bytes from at onwards, so callers check the size first. The quint8 casts
// matter where char is signed: a byte such as 0xCA would otherwise widen to a negative value and
// fill the upper bits.
quint32 bigEndian(QByteArrayView bytes, qsizetype at) {
    return quint32(quint8(bytes[at])) << 24 | quint32(quint8(bytes[at + 1])) << 16 |
           quint32(quint8(bytes[at + 2])) << 8 | quint32(quint8(bytes[at + 3]));
}

quint32 littleEndian(QByteArrayView bytes, qsizetype at) {
    return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8 | quint32(quint8(bytes[at + 2])) << 16 |
           quint32(quint8(bytes[at + 3])) << 24;
}

std::optional<QString> cpuName(quint32 type) {
    if (type == cpuTypeARM64) return QStringLiteral("aarch64");
    if (type == cpuTypeX86_64) return QStringLiteral("x86_64");
    return std::nullopt;
}

// Digests the file's contents but not its name; version adds names itself. The failure text is set
// only when this returns false.
bool feedFile(QCryptographicHash& digest, const QString& path, QString& failure) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        failure = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    digest.addData(&file);
    return true;
}

}  // namespace

// Trimming drops the newline that ends a command's output; after that the match is exact and
// case-sensitive.
std::optional<RemotePlatform> RemotePayload::platform(const QString& system) {
    const QString name = system.trimmed();
    if (name == QLatin1String("Linux")) return RemotePlatform::linux;
    if (name == QLatin1String("Darwin")) return RemotePlatform::macOS;
    return std::nullopt;
}

std::optional<QString> RemotePayload::architecture(const QString& machine) {
    const QString name = machine.trimmed();
    if (name == QLatin1String("x86_64") || name == QLatin1String("amd64")) return QStringLiteral("x86_64");
    if (name == QLatin1String("aarch64") || name == QLatin1String("arm64")) return QStringLiteral("aarch64");
    return std::nullopt;
}

QSet<QString> RemotePayload::machOArchitectures(QByteArrayView head) {
    QSet<QString> found;
    if (head.size() < 4) return found;
    const quint32 magic = bigEndian(head, 0);
    if (magic == 0xCAFEBABE || magic == 0xCAFEBABF) {
        if (head.size() < 8) return found;
        // The magic decides the entry size, and a wrong one would read CPU types from the middle
        // of entries. With 20-byte entries the second starts at 8 + 20 = 28.
        const qsizetype entrySize = magic == 0xCAFEBABE ? 20 : 32;
        // The count comes from the file, so it is capped. Sixteen entries of 32 bytes end at 8 +
        // 512 = 520, well within the 4096 bytes that includesDaemon reads.
        const quint32 count = std::min<quint32>(bigEndian(head, 4), 16);
        for (quint32 i = 0; i < count; ++i) {
            const qsizetype at = 8 + qsizetype(i) * entrySize;
            if (at + 4 > head.size()) continue;
            if (const auto name = cpuName(bigEndian(head, at))) found.insert(*name);
        }
        return found;
    }
    // A file for a single architecture stores its header in little-endian order, so the magic is
    // compared byte by byte and the CPU type is read with littleEndian.
    if (head.size() >= 8 && quint8(head[0]) == 0xCF && quint8(head[1]) == 0xFA && quint8(head[2]) == 0xED &&
        quint8(head[3]) == 0xFE)
        if (const auto name = cpuName(littleEndian(head, 4))) found.insert(*name);
    return found;
}

QString RemotePayload::daemonPath(RemotePlatform platform, const QString& architecture) const {
    // The macOS daemon sits beside the resources folder: /A/Resources gives /A/Helpers/tolvad. The
    // architecture plays no part in this path, which is why includesDaemon looks inside the file
    // for it. A trailing slash on resources_ would put Helpers inside the folder instead.
    if (platform == RemotePlatform::macOS) return QFileInfo(resources_).path() + QStringLiteral("/Helpers/tolvad");
    return resources_ + QStringLiteral("/linux/") + architecture + QStringLiteral("/tolvad");
}

QStringList RemotePayload::directories() const {
    QStringList folders{QStringLiteral("ghostty/shell-integration"), QStringLiteral("terminfo")};
    // Listed only when present, because tar exits with an error when a named folder is missing.
    if (QFileInfo::exists(resources_ + QStringLiteral("/shell-integration")))
        folders << QStringLiteral("shell-integration");
    return folders;
}

bool RemotePayload::includesDaemon(RemotePlatform platform, const QString& architecture) const {
    const QString daemon = daemonPath(platform, architecture);
    const QFileInfo info(daemon);
    if (!info.exists() || !info.isExecutable()) return false;
    if (!QFileInfo::exists(resources_ + QStringLiteral("/ghostty/shell-integration"))) return false;
    if (!QFileInfo::exists(resources_ + QStringLiteral("/terminfo"))) return false;
    // The Linux path already names the architecture, so the Mach-O check is for macOS alone.
    if (platform == RemotePlatform::linux) return true;
    QFile file(daemon);
    if (!file.open(QIODevice::ReadOnly)) return false;
    return machOArchitectures(file.read(4096)).contains(architecture);
}

std::expected<QString, RemoteError> RemotePayload::version(RemotePlatform platform, const QString& architecture) const {
    QCryptographicHash digest(QCryptographicHash::Sha256);
    QString failure;
    if (!feedFile(digest, daemonPath(platform, architecture), failure))
        return std::unexpected(RemoteError{RemoteError::Install{failure}});
    for (const QString& folder : directories()) {
        const QString root = resources_ + u'/' + folder;
        QStringList paths;
        base::FolderWalk(base::whole_tree_entries)
            .walk(Platform::encodedFileName(root).constData(), base::whole_tree_depth, base::Links::refused,
                  [&](const base::WalkEntry& entry) {
                      paths << Platform::decodedFileName(QByteArray(entry.relative.c_str()));
                      return entry.folder;
                  });
        // The order in which a folder is walked can differ between disks, and the digest depends
        // on order, so equal contents need sorted names to get equal versions.
        std::sort(paths.begin(), paths.end());
        for (const QString& path : paths) {
            const QFileInfo item(root + u'/' + path);
            if (!item.exists() || item.isDir()) continue;
            // The path relative to the resources goes in before the contents, so a rename changes
            // the version while moving the whole resources folder doesn't.
            digest.addData((folder + u'/' + path).toUtf8());
            if (!feedFile(digest, item.filePath(), failure))
                return std::unexpected(RemoteError{RemoteError::Install{failure}});
        }
    }
    // Eight bytes of the digest become 16 hex digits.
    return QString::fromLatin1(digest.result().left(8).toHex());
}

QFuture<std::expected<QByteArray, RemoteError>> RemotePayload::archive(Platform::MainExecutor& executor) const {
    // GNU tar keeps no Mac metadata to leave out.
    QStringList arguments{QStringLiteral("-czf"), QStringLiteral("-"), QStringLiteral("-C"), resources_};
    arguments << directories();
    SSHRunner::Request request{QStringLiteral("/usr/bin/tar"), arguments, {}, {{"COPYFILE_DISABLE", "1"}}, 30s};
    return SSHRunner::run(request, executor)
        .then(QtFuture::Launch::Sync, [](SSHRunner::Result result) -> std::expected<QByteArray, RemoteError> {
            // Even an empty gzip stream has a header, so no output means failure whatever the
            // status says.
            if (result.status != 0 || result.output.isEmpty())
                return std::unexpected(RemoteError{RemoteError::Install{
                    QCoreApplication::translate("RemotePayload", "Couldn't package the shell integration: ") +
                    result.error}});
            return std::move(result.output);
        });
}
