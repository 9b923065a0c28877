/*
 * Turns a pairing code into a link and back. url() writes the code as JSON, encodes it in URL-safe
 * base64 and puts it in the "c" query item; fromLink() undoes these steps in reverse. Either
 * direction gives nullopt when a step it checks fails.
 */
#include "TolvaCore/Link/PairingCode.h"

#include "TolvaCore/Daemon/DeviceApproval.h"
#include "TolvaCore/Json/JsonCoding.h"

#include <QUrlQuery>

void to_json(nlohmann::json& out, const PairingCode::Machine& machine) {
    out = nlohmann::json{{"n", machine.name}, {"h", machine.hosts}, {"p", machine.port},
                         {"k", machine.key},  {"o", machine.offer}, {"s", machine.secret}};
}

void from_json(const nlohmann::json& in, PairingCode::Machine& machine) {
    JsonCoding::expectObject(in, "a pairing machine");
    machine.name = JsonCoding::required<QString>(in, "n");
    machine.hosts = JsonCoding::required<QStringList>(in, "h");
    machine.port = JsonCoding::required<quint16>(in, "p");
    machine.key = JsonCoding::required<QString>(in, "k");
    machine.offer = JsonCoding::required<QString>(in, "o");
    machine.secret = JsonCoding::required<QString>(in, "s");
}

void to_json(nlohmann::json& out, const PairingCode& code) {
    out = nlohmann::json{{"v", code.version}, {"m", code.machines}};
}

void from_json(const nlohmann::json& in, PairingCode& code) {
    JsonCoding::expectObject(in, "a pairing code");
    code.version = JsonCoding::required<qint64>(in, "v");
    code.machines = JsonCoding::required<std::vector<PairingCode::Machine>>(in, "m");
}

std::optional<QUrl> PairingCode::url(const QString& scheme) const {
    QByteArray encoded;
    try {
        // dump() throws on text that is not valid UTF-8, among other things; the catch turns that
        // into nullopt.
        encoded = QByteArray::fromStdString(nlohmann::json(*this).dump());
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    // This alphabet has no plus, slash or padding, which could be altered or misread inside a
    // query.
    const QByteArray code = encoded.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    QUrl link(scheme + QStringLiteral("://pair?c=") + QString::fromLatin1(code), QUrl::StrictMode);
    if (!link.isValid()) return std::nullopt;
    return link;
}

std::optional<PairingCode> PairingCode::fromLink(const QUrl& link) {
    if (link.host(QUrl::FullyEncoded) != QStringLiteral("pair") || !link.hasQuery()) return std::nullopt;
    const QUrlQuery query(link);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    // With several "c" items the first one counts, even if it is empty.
    const auto item = std::find_if(items.cbegin(), items.cend(), [](const auto& pair) { return pair.first == u"c"; });
    if (item == items.cend() || item->second.isEmpty()) return std::nullopt;

    QString text = item->second;
    text.replace(u'-', u'+').replace(u'_', u'/');
    // Restores the padding that url() leaves off: 10 characters get two equals signs, 11 get one,
    // and 12 get none because of the outer remainder.
    text.append(QString((4 - text.size() % 4) % 4, u'='));
    const auto bytes = DeviceCode::decodeKey(text);
    if (!bytes) return std::nullopt;
    const auto json = JsonCoding::parse(*bytes);
    if (!json) return std::nullopt;
    auto code = JsonCoding::decode<PairingCode>(*json);
    // A code of any other version is refused, even if all its members could be read.
    if (!code || code->version != currentVersion) return std::nullopt;
    return *code;
}
