/*
 * Each operation here packs its arguments as lines of standard input, hands them with one of the
 * SSHCommand scripts to run, and turns the exit status and output into the caller's type in a
 * synchronous continuation. The scripts split their input at line feeds, so the operations that
 * send lines themselves turn away a path holding one before anything is sent; lineCounts leaves
 * such a path out. Uploads and downloads take another way, through RemoteTransfers. The connection
 * is looked up anew for every operation, so the only state kept between calls is that lookup. The
 * statuses tested here and the exits in the scripts must change together.
 */
#include "Remote/RemoteWorkspaceHost.h"

#include "Platform/Async/FutureWatch.h"
#include "Remote/RemoteTransfers.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

QString tr(const char* text) { return QCoreApplication::translate("RemoteWorkspaceHost", text); }

using Outcome = std::optional<SSHRunner::Result>;

// A line feed inside an argument would reach the script as two arguments and shift all that
// follow.
bool anyLineFeed(const QStringList& texts) {
    return std::any_of(texts.begin(), texts.end(), [](const QString& text) { return text.contains(u'\n'); });
}

FileTransferError failure(const QString& message) { return {message}; }

// A function rather than a constant, so the text is translated when it is needed and not before a
// translator is installed.
const QString unsupportedName() { return tr("The file name isn't supported."); }
const QString notConnected() { return tr("Not connected to the machine."); }

// A limit's time-out: at least 250,000 bytes a second, never below the floor.
double limitedTimeout(qint64 limit, double floor) { return std::max(double(limit) / 250000.0, floor); }

// How create and move end, naming the item.
WorkspaceHost::Result<void> changeOutcome(const Outcome& outcome, const QString& name) {
    if (!outcome) return std::unexpected(failure(notConnected()));
    // createScript and moveScript print the marker before their first test, so their own statuses
    // arrive here: 3 for a missing source, 5 for a taken target. Their 4, a failed step such as
    // mkdir or mv, goes to the default, which prefers the error text that came back.
    switch (outcome->status) {
    case 0: return {};
    case 3: return std::unexpected(failure(tr("It's no longer on the machine.")));
    case 5: return std::unexpected(failure(QStringLiteral("\u201C") + name + tr("\u201D already exists.")));
    default:
        return std::unexpected(
            failure(outcome->error.isEmpty() ? tr("Couldn't do it on the machine.") : outcome->error));
    }
}

// T is deduced from the argument, so callers pass a value of the full type: a bare std::nullopt
// would give a future of the wrong type.
template <class T>
QFuture<T> ready(T value) {
    return Platform::finished(std::move(value));
}

}  // namespace

// The input is the lines, each ended by a line feed, and then the raw bytes of after. The path
// "/a/b" with the contents "hi" is sent as "/a/b\nhi".
QFuture<Outcome> RemoteWorkspaceHost::run(const QString& script, const QStringList& lines, QByteArray after,
                                          double timeout, qsizetype expectedOutput) {
    const QPointer<RemoteConnection> connection = connection_();
    if (!connection) return ready(Outcome());
    QByteArray input;
    // The last line needs its line feed too: the shell's read reports failure on an unterminated
    // line, and many scripts exit on that.
    for (const QString& line : lines) input += line.toUtf8() + '\n';
    input += after;
    return connection->runScript(script, input, std::chrono::duration<double>(timeout), expectedOutput);
}

// The count ahead of the arguments tells gitScript where they end, so that whatever follows is
// left as git's own input. "status -s" in /p is sent as the lines /p, 2, status, -s.
QFuture<std::optional<GitRun>> RemoteWorkspaceHost::git(const QStringList& arguments, const QString& directory,
                                                        double timeout, const std::optional<QByteArray>& input) {
    if (anyLineFeed(arguments) || directory.contains(u'\n')) return ready(std::optional<GitRun>());
    const QStringList lines = QStringList{directory, QString::number(arguments.size())} + arguments;
    return run(SSHCommand::gitScript, lines, input.value_or(QByteArray()), timeout)
        .then(QtFuture::Launch::Sync, [](const Outcome& outcome) -> std::optional<GitRun> {
            // Only a run without a result gives none. A git that ends with a non-zero status still
            // gives a GitRun, so callers have to look at the status.
            if (!outcome) return std::nullopt;
            return GitRun{outcome->status, outcome->output, outcome->error};
        });
}

// Over ssh this does exactly what git does; the time-out is the caller's in both.
QFuture<std::optional<GitRun>> RemoteWorkspaceHost::gitOperation(const QStringList& arguments, const QString& directory,
                                                                 double timeout,
                                                                 const std::optional<QByteArray>& input) {
    return git(arguments, directory, timeout, input);
}

