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
    // What one message carries at most, all its attachments together.
    static constexpr int countLimit = 100;
    static constexpr qint64 totalLimit = 104857600;

    // What a message still takes beside the attachments it holds.
    struct Room {
        int count = countLimit;
        qint64 bytes = totalLimit;
        static Room beside(const std::vector<ChatAttachment>& held);
        bool takes(const ChatAttachment& attachment) const;
        void take(const ChatAttachment& attachment);
    };

    std::vector<ChatAttachment> attachments;  // in the order given
    QStringList tooLarge;                     // over the limit, never read
    QStringList refused;                      // not a readable regular file on this machine
    int leftOut = 0;                          // past what the message takes, not read

    // Each item lands in exactly one of the three lists or is counted left out; nothing past
    // the room is read.
    static ChatAttachmentFiles read(const QList<QUrl>& urls, Room room);
    static ChatAttachmentFiles read(const QList<QUrl>& urls);  // into an empty message's room
    // The attachments that fit in the room, the rest counted left out.
    static ChatAttachmentFiles fitting(std::vector<ChatAttachment> given, Room room);

    // What the chat tells the user after a drop, a paste or the attach button: the too-large
    // names first, else the refused ones, else how many did not fit; empty when everything
    // was attached.
    QString notice() const;
};

// Whether the name's extension is a picture type (PNG, JPEG, HEIC, GIF, TIFF, ...).
bool isImageFile(const QString& name);
