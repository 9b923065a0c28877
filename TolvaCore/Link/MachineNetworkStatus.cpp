/*
 * Reads a daemon's network report from JSON and works out from it how the machine can be reached.
 * Reading the whole status reads its nested devices, addresses, links and relay through the
 * JsonCoding helpers, which pick the matching from_json. Unsuitable times are reported by throwing
 * JsonCoding::Failure, while lists read through orEmpty() may be left out. reachability() uses the
 * decoded fields alone and can be called on a status filled in any other way.
 */
#include "TolvaCore/Link/MachineNetworkStatus.h"

#include "TolvaCore/Json/JsonCoding.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

// Seconds since 1970 as a JSON number, kept to the millisecond.
QDateTime secondsSince1970(const nlohmann::json& value) {
    if (!value.is_number()) throw JsonCoding::Failure(std::string("type must be number, but is ") + value.type_name());
    const double seconds = value.get<double>();
    // Checked before the conversion: 1e14 seconds are 1e17 milliseconds, which still fit a 64-bit
    // integer, while larger or non-finite values might not convert.
    if (!std::isfinite(seconds) || std::abs(seconds) > 1e14) throw JsonCoding::Failure("time out of range");
    // Rounds to the nearest millisecond: 1700000000.1234 becomes 1700000000123.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000)), Qt::UTC);
}

std::optional<QDateTime> optionalTime(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    // A missing member and an explicit null both mean no time; a value of another type still
    // throws.
    if (found == object.end() || found->is_null()) return std::nullopt;
    return secondsSince1970(*found);
}

template <class T>
T orEmpty(const nlohmann::json& object, const char* key) {
    return JsonCoding::optional<T>(object, key).value_or(T{});
}

}  // namespace

void from_json(const nlohmann::json& in, PairedDevice& device) {
    JsonCoding::expectObject(in, "a paired device");
    device.id = JsonCoding::required<QString>(in, "id");
    device.name = JsonCoding::required<QString>(in, "name");
    // Read as optional and then insisted on, so a null is reported as missing too.
    const auto pairedAt = optionalTime(in, "paired_at");
    if (!pairedAt) throw JsonCoding::Failure("member \"paired_at\" is missing");
    device.pairedAt = *pairedAt;
    device.lastSeen = optionalTime(in, "last_seen");
    device.publicKey = JsonCoding::optional<QString>(in, "public_key");
}

void from_json(const nlohmann::json& in, NetworkAddress& address) {
    JsonCoding::expectObject(in, "a network address");
    address.address = JsonCoding::required<QString>(in, "address");
    address.interface = JsonCoding::required<QString>(in, "interface");
    address.kind = JsonCoding::required<QString>(in, "kind");
}

void from_json(const nlohmann::json& in, MachineNetworkStatus::Relay& relay) {
    JsonCoding::expectObject(in, "a relay");
    relay.url = JsonCoding::required<QString>(in, "url");
    relay.connected = JsonCoding::required<bool>(in, "connected");
    relay.error = JsonCoding::optional<QString>(in, "error");
}

void from_json(const nlohmann::json& in, MachineNetworkStatus::Link& link) {
    JsonCoding::expectObject(in, "a link");
    link.device = JsonCoding::required<QString>(in, "device");
    link.address = JsonCoding::optional<QString>(in, "address");
}

void from_json(const nlohmann::json& in, MachineNetworkStatus& status) {
    JsonCoding::expectObject(in, "a network status");
    status.enabled = JsonCoding::required<bool>(in, "enabled");
    status.port = JsonCoding::required<quint16>(in, "port");
    status.listening = JsonCoding::required<bool>(in, "listening");
    status.error = JsonCoding::optional<QString>(in, "error");
    status.publicKey = JsonCoding::required<QString>(in, "public_key");
    status.hostname = JsonCoding::required<QString>(in, "hostname");
    status.addresses = orEmpty<QStringList>(in, "addresses");
    status.interfaces = orEmpty<std::vector<NetworkAddress>>(in, "interfaces");
    status.networks = orEmpty<QStringList>(in, "networks");
    status.devices = JsonCoding::required<std::vector<PairedDevice>>(in, "devices");
    status.connected = orEmpty<QStringList>(in, "connected");
    status.links = orEmpty<std::vector<MachineNetworkStatus::Link>>(in, "links");
    status.accountDevices = orEmpty<std::vector<PairedDevice>>(in, "account_devices");
    status.pendingDevices = orEmpty<std::vector<PendingDevice>>(in, "pending_devices");
    status.relay = JsonCoding::optional<MachineNetworkStatus::Relay>(in, "relay");
}

bool NetworkAddress::isTailscale(const QString& address) {
    // Empty pieces are skipped, so doubled dots do not count. Only the first two pieces are
    // judged; the last two merely have to be there.
    const QStringList pieces = address.split(u'.', Qt::SkipEmptyParts);
    if (pieces.size() != 4 || pieces[0] != u"100") return false;
    QString second = pieces[1];
    // One leading plus is dropped; the digit test then refuses other signs and spaces, which
    // toUInt() alone might let through.
    if (second.startsWith(u'+')) second.remove(0, 1);
    if (second.isEmpty() || !std::all_of(second.begin(), second.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    bool ok = false;
    const uint value = second.toUInt(&ok);
    return ok && value >= 64 && value <= 127;
}

// Hashes the same three fields that equality compares, so equal addresses get equal hashes.
std::size_t qHash(const NetworkAddress& address, std::size_t seed) {
    return qHashMulti(seed, address.address, address.interface, address.kind);
}

MachineNetworkStatus::Reachability MachineNetworkStatus::reachability() const {
    if (!enabled) return Off{};
    // Comes before the error check, so a machine without addresses is Disconnected even when an
    // error is set.
    if (addresses.isEmpty()) {
        Disconnected missing;
        for (const QString& network : networks) {
            const bool satisfied = std::any_of(interfaces.begin(), interfaces.end(), [&](const NetworkAddress& entry) {
                // "if:eth0" is compared as "eth0" with the interface name, while an entry such as
                // "lan" is compared with the kind.
                return network.startsWith(u"if:") ? entry.interface == network.mid(3) : entry.kind == network;
            });
            if (!satisfied) missing.networks << network;
        }
        return missing;
    }
    if (error) return CantListen{*error};
    Ready ready;
    // Each address sets one of the two flags, so a mixed list sets both.
    for (const QString& address : addresses)
        (NetworkAddress::isTailscale(address) ? ready.tailscale : ready.local) = true;
    return ready;
}
