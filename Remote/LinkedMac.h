#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <optional>
#include <vector>

// A Mac this one was paired with: how to reach it, how to know it, since when.
struct LinkedMac {
    QUuid id;
    QString name;
    QStringList hosts;
    quint16 port = 0;
    QString key;     // its static public key, standard base64, as the pairing link gave it
    QString device;  // its daemon's id for this Mac
    QDateTime pairedAt;

    friend bool operator==(const LinkedMac&, const LinkedMac&) = default;
};

std::size_t qHash(const LinkedMac& mac, std::size_t seed = 0);

void to_json(nlohmann::json& out, const LinkedMac& mac);
void from_json(const nlohmann::json& in, LinkedMac& mac);

// "linked-macs.json": the whole list, read and written whole.
namespace LinkedMacsFile {

enum class ReadFailure {
    missing,     // the file can't be read; nothing to keep
    undecodable  // the file is there and does not decode; its bytes are worth keeping
};

std::expected<std::vector<LinkedMac>, ReadFailure> read(const QString& path);
// Atomic; the folder is made first. An undecodable file at the path is first kept beside it
// as "<file>.unreadable", so its records are not lost with the save.
std::expected<void, QString> write(const QString& path, const std::vector<LinkedMac>& macs, bool keepUnreadable);

QString unreadablePath(const QString& path);

}  // namespace LinkedMacsFile
