// The file tree's ignore marks and name filter, both leaning on git where there is a repository.
#include "Files/FileTree/FileTreeModel.h"
#include "Platform/Files/FileNameBytes.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// NUL-separated paths, empty pieces dropped, each taken by its bytes.
QStringList nulSeparated(const QByteArray& output) {
    QStringList pieces;
    for (const QByteArray& piece : output.split('\0'))
        if (!piece.isEmpty()) pieces.append(Platform::decodedFileName(piece));
    return pieces;
}

}  // namespace

Platform::Task<> FileTreeModel::checkIgnored(QList<FileNode> nodes, QString folder) {
    if (isOutsideRepository_ || nodes.isEmpty() || isUnderIgnored(folder)) co_return;
    QByteArray input;
    // git reads each line as a pathspec: a leading ":" would be taken for magic it refuses.
    for (const FileNode& node : nodes)
        input += (node.path.startsWith(u':') ? "./" : "") + Platform::encodedFileName(node.path) + '\0';
    const QStringList arguments = {QStringLiteral("check-ignore"), QStringLiteral("-z"), QStringLiteral("--stdin")};
    const std::optional<GitRun> run = co_await Platform::awaited(
        executor_, host_->git(arguments, root_, ignoreCheckTimeout, input), std::optional<GitRun>());
    if (!run) co_return;
    if (run->status != 0 && run->status != 1) {
        // Below the root, git refuses the names of a folder reached through a symbolic link; the
        // marks stay as they are. Only the root's own entries say there is no repository.
        if (folder.isEmpty()) isOutsideRepository_ = true;
        co_return;
    }
    QSet<QString> updated = ignored_;
    for (const FileNode& node : nodes) updated.remove(node.path);
    for (const QString& path : nulSeparated(run->output)) updated.insert(path.startsWith(u"./") ? path.mid(2) : path);
    if (updated == ignored_) co_return;
    ignored_ = std::move(updated);
    emit changed();
}

bool FileTreeModel::isUnderIgnored(const QString& path) const {
    for (QString at = path; !at.isEmpty(); at = TreePath::parent(at))
        if (ignored_.contains(at)) return true;
    return false;
}

void FileTreeModel::setNameFilter(const QString& text) {
    if (text == nameFilter_) return;
    nameFilter_ = text;
    filterCollapsed_.clear();
    emit changed();
    if (hasFilterTerms() && !fileList_) loadFileList(Duration::zero());
}

QStringList FileTreeModel::filterTerms() const {
    static const QRegularExpression whitespace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList terms = nameFilter_.split(whitespace, Qt::SkipEmptyParts);
    for (QString& term : terms) term = term.toLower();
    return terms;
}

void FileTreeModel::loadFileList(Duration after) {
    const quint64 number = ++listTask_;
    Platform::launch(this, listingFiles(after, number));
}

Platform::Task<> FileTreeModel::listingFiles(Duration after, quint64 number) {
    if (after > Duration::zero()) co_await Platform::pause(executor_, after);
    if (number != listTask_) co_return;
    QStringList list = co_await listProjectFiles(number);
    if (number != listTask_) co_return;
    lowercasedList_.clear();
    lowercasedList_.reserve(list.size());
    for (const QString& path : list) lowercasedList_.append(path.toLower());
    ++listRevision_;
    if (fileList_ == list) co_return;
    fileList_ = std::move(list);
    emit changed();
}

Platform::Task<QStringList> FileTreeModel::listProjectFiles(quint64 number) {
    const QStringList arguments = {QStringLiteral("ls-files"), QStringLiteral("-z"), QStringLiteral("--cached"),
                                   QStringLiteral("--others"), QStringLiteral("--exclude-standard")};
    const std::optional<GitRun> run = co_await Platform::awaited(
        executor_, host_->git(arguments, root_, fileListTimeout, std::nullopt), std::optional<GitRun>());
    if (!run || run->status != 0) co_return co_await walkProjectFiles(number);
    QStringList files;
    QSet<QString> seen;
    for (const QString& path : nulSeparated(run->output))
        if (!seen.contains(path)) {
            seen.insert(path);
            files.append(path);
        }
    co_return files;
}

Platform::Task<QStringList> FileTreeModel::walkProjectFiles(quint64 number) {
    QStringList queue{QString()};
    QStringList files;
    for (qsizetype index = 0; files.size() < walkLimit && number == listTask_ && index < queue.size(); ++index) {
        const QString folder = queue[index];
        const auto listing = co_await Platform::awaited(executor_, host_->list(absolutePath(folder)),
                                                        std::optional<std::vector<DirectoryEntry>>());
        if (!listing) continue;
        for (const DirectoryEntry& entry : *listing) {
            if (alwaysHiddenNames().contains(entry.name)) continue;
            const QString path = TreePath::child(folder, entry.name);
            if (!entry.isDirectory)
                files.append(path);
            else if (!heavyFolderNames().contains(entry.name))
                queue.append(path);
        }
    }
    co_return files;
}

FileTreeModel::Matches FileTreeModel::matchingPaths() const {
    if (!fileList_) return {};
    const QStringList terms = filterTerms();
    if (terms.isEmpty()) return {};
    if (matchCache_ && matchCache_->terms == terms && matchCache_->revision == listRevision_)
        return matchCache_->matches;
    Matches matches;
    for (qsizetype i = 0; i < lowercasedList_.size(); ++i) {
        const QString& candidate = lowercasedList_[i];
        const bool matched =
            std::all_of(terms.begin(), terms.end(), [&](const QString& term) { return candidate.contains(term); });
        if (!matched) continue;
        if (matches.paths.size() == matchLimit) {
            matches.truncated = true;
            break;
        }
        matches.paths.append((*fileList_)[i]);
    }
    matchCache_ = MatchCache{terms, listRevision_, matches};
    return matches;
}

FileTreeModel::FilteredRows FileTreeModel::filteredRows() const {
    const Matches matches = matchingPaths();
    QHash<QString, QList<FileNode>> byParent;
    QSet<QString> seen;
    for (const QString& path : matches.paths) {
        const QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        QString previous;
        for (qsizetype k = 0; k < components.size(); ++k) {
            const QString prefix = TreePath::child(previous, components[k]);
            if (!seen.contains(prefix)) {
                seen.insert(prefix);
                byParent[previous].append({prefix, components[k], k + 1 < components.size()});
            }
            previous = prefix;
        }
    }
    FilteredRows result{{}, matches.truncated};
    const auto emitRows = [&](const auto& self, const QString& parent, int depth) -> void {
        QList<FileNode> nodes = byParent.value(parent);
        std::stable_sort(nodes.begin(), nodes.end(), nodeLess);
        for (const FileNode& node : nodes) {
            const bool open = node.isDirectory && !filterCollapsed_.contains(node.path);
            result.rows.append({node, depth, open, false, FileTreeRow::Contents::shown});
            if (open) self(self, node.path, depth + 1);
        }
    };
    emitRows(emitRows, QString(), 0);
    return result;
}

void FileTreeModel::toggleFilterFolder(const QString& folder) {
    if (!filterCollapsed_.remove(folder)) filterCollapsed_.insert(folder);
    emit changed();
}
