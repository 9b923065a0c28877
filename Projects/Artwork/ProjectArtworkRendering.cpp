/*
 * Turns picture files into square PNGs, one for light and one for dark surroundings. render
 * handles candidates found in a project and renderChosenFile a file the user picked; apart from
 * icon bundles, which iconBundle draws, both read the bytes under a size limit, decode them and
 * pass them to shapedPNG for fitting and corners. Project files also go through renderFile, which
 * checks digests, proportions and a least size that chosen files are spared. Failures come back as
 * nullopt or a null image, and the caller's visited set keeps render from drawing the same thing
 * twice.
 */
#include "Projects/Artwork/ProjectArtworkFinder.h"

#include "TolvaUI/Pictures/PictureData.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QSvgRenderer>

#include <functional>

namespace ProjectArtworkFinder {

namespace {

// In pixels: larger bitmaps are reduced to this side, and vector art is drawn at it.
constexpr int largestSide = 128;
constexpr int smallestBitmapSide = 32;
// Limits in bytes. Project files get fileLimit, except .icns files, which get icnsLimit; files the
// user chose get chosenLimit.
constexpr qint64 fileLimit = 1'048'576;
constexpr qint64 icnsLimit = 4'194'304;
constexpr qint64 chosenLimit = 33'554'432;

QString extensionOf(const QString& path) { return QFileInfo(path).suffix().toLower(); }

// Accepts pictures up to about five to three either way: 100 by 160 gives 0.625 and passes, 100 by
// 170 gives 0.588 and fails. The first test also keeps the division away from zero.
bool isSquareEnough(double width, double height) {
    if (width <= 0 || height <= 0) return false;
    const double ratio = width / height;
    return ratio > 0.6 && ratio < 1.67;
}

// The biggest picture a file holds (an icon file keeps several sizes).
QImage largestRepresentation(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage largest;
    // The reader may report 0 images when it cannot count them, so at least one read is tried.
    const int count = std::max(reader.imageCount(), 1);
    for (int i = 0; i < count; ++i) {
        // The first image is read without a jump, because not every format supports jumping.
        if (i > 0 && !reader.jumpToImage(i)) break;
        const QImage image = reader.read();
        // The product is taken in 64 bits so that large sides do not overflow an int. A null image
        // has no area, so the first readable one wins; between equal areas the earlier stays.
        if (!image.isNull() && qint64(image.width()) * image.height() > qint64(largest.width()) * largest.height())
            largest = image;
    }
    return largest;
}

std::optional<QByteArray> pngOf(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return std::nullopt;
    return png;
}

using Drawing = std::function<void(QPainter&, const QRectF&)>;

// A picture of the size fitted and centred into a transparent square, optionally inside
// rounded corners.
QImage drawnSquare(int side, const QSizeF& size, const Drawing& draw, bool rounded) {
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is returned.
        QPainter painter(&square);
        painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
        if (rounded) {
            QPainterPath corners;
            corners.addRoundedRect(QRectF(0, 0, side, side), side * 0.225, side * 0.225);
            // The clip has to be set before draw runs, since it affects only later painting. For a
            // side of 128 the corner radius is 28.8.
            painter.setClipPath(corners);
        }
        // A 200 by 100 picture in a side of 128 becomes 128 by 64 and starts at (0, 32), leaving
        // transparent bands above and below.
        const QSizeF fitted = size.scaled(side, side, Qt::KeepAspectRatio);
        draw(painter, QRectF(QPointF((side - fitted.width()) / 2, (side - fitted.height()) / 2), fitted));
    }
    return square;
}

// An alpha of 251 or more counts as opaque, so a corner softened slightly by smoothing still
// passes. A picture that is clearly not square leaves transparent bands at the corners and fails.
// The image must have at least one pixel, which shapedPNG ensures.
bool hasOpaqueCorners(const QImage& square) {
    const int last = square.width() - 1;
    for (const QPoint corner : {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)})
        if (qAlpha(square.pixel(corner)) < 251) return false;
    return true;
}

// Full-bleed pictures get rounded corners; pictures with transparent corners keep their shape.
std::optional<QByteArray> shapedPNG(int side, const QSizeF& size, const Drawing& draw) {
    if (side <= 0 || size.width() <= 0 || size.height() <= 0) return std::nullopt;
    // The corners can be judged only after fitting, so a full-bleed picture is drawn a second time
    // with the clip. draw may therefore run twice and must give the same picture each time.
    QImage square = drawnSquare(side, size, draw, false);
    if (hasOpaqueCorners(square)) square = drawnSquare(side, size, draw, true);
    return pngOf(square);
}

