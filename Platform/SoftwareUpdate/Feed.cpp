/*
 * Turns the bytes of an update feed into a list of releases and picks the one to offer.
 * decodeFeed() checks sizes, opens the JSON envelope, verifies the signature and hands the
 * verified bytes to parseFeedDocument(), which reads them entry by entry through item(). One
 * malformed entry fails the whole feed, so a caller gets the full list or an error text.
 * newestUpdate() then filters that list with compareVersions(). Both the entry check and the
 * comparison go through versionParts(), so a version accepted from the feed can also be compared.
 */
#include "Platform/SoftwareUpdate/Feed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sodium.h>

namespace Platform::SoftwareUpdate {

namespace {

// None for a missing key as well as for a value that is not a string; an empty string counts as
// present.
std::optional<QString> text(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

// "1.4.2" gives {1, 4, 2}; "1..2", "1.4b" and a part too large for qint64 give none.
std::optional<QList<qint64>> versionParts(const QString& version) {
    if (version.isEmpty()) return std::nullopt;
    QList<qint64> parts;
    for (const QStringView part : QStringView(version).split(u'.')) {
        bool ok = false;
        const qint64 number = part.toLongLong(&ok);
        // toLongLong() takes a leading sign, so "+1" is refused by its first character; the empty
        // test must come before front(), which needs a character.
        if (!ok || number < 0 || part.isEmpty() || !part.front().isDigit()) return std::nullopt;
        parts.append(number);
    }
    return parts;
}

std::expected<UpdateItem, QString> item(const QJsonValue& value, const QUrl& feedAddress) {
    const QString malformed = QStringLiteral("an item of the feed is malformed");
    if (!value.isObject()) return std::unexpected(malformed);
    const QJsonObject object = value.toObject();
    UpdateItem item;
    const auto version = text(object, QStringLiteral("version"));
    const auto displayVersion = text(object, QStringLiteral("displayVersion"));
    const auto url = text(object, QStringLiteral("url"));
    const auto signature = text(object, QStringLiteral("signature"));
    const QJsonValue length = object.value(QStringLiteral("length"));
    if (!version || !versionParts(*version) || !displayVersion || !url || !signature || !length.isDouble())
        return std::unexpected(malformed);
    item.version = *version;
    item.displayVersion = *displayVersion;
    item.title = text(object, QStringLiteral("title")).value_or(QString());
    // An absent channel means every channel, so one that is present but not a string has to fail
    // instead of passing as absent.
    if (object.contains(QStringLiteral("channel"))) {
        item.channel = text(object, QStringLiteral("channel"));
        if (!item.channel) return std::unexpected(malformed);
    }
    // A relative address replaces the last path step of the feed's address; an absolute one stays
    // as it is.
    item.url = feedAddress.resolved(QUrl(*url));
    // JSON numbers arrive as doubles. The range is tested before the cast, since casting a double
    // outside qint64 is undefined, and the comparison after the round trip refuses fractions such
    // as 10.5.
    const double bytes = length.toDouble();
    if (!item.url.isValid() || bytes < 1 || bytes > 1e15 || bytes != double(qint64(bytes)))
        return std::unexpected(malformed);
    item.length = qint64(bytes);
    const auto signatureBytes = decodeBase64(signature->toLatin1());
    if (!signatureBytes || signatureBytes->size() != crypto_sign_BYTES) return std::unexpected(malformed);
    item.signature = *signatureBytes;
    return item;
}

}  // namespace

// The buffer is as long as the text, which is enough because four characters hold at most three
// bytes; it is cut to the decoded length at the end.
std::optional<QByteArray> decodeBase64(QByteArrayView text) {
    QByteArray bytes(text.size(), Qt::Uninitialized);
    size_t length = 0;
    // Given an end pointer, libsodium stops at the first foreign character and still reports
    // success, so the end must be compared with the text's own.
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), size_t(bytes.size()), text.data(),
                          size_t(text.size()), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    bytes.truncate(qsizetype(length));
    return bytes;
}

std::optional<QByteArray> decodePublicKey(const QString& base64) {
    const auto key = decodeBase64(base64.toLatin1());
    if (!key || key->size() != crypto_sign_PUBLICKEYBYTES) return std::nullopt;
    return key;
}

std::expected<std::vector<UpdateItem>, QString> decodeFeed(QByteArrayView feed, const QByteArray& publicKey,
                                                           const QUrl& feedAddress) {
    if (feed.size() > maximumFeedSize) return std::unexpected(QStringLiteral("the feed is too large"));
    // The verify call takes no lengths for key and signature and reads fixed sizes, so both are
    // measured before it.
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return std::unexpected(QStringLiteral("this build's update key is not valid"));
    // Text that is not JSON gives an empty object, and both lookups then return none.
    const QJsonDocument envelope = QJsonDocument::fromJson(feed.toByteArray());
    const auto document = text(envelope.object(), QStringLiteral("feed"));
    const auto signatureText = text(envelope.object(), QStringLiteral("signature"));
    if (!document || !signatureText) return std::unexpected(QStringLiteral("the feed is malformed"));
    const auto bytes = decodeBase64(document->toLatin1());
    const auto signature = decodeBase64(signatureText->toLatin1());
    if (!bytes || !signature || signature->size() != crypto_sign_BYTES ||
        crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature->constData()),
                                    reinterpret_cast<const unsigned char*>(bytes->constData()), size_t(bytes->size()),
                                    reinterpret_cast<const unsigned char*>(publicKey.constData())) != 0)
        return std::unexpected(QStringLiteral("the feed's signature is not valid"));
    return parseFeedDocument(*bytes, feedAddress);
}

std::expected<std::vector<UpdateItem>, QString> parseFeedDocument(QByteArrayView document, const QUrl& feedAddress) {
    // An empty array is a valid feed without releases; a missing or differently typed "items" is
    // an error.
    const QJsonValue items = QJsonDocument::fromJson(document.toByteArray()).object().value(QStringLiteral("items"));
    if (!items.isArray()) return std::unexpected(QStringLiteral("the feed is malformed"));
    std::vector<UpdateItem> out;
    for (const QJsonValue& value : items.toArray()) {
        auto parsed = item(value, feedAddress);
        if (!parsed) return std::unexpected(parsed.error());
        out.push_back(std::move(*parsed));
    }
    return out;
}

std::optional<int> compareVersions(const QString& a, const QString& b) {
    const auto left = versionParts(a);
    const auto right = versionParts(b);
    if (!left || !right) return std::nullopt;
    // Missing parts count as 0, so "1.4" equals "1.4.0"; parts compare as numbers, so "1.10" is
    // above "1.9".
    for (qsizetype i = 0; i < std::max(left->size(), right->size()); ++i) {
        const qint64 l = left->value(i, 0);
        const qint64 r = right->value(i, 0);
        if (l != r) return l < r ? -1 : 1;
    }
    return 0;
}

std::optional<UpdateItem> newestUpdate(const std::vector<UpdateItem>& items, const QString& currentVersion,
                                       const QSet<QString>& allowedChannels) {
    std::optional<UpdateItem> newest;
    for (const UpdateItem& item : items) {
        if (item.channel && !allowedChannels.contains(*item.channel)) continue;
        // A version that can't be compared counts as equal and is skipped, so an unreadable
        // `currentVersion` yields no update. Among equal versions the first in the feed stays.
        if (compareVersions(item.version, currentVersion).value_or(0) <= 0) continue;
        if (!newest || compareVersions(item.version, newest->version).value_or(0) > 0) newest = item;
    }
    return newest;
}

}  // namespace Platform::SoftwareUpdate
