/*
 * Derives the values of chat items that need work: line counts and diffs of file changes, totals
 * of a tool call, and parsed timestamps.
 */
#include "TolvaCore/Chat/ChatItem.h"

#include <QRegularExpression>
#include <QStringList>

ChatFileChange::ChatFileChange(QString path, Kind kind, QString diff)
    : path(std::move(path)), kind(kind), diff(std::move(diff)) {
    // Reads the member, since the parameter of the same name has been moved from. The +++ and ---
    // file headers are not changes.
    for (QStringView line : QStringView(this->diff).split(u'\n')) {
        if (line.startsWith(u'+') && !line.startsWith(u"+++"))
            ++added;
        else if (line.startsWith(u'-') && !line.startsWith(u"---"))
            ++removed;
    }
}

ChatFileChange ChatFileChange::created(const QString& path, const QString& content) {
    QStringList lines = content.split(u'\n');
    // A final line feed ends the last line and starts no new one: "a\nb\n" gives the header +1,2
    // and the lines +a and +b. Empty content gives +1,0 and no lines.
    if (lines.last().isEmpty()) lines.removeLast();
    QString diff = QStringLiteral("@@ -0,0 +1,%1 @@\n").arg(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) diff += u'\n';
        diff += u'+' + lines[i];
    }
    return ChatFileChange(path, Kind::add, std::move(diff));
}

std::pair<qint64, qint64> ChatTool::lineCounts() const {
    std::pair<qint64, qint64> counts{0, 0};
    for (const ChatFileChange& change : changes) {
        counts.first += change.added;
        counts.second += change.removed;
    }
    return counts;
}

std::optional<QDateTime> ChatItem::date(const std::optional<QString>& timestamp) {
    // Qt's reader also takes dates without a time or zone; a transcript's never lack them.
    static const QRegularExpression shape(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}\d{2}|[+-]\d{2}:\d{2})$)"));
    if (!timestamp || !shape.match(*timestamp).hasMatch()) return std::nullopt;
    const QDateTime date = QDateTime::fromString(*timestamp, Qt::ISODateWithMs);
    if (!date.isValid()) return std::nullopt;
    // Offsets are folded into UTC, so 12:00:00+02:00 becomes 10:00.
    return date.toUTC();
}
