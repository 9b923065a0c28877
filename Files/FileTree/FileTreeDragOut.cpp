/*
 * Turns a left press on a hovered row and enough mouse movement into a drag with a picture and
 * MIME data. Hovering records the node, a press copies it together with its window, and a move
 * past the threshold builds the drag and runs it to its end. While the drag runs, the dragged
 * entries stay readable through dragged(), which is how drop targets recognise the tree's own
 * entries. For a model that polls for changes, the MIME data announces URLs at once but downloads
 * the files on the first request, waiting in a nested event loop.
 */
#include "Files/FileTree/FileTreeDragOut.h"

#include "FileIcons/FileIcons.h"
#include "Files/FileTree/FileTreeModel.h"
#include "Platform/Files/TemporaryDirectory.h"
#include "TolvaUI/Style.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <sys/stat.h>

namespace {

// Sizes of the drag picture in device-independent pixels; dragImage scales the bitmap, not these.
constexpr int imageIcon = 16;
constexpr int imageSpacing = 6;
constexpr int imageHorizontalInset = 8;
constexpr int imageVerticalInset = 4;
constexpr qreal imageRadius = 6;
constexpr qreal imageOpacity = 0.92;
constexpr double calloutPoints = 12;
constexpr int hotSpotX = 10;

// A folder of the user's own for one drag's downloads; none when it can't be made.
std::optional<QString> dropFolder() {
    const auto temporary = Platform::userTemporaryDirectory();
    if (!temporary) return std::nullopt;
    // A fresh UUID for each call keeps files of equal name from different drags apart.
    const QString folder =
        QDir(*temporary).filePath(QStringLiteral("tolva-drag/") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    // mkpath leaves the mode to the umask, so the access is narrowed to the owner afterwards. A
    // folder whose mode can't be set is not used.
    if (!QDir().mkpath(folder)) return std::nullopt;
    ::chmod(QFile::encodeName(QFileInfo(folder).dir().path()).constData(), 0700);
    if (::chmod(QFile::encodeName(folder).constData(), 0700) != 0) return std::nullopt;
    return folder;
}

// The files of a tree elsewhere, fetched into a private folder the first time the receiver
// asks for them; X11 has no promises of files to come.
class PromisedFiles final : public QMimeData {
public:
    PromisedFiles(QList<FileNode> nodes, FileTreeModel& model) : nodes_(std::move(nodes)), model_(&model) {
        QStringList paths;
        for (const FileNode& node : nodes_) paths.append(node.path);
        setData(FileTreeDragOut::nodeType, paths.join(QLatin1Char('\n')).toUtf8());
    }

    // Names the URL type although no data is stored for it. A drop target can therefore see that
    // URLs are on offer, for example through hasUrls, without starting a download.
    QStringList formats() const override { return QMimeData::formats() << QStringLiteral("text/uri-list"); }
    bool hasFormat(const QString& type) const override { return formats().contains(type); }

protected:
    QVariant retrieveData(const QString& type, QMetaType preferred) const override {
        if (type != QStringLiteral("text/uri-list")) return QMimeData::retrieveData(type, preferred);
        // The answer is kept even when it is empty, so a receiver that asks several times causes
        // one round of downloads, and failed ones aren't tried again.
        if (!fetched_) fetched_ = fetch();
        // A list of variants that hold URLs is a form QMimeData::urls() can read.
        QList<QVariant> urls;
        for (const QUrl& url : *fetched_) urls.append(url);
        return urls;
    }

private:
    // Fetches the entries in turn and returns the URLs of those that arrived; a failed one is left
    // out and the rest go on.
    QList<QUrl> fetch() const {
        const auto folder = dropFolder();
        if (!folder || !model_) return {};
        QList<QUrl> urls;
        const QDir into(*folder);
        for (const FileNode& node : nodes_) {
            // Entries from different folders may share a name, and they all land in one folder
            // here. Those already fetched count as taken.
            const QString name = CopyName::make(FileTreeModel::localFileName(node.name), node.isDirectory,
                                                [&](const QString& candidate) { return into.exists(candidate); });
            const QString destination = into.filePath(name);
            const auto fetching = Platform::launch(model_.data(), model_->fetch(node, destination));
            // The receiver waits for its answer; the tree's work goes on meanwhile.
            QEventLoop loop;
            // The loop owns the watcher, so both go at the end of each round.
            auto* watcher = new QFutureWatcher<std::expected<QString, FileTransferError>>(&loop);
            // Connected before the future is set, so that the end of the download can't be missed.
            QObject::connect(watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
            watcher->setFuture(fetching);
            if (!fetching.isFinished()) loop.exec();
            // The cancel check has to come first, as a canceled future may have no result to read.
            if (!fetching.isCanceled() && fetching.result()) urls.append(QUrl::fromLocalFile(destination));
        }
        return urls;
    }

    QList<FileNode> nodes_;
    QPointer<FileTreeModel> model_;
    // Mutable because Qt asks for the data through a const method.
    mutable std::optional<QList<QUrl>> fetched_;
};

}  // namespace

FileTreeDragOut::FileTreeDragOut()
    : runDrag([](QDrag& drag) {
          // Other programs may copy only; the tree's own drops move through the model.
          drag.exec(Qt::CopyAction);
      }) {}

FileTreeDragOut::~FileTreeDragOut() = default;

// Leaving a row clears the hover only if that row still holds it. When the pointer goes from A to
// B and B's enter arrives before A's leave, B stays hovered.
void FileTreeDragOut::hover(const FileNode& node, FileTreeModel& model, bool isHovering) {
    if (isHovering)
        hovered_ = Dragged{{node}, &model};
    else if (hovered_ && hovered_->nodes.first() == node)
        hovered_.reset();
}

void FileTreeDragOut::installMonitor() {
    if (monitor_) return;
    monitor_ = std::make_unique<Platform::LocalEventMonitor>(
        QList<QEvent::Type>{QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseMove},
        [this](QObject& receiver, QEvent& event) { return handle(receiver, event); });
}

// Leaves dragged_ alone; beginDrag clears it once the running drag has ended.
void FileTreeDragOut::cancel() {
    monitor_.reset();
    hovered_.reset();
    pressed_.reset();
}

// Presses and releases return false and so reach the rows as usual. The cast relies on the
// monitor, which asks for mouse events only.
bool FileTreeDragOut::handle(QObject& receiver, QEvent& event) {
    auto* widget = qobject_cast<QWidget*>(&receiver);
    auto& mouse = static_cast<QMouseEvent&>(event);
    switch (event.type()) {
    case QEvent::MouseButtonPress:
        if (mouse.button() != Qt::LeftButton) return false;
        pressed_.reset();
        // A press with Control held never starts a drag.
        if (hovered_ && hovered_->model && widget && !(mouse.modifiers() & Qt::ControlModifier))
            pressed_ =
                Pressed{hovered_->nodes.first(), hovered_->model, mouse.globalPosition().toPoint(), widget->window()};
        return false;
    case QEvent::MouseButtonRelease:
        if (mouse.button() == Qt::LeftButton) pressed_.reset();
        return false;
    case QEvent::MouseMove: {
        // The drag needs the button still down, the pointer in the window of the press and a model
        // that still exists.
        if (!(mouse.buttons() & Qt::LeftButton) || !pressed_ || !widget || widget->window() != pressed_->window ||
            !pressed_->model)
            return false;
        const QPoint moved = mouse.globalPosition().toPoint() - pressed_->position;
        // Compares squares to avoid a root. With a distance of 5, a move by (3, 4) gives 25 and
        // starts the drag, while (4, 2) gives 20 and doesn't.
        if (QPoint::dotProduct(moved, moved) < dragDistance * dragDistance) return false;
        // The press is taken out before the drag starts. beginDrag returns only after the drag,
        // and a move handled meanwhile would otherwise start a second one.
        const Pressed press = *std::exchange(pressed_, std::nullopt);
        return beginDrag(press.node, *press.model, *press.window);
    }
    default: return false;
    }
}

QList<FileNode> FileTreeDragOut::entries(const FileNode& pressed, const FileTreeModel& model) const {
    if (!selectedPaths.contains(pressed.path) || selectedPaths.size() < 2) return {pressed};
    QList<FileNode> nodes;
    // The set has no order and may hold paths the model no longer knows. Those are skipped, and
    // transferItems sorts the rest by path.
    for (const QString& path : selectedPaths)
        if (const auto node = model.node(path)) nodes.append(*node);
    return FileTreeModel::transferItems(nodes);
}

bool FileTreeDragOut::beginDrag(const FileNode& node, FileTreeModel& model, QWidget& window) {
    const QList<FileNode> nodes = entries(node, model);
    const qreal scale = window.devicePixelRatioF();
    QList<QImage> images;
    QSize size;
    for (int i = 0; i < nodes.size(); ++i) {
        images.append(dragImage(nodes[i], scale));
        const QSize shown = images.last().deviceIndependentSize().toSize();
        // Grows the canvas to hold each picture at its offset. A 100 by 24 picture at 0 and a 120
        // by 24 one at 4 need 124 by 28. From the fifth entry on, the offset stays at 16.
        size = size.expandedTo(shown + QSize(stackOffset(i), stackOffset(i)));
    }
    QImage stacked(size * scale, QImage::Format_ARGB32_Premultiplied);
    stacked.setDevicePixelRatio(scale);
    stacked.fill(Qt::transparent);
    QPainter painter(&stacked);
    // Painted from last to first, so the first entry ends up on top.
    for (int i = int(images.size()) - 1; i >= 0; --i)
        painter.drawImage(QPoint(stackOffset(i), stackOffset(i)), images[i]);
    painter.end();

    auto* drag = new QDrag(&window);
    drag->setMimeData(mimeData(nodes, model));
    drag->setPixmap(QPixmap::fromImage(stacked));
    drag->setHotSpot(QPoint(hotSpotX, images.first().deviceIndependentSize().toSize().height() / 2));
    // Must be set before the drag runs, because drop targets ask for it during the drag, and
    // cleared afterwards so that a later drop from elsewhere isn't taken for the tree's own.
    dragged_ = Dragged{nodes, &model};
    runDrag(*drag);
    dragged_.reset();
    drag->deleteLater();
    return true;
}

QMimeData* FileTreeDragOut::mimeData(const QList<FileNode>& nodes, FileTreeModel& model) {
    // A polling model's paths aren't offered as local files; they go through the delayed download
    // instead.
    if (model.pollsForChanges()) return new PromisedFiles(nodes, model);
    auto* data = new QMimeData;
    QList<QUrl> urls;
    QStringList paths;
    for (const FileNode& node : nodes) {
        urls.append(QUrl::fromLocalFile(model.absolutePath(node.path)));
        paths.append(node.path);
    }
    data->setUrls(urls);
    data->setData(nodeType, paths.join(QLatin1Char('\n')).toUtf8());
    return data;
}

QImage FileTreeDragOut::dragImage(const FileNode& node, qreal scale) {
    QFont callout = QApplication::font();
    callout.setPointSizeF(Style::typePoints(calloutPoints));
    const QFontMetrics metrics(callout);
    // With the present sizes 320 - 16 - 16 - 6 leaves 282 for the name. Longer names lose their
    // middle, which keeps the start and the extension readable.
    const int textRoom = maximumImageWidth - 2 * imageHorizontalInset - imageIcon - imageSpacing;
    const QString name = metrics.elidedText(node.name, Qt::ElideMiddle, textRoom);
    // The taller of icon and text sets the height: a text height of 15 gives 16 + 8 = 24, and the
    // icon then starts at 4.
    const int height = std::max(imageIcon, metrics.height()) + 2 * imageVerticalInset;
    const int width = 2 * imageHorizontalInset + imageIcon + imageSpacing + metrics.horizontalAdvance(name);
    QImage image(QSize(width, height) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QColor background = QApplication::palette().color(QPalette::Window);
    background.setAlphaF(imageOpacity);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, width, height), imageRadius, imageRadius);
    painter.fillPath(shape, background);
    const QIcon& icon = node.isDirectory ? FileIcons::folderImage(node.name) : FileIcons::fileImage(node.name);
    icon.paint(&painter, QRect(imageHorizontalInset, (height - imageIcon) / 2, imageIcon, imageIcon));
    painter.setFont(callout);
    painter.setPen(QApplication::palette().color(QPalette::WindowText));
    painter.drawText(QRect(imageHorizontalInset + imageIcon + imageSpacing, 0, width, height), Qt::AlignVCenter, name);
    return image;
}
