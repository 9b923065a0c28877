#include "TolvaCore/Chat/ChatAttachmentFiles.h"

#include "Platform/Files/FileNameBytes.h"
#include "Platform/Files/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <sys/stat.h>

namespace {

enum class Outcome { read, tooLarge, noRoom, refused };

struct Reading {
    Outcome outcome;
    QByteArray data;
};

// The size and kind come from the file system before the file is opened, so an oversized
// file costs nothing. It is opened without blocking (a FIFO swapped in meanwhile must not
// hang the chat) and read no further than the limit, in case it grew since. A file the
// message has no room left for is not read.
Reading readFile(const QString& path, qint64 room) {
    const QByteArray name = Platform::encodedFileName(path);
    struct stat info{};
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode)) return {Outcome::refused, {}};
    if (info.st_size > ChatAttachmentFiles::sizeLimit) return {Outcome::tooLarge, {}};
    if (info.st_size > room) return {Outcome::noRoom, {}};
    QFile file;
    if (!Platform::openRegularFile(file, path)) return {Outcome::refused, {}};
    QByteArray data = file.read(ChatAttachmentFiles::sizeLimit + 1);
    if (file.error() != QFileDevice::NoError) return {Outcome::refused, {}};
    if (data.size() > ChatAttachmentFiles::sizeLimit) return {Outcome::tooLarge, {}};
    if (data.size() > room) return {Outcome::noRoom, {}};
    return {Outcome::read, std::move(data)};
}

// The name a folder's URL ends in too, trailing slash or not, as it is shown and sent: bytes that
// are not UTF-8 stand as replacement marks.
QString lastComponent(const QString& path) {
    return QString::fromUtf8(Platform::encodedFileName(QFileInfo(QDir::cleanPath(path)).fileName()));
}

}  // namespace

ChatAttachmentFiles::Room ChatAttachmentFiles::Room::beside(const std::vector<ChatAttachment>& held) {
    Room room;
    for (const ChatAttachment& attachment : held) room.take(attachment);
    return room;
}

bool ChatAttachmentFiles::Room::takes(const ChatAttachment& attachment) const {
    return count > 0 && attachment.data.size() <= bytes;
}

void ChatAttachmentFiles::Room::take(const ChatAttachment& attachment) {
    --count;
    bytes -= attachment.data.size();
}

ChatAttachmentFiles ChatAttachmentFiles::read(const QList<QUrl>& urls, Room room) {
    ChatAttachmentFiles files;
    for (const QUrl& url : urls) {
        if (room.count <= 0) {
            ++files.leftOut;
            continue;
        }
        if (!url.isLocalFile()) {
            files.refused << lastComponent(url.path(QUrl::FullyDecoded));
            continue;
        }
        const QString path = Platform::localFileName(url);
        Reading reading = readFile(path, room.bytes);
        switch (reading.outcome) {
        case Outcome::read: {
            ChatAttachment attachment = ChatAttachment::make(lastComponent(path), std::move(reading.data));
            room.take(attachment);
            files.attachments.push_back(std::move(attachment));
            break;
        }
        case Outcome::tooLarge: files.tooLarge << lastComponent(path); break;
        case Outcome::noRoom: ++files.leftOut; break;
        case Outcome::refused: files.refused << lastComponent(path); break;
        }
    }
    return files;
}

ChatAttachmentFiles ChatAttachmentFiles::read(const QList<QUrl>& urls) { return read(urls, Room{}); }

ChatAttachmentFiles ChatAttachmentFiles::fitting(std::vector<ChatAttachment> given, Room room) {
    ChatAttachmentFiles files;
    for (ChatAttachment& attachment : given) {
        if (!room.takes(attachment)) {
            ++files.leftOut;
            continue;
        }
        room.take(attachment);
        files.attachments.push_back(std::move(attachment));
    }
    return files;
}

QString ChatAttachmentFiles::notice() const {
    if (!tooLarge.isEmpty()) return QStringLiteral("Too large to send (over 20 MB): ") + tooLarge.join(u", ");
    if (!refused.isEmpty()) return QStringLiteral("Can't attach (only files on this computer): ") + refused.join(u", ");
    if (leftOut > 0)
        return QStringLiteral("%1 not attached: a message takes at most 100 files, 100 MB in all")
            .arg(leftOut == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(leftOut));
    return {};
}

bool isImageFile(const QString& name) {
    const QString fileName = QFileInfo(name).fileName();
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0) return false;
    const QString extension = fileName.mid(dot + 1);
    if (extension.isEmpty()) return false;
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(QStringLiteral("x.") + extension);
    return !types.isEmpty() && types.first().name().startsWith(u"image/");
}