QFuture<std::optional<std::vector<DirectoryEntry>>> RemoteWorkspaceHost::list(const QString& path) {
    using Entries = std::optional<std::vector<DirectoryEntry>>;
    if (path.contains(u'\n')) return ready(Entries());
    return run(SSHCommand::listScript, {path}, {}, 20)
        .then(QtFuture::Launch::Sync, [](const Outcome& outcome) -> Entries {
            // listScript enters the folder before it prints the marker, so a folder that can't be
            // entered has no answer and is told apart from an empty one, which gives an empty
            // list.
            if (!outcome) return std::nullopt;
            std::vector<DirectoryEntry> entries;
            for (const QString& line : QString::fromUtf8(outcome->output).split(u'\n', Qt::SkipEmptyParts)) {
                // A line is a kind letter, a space and the name: "d src" becomes the folder src,
                // "f a.txt" the file a.txt. Below three characters there is no name.
                if (line.size() < 3) continue;
                entries.push_back({line.mid(2), line.startsWith(QLatin1String("d ")), std::nullopt, std::nullopt});
            }
            return entries;
        });
}

// The limit caps the bytes sent back and sets the time-out: 10,000,000 bytes get 40 seconds, and
// up to 7,500,000 the floor of 30 holds.
QFuture<std::optional<FileRead>> RemoteWorkspaceHost::read(const QString& path, qint64 limit) {
    if (path.contains(u'\n')) return ready(std::optional<FileRead>());
    return run(SSHCommand::readScript, {path, QString::number(limit)}, {}, limitedTimeout(limit, 30), qsizetype(limit))
        .then(QtFuture::Launch::Sync, [](const Outcome& outcome) -> std::optional<FileRead> {
            if (!outcome) return std::nullopt;
            // The answer is the file's size, a line feed, then the contents. Only the first line
            // feed separates; later ones belong to the file.
            const qsizetype end = outcome->output.indexOf('\n');
            if (end < 0) return std::nullopt;
            bool number = false;
            const QByteArray sizeText = outcome->output.left(end);
            const qint64 size = sizeText.toLongLong(&number);
            // toLongLong alone would also take a sign or surrounding blanks, such as "+5", so the
            // text must be digits throughout.
            if (!number || sizeText.isEmpty() ||
                !std::all_of(sizeText.begin(), sizeText.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return std::nullopt;
            // The size is the whole file's, not the length of the data: a 250-byte file read with
            // a limit of 100 gives 100 bytes and the size 250, which shows that it was cut.
            return FileRead{outcome->output.mid(end + 1), size};
        });
}

// The contents may hold any bytes, line feeds included, because saveScript reads one line for the
// path and copies all the rest into the file.
QFuture<WorkspaceHost::Result<void>> RemoteWorkspaceHost::write(const QString& path, const QByteArray& contents) {
    if (path.contains(u'\n')) return ready(Result<void>(std::unexpected(failure(unsupportedName()))));
    return run(SSHCommand::saveScript, {path}, contents, 60)
        .then(QtFuture::Launch::Sync, [name = RemoteTransfers::itemName(path)](const Outcome& outcome) {
            return changeOutcome(outcome, name);
        });
}

// Paths without a count are absent from the result, never zero: an empty file is present with 0.
QFuture<QHash<QString, qint64>> RemoteWorkspaceHost::lineCounts(const QStringList& paths, qint64 limit) {
    QStringList sent;
    for (const QString& path : paths)
        if (!path.contains(u'\n')) sent << path;
    // The script answers by position, so results are matched to sent, not to paths, which may be
    // longer.
    if (sent.isEmpty()) return ready(QHash<QString, qint64>());
    return run(SSHCommand::lineCountsScript, QStringList{QString::number(limit)} + sent, {}, 30)
        .then(QtFuture::Launch::Sync, [sent](const Outcome& outcome) {
            QHash<QString, qint64> counts;
            if (!outcome || outcome->status != 0) return counts;
            // Empty lines must be kept, as they stand for files without a count. For a, b and c
            // the output "3\n\n0\n" splits into "3", "", "0" and a last "": a gets 3, c gets 0, b
            // nothing.
            const QStringList lines = QString::fromUtf8(outcome->output).split(u'\n');
            // The smaller size leaves out the empty piece after the last line feed and copes with
            // an answer that broke off early.
            for (qsizetype i = 0; i < std::min(lines.size(), sent.size()); ++i) {
                bool number = false;
                const qint64 count = lines[i].toLongLong(&number);
                if (number && !lines[i].isEmpty() && !lines[i].startsWith(u'+') && !lines[i].startsWith(u'-'))
                    counts.insert(sent[i], count);
            }
            return counts;
        });
}

QFuture<std::optional<QString>> RemoteWorkspaceHost::stamp(const QString& path) {
    if (path.contains(u'\n')) return ready(std::optional<QString>());
    return run(SSHCommand::stampScript, {path}, {}, 15)
        .then(QtFuture::Launch::Sync, [](const Outcome& outcome) -> std::optional<QString> {
            if (!outcome || outcome->status != 0) return std::nullopt;
            const QString stamp = QString::fromUtf8(outcome->output).trimmed();
            // stampScript exits with 0 even when it found nothing to describe, so the empty text
            // is the sign of a missing file.
            if (stamp.isEmpty()) return std::nullopt;
            return stamp;
        });
}

// The floor of 15 seconds holds up to a limit of 3,750,000 bytes; above that the time-out grows
// with the limit.
QFuture<std::optional<QByteArray>> RemoteWorkspaceHost::tail(const QString& path, qint64 limit) {
    if (path.contains(u'\n')) return ready(std::optional<QByteArray>());
    return run(SSHCommand::tailScript, {path, QString::number(limit)}, {}, limitedTimeout(limit, 15), qsizetype(limit))
        .then(QtFuture::Launch::Sync, [](const Outcome& outcome) -> std::optional<QByteArray> {
            if (!outcome || outcome->status != 0) return std::nullopt;
            // Raw bytes, because the cut is made by byte count and can fall inside a line or a
            // UTF-8 character.
            return outcome->output;
        });
}

QFuture<WorkspaceHost::Result<QStringList>> RemoteWorkspaceHost::upload(const QStringList& localFiles,
                                                                        const QString& directory, Progress progress) {
    RemoteTransfers::Progress counted;
    // Wrapped only when there is a callback: a wrapper around an empty function would look
    // callable and throw when called.
    if (progress) counted = [progress](qint64 done, qint64 total) { progress(TransferProgress{done, total}); };
    return RemoteTransfers::uploadFiles(connection_(), localFiles, RemoteTransfers::intoFolder(directory), counted)
        .then(QtFuture::Launch::Sync, [](const std::expected<QStringList, RemoteError>& sent) -> Result<QStringList> {
            if (!sent) return std::unexpected(failure(sent.error().description()));
            return *sent;
        });
}

QFuture<WorkspaceHost::Result<QString>> RemoteWorkspaceHost::download(const QString& path, const QString& destination,
                                                                      Progress progress) {
    RemoteTransfers::Progress counted;
    if (progress) counted = [progress](qint64 done, qint64 total) { progress(TransferProgress{done, total}); };
    return RemoteTransfers::download(connection_(), path, destination, counted)
        .then(QtFuture::Launch::Sync,
              [destination](const std::expected<void, RemoteError>& received) -> Result<QString> {
                  if (!received) return std::unexpected(failure(received.error().description()));
                  // The answer is the destination as the caller gave it.
                  return destination;
              });
}

QFuture<WorkspaceHost::Result<bool>> RemoteWorkspaceHost::remove(const QString& path) {
    if (path.contains(u'\n')) return ready(Result<bool>(std::unexpected(failure(unsupportedName()))));
    return run(SSHCommand::deleteScript, {path}, {}, 60)
        .then(QtFuture::Launch::Sync, [](const Outcome& outcome) -> Result<bool> {
            if (!outcome) return std::unexpected(failure(notConnected()));
            // False is success here: the item was deleted for good and didn't go to a trash.
            // Failures travel in the error, not in the bool.
            if (outcome->status == 0) return false;
            if (outcome->status == 3) return std::unexpected(failure(tr("It's no longer on the machine.")));
            return std::unexpected(failure(outcome->error.isEmpty() ? tr("Couldn't delete it.") : outcome->error));
        });
}

QFuture<WorkspaceHost::Result<void>> RemoteWorkspaceHost::create(const QString& path, bool directory) {
    if (path.contains(u'\n')) return ready(Result<void>(std::unexpected(failure(unsupportedName()))));
    // The second line is the kind createScript tests for: "d" makes a folder, and the other word
    // an empty file. Missing parent folders are made on the way.
    return run(SSHCommand::createScript, {path, directory ? QStringLiteral("d") : QStringLiteral("f")}, {}, 30)
        .then(QtFuture::Launch::Sync, [name = RemoteTransfers::itemName(path)](const Outcome& outcome) {
            return changeOutcome(outcome, name);
        });
}

QFuture<WorkspaceHost::Result<void>> RemoteWorkspaceHost::move(const QString& path, const QString& newPath) {
    if (path.contains(u'\n') || newPath.contains(u'\n'))
        return ready(Result<void>(std::unexpected(failure(unsupportedName()))));
    // The message names the last part of the new path, since that is the item that stands in the
    // way when the target already exists.
    return run(SSHCommand::moveScript, {path, newPath}, {}, 60)
        .then(QtFuture::Launch::Sync, [name = RemoteTransfers::itemName(newPath)](const Outcome& outcome) {
            return changeOutcome(outcome, name);
        });
}
