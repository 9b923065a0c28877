// Creating, renaming, moving and deleting entries of a file tree through its host.
#include "Files/FileTree/FileTreeModel.h"

#include <QCoreApplication>

#include <algorithm>

void FileTreeModel::setEditing(std::optional<FileTreeEdit> edit) {
    if (edit == editing_) return;
    editing_ = std::move(edit);
    emit changed();
}

// The folder is toggled only when closed, because toggling an open one would close it and hide the
// place of the new entry.
void FileTreeModel::beginCreate(const QString& folder, bool isFolder) {
    setNameFilter(QString());
    if (!folder.isEmpty() && !expanded_.contains(folder)) toggle(folder);
    setEditing(FileTreeEdit::create(folder, isFolder));
}

void FileTreeModel::beginRename(const FileNode& node) { setEditing(FileTreeEdit::rename(node)); }

void FileTreeModel::cancelEdit() { setEditing(std::nullopt); }

// With slashes allowed, "a/b" passes, but "a//b", "a/../b" and "/a" don't. An empty name fails
// too, since splitting it gives one empty piece.
bool FileTreeModel::isValidName(const QString& name, bool allowsSlash) {
    if (name.contains(QLatin1Char('\n'))) return false;
    if (name.contains(QChar(0)) || name.startsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('/'))) return false;
    const QStringList pieces = name.split(QLatin1Char('/'));
    if (pieces.size() > 1 && !allowsSlash) return false;
    return std::none_of(pieces.begin(), pieces.end(), [](const QString& piece) {
        return piece.isEmpty() || piece == QStringLiteral(".") || piece == QStringLiteral("..");
    });
}

Platform::Task<std::optional<FileNode>> FileTreeModel::commitEdit(QString text) {
    if (!editing_) co_return std::nullopt;
    const FileTreeEdit edit = *editing_;
    // The edit is copied and cleared before the first wait, so a second commit while the host
    // still works finds nothing to do.
    setEditing(std::nullopt);
    const QString name = text.trimmed();
    if (edit.kind == FileTreeEdit::Kind::create) co_return co_await creating(edit, name);
    co_return co_await renaming(edit.node, name);
}

namespace {
QString invalidNameMessage(const QString& name) {
    return QCoreApplication::translate("FileTreeModel", "“%1” isn't a valid name.").arg(name);
}
}  // namespace

// The name may hold slashes: "a/b/c.txt" under "src" becomes "src/a/b/c.txt". An empty name ends
// the edit silently, an invalid one with a message.
Platform::Task<std::optional<FileNode>> FileTreeModel::creating(FileTreeEdit edit, QString name) {
    if (name.isEmpty()) co_return std::nullopt;
    if (!isValidName(name, true)) {
        showFailure(invalidNameMessage(name));
        co_return std::nullopt;
    }
    const QString path = TreePath::child(edit.parent, name);
    const auto created =
        co_await Platform::awaited(executor_, host_->create(absolutePath(path), edit.isDirectory), unfinished<void>());
    if (!created) {
        showFailure(created.error().message);
        // Loaded after a failure as well, so the tree shows what the host really has there.
        co_await load(edit.parent);
        co_return std::nullopt;
    }
    // The folders made on the way show open.
    const QStringList components = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList opened;
    QString prefix = edit.parent;
    // Stops before the last piece, which is the new entry itself. For "a/b/c.txt" under "src" it
    // opens "src/a" and then "src/a/b".
    for (qsizetype i = 0; i + 1 < components.size(); ++i) {
        prefix = TreePath::child(prefix, components[i]);
        opened.append(prefix);
        expanded_.insert(prefix);
    }
    if (!opened.isEmpty()) emit changed();
    // Listings are loaded from the top down, each folder after the one that holds it.
    co_await load(edit.parent);
    for (const QString& folder : opened) co_await load(folder);
    co_return FileNode{path, path.section(QLatin1Char('/'), -1), edit.isDirectory};
}

// An empty or unchanged name counts as a cancel. Slashes are refused, so a rename can't move the
// entry to another folder. The open folders are renamed only after the host has agreed, which
// leaves the tree as it was on failure.
Platform::Task<std::optional<FileNode>> FileTreeModel::renaming(FileNode node, QString name) {
    if (name.isEmpty() || name == node.name) co_return std::nullopt;
    if (!isValidName(name, false)) {
        showFailure(invalidNameMessage(name));
        co_return std::nullopt;
    }
    const QString parent = TreePath::parent(node.path);
    const QString path = TreePath::child(parent, name);
    if (!co_await movedOnHost(node.path, path)) co_return std::nullopt;
    const QStringList opened = remapExpanded(node.path, path);
    co_await load(parent);
    co_await loadOpened(opened);
    co_return FileNode{path, name, node.isDirectory};
}

