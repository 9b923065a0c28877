/*
 * Supplies what every workspace host shares: the defaults for operations a host doesn't override,
 * and small helpers for git errors, transfer speed, line counts and copy names. Defaults answer
 * with a future that is already finished, holding either none or an error sentence, so callers
 * need no separate check for support. Line counting is the exception: it is built on the host's
 * own `read` and runs as a task owned by the host. Likewise, `runGit` and `gitOperation` both come
 * down to the host's `git`.
 */
#include "TolvaCore/Git/WorkspaceHost.h"

#include "Platform/Async/FutureWatch.h"
#include "Platform/Async/MainTask.h"
#include "TolvaCore/Git/GitText.h"

#include <algorithm>

namespace {

template <class T>
QFuture<WorkspaceHost::Result<T>> unsupported(const char* message) {
    return Platform::finished(WorkspaceHost::Result<T>(std::unexpected(FileTransferError{QString::fromUtf8(message)})));
}

// The paths are taken by value because the coroutine's frame must own them: it is still running
// after the caller's list may be gone. Files are read one at a time, so at most one file's
// contents is held here.
Platform::Task<QHash<QString, qint64>> countLines(WorkspaceHost* host, QStringList paths, qint64 limit) {
    QHash<QString, qint64> counts;
    for (const QString& path : paths) {
        const std::optional<FileRead> read = co_await Platform::awaitedOrDropped(host->read(path, limit));
        // With a limit of 100, a file of 250 bytes comes back as 100 bytes with size 250. Counting
        // that part would give a wrong number, so the path is left out.
        if (!read || read->data.size() < read->size) continue;
        if (const std::optional<qint64> count = lineCount(read->data)) counts.insert(path, *count);
    }
    co_return counts;
}

}  // namespace

FileTransferError FileTransferError::notFileOrFolder(const QString& name) {
    return {QStringLiteral("\u201C%1\u201D isn't a file or a folder, so it can't be copied.").arg(name)};
}

QString GitRun::failureText() const {
    // Some git commands explain a failure on standard output, so that is used when the error holds
    // nothing but white space.
    const QString source = error.trimmed().isEmpty() ? QString::fromUtf8(output) : error;
    QStringList kept;
    for (const QString& line : GitText::nonEmptyLines(source)) {
        QString trimmed = GitText::trimmedOfSpacesAndTabs(line);
        // Trimming comes first, so an indented hint is recognized too. Hints are dropped before
        // the limit is applied and take no place among the 12 lines.
        if (!trimmed.isEmpty() && !trimmed.startsWith(u"hint:")) kept.append(std::move(trimmed));
    }
    const qsizetype lineLimit = 12;
    // Keeps the end: of 15 lines the first 3 go.
    if (kept.size() > lineLimit) kept = kept.mid(kept.size() - lineLimit);
    return kept.join(u'\n');
}

size_t qHash(const DirectoryEntry& entry, size_t seed) {
    return qHashMulti(seed, entry.name, entry.isDirectory, entry.size.value_or(-1), entry.size.has_value(),
                      entry.modified.value_or(QDateTime()), entry.modified.has_value());
}

// Samples must come in time order, since `bytesPerSecond` takes the first as the oldest and the
// last as the newest. `bytes` is the total so far, not the amount since the last call. A sample
// exactly 3 seconds old still stays.
void TransferRate::record(qint64 bytes, Clock::time_point at) {
    samples.emplace_back(at, bytes);
    std::erase_if(samples, [&](const auto& sample) { return at - sample.first > window; });
}

std::optional<double> TransferRate::bytesPerSecond() const {
    if (samples.empty()) return std::nullopt;
    const auto& [firstTime, firstBytes] = samples.front();
    const auto& [lastTime, lastBytes] = samples.back();
    const double span = std::chrono::duration<double>(lastTime - firstTime).count();
    // 1000 bytes at 0 s and 5000 at 2 s give 2000 per second. A single sample, as after a pause
    // longer than the window, has a span of 0 and ends here, so the division never sees 0.
    if (span < 0.5 || lastBytes < firstBytes) return std::nullopt;
    return double(lastBytes - firstBytes) / span;
}

std::optional<qint64> lineCount(QByteArrayView data) {
    const qsizetype binaryWindow = 8192;
    if (data.first(std::min(data.size(), binaryWindow)).contains('\0')) return std::nullopt;
    const qint64 feeds = std::count(data.begin(), data.end(), '\n');
    // "a\nb" has one feed and two lines, "a\n" one feed and one line, empty data none. The
    // emptiness test must come first, as `back` needs at least one byte.
    return data.isEmpty() || data.back() == '\n' ? feeds : feeds + 1;
}

