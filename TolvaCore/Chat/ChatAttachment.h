#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

// A file waiting in the composer to go with the next message.
struct ChatAttachment {
    QUuid id;
    QString name;  // with its extension
    QByteArray data;

    // A new attachment with a fresh id.
    static ChatAttachment make(QString name, QByteArray data);
    // "paste-20250102-030405.png" for pasted content, in local time.
    static QString fileName(const QString& prefix, const QString& ext, const QDateTime& date);
    // A backslash before every character a shell would take for syntax or a separator.
    static QString shellEscaped(const QString& path);
    // The escaped paths joined by single spaces, with one space after the last.
    static QString pathText(const QStringList& paths);

    friend bool operator==(const ChatAttachment&, const ChatAttachment&) = default;
};
