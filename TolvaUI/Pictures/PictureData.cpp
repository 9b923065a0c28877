#include "TolvaUI/Pictures/PictureData.h"

#include "Platform/Files/Gzip.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace PictureData {

namespace {

// A compressed icon of 1 MiB may hold far more; a document past this is not a picture.
constexpr qsizetype svgDocumentLimit = 16 * 1024 * 1024;

QSize within(QSize size, int side) {
    if (size.width() > side || size.height() > side)
        size = size.scaled(side, side, Qt::KeepAspectRatio).expandedTo({1, 1});
    return size;
}

QImage drawnSvg(const QByteArray& svg, int side) {
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) return {};
    if (renderer.defaultSize().isEmpty()) return {};
    const QSize size = within(renderer.defaultSize(), side);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(QPointF(0, 0), size));
    return image;
}

// A raster picture at its own size, or read straight at a size within `side` when one is given.
QImage readRaster(const QByteArray& data, std::optional<int> side) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    if (side) {
        // Without the size up front a reader would have to decode the whole picture first.
        const QSize size = reader.size();
        if (!size.isValid() || size.isEmpty()) return {};
        if (size.width() > *side || size.height() > *side) reader.setScaledSize(within(size, *side));
    }
    // Qt's reader keeps within its allocation limit, so a huge picture fails instead of taking the memory.
    return reader.read();
}

QImage decoded(const QByteArray& data, std::optional<int> side) {
    if (isSvgData(data)) {
        const std::optional<QByteArray> svg = selfContainedSvg(data);
        return svg ? drawnSvg(*svg, side.value_or(largestSide)) : QImage();
    }
    return readRaster(data, side);
}

}  // namespace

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
        case QXmlStreamReader::Characters: writer.writeCurrentToken(reader); break;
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

QImage decode(const QByteArray& data) { return decoded(data, std::nullopt); }

QImage decodeWithin(const QByteArray& data, int side) {
    if (side <= 0) return {};
    return decoded(data, std::min(side, largestSide));
}

QSize naturalSize(const QByteArray& data) {
    if (isSvgData(data)) {
        const std::optional<QByteArray> svg = selfContainedSvg(data);
        if (!svg) return {};
        const QSvgRenderer renderer(*svg);
        return renderer.isValid() && !renderer.defaultSize().isEmpty() ? within(renderer.defaultSize(), largestSide)
                                                                       : QSize();
    }
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return {};
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90) ? size.transposed() : size;
}

}  // namespace PictureData