QFuture<std::optional<GitRun>> WorkspaceGit::gitOperation(const QStringList& arguments, const QString& directory,
                                                          double timeout, const std::optional<QByteArray>& input) {
    return git(arguments, directory, timeout, input);
}

// The default is a null pointer, so a caller must test it before use.
std::shared_ptr<GitStream> WorkspaceGit::gitStream(const QStringList&, const QString&) { return nullptr; }

QFuture<std::optional<QByteArray>> WorkspaceGit::runGit(const QStringList& arguments, const QString& directory,
                                                        double timeout) {
    return Platform::mapped(git(arguments, directory, timeout, std::nullopt),
                            [](const std::optional<GitRun>& run) -> std::optional<QByteArray> {
                                // A git that couldn't run, a non-zero status and an output cut at
                                // the host's limit all become none here; a caller that needs to
                                // tell them apart or show the error must use `git`.
                                if (!run || !run->succeeded()) return std::nullopt;
                                return run->output;
                            });
}

QFuture<QHash<QString, qint64>> WorkspaceHost::lineCounts(const QStringList& paths, qint64 limit) {
    return readLineCounts(paths, limit);
}

// Not virtual, so a host that overrides `lineCounts` can still fall back on it for some paths.
QFuture<QHash<QString, qint64>> WorkspaceHost::readLineCounts(const QStringList& paths, qint64 limit) {
    // `countLines` holds a bare pointer to this host, so its task is tied to an object that is a
    // member of the host.
    return Platform::launch(&tasks_.object, countLines(this, paths, limit));
}

QFuture<std::optional<QString>> WorkspaceHost::stamp(const QString&) {
    return Platform::finished(std::optional<QString>());
}

QFuture<std::optional<QHash<QString, QByteArray>>> WorkspaceHost::fileMarks(const QStringList&) {
    return Platform::finished(std::optional<QHash<QString, QByteArray>>());
}

QFuture<std::optional<QByteArray>> WorkspaceHost::tail(const QString&, qint64) {
    return Platform::finished(std::optional<QByteArray>());
}

QFuture<WorkspaceHost::Result<void>> WorkspaceHost::write(const QString&, const QByteArray&) {
    return unsupported<void>("Saving files isn't supported here.");
}

QFuture<WorkspaceHost::Result<QStringList>> WorkspaceHost::upload(const QStringList&, const QString&, Progress) {
    return unsupported<QStringList>("Uploading isn't supported here.");
}

QFuture<WorkspaceHost::Result<QString>> WorkspaceHost::download(const QString&, const QString&, Progress) {
    return unsupported<QString>("Downloading isn't supported here.");
}

QFuture<WorkspaceHost::Result<bool>> WorkspaceHost::remove(const QString&) {
    return unsupported<bool>("Deleting isn't supported here.");
}

QFuture<WorkspaceHost::Result<void>> WorkspaceHost::create(const QString&, bool) {
    return unsupported<void>("Creating files isn't supported here.");
}

QFuture<WorkspaceHost::Result<void>> WorkspaceHost::move(const QString&, const QString&) {
    return unsupported<void>("Moving files isn't supported here.");
}

// Passes a handler that does nothing instead of an empty function, which would throw when called;
// an override can report progress without testing for one.
QFuture<WorkspaceHost::Result<QStringList>> WorkspaceHost::upload(const QStringList& localFiles,
                                                                  const QString& directory) {
    return upload(localFiles, directory, [](TransferProgress) {});
}

QFuture<WorkspaceHost::Result<QString>> WorkspaceHost::download(const QString& path, const QString& destination) {
    return download(path, destination, [](TransferProgress) {});
}

namespace CopyName {

QString make(const QString& name, bool isDirectory, const std::function<bool(const QString&)>& exists) {
    if (!exists(name)) return name;
    // A dot at index 0 doesn't start an extension, so ".env" becomes ".env copy". Only the last
    // dot counts: "a.tar.gz" gives "a.tar copy.gz", while a folder "v1.2" gives "v1.2 copy".
    const qsizetype dot = isDirectory ? -1 : name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    QString candidate = stem + QStringLiteral(" copy") + extension;
    // Numbering starts at 2 because the plain " copy" is the first. The loop ends only when
    // `exists` says no, so `exists` must be false for some candidate.
    for (int number = 2; exists(candidate); ++number)
        candidate = stem + QStringLiteral(" copy %1").arg(number) + extension;
    return candidate;
}

}  // namespace CopyName
