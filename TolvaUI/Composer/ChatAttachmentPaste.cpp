/*
 * Turns mime data into attachments by a fixed precedence: local files come before picture data,
 * and picture data gives way to real text. `canPaste` looks just at the formats on offer, so it
 * can say yes where `pasted`, which reads and converts the content, then gives none. `textFile`
 * stands apart and wraps text the caller already holds.
 */
#include "TolvaUI/Composer/ChatAttachmentPaste.h"

#include "TolvaCore/Chat/ChatAttachmentFiles.h"
#include "TolvaUI/Pictures/PictureData.h"

#include <QBuffer>
#include <QImage>
#include <QMimeData>

#include <algorithm>

namespace ChatAttachmentPaste {

namespace {

const QString png = QStringLiteral("image/png");

QList<QUrl> fileUrls(const QMimeData& data) {
    QList<QUrl> files;
    if (!data.hasUrls()) return files;
    // Web links are left out, so a copied page address does not count as a file.
    for (const QUrl& url : data.urls())
        if (url.isLocalFile()) files << url;
    return files;
}

// The order of `imageTypes` decides, not that of the data: with TIFF and PNG both on offer, PNG is
// taken and needs no re-encoding.
std::optional<QString> firstImageType(const QMimeData& data) {
    for (const QString& type : imageTypes())
        if (data.hasFormat(type)) return type;
    return std::nullopt;
}

// Decodes within Qt's image allocation limit, so a picture claiming huge dimensions is
// refused rather than allocated.
QByteArray reencodedAsPNG(const QByteArray& bytes) {
    const QImage image = PictureData::decode(bytes);
    if (image.isNull()) return {};
    QByteArray encoded;
    QBuffer target(&encoded);
    if (!target.open(QIODevice::WriteOnly) || !image.save(&target, "PNG")) return {};
    return encoded;
}

}  // namespace

const QStringList& imageTypes() {
    static const QStringList types = {png, QStringLiteral("image/tiff"), QStringLiteral("image/jpeg"),
                                      QStringLiteral("image/heic")};
    return types;
}

bool canPaste(const QMimeData& data) { return firstImageType(data) || !fileUrls(data).isEmpty(); }

std::optional<std::vector<ChatAttachment>> pasted(const QMimeData& data, const QDateTime& now) {
    if (const QList<QUrl> files = fileUrls(data); !files.isEmpty()) {
        // Local files settle the paste: when none of them can be read, the result is none, even if
        // the data also holds a picture.
        std::vector<ChatAttachment> read = ChatAttachmentFiles::read(files).attachments;
        if (read.empty()) return std::nullopt;
        return read;
    }
    const std::optional<QString> type = firstImageType(data);
    if (!type) return std::nullopt;
    if (data.hasText() && !isLinkOrBlank(data.text())) return std::nullopt;
    const QByteArray bytes = data.data(*type);
    if (bytes.isEmpty()) return std::nullopt;
    QByteArray pngBytes = *type == png ? bytes : reencodedAsPNG(bytes);
    if (pngBytes.isEmpty()) return std::nullopt;
    const QString name = ChatAttachment::fileName(QStringLiteral("paste"), QStringLiteral("png"), now);
    return std::vector{ChatAttachment::make(name, std::move(pngBytes))};
}

std::optional<ChatAttachment> textFile(const QString& text, const QDateTime& now) {
    QByteArray bytes = text.toUtf8();
    // The limit counts UTF-8 bytes, not characters: "é" is one character in the text and two bytes
    // here.
    if (bytes.size() > ChatAttachmentFiles::sizeLimit) return std::nullopt;
    return ChatAttachment::make(ChatAttachment::fileName(QStringLiteral("paste"), QStringLiteral("txt"), now),
                                std::move(bytes));
}

bool isLinkOrBlank(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return true;
    // A link followed by another word is text, not a link.
    if (std::any_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return c.isSpace(); })) return false;
    const QString lower = trimmed.toLower();
    static const QStringList schemes = {QStringLiteral("http://"), QStringLiteral("https://"),
                                        QStringLiteral("file://"), QStringLiteral("data:")};
    return std::any_of(schemes.cbegin(), schemes.cend(), [&](const QString& s) { return lower.startsWith(s); });
}

}  // namespace ChatAttachmentPaste
