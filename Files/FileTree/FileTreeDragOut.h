#pragma once

#include "Files/FileTree/FileNode.h"
#include "Platform/Desktop/LocalEventMonitor.h"

#include <QImage>
#include <QList>
#include <QMimeData>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class FileTreeModel;
class QDrag;
class QWidget;

// Drags entries of a file tree out of it, to other programs or onto the tree's own folders.
// It watches the mouse itself, so clicks still reach the rows. A tree on this machine offers
// its files' URLs; a tree elsewhere offers URLs of files in a folder of the user's own,
// downloaded through the tree only when the receiver asks for them. Main thread only.
class FileTreeDragOut {
public:
    // The type of a tree path on the clipboard of a drag.
    static inline const QString nodeType = QStringLiteral("application/x-tolva-file-tree-node");
    static constexpr int dragDistance = 5;
    static constexpr int stackStep = 4;
    static constexpr int stackSteps = 4;
    static constexpr int maximumImageWidth = 320;

    struct Dragged {
        QList<FileNode> nodes;
        QPointer<FileTreeModel> model;
    };

    FileTreeDragOut();
    ~FileTreeDragOut();

    void hover(const FileNode& node, FileTreeModel& model, bool isHovering);
    QSet<QString> selectedPaths;
    const std::optional<Dragged>& dragged() const { return dragged_; }

    // Watches left presses, releases and moves while none is watched yet.
    void installMonitor();
    void cancel();
    // Whether the event started a drag; such an event goes no further.
    bool handle(QObject& receiver, QEvent& event);

    // The entries a press on the node drags: the selection when it holds the node and more.
    QList<FileNode> entries(const FileNode& pressed, const FileTreeModel& model) const;
    // What the drag carries: the files' URLs and, for the tree's own drops, their tree paths.
    static QMimeData* mimeData(const QList<FileNode>& nodes, FileTreeModel& model);
    static QImage dragImage(const FileNode& node, qreal scale);
    // How far along each axis the picture of the entry at the index lies.
    static int stackOffset(int index) { return stackStep * std::min(index, stackSteps); }

    // Runs a drag to its end; tests look at the drag instead.
    std::function<void(QDrag&)> runDrag;

private:
    struct Pressed {
        FileNode node;
        QPointer<FileTreeModel> model;
        QPoint position;  // global
        QPointer<QWidget> window;
    };
    bool beginDrag(const FileNode& node, FileTreeModel& model, QWidget& window);

    std::optional<Dragged> hovered_;
    std::optional<Pressed> pressed_;
    std::unique_ptr<Platform::LocalEventMonitor> monitor_;
    std::optional<Dragged> dragged_;
};
