/*
 * Decides whether a drag may land on a folder and carries out the drop. Each step first asks
 * whether the drag belongs to the same model: if so, entries are moved within the tree, otherwise
 * URLs are uploaded. The drop checks again what validation checked, since the model may have
 * changed or gone in between. The target highlight is switched on by an accepted enter and off by
 * an exit or a drop.
 */
#include "Files/FileTree/FileTreeDropDelegate.h"

#include "Files/FileTree/FileTreeDragOut.h"
#include "Files/FileTree/FileTreeModel.h"

#include <QMimeData>

namespace {

Platform::Task<> moving(FileTreeModel& model, QList<FileNode> nodes, QString folder,
                        std::function<void(const FileNode&, const FileNode&)> moved) {
    // Moves run one after another, and the callback hears only of those that succeeded.
    for (const FileNode& node : nodes)
        if (const auto after = co_await model.move(node, folder)) moved(node, *after);
}

}  // namespace

FileTreeDropDelegate::FileTreeDropDelegate(QString folder, FileTreeModel& model, const FileTreeDragOut& dragOut,
                                           std::function<void(const QString&, bool)> setTarget,
                                           std::function<void(const FileNode&, const FileNode&)> moved)
    : folder_(std::move(folder)), model_(&model), dragOut_(dragOut), setTarget_(std::move(setTarget)),
      moved_(std::move(moved)) {}

bool FileTreeDropDelegate::isOwnDrag() const {
    const auto& dragged = dragOut_.dragged();
    return dragged && model_ && dragged->model == model_;
}

QList<FileNode> FileTreeDropDelegate::movableEntries() const {
    if (!isOwnDrag()) return {};
    QList<FileNode> movable;
    for (const FileNode& node : dragOut_.dragged()->nodes)
        if (model_->canMove(node, folder_)) movable.append(node);
    return movable;
}

bool FileTreeDropDelegate::validateDrop(const QMimeData& data) const {
    if (isOwnDrag()) return !movableEntries().isEmpty();
    // Uploads need the one transfer slot, so they are refused while it is busy; moves don't use it
    // and pass.
    return model_ && data.hasUrls() && !model_->isTransferring();
}

void FileTreeDropDelegate::dropEntered(const QMimeData& data) const {
    if (validateDrop(data)) setTarget_(folder_, true);
}

Qt::DropAction FileTreeDropDelegate::dropUpdated(const QMimeData&) const {
    if (isOwnDrag()) return movableEntries().isEmpty() ? Qt::IgnoreAction : Qt::MoveAction;
    return Qt::CopyAction;
}

void FileTreeDropDelegate::dropExited() const { setTarget_(folder_, false); }

bool FileTreeDropDelegate::performDrop(const QMimeData& data) const {
    setTarget_(folder_, false);
    if (!model_) return false;
    if (isOwnDrag()) {
        // The list is a copy, as the drag's own entries are forgotten when the drag ends while the
        // moves still run.
        const QList<FileNode> movable = movableEntries();
        if (movable.isEmpty()) return false;
        Platform::launch(model_.data(), moving(*model_, movable, folder_, moved_));
        return true;
    }
    if (!data.hasUrls() || model_->isTransferring()) return false;
    // Only the local files among them go up.
    model_->upload(data.urls(), folder_);
    return true;
}
