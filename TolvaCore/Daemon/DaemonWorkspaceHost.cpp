/*
 * Carries out each workspace operation as one exchange with the daemon on a stream of its own. A
 * public method builds a request, picks a deadline and calls cycle(), which opens the stream on
 * the calling thread, runs exchange() on a detached thread and posts the outcome back through the
 * executor. There the method's callback turns the reply and its content into the result and
 * fulfils the future it returned earlier. The callback and the thread share a Cycle, which says
 * what to send after the request and where received content goes. Uploads chain one such exchange
 * per file, and downloads write into a temporary file that is renamed at the end.
 */
#include "TolvaCore/Daemon/DaemonWorkspaceHost.h"

#include "Platform/Async/FutureWatch.h"
#include "Platform/Files/FileNameBytes.h"
#include "Platform/Files/RegularFile.h"
#include "Platform/Files/WriteAll.h"
#include "TolvaCore/Json/JsonCoding.h"
#include "base/utf8.h"
#include "server/protocol/hello.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace workspace = protocol::workspace_request;
using JsonCoding::optional;

// The name is the one field an entry has to carry; the others may be left out, and list() then
// decides what their absence means.
void from_json(const nlohmann::json& in, DaemonWorkspaceHost::Reply::Entry& entry) {
    JsonCoding::expectObject(in, "a listed entry");
    entry.name = JsonCoding::required<QString>(in, "name");
    entry.dir = optional<bool>(in, "dir");
    entry.size = optional<qint64>(in, "size");
    entry.modified = optional<qint64>(in, "modified");
}

// Nothing is required here, so {} decodes into a reply with no field set. Each operation checks
// for the fields it depends on, since a decoded reply alone doesn't prove that the request
// succeeded.
void from_json(const nlohmann::json& in, DaemonWorkspaceHost::Reply& reply) {
    JsonCoding::expectObject(in, "a workspace reply");
    reply.error = optional<QString>(in, "error");
    reply.message = optional<QString>(in, "message");
    reply.entries = optional<std::vector<DaemonWorkspaceHost::Reply::Entry>>(in, "entries");
    reply.size = optional<qint64>(in, "size");
    reply.length = optional<qint64>(in, "length");
    reply.stream = optional<bool>(in, "stream");
    reply.status = optional<qint32>(in, "status");
    reply.stderrText = optional<QString>(in, "stderr");
    reply.stamp = optional<QString>(in, "stamp");
    // The keys of this object are paths rather than fixed field names, so it is walked by hand:
    // {"a.txt": 12} becomes a table with 12 under a.txt. The table is built aside and stored once
    // each count has been read.
    if (const auto counts = optional<nlohmann::json>(in, "counts")) {
        JsonCoding::expectObject(*counts, "\"counts\"");
        QHash<QString, qint64> table;
        for (const auto& [path, count] : counts->items())
            table.insert(QString::fromStdString(path), JsonCoding::read<qint64>(count));
        reply.counts = std::move(table);
    }
    reply.path = optional<QString>(in, "path");
    reply.name = optional<QString>(in, "name");
    reply.trashed = optional<bool>(in, "trashed");
}

// What one request cycle sends besides its request, and where received content goes.
struct DaemonWorkspaceHost::Cycle {
    // Left as the empty alternative, nothing follows the hello.
    Body body;
    // Gets the running total of body bytes, not the size of the last piece. It is called on the
    // cycle's own thread, as is `received`.
    std::function<void(qint64 sent)> sent;
    // A descriptor to write content to; a negative one collects the content in Exchange::body
    // instead. The exchange doesn't close it, so whoever opened it does that once the cycle is
    // done.
    int output = -1;
    // Called only when content goes to a descriptor; the total is the reply's size, none when the
    // reply doesn't give one.
    std::function<void(qint64 received, std::optional<qint64> total)> received;
};

