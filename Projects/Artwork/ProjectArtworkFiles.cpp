#include "Projects/Artwork/ProjectArtworkFinder.h"

#include "Platform/Files/Gzip.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace ProjectArtworkFinder {

namespace {

// A compressed icon of 1 MiB may hold far more; a document past this is not an icon.
constexpr qsizetype svgDocumentLimit = 16 * 1024 * 1024;

}  // namespace

std::optional<QString> containedPath(const QString& file, const QString& folder) {
    const QString real = QFileInfo(file).canonicalFilePath();
    const QString inside = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty() || inside.isEmpty() || !real.startsWith(inside + u'/')) return std::nullopt;
    return real;
}

std::optional<QByteArray> readInside(const QString& file, const QString& folder, qint64 limit) {
    const auto real = containedPath(file, folder);
    // A device or a pipe would hand out endless bytes or block; only plain files are read.
    if (!real || !QFileInfo(*real).isFile()) return std::nullopt;
    QFile handle(*real);
    if (!handle.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = handle.read(limit);
    if (handle.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

std::optional<QByteArray> readWholeInside(const QString& file, const QString& folder, qint64 limit) {
    auto bytes = readInside(file, folder, limit + 1);
    if (!bytes || bytes->size() > limit) return std::nullopt;
    return bytes;
}

std::optional<QByteArray> selfContainedSvg(const QByteArray& data) {
    // A compressed or UTF-16 document hides its text from a look at the bytes; the one QtSvg
    // draws is written here from the parsed document, so what was checked is what is drawn.
    const std::optional<QByteArray> plain = Platform::isGzip(data) ? Platform::gunzip(data, svgDocumentLimit) : data;
    if (!plain) return std::nullopt;
    QXmlStreamReader reader(*plain);
    QByteArray document;
    QXmlStreamWriter writer(&document);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // QtSvg loads what an image element names; only pictures carried inside the file are allowed.
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                if (attribute.name().compare(u"href", Qt::CaseInsensitive) != 0) continue;
                const QString target = attribute.value().trimmed().toString();
                if (!target.startsWith(u'#') && !target.startsWith(QStringLiteral("data:"), Qt::CaseInsensitive))
                    return std::nullopt;
            }
            writer.writeCurrentToken(reader);
            break;
        case QXmlStreamReader::StartDocument:
        case QXmlStreamReader::EndDocument:
        case QXmlStreamReader::EndElement:
        case QXmlStreamReader::Characters:
            writer.writeCurrentToken(reader);
            break;
        default:
            // Declarations, entity references and instructions are left out: nothing in them is drawn.
            break;
        }
    }
    if (reader.hasError() || writer.hasError()) return std::nullopt;
    return document;
}

bool isSvgData(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer);
    return format == "svg" || format == "svgz";
}

}  // namespace ProjectArtworkFinder
