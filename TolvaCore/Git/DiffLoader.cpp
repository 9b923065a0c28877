/*
 * Runs git through the host and parses its text into file diffs on background threads. A single
 * file is first read with the whole file as context; when that output is too big and the reach is
 * bounded, git runs again with ordinary context and the text is cut. A working-tree file that git
 * fails to diff is read directly and shown as added, while a failed commit diff gives none. The
 * diff of all changes is capped as its last step.
 */
#include "TolvaCore/Git/DiffLoader.h"

#include "TolvaCore/Git/GitHistoryReader.h"
#include "TolvaCore/Git/GitText.h"

#include "Platform/Async/Background.h"

namespace DiffLoader {
namespace {

constexpr double fileTimeout = 20, commitTimeout = 30, allTimeout = 60;

// The "--" keeps a path from being taken for a revision, and the literal prefix turns off
// wildcards, so "a[1].txt" matches only itself. The original path goes along because git can pair
// a rename only when both sides are within the paths given.
QStringList literalPaths(const std::optional<QString>& originalPath, const QString& path) {
    QStringList paths{QStringLiteral("--")};
    if (originalPath) paths << QStringLiteral(":(literal)") + *originalPath;
    paths << QStringLiteral(":(literal)") + path;
    return paths;
}

// The user's git settings must not change the text the parser reads, so colors, external diff
// tools and text conversion are turned off. With the index refresh off, a diff does not write to
// the index.
QStringList diffStart() {
    return {QStringLiteral("-c"),
            QStringLiteral("diff.autoRefreshIndex=false"),
            QStringLiteral("diff"),
            QStringLiteral("--no-color"),
            QStringLiteral("--no-ext-diff"),
            QStringLiteral("--no-textconv"),
            QStringLiteral("--histogram"),
            QStringLiteral("-M")};
}

QStringList workingTreeArguments(const std::optional<QString>& originalPath, const QString& path, bool wholeFile) {
    QStringList arguments = diffStart();
    // A million lines of context puts the whole of a file up to that length into the diff, not
    // just the lines around its changes.
    if (wholeFile) arguments << QStringLiteral("-U1000000");
    return arguments + QStringList{QStringLiteral("HEAD")} + literalPaths(originalPath, path);
}

QStringList commitArguments(const QString& hash, const std::optional<QString>& parent, bool wholeFile,
                            const QStringList& paths) {
    // Git wants options before revisions and revisions before paths, so the base and the revisions
    // come apart and the further options go between them.
    const auto [base, revisions] = GitHistoryReader::diffArguments(hash, parent);
    QStringList arguments =
        base + QStringList{QStringLiteral("-p"), QStringLiteral("--histogram"), QStringLiteral("-M")};
    if (wholeFile) arguments << QStringLiteral("-U1000000");
    return arguments + revisions + paths;
}

// Against HEAD, the index alone, or the working tree against the index.
enum class Against { head, index, workingTree };

// Run in the project's folder.
QStringList allChangesArguments(Against against, const QString& prefix) {
    // For the working tree against the index nothing is added, as that is what a plain diff
    // compares.
    QStringList arguments = diffStart();
    if (against == Against::head) arguments << QStringLiteral("HEAD");
    if (against == Against::index) arguments << QStringLiteral("--cached");
    return arguments + GitText::projectPathspec(prefix);
}

// An output without files, as for a file with no difference, gives a diff without lines under the
// same path on both sides.
FileDiff firstOrEmpty(const QByteArray& output, const QString& path) {
    std::vector<FileDiff> files = UnifiedDiff::parse(QString::fromUtf8(output));
    if (files.empty()) return FileDiff{path, path, false, {}};
    return std::move(files.front());
}

// The hunks of a diff of ordinary context that end within the bound, the diff marked cut.
FileDiff firstHunks(const QByteArray& output, const QString& path) {
    // Cuts just after the last newline within the bound, so no line is split: with that newline at
    // offset 99, the first 100 bytes are kept. Without a newline in the bound the search gives -1,
    // the end is 0 and the diff has no lines.
    const qsizetype end =
        output.size() <= largeDiffBytes ? output.size() : output.lastIndexOf('\n', largeDiffBytes - 1) + 1;
    FileDiff diff = firstOrEmpty(output.first(end), path);
    diff.isCut = true;
    return diff;
}

// A whole file's diff is millions of lines at worst: read away from the main thread.
Platform::Task<std::optional<FileDiff>> parsedInBackground(QByteArray output, QString path, bool cut) {
    // The arguments are taken by value because the coroutine outlives the caller's statement, and
    // the output is moved on so that its megabytes are not copied.
    const QFuture<FileDiff> reading = Platform::inBackground([output = std::move(output), path, cut] {
        return cut ? firstHunks(output, path) : firstOrEmpty(output, path);
    });
    co_return co_await Platform::awaitedOrDropped(reading);
}

// A diff whose text git gave more of than a host holds.
FileDiff tooLarge(const QString& oldPath, const QString& path) { return FileDiff{oldPath, path, false, {}, true}; }

FileDiff addedFile(const QString& path, const FileRead& read) {
    if (!lineCount(read.data)) return FileDiff{std::nullopt, path, true, {}};
    // A read shorter than the file gives no lines at all, rather than a part that would look like
    // the whole.
    if (read.data.size() < read.size) return FileDiff{std::nullopt, path, false, {}, true};
    QString text = QString::fromUtf8(read.data);
    if (text.endsWith(u'\n')) text.chop(1);
    FileDiff diff{std::nullopt, path, false, {}};
    if (text.isEmpty()) return diff;
    int number = 0;
    for (const QString& line : text.split(u'\n'))
        diff.lines.push_back({DiffLine::Kind::added, std::nullopt, ++number, line});
    return diff;
}

// A run that gave no output is parsed as empty text, so the diff of all changes goes on with what
// the other run gave.
std::vector<FileDiff> parsed(const std::optional<QByteArray>& output) {
    return UnifiedDiff::parse(QString::fromUtf8(output.value_or(QByteArray())));
}

}  // namespace

Platform::Task<std::optional<FileDiff>> workingTreeDiff(QString path, std::optional<QString> originalPath,
                                                        bool untracked, QString root, QString prefix, Host host,
                                                        Reach reach) {
    if (untracked) co_return co_await untrackedDiff(path, root, host);
    // Named from the project's folder while both paths lie in it, else from the top.
    const std::optional<QString> named = GitText::inProject(path, prefix);
    const std::optional<QString> namedOriginal =
        originalPath ? GitText::inProject(*originalPath, prefix) : std::nullopt;
    // A file renamed into the project from elsewhere has an original path that can't be named from
    // the project's folder. Both paths are then given from the top, and git runs there.
    const bool inside = named && (!originalPath || namedOriginal);
    const auto arguments = [&](bool wholeFile) {
        return inside ? workingTreeArguments(namedOriginal, *named, wholeFile)
                      : workingTreeArguments(originalPath, path, wholeFile);
    };
    const QString directory = inside ? GitText::projectFolder(root, prefix) : root;
    std::optional<GitRun> run =
        co_await Platform::awaitedOrDropped(host->git(arguments(true), directory, fileTimeout, std::nullopt));
    if (!run) co_return std::nullopt;
    // Git also fails here when there is no HEAD to compare with, and the file is then shown as
    // new. A run whose output was cut is not judged by its exit, but handled below.
    if (!run->outputCut && !run->succeeded()) co_return co_await untrackedDiff(path, root, host);
    // An output of 3145728 bytes is over the bound of 2097152: a bounded reach runs git again,
    // while a whole reach parses it as it is.
    const bool cut = reach == Reach::bounded && (run->outputCut || run->output.size() > largeDiffBytes);
    if (cut) {
        // Frees the large first output before the second run is awaited, so the two are never held
        // together.
        run = std::nullopt;
        run = co_await Platform::awaitedOrDropped(host->git(arguments(false), directory, fileTimeout, std::nullopt));
        if (!run) co_return std::nullopt;
    }
    // Reached with a cut output when the reach is whole, or when even ordinary context was more
    // than the host holds.
    if (run->outputCut) co_return tooLarge(originalPath.value_or(path), path);
    if (!run->succeeded()) co_return co_await untrackedDiff(path, root, host);
    co_return co_await parsedInBackground(std::move(run->output), path, cut);
}

// Reads the file through the host without git, so it also serves as the fallback when a diff
// against HEAD fails. A file that can't be read gives none.
Platform::Task<std::optional<FileDiff>> untrackedDiff(QString path, QString root, Host host) {
    const std::optional<FileRead> read =
        co_await Platform::awaitedOrDropped(host->read(GitText::joined(root, path), newFileReadLimit));
    if (!read) co_return std::nullopt;
    const QFuture<FileDiff> reading = Platform::inBackground([path, read = *read] { return addedFile(path, read); });
    co_return co_await Platform::awaitedOrDropped(reading);
}

Platform::Task<std::optional<FileDiff>> commitFileDiff(QString hash, std::optional<QString> parent, QString path,
                                                       std::optional<QString> originalPath, QString root, Host host,
                                                       Reach reach) {
    // Paths are given from the top and git runs there, so no project prefix is needed as it is for
    // the working tree.
    const auto arguments = [&](bool wholeFile) {
        return commitArguments(hash, parent, wholeFile, literalPaths(originalPath, path));
    };
    std::optional<GitRun> run =
        co_await Platform::awaitedOrDropped(host->git(arguments(true), root, fileTimeout, std::nullopt));
    const bool cut = run && reach == Reach::bounded && (run->outputCut || run->output.size() > largeDiffBytes);
    if (cut) {
        run = std::nullopt;
        run = co_await Platform::awaitedOrDropped(host->git(arguments(false), root, fileTimeout, std::nullopt));
    }
    // The cut is tested before success, so a cut run shows as too large whatever its exit, and
    // only a complete run that failed gives none.
    if (run && run->outputCut) co_return tooLarge(originalPath.value_or(path), path);
    if (!run || !run->succeeded()) co_return std::nullopt;
    co_return co_await parsedInBackground(std::move(run->output), path, cut);
}

Platform::Task<std::optional<std::vector<FileDiff>>> commitDiff(QString hash, std::optional<QString> parent,
                                                                QString path, int limit, QString root, Host host) {
    const std::optional<QByteArray> output = co_await Platform::awaitedOrDropped(
        host->runGit(commitArguments(hash, parent, false, GitHistoryReader::pathspec(path)), root, commitTimeout));
    if (!output) co_return std::nullopt;
    const QFuture<std::vector<FileDiff>> reading = Platform::inBackground([output] { return parsed(output); });
    std::vector<FileDiff> files = co_await Platform::awaitedOrDropped(reading);
    // A negative limit counts as 0; cast to an unsigned size as it is, -1 would be a huge number
    // and let everything through. The commit is parsed whole before the list is shortened.
    if (files.size() > std::size_t(std::max(limit, 0))) files.resize(std::max(limit, 0));
    co_return files;
}

Platform::Task<CombinedDiff> allChanges(QString root, GitChanges changes, Host host) {
    const QString folder = GitText::projectFolder(root, changes.prefix);
    std::vector<FileDiff> files;
    if (changes.tracking.hasCommits) {
        const std::optional<QByteArray> output = co_await Platform::awaitedOrDropped(
            host->runGit(allChangesArguments(Against::head, changes.prefix), folder, allTimeout));
        const QFuture<std::vector<FileDiff>> reading = Platform::inBackground([output] { return parsed(output); });
        files = co_await Platform::awaitedOrDropped(reading);
    } else {
        // Without commits there is no HEAD: the index and the working tree, side by side.
        QFuture<std::optional<QByteArray>> staged =
            host->runGit(allChangesArguments(Against::index, changes.prefix), folder, allTimeout);
        QFuture<std::optional<QByteArray>> unstaged =
            host->runGit(allChangesArguments(Against::workingTree, changes.prefix), folder, allTimeout);
        const std::optional<QByteArray> stagedOutput = co_await Platform::awaitedOrDropped(staged);
        const std::optional<QByteArray> unstagedOutput = co_await Platform::awaitedOrDropped(unstaged);
        const QFuture<std::vector<FileDiff>> readingStaged =
            Platform::inBackground([stagedOutput] { return parsed(stagedOutput); });
        files = co_await Platform::awaitedOrDropped(readingStaged);
        const QFuture<std::vector<FileDiff>> readingUnstaged =
            Platform::inBackground([unstagedOutput] { return parsed(unstagedOutput); });
        std::vector<FileDiff> more = co_await Platform::awaitedOrDropped(readingUnstaged);
        // Staged diffs come first. A file added to the index and then edited again is in both
        // lists, and so appears twice.
        files.insert(files.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    co_return combine(std::move(files), lineLimit, fileLineLimit);
}

// The total is checked before a file is added, so the last one kept may pass the limit. With
// limits of 10000 and 2000, six files of 3000 lines give five files cut to 2000 lines each, and
// the sixth is counted as omitted. Once the limit is reached, even files without lines are left
// out.
CombinedDiff combine(std::vector<FileDiff> files, int lineLimit, int fileLineLimit) {
    CombinedDiff combined;
    qsizetype running = 0;
    for (FileDiff& file : files) {
        if (running >= lineLimit) {
            ++combined.omitted;
            continue;
        }
        if (file.lines.size() > fileLineLimit) {
            file.lines.resize(fileLineLimit);
            combined.truncated.insert(file.path());
        }
        // The path and the line count must be read before the file is moved into the result.
        running += file.lines.size();
        combined.diffs.push_back(std::move(file));
    }
    return combined;
}

}  // namespace DiffLoader
