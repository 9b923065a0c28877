#pragma once

#include <QHashFunctions>
#include <QString>

// One entry of a folder of a file tree. Tree paths are relative to the tree's root, with "/"
// between components and "" for the root itself.
struct FileNode {
    QString path;
    QString name;
    bool isDirectory = false;
    friend bool operator==(const FileNode&, const FileNode&) = default;
};
inline size_t qHash(const FileNode& node, size_t seed = 0) {
    return qHashMulti(seed, node.path, node.name, node.isDirectory);
}

// One visible line of a file tree.
struct FileTreeRow {
    // What an open folder shows below its row.
    enum class Contents { shown, loading, unreadable };

    FileNode node;
    int depth = 0;
    bool isExpanded = false;
    bool isIgnored = false;
    Contents contents = Contents::shown;
    friend bool operator==(const FileTreeRow&, const FileTreeRow&) = default;
};

namespace TreePath {
// The folder holding the entry: "" for an entry directly under the root.
inline QString parent(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}
// The entry of that name in the folder.
inline QString child(const QString& folder, const QString& name) {
    return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}
// The path is the folder itself or lies inside it.
inline bool isWithin(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}
}  // namespace TreePath