// Vector art drawn straight at the largest side.
std::optional<QByteArray> svgPNG(const QByteArray& svg) {
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) return std::nullopt;
    // The default size only sets the proportions here; the art is painted at the final size and
    // not scaled from a smaller bitmap.
    return shapedPNG(largestSide, renderer.defaultSize(),
                     [&](QPainter& painter, const QRectF& rect) { renderer.render(&painter, rect); });
}

}  // namespace

std::optional<ProjectArtwork> RenderedArtwork::artwork() const {
    const QImage lightImage = QImage::fromData(light, "PNG");
    const QImage darkImage = QImage::fromData(dark, "PNG");
    // Both pictures have to decode; there is no falling back from one to the other at this point.
    if (lightImage.isNull() || darkImage.isNull()) return std::nullopt;
    return ProjectArtwork{lightImage, darkImage, source};
}

std::optional<QByteArray> squarePNG(const QImage& image, int side) {
    if (image.isNull()) return std::nullopt;
    return shapedPNG(side, image.size(),
                     [&](QPainter& painter, const QRectF& rect) { painter.drawImage(rect, image); });
}

// Goes past the corner test of shapedPNG, so a picture keeps the corners it came with and is not
// rounded again. That also means the size has to be checked here.
std::optional<QByteArray> thumbnailPNG(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
    return pngOf(drawnSquare(
        thumbnailSide, image.size(), [&](QPainter& painter, const QRectF& rect) { painter.drawImage(rect, image); },
        false));
}

std::optional<Rendered> renderImage(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
    const int longer = std::max(image.width(), image.height());
    // Small pictures are not enlarged: 64 by 48 gets a side of 64, while 512 by 512 is reduced to
    // 128. The resolution returned is still the source's longer side, 512 in the second case.
    const auto png = squarePNG(image, std::min(longer, largestSide));
    if (!png) return std::nullopt;
    return Rendered{*png, *png, longer};
}

// SHA-256 digests of whole files, in the lower-case hex that toHex produces; an entry in capitals
// would never match. A single changed byte in a file gives another digest.
const QSet<QString>& refusedDigests() {
    static const QSet<QString> digests = {
        "c28fdd2a4f31e2dc64f653962286da5c82a4cdfc518b242d32812c624e9a19a4",
        "3d10f7da6c603178340081668c4ac5b3ae9743ca9a262ab0fcd312fbb9f48bdd",
        "c386396ec70db3608075b5fbfaac4ab1ccaa86ba05a68ab393ec551eb66c3e00",
        "9ea4f4da7050c0cc408926f6a39c253624e9babb1d43c7977cd821445a60b461",
        "db74ab0b78338c1f778f8398c45f4103c99aea0e845a3118a7750b4eeafd3445",
        "1057b17aec08a7191d134000203947f195a8aa7c84c39f1164cee8d01279762a",
        "c10d2b470d85e242fe26871931b22cd2caf3dfb69299e938d80fac0ca042feea",
        "2d7a310283d6f9cc753210d83224cd6db6348cb82a5536348884e5831d46203f",
        "7fe55819f14792d942d86092f519b6d425e995337b482a8743e363cf5ac0ae30",
        "c2ae4b0e5603791e869ed5bc34a60a709d1ec6343fc22f75d97937aaafafd7f7",
        "2e29c62b03e514c5a15f289f8fdc0abca6e22d0e91970503c9e2b7e0552c911c",
        "601dfb4db252852f3880ffc355bce0d4507b01afca6879189d10a65470ae6e3a",
        "b5d93c8ec365c08b11bd006e46a46e227c681d30bb295af3d017573bfc752a83",
        "7a667804bb80a6a424a5daf18a2599c4f32237cf06fe78fc0de45dbb09e0eccf",
        "119462bb78eb240a65c869fc067ee599639b3cb5a41953f25c07b17d2a8c7e0f",
        "a4e030697a7571b3e95d31860e4da55d2f98e5e861e2b55e414f45a8556828ba",
        "74c64047eb557b1341bba7a2831eedde9ddb705e6451a9ad9f5552bf558f13de",
        "24272cdaeff82cc5facdaccd982a6f05b60c4504704bbf94c19a6388659880bb",
        "61bc9a161de58248288e6905425d7180f0624c2865007b97d763fdac12043a66",
        "ceeac38434be7a3b4d0f68b8cd8aa2b9ae78c260d6343087c6e095f8031ce4ff",
        "4a748afd443918bb16591c834c401dae33e87861ab5dbad0811c3a3b4a9214fb",
    };
    return digests;
}

