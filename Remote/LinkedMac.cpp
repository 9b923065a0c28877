/*
 * Turns the list of paired Macs into a JSON array on disk and back. Reading tells a file that
 * can't be read from one that won't decode, and the caller passes that difference back to write as
 * keepUnreadable, so that damaged bytes are copied aside before the new list replaces them.
 */
#include "Remote/LinkedMac.h"

#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/RegularFile.h"
#include "TolvaCore/Json/JsonCoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

std::size_t qHash(const LinkedMac& mac, std::size_t seed) {
    // Takes in the same fields as the defaulted comparison, so equal entries hash alike; a field
    // hashed here but left out of the comparison would break that.
    return qHashMulti(seed, mac.id, mac.name, mac.hosts, mac.port, mac.key, mac.device, mac.pairedAt);
}

void to_json(nlohmann::json& out, const LinkedMac& mac) {
    out = nlohmann::json{{"id", mac.id},   {"name", mac.name},     {"hosts", mac.hosts},      {"port", mac.port},
                         {"key", mac.key}, {"device", mac.device}, {"pairedAt", mac.pairedAt}};
}

// The names have to match those to_json writes. All seven are required, so a new field added this
// way would make files saved earlier undecodable.
void from_json(const nlohmann::json& in, LinkedMac& mac) {
    JsonCoding::expectObject(in, "a linked Mac");
    mac.id = JsonCoding::required<QUuid>(in, "id");
    mac.name = JsonCoding::required<QString>(in, "name");
    mac.hosts = JsonCoding::required<QStringList>(in, "hosts");
    mac.port = JsonCoding::required<quint16>(in, "port");
    mac.key = JsonCoding::required<QString>(in, "key");
    mac.device = JsonCoding::required<QString>(in, "device");
    mac.pairedAt = JsonCoding::required<QDateTime>(in, "pairedAt");
}

namespace LinkedMacsFile {

QString unreadablePath(const QString& path) { return path + QStringLiteral(".unreadable"); }

std::expected<std::vector<LinkedMac>, ReadFailure> read(const QString& path) {
    // A few linked machines; a FIFO, a device or an endless file is none of them.
    const auto bytes = Platform::readRegularFile(path, {1 << 20});
    if (!bytes) return std::unexpected(ReadFailure::missing);
    const auto json = JsonCoding::parse(*bytes);
    if (!json || !json->is_array()) return std::unexpected(ReadFailure::undecodable);
    // Decodes all or nothing: one bad entry makes the whole list undecodable, rather than dropping
    // out unnoticed and being lost at the next save.
    auto macs = JsonCoding::decode<std::vector<LinkedMac>>(*json);
    if (!macs) return std::unexpected(ReadFailure::undecodable);
    return *macs;
}

std::expected<void, QString> write(const QString& path, const std::vector<LinkedMac>& macs, bool keepUnreadable) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) return std::unexpected(QStringLiteral("can't create %1").arg(folder));
    if (keepUnreadable && QFile::exists(path)) {
        // QFile::copy doesn't overwrite, so an older kept copy has to go first.
        QFile::remove(unreadablePath(path));
        // Without a kept copy the write stops here, and the undecodable file stays as it was.
        if (!QFile::copy(path, unreadablePath(path))) {
            return std::unexpected(QStringLiteral("can't keep the unreadable %1").arg(path));
        }
    }
    return Platform::AtomicFile::write(path, JsonCoding::encode(nlohmann::json(macs)));
}

}  // namespace LinkedMacsFile
