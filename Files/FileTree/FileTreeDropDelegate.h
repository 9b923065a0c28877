#pragma once

#include "Files/FileTree/FileNode.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <Qt>

#include <functional>

class FileTreeDragOut;
class FileTreeModel;
class QMimeData;

// The drop target of a tree's background (the root, folder "") or of one folder row: files
// from elsewhere are uploaded into the folder, the tree's own entries are moved into it.
// Another tree's entries count as files from elsewhere.
class FileTreeDropDelegate {
public:
    FileTreeDropDelegate(QString folder, FileTreeModel& model, const FileTreeDragOut& dragOut,
                         std::function<void(const QString& folder, bool isTarget)> setTarget,
                         std::function<void(const FileNode& before, const FileNode& after)> moved);

    // The tree's own dragged entries that may go into the folder, in the drag's order.
    QList<FileNode> movableEntries() const;
    bool validateDrop(const QMimeData& data) const;
    void dropEntered(const QMimeData& data) const;
    Qt::DropAction dropUpdated(const QMimeData& data) const;
    void dropExited() const;
    bool performDrop(const QMimeData& data) const;

private:
    bool isOwnDrag() const;

    QString folder_;
    QPointer<FileTreeModel> model_;
    const FileTreeDragOut& dragOut_;
    std::function<void(const QString&, bool)> setTarget_;
    std::function<void(const FileNode&, const FileNode&)> moved_;
};