// Expects from to be at an opening brace. In "{a{b}c}" from 0, the brace at 4 only lowers the
// depth from 2 to 1, and 6 is returned. A block still open at the end of the text gives nullopt.
std::optional<qsizetype> matchingBrace(const QString& text, qsizetype from) {
    int depth = 0;
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text[i] == u'{') {
            ++depth;
        } else if (text[i] == u'}') {
            if (depth == 1) return i;
            --depth;
        }
    }
    return std::nullopt;
}

// Settles the colour scheme queries in the text itself: the block of a query for the wanted scheme
// is replaced by its contents, the block for the other is cut out. "@media (prefers-color-scheme:
// dark){a{b}}" becomes "a{b}" for dark and nothing for light.
QByteArray svgVariant(const QByteArray& svg, bool dark) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(svg);
    // Bytes that are not valid UTF-8, or never mention the query, go back unchanged.
    if (decoder.hasError() || !text.contains(u"prefers-color-scheme")) return svg;
    static const QRegularExpression query(
        QStringLiteral(R"(@media\s*\(\s*prefers-color-scheme\s*:\s*(dark|light)\s*\))"));
    // Each turn searches from the start, because a replacement moves the positions behind it and a
    // kept block may hold another query. The loop ends because a turn takes out at least the query
    // it matched.
    for (;;) {
        const QRegularExpressionMatch match = query.match(text);
        if (!match.hasMatch()) break;
        const qsizetype open = text.indexOf(u'{', match.capturedEnd());
        if (open < 0) break;
        const auto close = matchingBrace(text, open);
        // With no closing brace the extent of the block is unknown, so the text stays as it is
        // from here on.
        if (!close) break;
        // True when both sides agree: a "light" query is wanted exactly when dark is false.
        const bool wanted = (match.captured(1) == u"dark") == dark;
        const QString replacement = wanted ? text.mid(open + 1, *close - open - 1) : QString();
        text.replace(match.capturedStart(), *close + 1 - match.capturedStart(), replacement);
    }
    return text.toUtf8();
}

std::optional<Rendered> renderFile(const QString& file, const QString& folder, const QSet<QString>& refusing) {
    const QString extension = extensionOf(file);
    const auto data = readWholeInside(file, folder, extension == u"icns" ? icnsLimit : fileLimit);
    if (!data) return std::nullopt;
    // The digest covers the bytes as read and is checked before any decoding.
    if (refusing.contains(QString::fromLatin1(QCryptographicHash::hash(*data, QCryptographicHash::Sha256).toHex())))
        return std::nullopt;
    if (extension == u"svg") {
        const auto svg = PictureData::selfContainedSvg(*data);
        if (!svg) return std::nullopt;
        const QByteArray light = svgVariant(*svg, false);
        // Only the light variant is measured; the dark one comes from the same SVG text and has
        // just to draw.
        QSvgRenderer measure(light);
        if (!measure.isValid() || !isSquareEnough(measure.defaultSize().width(), measure.defaultSize().height()))
            return std::nullopt;
        const auto lightPNG = svgPNG(light);
        const auto darkPNG = svgPNG(svgVariant(*svg, true));
        if (!lightPNG || !darkPNG) return std::nullopt;
        // Vector art has no pixel size of its own, so a constant stands for it when resolutions
        // are compared.
        return Rendered{*lightPNG, *darkPNG, vectorResolution};
    }
    // A bitmap name over SVG bytes would reach the vector reader without the checks above.
    if (PictureData::isSvgData(*data)) return std::nullopt;
    const QImage image = largestRepresentation(*data);
    if (image.isNull() || !isSquareEnough(image.width(), image.height())) return std::nullopt;
    const int longer = std::max(image.width(), image.height());
    // Judged by the longer side of the largest picture in the file: 48 by 30 is kept, 24 by 24 is
    // dropped.
    if (longer < smallestBitmapSide) return std::nullopt;
    const auto png = squarePNG(image, std::min(longer, largestSide));
    if (!png) return std::nullopt;
    return Rendered{*png, *png, longer};
}

