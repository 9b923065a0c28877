/*
 * Turns a device's base64 public key into short codes a person can compare, and remembers which
 * devices were approved or denied. The codes come from the SHA-256 digest of the decoded key, so
 * the same key gives the same codes, in the same order of choices, on each call. The answers live
 * in two lists, read from the user defaults once at construction and written back after each new
 * answer; lookups use the lists in memory.
 */
#include "TolvaCore/Daemon/DeviceApproval.h"

#include "TolvaCore/Json/JsonCoding.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

const QString approvedKey = QStringLiteral("approvedDeviceKeys");
const QString deniedKey = QStringLiteral("deniedDeviceIDs");

}  // namespace

void from_json(const nlohmann::json& in, PendingDevice& device) {
    JsonCoding::expectObject(in, "a pending device");
    device.id = JsonCoding::required<QString>(in, "id");
    device.name = JsonCoding::required<QString>(in, "name");
    device.publicKey = JsonCoding::required<QString>(in, "public_key");
    device.platform = JsonCoding::optional<QString>(in, "platform");
}

QString PendingDevice::code() const { return DeviceCode::code(publicKey).value_or(QString()); }

QStringList PendingDevice::codeChoices() const {
    const auto key = DeviceCode::decodeKey(publicKey);
    return key ? DeviceCode::choices(*key) : QStringList();
}

namespace DeviceCode {

quint32 word(const QByteArray& digest, int position) {
    quint32 value = 0;
    // Going through quint8 keeps a byte above 127 from turning negative where char is signed and
    // flooding the upper bits. Bytes 00 0F 42 6A make 1,000,042, which comes out as 42.
    for (int i = 0; i < 4; ++i) value = (value << 8) | quint8(digest.at(4 * position + i));
    return value % 1000000u;
}

QString display(quint32 code) {
    const QString digits = QStringLiteral("%1").arg(code % 1000000u, 6, 10, QChar(u'0'));
    return digits.left(3) + u' ' + digits.mid(3);
}

QString code(const QByteArray& key) {
    return display(word(QCryptographicHash::hash(key, QCryptographicHash::Sha256), 0));
}

std::optional<QString> code(const QString& key) {
    const auto bytes = decodeKey(key);
    if (!bytes) return std::nullopt;
    return code(*bytes);
}

QStringList choices(const QByteArray& key) {
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
    std::vector<quint32> codes{word(digest, 0)};
    // Starts at 1 because position 0 holds the real code, and passes over a word already taken so
    // that the choices differ. Eight positions of four bytes use up the 32-byte digest.
    for (int position = 1; position < 8 && codes.size() < 3; ++position) {
        const quint32 next = word(digest, position);
        if (std::find(codes.begin(), codes.end(), next) == codes.end()) codes.push_back(next);
    }
    while (codes.size() < 3) {
        const quint32 next = (codes.back() + 1) % 1000000u;
        if (std::find(codes.begin(), codes.end(), next) == codes.end()) codes.push_back(next);
    }
    // The list holds two decoys when the real code goes in, so an index of 0, 1 or 2 is valid. A
    // last digest byte of 200 gives 2, the last place.
    QStringList result{display(codes[1]), display(codes[2])};
    // The real code's place among the decoys.
    result.insert(quint8(digest.at(31)) % 3, display(codes[0]));
    return result;
}

std::optional<QByteArray> decodeKey(const QString& key) {
    static const QRegularExpression form(
        QStringLiteral("^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$"));
    // Refuses "TWE" without its "=" before any decoding, and leaves only ASCII text for toLatin1.
    if (!form.match(key).hasMatch()) return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(key.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}

}  // namespace DeviceCode

DeviceDecisions::DeviceDecisions(Platform::UserDefaults& defaults)
    : defaults_(defaults), approved_(defaults.value(approvedKey).toStringList()),
      denied_(defaults.value(deniedKey).toStringList()) {}

std::optional<DeviceDecisions::Decision> DeviceDecisions::decision(const PendingDevice& device) const {
    // Denial goes by id and approval by key. Denial is tested first, so a denied id stays denied
    // even when its key was approved under another id.
    if (denied_.contains(device.id)) return Decision::deny;
    if (approved_.contains(device.publicKey)) return Decision::approve;
    return std::nullopt;
}

std::vector<PendingDevice> DeviceDecisions::undecided(const std::vector<std::vector<PendingDevice>>& machines) const {
    std::vector<PendingDevice> result;
    QSet<QString> keys;
    for (const auto& devices : machines)
        for (const auto& device : devices) {
            // A decided device is passed over before its key is noted, so another id with the same
            // key can still be asked about.
            if (decision(device) || keys.contains(device.publicKey)) continue;
            keys.insert(device.publicKey);
            result.push_back(device);
        }
    return result;
}

void DeviceDecisions::record(const PendingDevice& device, Decision decision) {
    // An earlier answer leaves both lists first, so the new one replaces it and stands last, as
    // the newest.
    approved_.removeAll(device.publicKey);
    denied_.removeAll(device.id);
    QStringList& grown = decision == Decision::deny ? denied_ : approved_;
    grown.append(decision == Decision::deny ? device.id : device.publicKey);
    // With 513 entries one is removed from the front, and that oldest answer is forgotten.
    if (grown.size() > limit) grown.remove(0, grown.size() - limit);
    // Both lists are stored, since a changed mind takes an entry out of one and adds it to the
    // other.
    defaults_.setValue(approvedKey, approved_);
    defaults_.setValue(deniedKey, denied_);
}
