/*
 * Draws named symbols as tinted images from the SVG files of the bundle. A symbol's name goes
 * through the table to an icon's file name, render() joins that to the symbols folder, and
 * renderFile() reads the file, puts the colour into its text and has it drawn. A step that fails
 * ends in a null image, so callers test the result instead of catching errors. The application's
 * icon takes neither table nor tint, but shares the reading and drawing. The table and the symbols
 * folder are worked out once and then kept for the life of the process.
 */
#include "Platform/Desktop/SymbolImage.h"

#include "Platform/Bundle.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace Platform::SymbolImage {

namespace {

// Maps a symbol's name to the stem of an SVG file in the symbols folder, without ".svg". Several
// symbols may share an icon: "terminal" and "terminal.fill" both give "terminal". A new entry
// needs its file there too; without it iconName() still answers the name, but render() gives a
// null image.
const QHash<QString, QString>& iconTable() {
    // The hash is filled in the order written, so for a key listed twice the later value stands.
    // "doc" and "paperplane" are such keys, with equal values in both places; to give one another
    // icon, change the last mention.
    static const QHash<QString, QString> table = {
        {QStringLiteral("checkmark"), QStringLiteral("check")},
        {QStringLiteral("house"), QStringLiteral("house")},
        {QStringLiteral("photo.badge.plus"), QStringLiteral("image-plus")},
        {QStringLiteral("square.fill"), QStringLiteral("square")},
        {QStringLiteral("square.dashed"), QStringLiteral("square-dashed")},
        {QStringLiteral("sun.max"), QStringLiteral("sun")},
        {QStringLiteral("moon"), QStringLiteral("moon")},
        {QStringLiteral("circle.lefthalf.filled"), QStringLiteral("contrast")},
        {QStringLiteral("doc"), QStringLiteral("file")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("copy")},
        {QStringLiteral("minus"), QStringLiteral("minus")},
        {QStringLiteral("xmark"), QStringLiteral("x")},
        {QStringLiteral("questionmark"), QStringLiteral("question-mark")},
        {QStringLiteral("sparkles"), QStringLiteral("sparkles")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("circle-check")},
        {QStringLiteral("arrow.up.circle"), QStringLiteral("circle-arrow-up")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("circle-arrow-down")},
        {QStringLiteral("xmark.octagon.fill"), QStringLiteral("octagon-x")},
        {QStringLiteral("gearshape.fill"), QStringLiteral("settings")},
        {QStringLiteral("paintpalette.fill"), QStringLiteral("palette")},
        {QStringLiteral("terminal.fill"), QStringLiteral("terminal")},
        {QStringLiteral("terminal"), QStringLiteral("terminal")},
        {QStringLiteral("text.bubble"), QStringLiteral("message-square-text")},
        {QStringLiteral("folder.fill"), QStringLiteral("folder")},
        {QStringLiteral("server.rack"), QStringLiteral("server")},
        {QStringLiteral("ellipsis"), QStringLiteral("ellipsis")},
        {QStringLiteral("iphone"), QStringLiteral("smartphone")},
        {QStringLiteral("person.crop.circle"), QStringLiteral("circle-user")},
        {QStringLiteral("plus"), QStringLiteral("plus")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("search")},
        {QStringLiteral("chevron.up.chevron.down"), QStringLiteral("chevrons-up-down")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("triangle-alert")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("triangle-alert")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("folder.badge.plus"), QStringLiteral("folder-plus")},
        {QStringLiteral("folder.badge.questionmark"), QStringLiteral("folder-search")},
        {QStringLiteral("tray.and.arrow.up"), QStringLiteral("upload")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("rotate-cw")},
        {QStringLiteral("rectangle.compress.vertical"), QStringLiteral("fold-vertical")},
        {QStringLiteral("rectangle.expand.vertical"), QStringLiteral("unfold-vertical")},
        {QStringLiteral("arrow.triangle.branch"), QStringLiteral("git-branch")},
        {QStringLiteral("arrow.triangle.merge"), QStringLiteral("git-merge")},
        {QStringLiteral("arrow.uturn.backward"), QStringLiteral("undo-2")},
        {QStringLiteral("arrow.right"), QStringLiteral("arrow-right")},
        // The branches popover and the rollback dialog's tools.
        {QStringLiteral("cloud"), QStringLiteral("cloud")},
        {QStringLiteral("tag"), QStringLiteral("tag")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("history")},
        {QStringLiteral("arrow.down.to.line"), QStringLiteral("arrow-down-to-line")},
        {QStringLiteral("arrow.up.to.line"), QStringLiteral("arrow-up-to-line")},
        {QStringLiteral("list.bullet"), QStringLiteral("list")},
        {QStringLiteral("arrow.up.and.down"), QStringLiteral("chevrons-up-down")},
        {QStringLiteral("arrow.down.right.and.arrow.up.left"), QStringLiteral("minimize-2")},
        {QStringLiteral("arrow.turn.left.up"), QStringLiteral("corner-left-up")},
        // The chat view and its composer.
        {QStringLiteral("arrow.down"), QStringLiteral("arrow-down")},
        {QStringLiteral("exclamationmark.bubble"), QStringLiteral("message-circle-warning")},
        {QStringLiteral("square.and.pencil"), QStringLiteral("square-pen")},
        {QStringLiteral("mic"), QStringLiteral("mic")},
        {QStringLiteral("arrow.up"), QStringLiteral("arrow-up")},
        {QStringLiteral("stop.fill"), QStringLiteral("square")},
        {QStringLiteral("chevron.down"), QStringLiteral("chevron-down")},
        {QStringLiteral("chevron.up"), QStringLiteral("chevron-up")},
        {QStringLiteral("hand.raised"), QStringLiteral("hand")},
        {QStringLiteral("forward.fill"), QStringLiteral("fast-forward")},
        {QStringLiteral("list.bullet.clipboard"), QStringLiteral("clipboard-list")},
        {QStringLiteral("nosign"), QStringLiteral("ban")},
        {QStringLiteral("exclamationmark.shield"), QStringLiteral("shield-alert")},
        {QStringLiteral("doc"), QStringLiteral("file")},
        {QStringLiteral("photo"), QStringLiteral("image")},
        {QStringLiteral("photo.badge.arrow.down"), QStringLiteral("image-down")},
        {QStringLiteral("doc.text"), QStringLiteral("file-text")},
        {QStringLiteral("sidebar.left"), QStringLiteral("panel-left")},
        {QStringLiteral("sidebar.right"), QStringLiteral("panel-right")},
        {QStringLiteral("desktopcomputer"), QStringLiteral("monitor")},
        {QStringLiteral("laptopcomputer"), QStringLiteral("laptop")},
        {QStringLiteral("chevron.right"), QStringLiteral("chevron-right")},
        {QStringLiteral("line.3.horizontal.decrease"), QStringLiteral("list-filter")},
        {QStringLiteral("bolt"), QStringLiteral("zap")},
        {QStringLiteral("gearshape"), QStringLiteral("settings")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("circle-x")},
        // The chat's steps, tools and notices.
        {QStringLiteral("sparkle"), QStringLiteral("sparkle")},
        {QStringLiteral("pencil"), QStringLiteral("pencil")},
        {QStringLiteral("paperplane"), QStringLiteral("send")},
        {QStringLiteral("trash"), QStringLiteral("trash-2")},
        {QStringLiteral("doc.badge.plus"), QStringLiteral("file-plus")},
        {QStringLiteral("magnifyingglass.circle"), QStringLiteral("scan-search")},
        {QStringLiteral("globe"), QStringLiteral("globe")},
        {QStringLiteral("person.2"), QStringLiteral("users")},
        {QStringLiteral("checklist"), QStringLiteral("list-checks")},
        {QStringLiteral("questionmark.bubble"), QStringLiteral("message-circle-question")},
        {QStringLiteral("puzzlepiece.extension"), QStringLiteral("puzzle")},
        {QStringLiteral("chevron.right.square"), QStringLiteral("square-chevron-right")},
        {QStringLiteral("wrench.and.screwdriver"), QStringLiteral("wrench")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("circle-check")},
        {QStringLiteral("bubble.left.and.text.bubble.right"), QStringLiteral("messages-square")},
        {QStringLiteral("circle"), QStringLiteral("circle")},
        {QStringLiteral("circle.dotted.circle"), QStringLiteral("circle-dot-dashed")},
        // The account's avatar and features.
        {QStringLiteral("person.fill"), QStringLiteral("user-round")},
        {QStringLiteral("icloud"), QStringLiteral("cloud")},
        {QStringLiteral("bell.badge"), QStringLiteral("bell-dot")},
        // The diff documents.
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("history")},
        {QStringLiteral("rectangle.split.1x2"), QStringLiteral("rows-2")},
        {QStringLiteral("rectangle.split.2x1"), QStringLiteral("columns-2")},
        {QStringLiteral("paperplane"), QStringLiteral("send")},
        {QStringLiteral("arrow.right.doc.on.clipboard"), QStringLiteral("clipboard-copy")},
        {QStringLiteral("plusminus"), QStringLiteral("diff")},
        {QStringLiteral("list.bullet.rectangle"), QStringLiteral("list")},
        // The phone pane.
        {QStringLiteral("checkmark.icloud"), QStringLiteral("cloud-check")},
        {QStringLiteral("icloud.slash"), QStringLiteral("cloud-off")},
        {QStringLiteral("circle.dotted"), QStringLiteral("circle-dashed")},
        // The icon set has no numbered circles; ours lie beside its icons.
        {QStringLiteral("1.circle.fill"), QStringLiteral("circle-number-1")},
        {QStringLiteral("2.circle.fill"), QStringLiteral("circle-number-2")},
        {QStringLiteral("3.circle.fill"), QStringLiteral("circle-number-3")},
        // Its microphone is drawn in outline only; the recording orb's is filled.
        {QStringLiteral("mic.fill"), QStringLiteral("mic-fill")},
        // The git log's.
        {QStringLiteral("square.stack.3d.up"), QStringLiteral("layers")},
        {QStringLiteral("scope"), QStringLiteral("crosshair")},
        {QStringLiteral("cloud"), QStringLiteral("cloud")},
        {QStringLiteral("clock"), QStringLiteral("clock")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("rotate-cw")},
    };
    return table;
}

