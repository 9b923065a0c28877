// The file tree's ignore marks and name filter, both leaning on git where there is a repository.
#include "Files/FileTree/FileTreeModel.h"
#include "Platform/Async/Background.h"
#include "Platform/Files/FileNameBytes.h"

#include <QRegularExpression>

#include <algorithm>
#include <functional>

namespace {

// NUL-separated paths, empty pieces dropped, each taken by its bytes.
QStringList nulSeparated(const QByteArray& output) {
    QStringList pieces;
    // Under -z git ends each path with a NUL, so the split leaves an empty piece after the last
    // path.
    for (const QByteArray& piece : output.split('\0'))
        if (!piece.isEmpty()) pieces.append(Platform::decodedFileName(piece));
    return pieces;
}

// The paths git listed, a later duplicate of one left out.
QStringList distinctPaths(const QByteArray& output) {
    QStringList files;
    QSet<QString> seen;
    // git can name a path more than once, as it does for a file with unresolved merge stages in
    // the index.
    for (const QString& path : nulSeparated(output))
        if (!seen.contains(path)) {
            seen.insert(path);
            files.append(path);
        }
    return files;
}

// The list as it is matched, and whether it is the one stored already.
struct PreparedList {
    QStringList lowercased;
    bool isStored = false;
};

PreparedList prepare(const QStringList& list, const std::optional<QStringList>& stored) {
    PreparedList made;
    made.lowercased.reserve(list.size());
    for (const QString& path : list) made.lowercased.append(path.toLower());
    // A missing stored list equals no list, so a first list counts as new even when it is empty.
    made.isStored = stored == list;
    return made;
}

// The paths of the list whose lower case holds every term, at most `limit` of them; none once
// `stop` says the matching was overtaken.
FileTreeModel::Matches matched(const QStringList& list, const QStringList& lowercased, const QStringList& terms,
                               qsizetype limit, const std::function<bool()>& stop) {
    FileTreeModel::Matches matches;
    for (qsizetype i = 0; i < lowercased.size(); ++i) {
        // Index 0 is checked too, so a match overtaken before it began ends without looking at a
        // path.
        if (i % 4096 == 0 && stop && stop()) return {};
        const QString& candidate = lowercased[i];
        // Terms may stand anywhere in the path and in any order: "main src" finds "src/Main.cpp".
        // No terms at all would match every path, which the callers rule out beforehand.
        const bool all =
            std::all_of(terms.begin(), terms.end(), [&](const QString& term) { return candidate.contains(term); });
        if (!all) continue;
        // The limit is tested only when a further match turns up, so exactly 2000 matches are
        // complete and the 2001st marks the result as truncated.
        if (matches.paths.size() == limit) {
            matches.truncated = true;
            break;
        }
        matches.paths.append(list[i]);
    }
    return matches;
}

}  // namespace

Platform::Task<> FileTreeModel::checkIgnored(QList<FileNode> nodes, QString folder) {
    // What lies under an ignored folder inherits its mark in appendRows(), so git is asked nothing
    // about it.
    if (isOutsideRepository_ || nodes.isEmpty() || isUnderIgnored(folder)) co_return;
    QByteArray input;
    // git reads each line as a pathspec: a leading ":" would be taken for magic it refuses.
    for (const FileNode& node : nodes)
        input += (node.path.startsWith(u':') ? "./" : "") + Platform::encodedFileName(node.path) + '\0';
    // -z covers the names read from stdin as well as those printed, so a name with a line break in
    // it stays whole.
    const QStringList arguments = {QStringLiteral("check-ignore"), QStringLiteral("-z"), QStringLiteral("--stdin")};
    const std::optional<GitRun> run = co_await Platform::awaited(
        executor_, host_->git(arguments, root_, ignoreCheckTimeout, input), std::optional<GitRun>());
    if (!run) co_return;
    // check-ignore ends with 0 when some path is ignored and 1 when none is; the latter goes on
    // with an empty output and so clears old marks.
    if (run->status != 0 && run->status != 1) {
        // Below the root, git refuses the names of a folder reached through a symbolic link; the
        // marks stay as they are. Only the root's own entries say there is no repository.
        if (folder.isEmpty()) isOutsideRepository_ = true;
        co_return;
    }
    // The copy is taken after the wait, so marks stored meanwhile for other folders survive. Only
    // the nodes asked about are replaced: marks {a, b/x}, asked about a and c, answered c, become
    // {b/x, c}.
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
    // Folders closed by hand belong to the old text; a new filter starts with its folders open.
    filterCollapsed_.clear();
    matchAwayFromMainThread();
    emit changed();
    if (hasFilterTerms() && !fileList_) loadFileList(Duration::zero());
}

// Lower-cased to suit lowercasedList_: " Foo  bar" gives "foo" and "bar". A text of blanks gives
// no terms and so counts as no filter.
QStringList FileTreeModel::filterTerms() const {
    static const QRegularExpression whitespace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList terms = nameFilter_.split(whitespace, Qt::SkipEmptyParts);
    for (QString& term : terms) term = term.toLower();
    return terms;
}

void FileTreeModel::loadFileList(Duration after) {
    // The new number overtakes a listing still under way, which notices it after its next wait.
    const quint64 number = ++listTask_;
    Platform::launch(this, listingFiles(after, number));
}