namespace {

// Looks up the translation of a sentence for the user. The overload for QString further down does
// something else: it converts a value to the UTF-8 that requests carry.
QString text(const char* english) { return QCoreApplication::translate("DaemonWorkspaceHost", english); }

// Translated at the first call and kept, so a translator installed after that doesn't change it.
QString unreachable() {
    static const QString sentence = text("Couldn't reach the machine.");
    return sentence;
}

}  // namespace

// A line that isn't JSON and one whose fields have the wrong shape give the same answer, none, and
// exchange() treats both as no reply.
std::optional<DaemonWorkspaceHost::Reply> DaemonWorkspaceHost::decodeReply(QByteArrayView line) {
    const auto json = JsonCoding::parse(line);
    if (!json) return std::nullopt;
    auto reply = JsonCoding::decode<Reply>(*json);
    if (!reply) return std::nullopt;
    return std::move(*reply);
}

// Sends everything first and only then starts to receive. Each way out closes the stream, and an
// empty Exchange means that no usable header line came, whether the stream ended early, the line
// was too long or it didn't decode.
DaemonWorkspaceHost::Exchange DaemonWorkspaceHost::exchange(DaemonStream& stream, const QByteArray& hello,
                                                            const Cycle& cycle) {
    stream.send(hello);
    if (const auto* bytes = std::get_if<QByteArray>(&cycle.body)) {
        // Waiting for the write makes the progress below count bytes handed on rather than bytes
        // queued.
        stream.sendAndWait(*bytes);
        if (cycle.sent) cycle.sent(bytes->size());
    } else if (const auto* path = std::get_if<QString>(&cycle.body)) {
        // Opened without blocking: a FIFO swapped in since the upload looked would hold this
        // thread for good.
        QFile file;
        if (Platform::openRegularFile(file, *path)) {
            qint64 sent = 0;
            for (;;) {
                // Waiting after each piece keeps a large file from piling up in memory. A file of
                // 600000 bytes goes out as 262144, 262144 and 75712 bytes, and `sent` reports
                // 262144, 524288 and 600000.
                const QByteArray piece = file.read(DaemonWorkspaceHost::pieceSize);
                if (piece.isEmpty()) break;
                stream.sendAndWait(piece);
                sent += piece.size();
                if (cycle.sent) cycle.sent(sent);
            }
        }
    }

    DaemonWorkspaceHost::Exchange result;
    std::optional<DaemonWorkspaceHost::Reply> reply;
    QByteArray header;
    qint64 received = 0;
    // Must not run before the reply is decoded, because it reads the reply's size. After a failed
    // write the later bytes are still counted but no longer written, so the exchange runs to its
    // end and the failure is told by writeFailed alone.
    const auto content = [&](QByteArrayView bytes) {
        received += bytes.size();
        if (cycle.output < 0) {
            result.body.append(bytes);
            return;
        }
        if (!result.writeFailed && !Platform::writeAll(bytes, cycle.output)) result.writeFailed = true;
        if (cycle.received) cycle.received(received, reply->size);
    };
    // Ends when the stream does, be it closed by the daemon or by the deadline in cycle(), or at
    // the break below once the announced length is in.
    while (const auto chunk = stream.receive()) {
        if (!reply) {
            // The search for the line feed starts where the last chunk ended, so a long header
            // that comes in many chunks isn't scanned from its beginning each time.
            const qsizetype scanned = header.size();
            header.append(*chunk);
            const qsizetype newline = header.indexOf('\n', scanned);
            if (newline < 0) {
                // The limit matters only while no line feed has been found; it keeps a daemon that
                // never ends its line from filling the memory.
                if (header.size() <= DaemonWorkspaceHost::headerLimit) continue;
                stream.close();
                return {};
            }
            // Chunks have no framing, so one may hold the header and content together. For
            // {"length":5} followed by a line feed and hello, the line feed is at 12, the first 12
            // bytes are decoded and the 5 after it are content, which already meets the length.
            reply = decodeReply(QByteArrayView(header).first(newline));
            if (!reply) {
                stream.close();
                return {};
            }
            // Has to come before the clear, since the view points into the header. With nothing
            // after the line feed it passes on zero bytes, so a download's progress starts with a
            // report of 0.
            content(QByteArrayView(header).sliced(newline + 1));
            header.clear();
        } else {
            content(*chunk);
        }
        // With a length the reading stops as soon as enough has arrived, at once for a length of
        // 0. Without one it goes on until the stream ends.
        if (reply->length && received >= *reply->length) break;
    }
    stream.close();
    if (!reply) return {};
    // With a length of 10 and 7 bytes received this is false. Without a length there is nothing to
    // compare with, so the end of the stream counts as complete; download() therefore also looks
    // at the end of the file when the reply says it was streamed.
    result.isComplete = !reply->length || received >= *reply->length;
    result.reply = std::move(reply);
    return result;
}

