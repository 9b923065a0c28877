/*
 * Turns two kinds of icon folder into something drawable: an asset catalog's icon set is reduced
 * to the path of its biggest image, and a bundle described by icon.json is composed into a PNG.
 * For a bundle the JSON is parsed first, then its layers are loaded and placed, and then the
 * background colours are chosen and painted beneath them. Layer positions are given in points and
 * become pixels when a layer is placed, so the painting step deals in pixels alone.
 */
#include "Projects/Artwork/ProjectArtworkFinder.h"

#include "TolvaUI/Pictures/PictureData.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace ProjectArtworkFinder {

namespace {

constexpr qint64 imageLimit = 1'048'576;
constexpr qint64 manifestLimit = 1'048'576;
constexpr int canvas = 128;
constexpr double pointsPerPixel = 8;  // the bundle's 1024-point canvas on 128 pixels
constexpr double cornerRadius = 28.8;

std::optional<QJsonObject> readObject(const QString& folder, const QString& name) {
    const auto bytes = readWholeInside(QDir(folder).filePath(name), folder, manifestLimit);
    if (!bytes) return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    if (!document.isObject()) return std::nullopt;
    return document.object();
}

// An image slot's file name and its size in pixels.
std::pair<std::optional<QString>, double> assetCatalogImage(const QJsonObject& entry) {
    const QJsonValue name = entry.value(u"filename");
    // Only the width counts: "60x60" gives 60, and with the scale "3x", cut to "3", the result is
    // 180 pixels.
    const QStringList size = entry.value(u"size").toString().split(u'x', Qt::SkipEmptyParts);
    bool widthRead = false;
    const double width = size.isEmpty() ? 0 : size.first().toDouble(&widthRead);
    QString scaleText = entry.value(u"scale").toString();
    scaleText.chop(1);
    bool scaleRead = false;
    const double scale = scaleText.toDouble(&scaleRead);
    // A missing width makes the result 0 and an unreadable scale counts as 1, so a named slot
    // without a size can still be chosen when nothing bigger is listed.
    return {name.isString() ? std::optional(name.toString()) : std::nullopt,
            (widthRead ? width : 0) * (scaleRead ? scale : 1)};
}

struct IconLayer {
    QImage image;
    QRectF rect;
    double opacity;
};

struct Position {
    double scale = 1;
    double x = 0;
    double y = 0;
};

Position iconPosition(const QJsonValue& value) {
    if (!value.isObject()) return {};
    const QJsonObject position = value.toObject();
    Position read;
    if (position.value(u"scale").isDouble()) read.scale = position.value(u"scale").toDouble();
    // The translation is taken whole or not at all: unless it is exactly two numbers, both offsets
    // stay 0, while a readable scale is still kept.
    const QJsonValue translation = position.value(u"translation-in-points");
    if (translation.isArray() && translation.toArray().size() == 2 && translation.toArray()[0].isDouble() &&
        translation.toArray()[1].isDouble()) {
        read.x = translation.toArray()[0].toDouble();
        read.y = translation.toArray()[1].toDouble();
    }
    return read;
}

double opacityOf(const QJsonObject& object) {
    return object.value(u"opacity").isDouble() ? object.value(u"opacity").toDouble() : 1;
}

// A value that is no array yields an empty list, so callers can loop over a missing key without
// checking. Items that are not objects are dropped and the rest keep their order.
QList<QJsonObject> objects(const QJsonValue& value) {
    QList<QJsonObject> list;
    for (const QJsonValue& item : value.toArray())
        if (item.isObject()) list << item.toObject();
    return list;
}

QList<IconLayer> iconLayers(const QJsonObject& icon, const QString& bundle) {
    QList<IconLayer> layers;
    const QList<QJsonObject> groups = objects(icon.value(u"groups"));
    // Groups and their layers are walked from last to first because iconPNG paints the list in
    // order: the entry named first in the JSON is painted last and ends up on top.
    for (auto group = groups.crbegin(); group != groups.crend(); ++group) {
        if (group->value(u"hidden").toBool()) continue;
        const Position groupPosition = iconPosition(group->value(u"position"));
        const QList<QJsonObject> groupLayers = objects(group->value(u"layers"));
        for (auto layer = groupLayers.crbegin(); layer != groupLayers.crend(); ++layer) {
            if (layer->isEmpty() || layer->value(u"hidden").toBool() || !layer->value(u"image-name").isString())
                continue;
            // Layer names come from the bundle: a name reaching out of it, through ".." or a link, is skipped.
            auto bytes = readWholeInside(
                QDir(bundle).filePath(QStringLiteral("Assets/") + layer->value(u"image-name").toString()), bundle,
                imageLimit);
            if (bytes && PictureData::isSvgData(*bytes)) bytes = PictureData::selfContainedSvg(*bytes);
            if (!bytes) continue;
            QBuffer buffer;
            buffer.setData(*bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            // The size is asked before read() moves the device on. A format that can't report it
            // gives a width of -1, and the layer is then skipped below.
            const QSize size = reader.size();
            const QImage image = reader.read();
            if (image.isNull() || size.width() <= 0) continue;
            const Position position = iconPosition(layer->value(u"position"));
            // Scales multiply while offsets add. A 512 by 512 picture at scale 0.5 with a y offset
            // of 64 is 256 points wide, with x 512 - 128 = 384 and top 512 + 64 - 128 = 448, so
            // its rectangle is 32 pixels square at (48, 56).
            const double scale = groupPosition.scale * position.scale;
            const double width = scale * size.width();
            const double height = scale * size.height();
            const double x = 512 + groupPosition.x + position.x - width / 2;
            // The bundle's y grows downward from the top; the rectangle is placed from the top here.
            const double top = 512 + groupPosition.y + position.y - height / 2;
            layers << IconLayer{
                image,
                QRectF(x / pointsPerPixel, top / pointsPerPixel, width / pointsPerPixel, height / pointsPerPixel),
                opacityOf(*group) * opacityOf(*layer)};
        }
    }
    return layers;
}

// Reads text such as "srgb:1,0.5,0,0.8": a colour space, a colon, then components with an optional
// alpha last. An unknown space or too few numbers gives none, which lets iconFill go on to its
// next choice.
std::optional<QColor> iconColor(const QString& text) {
    const qsizetype colon = text.indexOf(u':');
    if (colon <= 0 || colon == text.size() - 1) return std::nullopt;
    const QString space = text.left(colon);
    QList<double> components;
    for (const QString& piece : text.mid(colon + 1).split(u',')) {
        bool read = false;
        const double value = piece.trimmed().toDouble(&read);
        if (read) components << value;
    }
    const auto alpha = [&](qsizetype index) { return components.size() > index ? components[index] : 1.0; };
    if ((space == u"srgb" || space == u"extended-srgb") && components.size() >= 3)
        return QColor::fromRgbF(float(components[0]), float(components[1]), float(components[2]), float(alpha(3)));
    if ((space == u"display-p3" || space == u"extended-display-p3") && components.size() >= 3) {
        QColor color =
            QColor::fromRgbF(float(components[0]), float(components[1]), float(components[2]), float(alpha(3)));
        // The same numbers mean a different colour in Display P3, so they are converted to sRGB,
        // the space the other branches produce.
        return QColorSpace(QColorSpace::DisplayP3).transformationToColorSpace(QColorSpace::SRgb).map(color);
    }
    if ((space == u"gray" || space == u"extended-gray") && !components.isEmpty())
        return QColor::fromRgbF(float(components[0]), float(components[0]), float(components[0]), float(alpha(1)));
    return std::nullopt;
}

// Tries a solid colour, then a linear gradient, then an automatic one, and ends with white to
// light grey, so the list has at least one colour. A form whose colour can't be read falls through
// to the next.
QList<QColor> iconFill(const QJsonObject& icon) {
    QJsonValue fill = icon.value(u"fill");
    // The first specialization without an appearance replaces the base fill; if it has no value
    // the base fill stays, and later ones are not looked at.
    for (const QJsonObject& specialization : objects(icon.value(u"fill-specializations"))) {
        if (specialization.contains(u"appearance")) continue;
        if (specialization.contains(u"value")) fill = specialization.value(u"value");
        break;
    }
    const QJsonObject object = fill.toObject();
    if (object.value(u"solid").isString())
        if (const auto color = iconColor(object.value(u"solid").toString())) return {*color};
    QList<QColor> gradient;
    for (const QJsonValue& stop : object.value(u"linear-gradient").toArray())
        if (const auto color = stop.isString() ? iconColor(stop.toString()) : std::nullopt) gradient << *color;
    if (!gradient.isEmpty()) return gradient;
    if (object.value(u"automatic-gradient").isString())
        if (const auto color = iconColor(object.value(u"automatic-gradient").toString())) {
            // The upper colour lies a quarter of the way to white: a component of 0.2 becomes 0.2
            // + 0.8 * 0.25 = 0.4.
            const QColor lighter = QColor::fromRgbF(color->redF() + (1 - color->redF()) * 0.25f,
                                                    color->greenF() + (1 - color->greenF()) * 0.25f,
                                                    color->blueF() + (1 - color->blueF()) * 0.25f, color->alphaF());
            return {lighter, *color};
        }
    return {Qt::white, QColor::fromRgbF(0.86f, 0.86f, 0.86f, 1)};
}

std::optional<QByteArray> iconPNG(const QList<QColor>& fill, const QList<IconLayer>& layers) {
    QImage image(canvas, canvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the image before
        // squarePNG reads it.
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, canvas, canvas), cornerRadius, cornerRadius);
        painter.setClipPath(clip);
        if (fill.size() >= 2) {
            QLinearGradient gradient(0, 0, 0, canvas);
            // Stops are spread evenly: three colours sit at 0, 0.5 and 1. With at least two
            // colours the divisor can't be 0.
            for (qsizetype i = 0; i < fill.size(); ++i)
                gradient.setColorAt(double(i) / double(fill.size() - 1), fill[i]);
            painter.fillRect(image.rect(), gradient);
        } else {
            painter.fillRect(image.rect(), fill.value(0, Qt::white));
        }
        for (const IconLayer& layer : layers) {
            painter.setOpacity(layer.opacity);
            painter.drawImage(layer.rect, layer.image);
        }
    }
    return squarePNG(image, canvas);
}

}  // namespace