// A file of the bundle's; none when it cannot be read.
std::optional<QByteArray> bundleFile(const QString& path) {
    QFile file(path);
    // No value means the file did not open. An empty file does open and gives empty bytes, which
    // draw() then turns down as an invalid SVG.
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

// An SVG fitted into the size (device pixels), at the opacity; a null image for an invalid one.
QImage draw(const QByteArray& svg, QSize size, qreal opacity) {
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory; without the fill, whatever was there would show
    // wherever the drawing leaves the image uncovered.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setOpacity(opacity);
    // The renderer stretches to the target by default. With this, a square icon drawn into 48 by
    // 32 comes out 32 by 32, centred, with 8 transparent pixels on the left and right.
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

// The first answer is kept, also when it is none: a folder that appears after the first lookup is
// not noticed until the process starts again.
const std::optional<QString>& symbolsFolder() {
    static const std::optional<QString> folder =
        Bundle::findResourceFolder(QStringLiteral("symbols"), Bundle::resourceSearchPath());
    return folder;
}

}  // namespace

// Answers from the table alone, without looking at the disk, so a name is no promise that its file
// exists.
std::optional<QString> iconName(const QString& symbol) {
    const auto found = iconTable().constFind(symbol);
    if (found == iconTable().cend()) return std::nullopt;
    return *found;
}

// The size counts device pixels and the image's own pixel ratio stays 1. For a 16 by 16 icon on a
// screen of ratio 2, the caller passes 32 by 32 and sets the ratio on the result.
QImage render(const QString& symbol, QSize size, const QColor& color) {
    const auto name = iconName(symbol);
    // Both must be there before the next line dereferences them. An unknown symbol returns first,
    // without causing the folder lookup.
    if (!name || !symbolsFolder()) return {};
    return renderFile(QDir(*symbolsFolder()).filePath(*name + QStringLiteral(".svg")), size, color);
}

// Takes the path as it is, so an SVG outside the symbols folder and the table can be tinted the
// same way.
QImage renderFile(const QString& path, QSize size, const QColor& color) {
    // True when either side is zero or negative, as in 0 by 16. A QImage of such a size would be
    // null, and a painter cannot begin on it.
    if (size.isEmpty()) return {};
    std::optional<QByteArray> svg = bundleFile(path);
    if (!svg) return {};
    // The icons stroke in currentColor; the tint replaces it.
    svg->replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    return draw(*svg, size, color.alphaF());
}

// Builds the icon anew on each call, from the folder lookup to the last pixmap, so a caller that
// needs it often should keep the result. QPixmap ties it to a running GUI application, unlike the
// QImage functions above.
QIcon applicationIcon() {
    const auto folder = Bundle::findResourceFolder(QStringLiteral("AppIcon"), Bundle::resourceSearchPath());
    const std::optional<QByteArray> svg =
        folder ? bundleFile(QDir(*folder).filePath(QStringLiteral("Tolva.svg"))) : std::nullopt;
    // Covers both a folder that was not found and a file that did not open; the caller gets a null
    // QIcon.
    if (!svg) return {};
    QIcon icon;
    // Each side is drawn from the vector itself, so small sizes are not shrunk from a large
    // bitmap. QIcon scales these down but not up: a request for 20 can be met from a larger one,
    // while a request for 512 gets 256.
    for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
        // Full opacity and no colour replacement: the application's icon keeps the colours of its
        // file.
        const QImage image = draw(*svg, QSize(side, side), 1.0);
        // An SVG that does not parse fails at the first side, 16. Returning here drops what was
        // gathered, so the caller gets either the full set of sizes or a null icon.
        if (image.isNull()) return {};
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

}  // namespace Platform::SymbolImage
