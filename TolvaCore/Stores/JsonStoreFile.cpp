/*
 * Reads and writes one JSON file and reports each failure as a StoreError value. Reading checks
 * that something is at the path, fetches the bytes under a size cap, then parses them and pulls
 * out the version, so that a format can pick its decoder before it touches the rest. Writing goes
 * the other way: folder first, then the encoded document.
 */
#include "TolvaCore/Stores/JsonStoreFile.h"

#include "Platform/Files/RegularFile.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace {

// A store's file is the user's library, far below this: a longer one is no file of ours.
constexpr std::size_t largestStore = 64 << 20;

}  // namespace

JsonStoreFile::JsonStoreFile(QString path, Platform::AtomicFile::Rename rename)
    : path_(std::move(path)), rename_(std::move(rename)) {}

std::expected<std::optional<JsonStoreFile::Document>, StoreError> JsonStoreFile::read() const {
    // A dangling symbolic link fails exists() but is still a link, so it goes on to the read
    // instead of counting as a missing file, which a store would load as an empty value.
    if (!QFileInfo(path_).exists() && !QFileInfo(path_).isSymLink()) return std::nullopt;
    // A FIFO or a device in its place neither holds up nor floods the start.
    const auto bytes = Platform::readRegularFile(path_, {largestStore});
    if (!bytes)
        return std::unexpected(FileSystemError{
            QStringLiteral("Couldn't read %1: %2").arg(path_, QString::fromLocal8Bit(std::strerror(bytes.error())))});
    return parse(*bytes);
}

std::expected<JsonStoreFile::Document, StoreError> JsonStoreFile::parse(const QByteArray& bytes) {
    auto json = JsonCoding::parse(bytes);
    if (!json) return std::unexpected(json.error());
    // The JSON helpers report a wrong shape by throwing, so they run inside decoding(), which
    // turns the exception into an error value.
    auto version = decoding([&] {
        JsonCoding::expectObject(*json, "the file");
        return JsonCoding::required<qint64>(*json, "version");
    });
    if (!version) return std::unexpected(version.error());
    return Document{*version, std::move(*json)};
}

std::expected<void, StoreError> JsonStoreFile::write(const nlohmann::json& document) const {
    const QString folder = QFileInfo(path_).absolutePath();
    // mkpath also succeeds when the folder is already there, so this runs before every write.
    if (!QDir().mkpath(folder))
        return std::unexpected(FileSystemError{QStringLiteral("Couldn't create the folder %1").arg(folder)});
    if (auto written = Platform::AtomicFile::write(path_, JsonCoding::encode(document), rename_); !written)
        return std::unexpected(FileSystemError{written.error()});
    return {};
}
