/*
 * Builds attachments, names for pasted content, and path text escaped for a shell.
 */
#include "TolvaCore/Chat/ChatAttachment.h"

#include <QLocale>

ChatAttachment ChatAttachment::make(QString name, QByteArray data) {
    return {QUuid::createUuid(), std::move(name), std::move(data)};
}

QString ChatAttachment::fileName(const QString& prefix, const QString& ext, const QDateTime& date) {
    // The C locale keeps the digits ASCII whatever the user's settings.
    return prefix + u'-' + QLocale::c().toString(date.toLocalTime(), QStringLiteral("yyyyMMdd-HHmmss")) + u'.' + ext;
}

QString ChatAttachment::shellEscaped(const QString& path) {
    static const QStringView guarded(u" \\()[]{}<>\"'`!#$&;|*?\t");
    QString escaped;
    escaped.reserve(path.size());
    for (QChar c : path) {
        if (guarded.contains(c)) escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

QString ChatAttachment::pathText(const QStringList& paths) {
    QStringList escaped;
    for (const QString& path : paths) escaped << shellEscaped(path);
    // An empty list still yields the one trailing space.
    return escaped.join(u' ') + u' ';
}