namespace {

// NaN and the infinities become 0, and so does -5; 2.5 stays 2.5. The test for finite values comes
// first because a clamp lets NaN through, and NaN has no meaning as a clock duration.
Platform::MainExecutor::Duration seconds(double value) {
    // Finite and small enough for the clock, whatever the caller passed.
    const double bounded = std::isfinite(value) ? std::clamp(value, 0.0, 1e9) : 0.0;
    return std::chrono::duration_cast<Platform::MainExecutor::Duration>(std::chrono::duration<double>(bounded));
}

std::string text(const QString& value) { return value.toStdString(); }

std::vector<std::string> texts(const QStringList& values) {
    std::vector<std::string> result;
    for (const QString& value : values) result.push_back(value.toStdString());
    return result;
}

// Slashes at the end don't count: "/srv/app//" gives "app". A path without a slash is returned
// whole, and "/" gives an empty name, which callers have to expect.
QString lastComponent(const QString& path) {
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/')) trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

// What stands at a local path, named by its bytes (QFileInfo cannot reach a name that is not
// UTF-8); links are followed, as a copy follows them.
std::optional<struct stat> localItem(const QString& path) {
    struct stat info{};
    // Any failure gives none, so a link whose target is missing looks the same as no item at all.
    if (::stat(Platform::encodedFileName(path).constData(), &info) != 0) return std::nullopt;
    return info;
}

// An upload named by the bytes of the local file's name, which as text alone would lose those
// that are not UTF-8.
workspace::Upload uploadRequest(const QString& directory, const QString& name, qint64 size) {
    // The text form is sent in any case, and the bytes are added only when the text can't stand
    // for them. For a name of the two bytes 61 FF the text holds a replacement character in place
    // of the second, and name_bytes is "Yf8=".
    const QByteArray bytes = Platform::encodedFileName(name);
    workspace::Upload upload{text(directory), QString::fromUtf8(bytes).toStdString(), quint64(size)};
    if (!base::is_valid_utf8(bytes.toStdString())) upload.name_bytes = bytes.toBase64().toStdString();
    return upload;
}

// The daemon proposes the name of a download; it names one item in our folder, nothing else.
QString localName(const std::optional<QString>& proposed, const QString& remotePath) {
    // Takes the last component of the daemon's proposal, then of the remote path, and keeps the
    // first usable one. A proposal of "../../etc/passwd" becomes "passwd"; with ".." and the path
    // "/srv/app/log.txt" it is "log.txt"; if the path is "/" as well, it is "download". A null
    // character is refused because it would cut the name short in the system calls.
    for (const QString& candidate : {proposed.value_or(QString()), remotePath}) {
        const QString name = lastComponent(candidate);
        if (!name.isEmpty() && name != u"." && name != u".." && !name.contains(QChar(0))) return name;
    }
    return QStringLiteral("download");
}

// A zip archive ends with a record of 22 bytes when it has no comment, and that record starts with
// this signature. Finding it there shows that the archive arrived to its end; a shorter file or
// one with an archive comment gives false.
bool endsWithZipEndRecord(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 22 || !file.seek(file.size() - 22)) return false;
    return file.read(4) == QByteArray("PK\x05\x06", 4);
}

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

}  // namespace