Platform::Task<bool> FileTreeModel::movedOnHost(QString from, QString to) {
    const auto moved =
        co_await Platform::awaited(executor_, host_->move(absolutePath(from), absolutePath(to)), unfinished<void>());
    if (!moved) showFailure(moved.error().message);
    co_return moved.has_value();
}

// Carries open folders over to a new path and returns their new paths: moving "src" to "lib" turns
// "src/a" into "lib/a". The affected folders are collected first, because removing them during the
// loop would disturb the iteration over the set.
QStringList FileTreeModel::remapExpanded(const QString& from, const QString& to) {
    QStringList moved;
    for (const QString& folder : expanded_)
        if (TreePath::isWithin(folder, from)) moved.append(folder);
    if (moved.isEmpty()) return {};
    for (const QString& folder : moved) expanded_.remove(folder);
    QStringList opened;
    for (const QString& folder : moved) opened.append(to + folder.mid(from.size()));
    for (const QString& folder : opened) expanded_.insert(folder);
    emit changed();
    // Sorting puts a folder before those inside it, so loadOpened lists parents first.
    std::sort(opened.begin(), opened.end());
    return opened;
}

// The open folders under a new name have no listing there yet; no report of their own
// would ever bring one (changes are only noted for listed folders), so they are listed now.
Platform::Task<> FileTreeModel::loadOpened(QStringList folders) {
    for (const QString& folder : folders) co_await load(folder);
}

// Refuses a move that would change nothing and one that would put a folder inside itself, such as
// "a" into "a/b". A clash of names isn't tested here.
bool FileTreeModel::canMove(const FileNode& node, const QString& folder) const {
    if (folder == TreePath::parent(node.path)) return false;
    if (!node.isDirectory) return true;
    return !TreePath::isWithin(folder, node.path);
}

Platform::Task<std::optional<FileNode>> FileTreeModel::move(FileNode node, QString folder) {
    // Checked again here, since moves of several entries run in turn and this one may start long
    // after the drop was accepted.
    if (!canMove(node, folder)) co_return std::nullopt;
    const QString parent = TreePath::parent(node.path);
    const QString path = TreePath::child(folder, node.name);
    if (!co_await movedOnHost(node.path, path)) co_return std::nullopt;
    const QStringList opened = remapExpanded(node.path, path);
    if (!folder.isEmpty() && !expanded_.contains(folder)) {
        expanded_.insert(folder);
        emit changed();
    }
    // Both ends change: the old parent loses the entry and the target gains it.
    co_await load(parent);
    co_await load(folder);
    co_await loadOpened(opened);
    co_return FileNode{path, node.name, node.isDirectory};
}

void FileTreeModel::remove(const QList<FileNode>& nodes) {
    // Entries inside a folder that is also being deleted are left out, as they go with it and a
    // second request for them would come too late.
    QList<FileNode> items = transferItems(nodes);
    // An empty path is the root of the tree, which must not be deleted.
    items.removeIf([](const FileNode& node) { return node.path.isEmpty(); });
    if (items.isEmpty()) return;
    Platform::launch(this, removing(std::move(items)));
}

Platform::Task<> FileTreeModel::removing(QList<FileNode> nodes) {
    std::optional<QString> firstFailure;
    for (const FileNode& node : nodes) {
        const auto removed =
            co_await Platform::awaited(executor_, host_->remove(absolutePath(node.path)), unfinished<bool>());
        if (removed) {
            // True only if the folder was open, so deleting files or closed folders emits nothing
            // here.
            if (expanded_.remove(node.path)) emit changed();
        } else if (!firstFailure) {
            // The remaining entries are still tried after a failure. If the second and fourth of
            // five fail, three are deleted and the second's message is shown.
            firstFailure = removed.error().message;
        }
    }
    if (firstFailure) showFailure(*firstFailure);
    // A set, so that a parent of several deleted entries is loaded once. It runs after failures
    // too.
    QSet<QString> parents;
    for (const FileNode& node : nodes) parents.insert(TreePath::parent(node.path));
    for (const QString& parent : parents) co_await load(parent);
}

// Shows an error of an edit in the transfer bar by beginning a transfer that has already failed.
// Ending it at once sets the same state, which emits nothing more, but starts the timer that hides
// the message.
void FileTreeModel::showFailure(const QString& message) {
    const FileTransfer failure = FileTransfer::failed(message);
    finishTransfer(beginTransfer(failure), failure);
}
