#include "TolvaCore/Chat/ChatAttachmentFiles.h"

#include "Platform/Files/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <sys/stat.h>

namespace {

enum class Outcome { read, tooLarge, refused };

struct Reading {
    Outcome outcome;
    QByteArray data;
};

// The size and kind come from the file system before the file is opened, so an oversized
// file costs nothing. It is opened without blocking (a FIFO swapped in meanwhile must not
// hang the chat) and read no further than the limit, in case it grew since.
Reading readFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info{};
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode)) return {Outcome::refused, {}};
    if (info.st_size > ChatAttachmentFiles::sizeLimit) return {Outcome::tooLarge, {}};
    QFile file;
    if (!Platform::openRegularFile(file, path)) return {Outcome::refused, {}};
    QByteArray data = file.read(ChatAttachmentFiles::sizeLimit + 1);
    if (file.error() != QFileDevice::NoError) return {Outcome::refused, {}};
    if (data.size() > ChatAttachmentFiles::sizeLimit) return {Outcome::tooLarge, {}};
    return {Outcome::read, std::move(data)};
}

// The name a folder's URL ends in too, trailing slash or not.
QString lastComponent(const QString& path) { return QFileInfo(QDir::cleanPath(path)).fileName(); }

}  // namespace

ChatAttachmentFiles ChatAttachmentFiles::read(const QList<QUrl>& urls) {
    ChatAttachmentFiles files;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) {
            files.refused << lastComponent(url.path(QUrl::FullyDecoded));
            continue;
        }
        const QString path = url.toLocalFile();
        Reading reading = readFile(path);
        switch (reading.outcome) {
        case Outcome::read:
            files.attachments.push_back(ChatAttachment::make(lastComponent(path), std::move(reading.data)));
            break;
        case Outcome::tooLarge: files.tooLarge << lastComponent(path); break;
        case Outcome::refused: files.refused << lastComponent(path); break;
        }
    }
    return files;
}

QString ChatAttachmentFiles::notice() const {
    if (!tooLarge.isEmpty()) return QStringLiteral("Too large to send (over 20 MB): ") + tooLarge.join(u", ");
    if (!refused.isEmpty()) return QStringLiteral("Can't attach (only files on this computer): ") + refused.join(u", ");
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