namespace {

// A file the user chose, wherever it is: only a regular one, and no more than a chosen picture.
std::optional<QByteArray> readChosen(const QString& file) {
    // Links are resolved first and the file's own parent is given as the boundary, so a chosen
    // file may be anywhere.
    const QString real = QFileInfo(file).canonicalFilePath();
    return readWholeInside(real, QFileInfo(real).path(), chosenLimit);
}

// The icon an application's desktop entry names: a picture file, or a name in the icon theme.
QImage applicationIcon(const QByteArray& entry) {
    bool inMainGroup = false;
    for (const QByteArray& rawLine : entry.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        // Other groups, such as those for desktop actions, may have an Icon line too; only the
        // main group's counts.
        if (line.startsWith('[')) inMainGroup = line == "[Desktop Entry]";
        // The "=" has to follow directly, so a localised key such as "Icon[de]=" is passed over.
        // The first match decides, even if its file cannot be read.
        if (!inMainGroup || !line.startsWith("Icon=")) continue;
        const QString name = QString::fromUtf8(line.mid(5)).trimmed();
        if (name.startsWith(u'/')) {
            const auto data = readChosen(name);
            return data ? PictureData::decode(*data) : QImage();
        }
        // A name the theme cannot resolve gives a null image, which squareIcon turns into nullopt.
        return QIcon::fromTheme(name).pixmap(largestSide, largestSide).toImage();
    }
    return {};
}

// Unlike renderImage this always draws at the largest side, so a 48 pixel icon is enlarged to 128.
std::optional<Rendered> squareIcon(const QImage& image) {
    const auto png = squarePNG(image, largestSide);
    if (!png) return std::nullopt;
    return Rendered{*png, *png, vectorResolution};
}

}  // namespace

std::optional<Rendered> renderChosenFile(const QString& file) {
    const QString extension = extensionOf(file);
    // A bundle is a folder, so it has to branch off before readChosen, which reads a single file.
    if (extension == u"icon") return iconBundle(file);
    const auto data = readChosen(file);
    if (!data) return std::nullopt;
    if (extension == u"desktop") return squareIcon(applicationIcon(*data));
    if (extension == u"icns") return squareIcon(largestRepresentation(*data));
    if (extension == u"svg") {
        const auto svg = PictureData::selfContainedSvg(*data);
        if (!svg) return std::nullopt;
        // The proportions are not checked for a file the user chose; a wide drawing is centred
        // between transparent bands.
        const auto lightPNG = svgPNG(svgVariant(*svg, false));
        const auto darkPNG = svgPNG(svgVariant(*svg, true));
        if (!lightPNG || !darkPNG) return std::nullopt;
        return Rendered{*lightPNG, *darkPNG, vectorResolution};
    }
    if (PictureData::isSvgData(*data)) return std::nullopt;
    // No least size applies here, so a 16 pixel picture is accepted and stays at 16.
    return renderImage(QImage::fromData(*data));
}

std::optional<Attempt> render(const Candidate& candidate, const QString& root, QSet<QString>& visited) {
    const QString file = QDir(root).filePath(candidate.path);
    const QString folder = QFileInfo(file).path();
    const QString folderExtension = extensionOf(folder);
    const QString sourceFolder = candidate.path.section(u'/', 0, -2);
    if (folderExtension == u"icon" || folderExtension == u"appiconset") {
        // An icon set may appear among the candidates once per image, yet it is drawn as a whole.
        // It is marked before the checks below, so a set that failed is not tried again either.
        if (visited.contains(folder)) return std::nullopt;
        visited.insert(folder);
        // Below, the image of a set is read with the set's folder as its boundary and not the
        // root, so the folder itself must first prove to be within the root.
        if (!containedPath(folder, root)) return std::nullopt;
        if (folderExtension == u"icon") {
            const auto bundle = iconBundle(folder);
            if (!bundle) return std::nullopt;
            return Attempt{*bundle, sourceFolder};
        }
        const auto image = assetCatalogIcon(folder);
        if (!image) return std::nullopt;
        const auto rendered = renderFile(*image, folder, refusedDigests());
        if (!rendered) return std::nullopt;
        // The source names the image the catalog picked, which may differ from the one in the
        // candidate's path.
        return Attempt{*rendered, sourceFolder + u'/' + QFileInfo(*image).fileName()};
    }
    if (visited.contains(file)) return std::nullopt;
    visited.insert(file);
    auto rendered = renderFile(file, root, refusedDigests());
    if (!rendered) return std::nullopt;
    // When the dark file cannot be drawn, the dark picture made from the main file stays.
    // Otherwise the weaker of the two resolutions counts: a 128 pixel light icon with a 40 pixel
    // dark one is rated 40.
    if (candidate.darkPath)
        if (const auto dark = renderFile(QDir(root).filePath(*candidate.darkPath), root, refusedDigests())) {
            rendered->dark = dark->dark;
            rendered->resolution = std::min(rendered->resolution, dark->resolution);
        }
    return Attempt{*rendered, candidate.path};
}

}  // namespace ProjectArtworkFinder
