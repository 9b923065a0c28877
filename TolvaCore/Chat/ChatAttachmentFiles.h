#pragma once

#include "TolvaCore/Chat/ChatAttachment.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <vector>

// Dropped, chosen or pasted files read into attachments, with the names left out.
struct ChatAttachmentFiles {
    // A file of exactly this size is still attached.
    static constexpr qint64 sizeLimit = 20971520;

    std::vector<ChatAttachment> attachments;  // in the order given
    QStringList tooLarge;                     // over the limit, never read
    QStringList refused;                      // not a readable regular file on this machine

    // Each item lands in exactly one of the three lists.
    static ChatAttachmentFiles read(const QList<QUrl>& urls);

    // What the chat tells the user after a drop or the attach button: the too-large names
    // first, else the refused ones; empty when everything was attached.
    QString notice() const;
};

// Whether the name's extension is a picture type (PNG, JPEG, HEIC, GIF, TIFF, ...).
bool isImageFile(const QString& name);