// The executor is borrowed, not owned: it must outlive the calls made on this host. Threads
// already running hold a handle of it instead.
DaemonWorkspaceHost::DaemonWorkspaceHost(Open open, Platform::MainExecutor& executor)
    : open_(std::move(open)), executor_(&executor) {}

// The timeout covers the whole exchange, sending included. Without an opener or a stream, `done`
// runs before this returns, so a caller must have its promise and state ready beforehand.
void DaemonWorkspaceHost::cycle(const protocol::WorkspaceRequest& request, double timeout, std::shared_ptr<Cycle> what,
                                std::function<void(Exchange)> done) const {
    const auto stream = open_ ? open_() : nullptr;
    if (!stream) return done({});
    const QByteArray hello =
        QByteArray::fromStdString(
            protocol::Hello{protocol::hello::Workspace{protocol::kProtocolVersion, request}}.serialize()) +
        '\n';
    // Closing the stream is what ends a stuck exchange: receive() then returns none, and the
    // thread carries on with what it has got so far.
    auto deadline = executor_->schedule(seconds(timeout), [stream] { stream->close(); });
    // The thread holds its own stream, hello and callbacks and nothing of the host, so the host
    // may be destroyed while it runs.
    std::thread([stream, hello, what = std::move(what), done = std::move(done), deadline,
                 executor = executor_->handle()]() mutable {
        Exchange result = exchange(*stream, hello, *what);
        deadline.cancel();
        stream->close();
        // Through the handle: the executor may be gone by the time the daemon answers.
        executor.post([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    }).detach();
}

// A known error code wins over the daemon's own message, so the user reads a translated sentence.
// With "exists" and "/srv/app/a.txt" it speaks of “a.txt”; an unknown code falls back to the
// daemon's message, and to the general sentence if there is none. upload() also calls this for
// replies without an error code.
QString DaemonWorkspaceHost::message(const Reply& reply, const QString& path) {
    const QString name = lastComponent(path);
    const QString error = reply.error.value_or(QString());
    if (error == u"not-allowed") return text("Only files inside the project can be opened from here.");
    if (error == u"not-found") return text("“%1” is no longer there.").arg(name);
    if (error == u"exists") return text("“%1” already exists.").arg(name);
    if (error == u"too-large") return text("“%1” is too large (over 2 GB).").arg(name);
    if (error == u"unreadable") return text("Tolva doesn't have permission to read “%1”.").arg(name);
    return reply.message.value_or(text("Something went wrong on the machine."));
}

QFuture<std::optional<GitRun>> DaemonWorkspaceHost::git(const QStringList& arguments, const QString& directory,
                                                        double timeout, const std::optional<QByteArray>& input) {
    return runGit(arguments, directory, timeout, input, false);
}

// Differs from git() only in the operation flag sent with the request.
QFuture<std::optional<GitRun>> DaemonWorkspaceHost::gitOperation(const QStringList& arguments, const QString& directory,
                                                                 double timeout,
                                                                 const std::optional<QByteArray>& input) {
    return runGit(arguments, directory, timeout, input, true);
}

// The input travels inside the request as base64, not as content after it, so the Cycle stays
// empty. No input leaves the field out, while an empty input is sent as an empty string.
QFuture<std::optional<GitRun>> DaemonWorkspaceHost::runGit(const QStringList& arguments, const QString& directory,
                                                           double timeout, const std::optional<QByteArray>& input,
                                                           bool operation) {
    // Bounded here as well as in seconds(), because the value also goes into the request as a
    // whole unsigned number, to which NaN or a negative value can't be converted. It is rounded
    // up: 2.5 is sent as 3.
    const double bounded = std::isfinite(timeout) ? std::clamp(timeout, 0.0, 1e9) : 0.0;
    workspace::Git request{text(directory), texts(arguments), std::nullopt, operation, quint64(std::ceil(bounded))};
    if (input) request.input = input->toBase64().toStdString();
    auto [future, fulfil] = Platform::promised<std::optional<GitRun>>();
    // The stream is closed 20 seconds after the timeout given to the daemon, which leaves the
    // reply time to arrive: for a timeout of 30 that is after 50.
    cycle({request}, bounded + 20, std::make_shared<Cycle>(), [fulfil = std::move(fulfil)](Exchange result) {
        // Kept apart from the failures below: the caller gets a run with status -1 and its last
        // field set instead of none.
        if (result.reply && result.reply->error == u"too-large") return fulfil(GitRun{-1, {}, {}, true});
        // Output that was cut short gives none rather than a run, so it can't be taken for git's
        // full answer. A status other than 0 is still a run, and judging it is left to the caller.
        if (!result.reply || !result.isComplete || !result.reply->status) return fulfil(std::nullopt);
        fulfil(GitRun{*result.reply->status, std::move(result.body), result.reply->stderrText.value_or(QString())});
    });
    return future;
}

// None means that the listing failed; a folder without entries gives an empty list.
QFuture<std::optional<std::vector<DirectoryEntry>>> DaemonWorkspaceHost::list(const QString& path) {
    auto [future, fulfil] = Platform::promised<std::optional<std::vector<DirectoryEntry>>>();
    cycle({workspace::List{text(path)}}, 20, std::make_shared<Cycle>(), [fulfil = std::move(fulfil)](Exchange result) {
        if (!result.reply || !result.reply->entries) return fulfil(std::nullopt);
        std::vector<DirectoryEntry> entries;
        for (const auto& entry : *result.reply->entries) {
            std::optional<QDateTime> modified;
            // The daemon counts in seconds and the result is in UTC: 86400 is midnight on 2
            // January 1970. A missing time stays missing rather than turning into 1970.
            if (entry.modified) modified = QDateTime::fromSecsSinceEpoch(*entry.modified, Qt::UTC);
            entries.push_back({entry.name, entry.dir.value_or(false), entry.size, modified});
        }
        fulfil(std::move(entries));
    });
    return future;
}

// A negative limit asks for 0 bytes. The size comes from the reply, not from the bytes received,
// so a caller can compare the two.
QFuture<std::optional<FileRead>> DaemonWorkspaceHost::read(const QString& path, qint64 limit) {
    const quint64 bounded = quint64(std::max<qint64>(limit, 0));
    auto [future, fulfil] = Platform::promised<std::optional<FileRead>>();
    // One more second is allowed for each 262144 bytes of the limit: a limit of 2621440 gives 30
    // seconds.
    cycle({workspace::Read{text(path), 0, bounded}}, 20 + double(bounded) / 262144, std::make_shared<Cycle>(),
          [fulfil = std::move(fulfil)](Exchange result) {
              if (!result.reply || !result.isComplete || !result.reply->size) return fulfil(std::nullopt);
              fulfil(FileRead{std::move(result.body), *result.reply->size});
          });
    return future;
}

// The request announces the number of bytes and the contents follow as the body. The deadline
// grows with them, so 1048576 bytes get 30 + 8 = 38 seconds.
QFuture<WorkspaceHost::Result<void>> DaemonWorkspaceHost::write(const QString& path, const QByteArray& contents) {
    auto what = std::make_shared<Cycle>();
    what->body = contents;
    return mutate<void>({workspace::Write{text(path), quint64(contents.size())}}, path, {}, what,
                        30 + double(contents.size()) / 131072);
}

// A failure gives an empty table, the same as a reply without counts. For no paths the answer is
// ready at once and no stream is opened.
QFuture<QHash<QString, qint64>> DaemonWorkspaceHost::lineCounts(const QStringList& paths, qint64 limit) {
    if (paths.isEmpty()) return Platform::finished(QHash<QString, qint64>());
    auto [future, fulfil] = Platform::promised<QHash<QString, qint64>>();
    cycle({workspace::LineCounts{texts(paths), quint64(std::max<qint64>(limit, 0))}}, 30, std::make_shared<Cycle>(),
          [fulfil = std::move(fulfil)](Exchange result) {
              fulfil(result.reply ? result.reply->counts.value_or(QHash<QString, qint64>()) : QHash<QString, qint64>());
          });
    return future;
}

// An unreachable machine and a reply without a stamp both give none.
QFuture<std::optional<QString>> DaemonWorkspaceHost::stamp(const QString& path) {
    auto [future, fulfil] = Platform::promised<std::optional<QString>>();
    cycle({workspace::Stamp{text(path)}}, 15, std::make_shared<Cycle>(),
          [fulfil = std::move(fulfil)](Exchange result) { fulfil(result.reply ? result.reply->stamp : std::nullopt); });
    return future;
}

// The error has to be checked by name here: an error reply without a length counts as complete and
// would otherwise pass for an empty tail.
QFuture<std::optional<QByteArray>> DaemonWorkspaceHost::tail(const QString& path, qint64 limit) {
    auto [future, fulfil] = Platform::promised<std::optional<QByteArray>>();
    cycle({workspace::Tail{text(path), quint64(std::max<qint64>(limit, 0))}}, 30, std::make_shared<Cycle>(),
          [fulfil = std::move(fulfil)](Exchange result) {
              if (!result.reply || !result.isComplete || result.reply->error) return fulfil(std::nullopt);
              fulfil(std::move(result.body));
          });
    return future;
}

// The common path of requests that answer with a result or a sentence for the user. Any reply
// without an error is a success, and only then is `result` called to take the value from it. The
// path isn't sent; it only gives the error sentence its name.
template <class T>
QFuture<WorkspaceHost::Result<T>>
DaemonWorkspaceHost::mutate(const protocol::WorkspaceRequest& request, const QString& path,
                            std::function<T(const Reply&)> result, std::shared_ptr<Cycle> what, double timeout) {
    auto [future, fulfil] = Platform::promised<Result<T>>();
    cycle(request, timeout, what ? std::move(what) : std::make_shared<Cycle>(),
          [path, result = std::move(result), fulfil = std::move(fulfil)](Exchange exchanged) {
              if (!exchanged.reply) return fulfil(std::unexpected(FileTransferError{unreachable()}));
              if (exchanged.reply->error)
                  return fulfil(std::unexpected(FileTransferError{message(*exchanged.reply, path)}));
              // For void there is no value to take, so `result` isn't called, and callers pass an
              // empty function.
              if constexpr (std::is_void_v<T>)
                  fulfil({});
              else
                  fulfil(result(*exchanged.reply));
          });
    return future;
}

// The value is the reply's trashed flag, false when the daemon leaves it out.
QFuture<WorkspaceHost::Result<bool>> DaemonWorkspaceHost::remove(const QString& path) {
    return mutate<bool>({workspace::Delete{text(path)}}, path,
                        [](const Reply& reply) { return reply.trashed.value_or(false); });
}

QFuture<WorkspaceHost::Result<void>> DaemonWorkspaceHost::create(const QString& path, bool directory) {
    return mutate<void>({workspace::Create{text(path), directory}}, path, {});
}

// Passes the new path for the error sentence: when a.txt is moved onto an existing b.txt, it is
// “b.txt” that already exists.
QFuture<WorkspaceHost::Result<void>> DaemonWorkspaceHost::move(const QString& path, const QString& newPath) {
    return mutate<void>({workspace::Move{text(path), text(newPath)}}, newPath, {});
}

// Sends the files one after another, each on its own stream, and stops at the first that fails.
// Files placed before that stay on the machine, but the caller gets only the error.
QFuture<WorkspaceHost::Result<QStringList>> DaemonWorkspaceHost::upload(const QStringList& localFiles,
                                                                        const QString& directory, Progress progress) {
    if (localFiles.isEmpty()) return Platform::finished<Result<QStringList>>(QStringList());
    struct Upload {
        QStringList files;
        std::vector<qint64> sizes;
        qint64 total = 0;
        // The paths reported by the daemon, in the order of `files`.
        QStringList placed;
        std::function<void(Result<QStringList>)> fulfil;
        // Uploads the file at an index, or finishes when the index is past the last one. It holds
        // the state that holds it, which keeps the upload alive between files; each ending has to
        // clear it, or the state is never freed.
        std::function<void(qsizetype)> next;
    };
    auto state = std::make_shared<Upload>();
    state->files = localFiles;
    // The sizes are collected before anything is sent so that progress has a fixed total from the
    // first report on. What isn't a regular file counts as 0 and is turned down when its turn
    // comes.
    for (const QString& file : localFiles) {
        const auto info = localItem(file);
        state->sizes.push_back(info && S_ISREG(info->st_mode) ? info->st_size : 0);
        state->total += state->sizes.back();
    }
    auto [future, fulfil] = Platform::promised<Result<QStringList>>();
    state->fulfil = std::move(fulfil);
    // Works on a copy of the host, so the original may go away during a long upload. The reply
    // callback gets the weak pointer, leaving this function as the one lasting owner of the state.
    state->next = [host = *this, state, directory, progress, weak = std::weak_ptr(state)](qsizetype index) {
        if (index == state->files.size()) {
            state->fulfil(std::move(state->placed));
            state->next = nullptr;  // ends the cycle of references
            return;
        }
        const QString& file = state->files[index];
        const QString name = lastComponent(file);
        // Looked at again because the uploads before it may have taken a long time since the sizes
        // were collected.
        const auto info = localItem(file);
        if (!info || S_ISDIR(info->st_mode)) {
            state->fulfil(std::unexpected(FileTransferError{text("Folders can't be uploaded from here.")}));
            // Clearing the function from within destroys its captures, so nothing but the return
            // may follow.
            state->next = nullptr;
            return;
        }
        // A FIFO would never end, nor would a device such as /dev/zero.
        if (!S_ISREG(info->st_mode)) {
            state->fulfil(std::unexpected(FileTransferError::notFileOrFolder(name)));
            state->next = nullptr;
            return;
        }
        // Progress spans all the files: with sizes 100, 50 and 30, ten bytes into the third it
        // reports 160 of 180.
        qint64 base = 0;
        for (qsizetype i = 0; i < index; ++i) base += state->sizes[i];
        const qint64 size = state->sizes[index];
        auto what = std::make_shared<Cycle>();
        what->body = file;
        if (progress)
            what->sent = [progress, base, total = state->total](qint64 sent) { progress({base + sent, total}); };
        // One more second for each 65536 bytes, so a file of 6553600 bytes has 160 seconds.
        host.cycle({uploadRequest(directory, name, size)}, 60 + double(size) / 65536, what,
                   [weak, index, name](Exchange result) {
                       const auto state = weak.lock();
                       if (!state) return;
                       if (!result.reply) {
                           state->fulfil(std::unexpected(FileTransferError{unreachable()}));
                       } else if (!result.reply->path) {
                           // Success is judged by the path in the reply, not by the absence of an
                           // error, since the path is what the caller gets back.
                           state->fulfil(std::unexpected(FileTransferError{message(*result.reply, name)}));
                       } else {
                           state->placed << *result.reply->path;
                           return state->next(index + 1);
                       }
                       // Reached only by the two failures above; after a success, the call for the
                       // next index ends the chain itself.
                       state->next = nullptr;
                   });
    };
    state->next(0);
    return future;
}

QFuture<WorkspaceHost::Result<QString>> DaemonWorkspaceHost::download(const QString& path, const QString& destination,
                                                                      Progress progress) {
    return download(path, destination, false, std::move(progress));
}

QFuture<WorkspaceHost::Result<QString>> DaemonWorkspaceHost::downloadInto(const QString& path, const QString& folder,
                                                                          Progress progress) {
    return download(path, folder, true, std::move(progress));
}

// The content goes into a hidden temporary file in the folder of the final one. An unfinished
// download thus doesn't appear under its final name, and the last step is a rename within one
// folder instead of a second copy.
QFuture<WorkspaceHost::Result<QString>> DaemonWorkspaceHost::download(const QString& path, const QString& target,
                                                                      bool intoFolder, Progress progress) {
    const QString folder = intoFolder ? target : QFileInfo(target).absolutePath();
    const QString temporary =
        QDir(folder).filePath(QStringLiteral(".tolva-%1.part").arg(JsonCoding::uuidText(QUuid::createUuid())));
    const QByteArray temporaryName = QFile::encodeName(temporary);
    // O_EXCL makes sure that the file is new, so an existing file or link of that name is not
    // written through. A folder that can't be written to is found out here, before any stream is
    // opened.
    const int fd = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return Platform::finished<Result<QString>>(
            std::unexpected(FileTransferError{text("Couldn't save the download.")}));

    auto what = std::make_shared<Cycle>();
    what->output = fd;
    if (progress)
        what->received = [progress](qint64 received, std::optional<qint64> total) {
            // A total of 0 means that the daemon didn't give one.
            progress({received, total.value_or(0)});
        };
    auto [future, fulfil] = Platform::promised<Result<QString>>();
    // The size isn't known in advance, so the deadline can't grow with it and is a whole day.
    cycle(
        {workspace::Download{text(path)}}, 86400, what,
        [fd, path, target, folder, intoFolder, temporary, temporaryName, fulfil = std::move(fulfil)](Exchange result) {
            ::close(fd);
            // The order of these checks decides the sentence: a failed write comes before
            // completeness, because bytes are counted even when they couldn't be written. The
            // descriptor is closed first, and the end of the file is then read through its path.
            const auto outcome = [&]() -> Result<QString> {
                if (!result.reply) return std::unexpected(FileTransferError{unreachable()});
                if (result.reply->error) return std::unexpected(FileTransferError{message(*result.reply, path)});
                if (result.writeFailed) return std::unexpected(FileTransferError{text("Couldn't save the download.")});
                if (!result.isComplete || (result.reply->stream == true && !endsWithZipEndRecord(temporary)))
                    return std::unexpected(FileTransferError{unreachable()});
                if (!intoFolder) {
                    // rename(2) replaces a file whole; it refuses to put a file over a folder.
                    if (::rename(temporaryName.constData(), QFile::encodeName(target).constData()) != 0)
                        return std::unexpected(FileTransferError{systemError(errno)});
                    return target;
                }
                const QString name = localName(result.reply->name, path);
                // Another program can take the chosen name before the rename. The rename then
                // fails with EEXIST and a new name is chosen; any other error ends the loop.
                for (;;) {
                    const QString chosen = CopyName::make(name, false, [&](const QString& candidate) {
                        // exists() follows links and says no for one whose target is missing, so
                        // links are asked about separately; their name is taken all the same.
                        return QFileInfo::exists(QDir(folder).filePath(candidate)) ||
                               QFileInfo(QDir(folder).filePath(candidate)).isSymLink();
                    });
                    const QString final = QDir(folder).filePath(chosen);
                    // Never over an item that appeared since the name was chosen.
                    if (::renameat2(AT_FDCWD, temporaryName.constData(), AT_FDCWD, QFile::encodeName(final).constData(),
                                    RENAME_NOREPLACE) == 0)
                        return final;
                    if (errno != EEXIST) return std::unexpected(FileTransferError{systemError(errno)});
                }
            }();
            ::unlink(temporaryName.constData());
            // The temporary name is dealt with before the caller hears of the outcome: after a
            // successful rename the unlink finds nothing, and after a failure it removes the
            // partial file.
            fulfil(outcome);
        });
    return future;
}