Platform::Task<> FileTreeModel::listingFiles(Duration after, quint64 number) {
    if (after > Duration::zero()) co_await Platform::pause(executor_, after);
    // Changes that follow each other within the delay end here, so a burst of them costs one
    // listing.
    if (number != listTask_) co_return;
    QStringList list = co_await listProjectFiles(number);
    // Also drops the partial list of a walk that stopped because it was overtaken.
    if (number != listTask_) co_return;
    std::optional<PreparedList> prepared;
    if (list.size() <= mainThreadMatchLimit) {
        prepared = prepare(list, fileList_);
    } else {
        // A list of a million paths is lower-cased and compared away from the main thread.
        const QFuture<std::optional<PreparedList>> preparing =
            Platform::inBackground([list, stored = fileList_] { return std::optional(prepare(list, stored)); });
        prepared = co_await Platform::awaited(executor_, preparing, std::optional<PreparedList>());
        if (!prepared || number != listTask_) co_return;
    }
    // Both lists are replaced without a wait in between, as matched() pairs them by index. The
    // revision goes up before the new match starts, because matching() records it to tell whether
    // its result still fits.
    Platform::letGoInBackground(std::exchange(lowercasedList_, std::move(prepared->lowercased)));
    ++listRevision_;
    if (!prepared->isStored) Platform::letGoInBackground(std::exchange(fileList_, std::move(list)));
    matchAwayFromMainThread();
    if (!prepared->isStored) emit changed();
}

Platform::Task<QStringList> FileTreeModel::listProjectFiles(quint64 number) {
    const QStringList arguments = {QStringLiteral("ls-files"), QStringLiteral("-z"), QStringLiteral("--cached"),
                                   QStringLiteral("--others"), QStringLiteral("--exclude-standard")};
    const std::optional<GitRun> run = co_await Platform::awaited(
        executor_, host_->git(arguments, root_, fileListTimeout, std::nullopt), std::optional<GitRun>());
    if (!run || run->status != 0) co_return co_await walkProjectFiles(number);
    if (run->output.size() <= mainThreadListBytes) co_return distinctPaths(run->output);
    // A million paths are split away from the main thread.
    const QFuture<QStringList> splitting =
        Platform::inBackground([output = run->output] { return distinctPaths(output); });
    QStringList files = co_await Platform::awaited(executor_, splitting, QStringList());
    co_return files;
}

// Goes breadth first: folders found join the end of the queue while the index moves on, starting
// with the empty path of the root.
Platform::Task<QStringList> FileTreeModel::walkProjectFiles(quint64 number) {
    QStringList queue{QString()};
    QStringList files;
    // The limit is checked between folders, so the result can pass it: at 19,990 files a folder of
    // 100 still adds all of them.
    for (qsizetype index = 0; files.size() < walkLimit && number == listTask_ && index < queue.size(); ++index) {
        const QString folder = queue[index];
        const auto listing = co_await Platform::awaited(executor_, host_->list(absolutePath(folder)),
                                                        std::optional<std::vector<DirectoryEntry>>());
        if (!listing) continue;
        for (const DirectoryEntry& entry : *listing) {
            if (alwaysHiddenNames().contains(entry.name)) continue;
            const QString path = TreePath::child(folder, entry.name);
            // A heavy name bars only folders; a file called "build" is listed.
            if (!entry.isDirectory)
                files.append(path);
            else if (!heavyFolderNames().contains(entry.name))
                queue.append(path);
        }
    }
    co_return files;
}

bool FileTreeModel::matchesAreCurrent(const QStringList& terms) const {
    return matchCache_ && matchCache_->terms == terms && matchCache_->revision == listRevision_;
}

FileTreeModel::Matches FileTreeModel::matchingPaths() const {
    if (!fileList_) return {};
    const QStringList terms = filterTerms();
    if (terms.isEmpty()) return {};
    if (matchesAreCurrent(terms)) return matchCache_->matches;
    if (fileList_->size() > mainThreadMatchLimit) return matchCache_ ? matchCache_->matches : Matches();
    matchCache_ = MatchCache{terms, listRevision_, matched(*fileList_, lowercasedList_, terms, matchLimit, {})};
    return matchCache_->matches;
}

bool FileTreeModel::isMatching() const {
    const QStringList terms = filterTerms();
    return fileList_ && !terms.isEmpty() && fileList_->size() > mainThreadMatchLimit && !matchesAreCurrent(terms);
}

void FileTreeModel::matchAwayFromMainThread() {
    // Whatever runs is overtaken.
    const quint64 number = ++*matchTask_;
    // The number has gone up even when nothing is started here, so clearing the filter also stops
    // a running match.
    if (isMatching()) Platform::launch(this, matching(filterTerms(), number));
}

Platform::Task<> FileTreeModel::matching(QStringList terms, quint64 number) {
    const qint64 revision = listRevision_;
    // The background thread reads this shared counter and copies of the lists, not the model,
    // which may change meanwhile.
    const std::shared_ptr<std::atomic<quint64>> latest = matchTask_;
    const QFuture<std::optional<Matches>> matching =
        Platform::inBackground([list = *fileList_, lowercased = lowercasedList_, terms, latest, number] {
            // A stopped match returns an empty result that looks like no matches, so the number is
            // compared again after the wait.
            return std::optional(matched(list, lowercased, terms, matchLimit, [&] { return *latest != number; }));
        });
    std::optional<Matches> found = co_await Platform::awaited(executor_, matching, std::optional<Matches>());
    // An overtaken match is dropped.
    if (!found || number != *matchTask_ || revision != listRevision_) co_return;
    matchCache_ = MatchCache{std::move(terms), revision, std::move(*found)};
    emit changed();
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
                // Every component but the last is a folder: "a/b.txt" and "a/c.txt" put folder "a"
                // under the root once, and both files under "a".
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
            // Under a filter folders are open unless closed by hand. This is kept apart from
            // expanded_, so filtering leaves the open folders of the unfiltered tree as they were.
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