std::optional<QString> assetCatalogIcon(const QString& folder) {
    if (const auto contents = readObject(folder, QStringLiteral("Contents.json"))) {
        std::optional<std::pair<QString, double>> chosen;
        for (const QJsonObject& entry : objects(contents->value(u"images"))) {
            if (entry.contains(u"appearances")) continue;
            const auto [name, pixels] = assetCatalogImage(entry);
            // A tie keeps the earlier entry: 1024 at 1x and 512 at 2x both come to 1024 pixels,
            // and the one listed first wins.
            if (name && (!chosen || pixels > chosen->second)) chosen = std::pair(*name, pixels);
        }
        if (chosen) return QDir(folder).filePath(chosen->first);
    }
    // Reached when the manifest is unreadable or names no usable image. Byte size then stands in
    // for pixel size, without opening the files.
    std::optional<QFileInfo> largest;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files))
        if (entry.suffix().toLower() == u"png" && !entry.isSymLink() && entry.size() <= imageLimit &&
            (!largest || entry.size() > largest->size()))
            largest = entry;
    if (!largest) return std::nullopt;
    return largest->filePath();
}

std::optional<Rendered> iconBundle(const QString& folder) {
    const auto icon = readObject(folder, QStringLiteral("icon.json"));
    if (!icon) return std::nullopt;
    const QList<IconLayer> layers = iconLayers(*icon, folder);
    // Without a drawable layer only the background would remain, so the bundle gives none.
    if (layers.isEmpty()) return std::nullopt;
    const auto png = iconPNG(iconFill(*icon), layers);
    if (!png) return std::nullopt;
    return Rendered{*png, *png, vectorResolution};
}

}  // namespace ProjectArtworkFinder
