#include "Remote/TarListing.h"

#include <QByteArray>
#include <QStringList>

namespace {

constexpr qint64 block = 512;

std::optional<qint64> octal(QByteArrayView field) {
    qint64 value = 0;
    bool digits = false;
    for (const char c : field) {
        if (c == ' ' && !digits) continue;
        if (c == '\0' || c == ' ') break;
        if (c < '0' || c > '7') return std::nullopt;
        value = value * 8 + (c - '0');
        digits = true;
    }
    return value;
}

QByteArray text(QByteArrayView field) {
    const qsizetype end = field.indexOf('\0');
    return (end < 0 ? field : field.first(end)).toByteArray();
}

// The records of a pax header: "<length> <key>=<value>\n".
std::optional<QByteArray> paxValue(const QByteArray& records, QByteArrayView key) {
    std::optional<QByteArray> found;
    qsizetype at = 0;
    while (at < records.size()) {
        const qsizetype space = records.indexOf(' ', at);
        if (space < 0) break;
        bool number = false;
        const qsizetype length = records.mid(at, space - at).toLongLong(&number);
        if (!number || length <= space - at || at + length > records.size()) break;
        const QByteArray record = records.mid(space + 1, length - (space - at) - 2);
        if (record.startsWith(key) && record.size() > key.size() && record[key.size()] == '=')
            found = record.mid(key.size() + 1);
        at += length;
    }
    return found;
}

}  // namespace

bool TarListing::isSafe(QIODevice& stream, const QString& name) {
    QStringList links;
    // What extended headers say of the next member, as GNU tar reads them: a pax "path" over a
    // GNU long name, a pax "size" over the header's own.
    std::optional<QByteArray> longName;
    std::optional<QByteArray> paxPath;
    std::optional<QByteArray> paxSize;
    bool any = false;
    for (;;) {
        const QByteArray header = stream.read(block);
        if (header.size() < block) return false;
        if (header.count('\0') == block) break;
        auto size = octal(QByteArrayView(header).sliced(124, 12));
        const char type = header[156];
        if (paxSize && type != 'x' && type != 'g' && type != 'L' && type != 'K') {
            bool number = false;
            size = paxSize->toLongLong(&number);
            if (!number) return false;
        }
        if (!size || *size < 0) return false;
        const qint64 padded = (*size + block - 1) / block * block;
        // Long names and extended headers describe the next member; link targets are not checked.
        if (type == 'L' || type == 'K' || type == 'x' || type == 'g') {
            if (*size > (1 << 20)) return false;
            const QByteArray data = stream.read(padded).left(*size);
            if (data.size() < *size) return false;
            if (type == 'L') longName = text(data);
            if (type == 'x') {
                if (auto path = paxValue(data, "path")) paxPath = *path;
                if (auto value = paxValue(data, "size")) paxSize = *value;
            }
            // A global header would rename or resize every later member.
            if (type == 'g' && (paxValue(data, "path") || paxValue(data, "size"))) return false;
            continue;
        }
        QByteArray path = paxPath ? *paxPath : longName ? *longName : text(QByteArrayView(header).sliced(0, 100));
        // Only the POSIX header joins its prefix field; GNU's old one keeps times there.
        if (!paxPath && !longName && header.mid(257, 6) == QByteArrayView("ustar\0", 6)) {
            const QByteArray prefix = text(QByteArrayView(header).sliced(345, 155));
            if (!prefix.isEmpty()) path = prefix + '/' + path;
        }
        longName.reset();
        paxPath.reset();
        paxSize.reset();
        if (type != '0' && type != '\0' && type != '7' && type != '5' && type != '2') return false;
        // No honest tar gives a folder or a link contents; readers differ on skipping them.
        if ((type == '5' || type == '2') && *size != 0) return false;
        while (path.startsWith("./")) path.remove(0, 2);
        if (path.startsWith('/')) return false;
        const QString member = QString::fromUtf8(path);
        const QStringList parts = member.split(u'/', Qt::SkipEmptyParts);
        if (parts.isEmpty() || parts.contains(QStringLiteral("..")) || parts.contains(QStringLiteral(".")))
            return false;
        if (parts.first() != name) return false;
        const QString clean = parts.join(u'/');
        for (const QString& link : links)
            if (clean.startsWith(link + u'/')) return false;
        if (type == '2') links << clean;
        any = true;
        if (padded > 0 && stream.skip(padded) != padded) return false;
    }
    return any;
}
