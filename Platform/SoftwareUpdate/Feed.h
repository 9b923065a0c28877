#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QString>
#include <QUrl>

#include <expected>
#include <optional>
#include <vector>

namespace Platform::SoftwareUpdate {

// One release the feed offers.
struct UpdateItem {
    QString title;                   // may be empty
    QString version;                 // the build, dotted numbers ("142", "1.4.2")
    QString displayVersion;          // shown to people ("1.4.2")
    std::optional<QString> channel;  // none: offered on every channel
    QUrl url;                        // the package, a gzip-compressed tar of the install tree
    qint64 length = 0;               // the package's size in bytes
    QByteArray signature;            // Ed25519ph of the package's bytes, 64 bytes

    bool operator==(const UpdateItem&) const = default;
};

// The feed is the JSON object {"feed": <base64 of the feed document>, "signature":
// <base64 of the Ed25519 signature of those bytes>}; the document is {"items": [...]}, each
// item with "title", "version", "displayVersion", "channel" (optional), "url" (absolute, or
// relative to the feed's address), "length" and "signature".
inline constexpr qsizetype maximumFeedSize = 4 * 1024 * 1024;

// A public key of the signatures: 32 bytes, none when the text is not their base64.
std::optional<QByteArray> decodePublicKey(const QString& base64);
// The items of a feed whose signature verifies with `publicKey`; nothing of unverified
// bytes is read.
std::expected<std::vector<UpdateItem>, QString> decodeFeed(QByteArrayView feed, const QByteArray& publicKey,
                                                           const QUrl& feedAddress);
// The items of a feed document already verified.
std::expected<std::vector<UpdateItem>, QString> parseFeedDocument(QByteArrayView document, const QUrl& feedAddress);

// Compares dotted build numbers: negative, zero or positive; none when either is no such number.
std::optional<int> compareVersions(const QString& a, const QString& b);
// The newest item above `currentVersion` on an allowed channel, if any.
std::optional<UpdateItem> newestUpdate(const std::vector<UpdateItem>& items, const QString& currentVersion,
                                       const QSet<QString>& allowedChannels);

// libsodium's strict base64 with padding; none for anything else.
std::optional<QByteArray> decodeBase64(QByteArrayView text);

}  // namespace Platform::SoftwareUpdate
