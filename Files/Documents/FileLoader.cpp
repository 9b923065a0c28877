/*
 * Turns one file into a FileContent value and emits contentChanged() when that value differs from
 * the last. Signs of change, from the folder watcher or the timer, go to changed(), which starts
 * run() or, while a pass is under way, leaves a flag for one more. Each pass goes through
 * reload(), which chooses by machine, extension, size and first bytes between text, Quick Look and
 * a notice. stamp_ carries what a remote file looked like from one pass to the next.
 */
#include "Files/Documents/FileLoader.h"

#include "Files/Documents/PreviewCopies.h"
#include "Platform/Async/Background.h"
#include "Platform/Files/AtomicFile.h"
#include "TolvaUI/Files/FileStatusIndex.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace {

// Only the part after the last dot counts, in lower case: "Scan.PDF" gives "pdf" and "a.tar.gz"
// gives "gz".
QString extension(const QString& path) { return QFileInfo(lastPathComponent(path)).suffix().toLower(); }

}  // namespace

// Fields the kind doesn't use keep their defaults, so two values of the same kind compare equal in
// setContent().
FileContent FileContent::of(Kind kind, qint64 size) {
    FileContent content;
    content.kind = kind;
    content.size = size;
    return content;
}

FileContent FileContent::decoded(DecodedText text, std::optional<QString> stamp) {
    FileContent content = of(Kind::text);
    content.text = std::move(text);
    content.stamp = std::move(stamp);
    return content;
}

FileContent FileContent::shown(QString path, std::optional<QString> stamp) {
    FileContent content = of(Kind::quickLook);
    content.path = std::move(path);
    content.stamp = std::move(stamp);
    return content;
}

FileLoader::FileLoader(QUuid document, DocumentTarget target, std::shared_ptr<WorkspaceHost> host,
                       Platform::MainExecutor& executor, QObject* parent)
    : QObject(parent), document_(document), target_(std::move(target)), host_(std::move(host)), executor_(executor) {
    Platform::launch(this, run());
    watch();
}

FileLoader::~FileLoader() {
    poll_.cancel();
    watcher_.reset();
}

bool FileLoader::isShownWithoutReading(const QString& path) {
    const QString kind = extension(path);
    return kind == u"pdf" || FileKinds::imageExtensions().contains(kind);
}

// With a probe of 8,192 bytes, a NUL at offset 8,191 is found and one at 8,192 is not.
bool FileLoader::looksBinary(const QByteArray& data) { return data.left(binaryProbe).contains('\0'); }

void FileLoader::setContent(FileContent content) {
    // Equal content stays silent, so a pass that finds nothing new causes no redraw.
    if (content_ == content) return;
    content_ = std::move(content);
    emit contentChanged();
}

void FileLoader::changed() {
    // A flag, not a count: five signs during one pass still lead to a single further pass.
    if (isLoading_)
        pending_ = true;
    else
        Platform::launch(this, run());
}

Platform::Task<> FileLoader::run() {
    isLoading_ = true;
    pending_ = false;
    for (;;) {
        co_await reload();
        if (!pending_) break;
        // Cleared before the next reload() starts, so a sign that arrives while it is suspended is
        // kept. Nothing suspends between the test above and the reset of isLoading_, so no sign
        // falls between them.
        pending_ = false;
    }
    isLoading_ = false;
}

Platform::Task<> FileLoader::reload() {
    ++passes_;
    if (!host_) {
        setContent(FileContent::of(FileContent::Kind::unreadable));
        co_return;
    }
    const QString path = target_.absolutePath();
    std::optional<QString> stamp;
    // Only remote files are stamped here; for a local file stamp stays empty and each pass reads
    // again. A stamp that can't be had also leads on to a read.
    if (target_.machine) {
        stamp = co_await Platform::awaitedOrDropped(host_->stamp(path));
        // An unchanged remote file is not read again.
        if (content_.kind != FileContent::Kind::loading && stamp && stamp_ == stamp) co_return;
    }
    if (isShownWithoutReading(path)) {
        if (co_await showQuickLook(stamp)) stamp_ = stamp;
        co_return;
    }
    // A text of 200,000 bytes first comes back as 65,536 and is then read again whole. One of
    // 20,000,000 bytes is over largestText, so it costs only this first read.
    std::optional<FileRead> read = co_await Platform::awaitedOrDropped(host_->read(path, firstRead));
    // The first 64 KiB tell binary and oversized files; only a text file that fits is read whole.
    if (read && !looksBinary(read->data) && read->size <= largestText && read->data.size() < read->size) {
        read = co_await Platform::awaitedOrDropped(host_->read(path, largestText));
    }
    if (!read) {
        setContent(FileContent::of(FileContent::Kind::unreadable));
        co_return;
    }
    // Tested before the size, so a large binary file can still reach Quick Look instead of the
    // size notice.
    if (looksBinary(read->data)) {
        if (co_await showBinary(read->size, stamp)) stamp_ = stamp;
        co_return;
    }
    if (read->size > largestText || read->data.size() < read->size) {
        setContent(FileContent::of(FileContent::Kind::tooLarge, read->size));
        stamp_ = stamp;
        co_return;
    }
    // Megabytes of text are decoded away from the window. The work is made before it is awaited:
    // g++ 12 frees a lambda made inside an awaited expression twice.
    QFuture<DecodedText> decoding = Platform::inBackground([data = read->data] { return EditorText::decode(data); });
    DecodedText text = co_await Platform::awaitedOrDropped(std::move(decoding));
    stamp_ = stamp;
    setContent(FileContent::decoded(std::move(text), stamp));
}

Platform::Task<bool> FileLoader::showBinary(qint64 size, std::optional<QString> stamp) {
    // A local binary file costs no copy, so it goes to Quick Look whatever its extension. A remote
    // one is fetched only when its extension has a preview; otherwise its size is shown.
    if (!target_.machine || FileKinds::previewExtensions().contains(extension(target_.path)))
        co_return co_await showQuickLook(stamp);
    setContent(FileContent::of(FileContent::Kind::binary, size));
    co_return true;
}

Platform::Task<bool> FileLoader::showQuickLook(std::optional<QString> stamp) {
    const QString path = target_.absolutePath();
    if (!target_.machine) {
        // reload() passes no stamp for a local file, so it is taken here. The path stays the same
        // after an edit; the new stamp is what makes the content differ and the signal go out.
        const std::optional<QString> local = co_await Platform::awaitedOrDropped(host_->stamp(path));
        setContent(FileContent::shown(path, local));
        co_return true;
    }
    // The copy on disk is current while the remote file keeps its stamp.
    if (content_.kind == FileContent::Kind::quickLook && content_.stamp && (!stamp || content_.stamp == stamp))
        co_return true;
    // A file over largestCopy comes back shorter than its size, which the second branch below
    // turns into the notice.
    const std::optional<FileRead> read = co_await Platform::awaitedOrDropped(host_->read(path, largestCopy));
    if (!read) {
        setContent(FileContent::of(FileContent::Kind::unreadable));
    } else if (read->data.size() < read->size) {
        setContent(FileContent::of(FileContent::Kind::tooLarge, read->size));
    } else {
        const auto copy = PreviewCopies::path(document_, target_.fileName());
        // The folder must exist before the write, and && stops at the first step that fails; each
        // failure ends as unreadable.
        const bool written = copy && QDir().mkpath(QFileInfo(*copy).path()) &&
                             Platform::AtomicFile::write(*copy, read->data).has_value();
        if (written)
            setContent(FileContent::shown(*copy, stamp));
        else
            setContent(FileContent::of(FileContent::Kind::unreadable));
    }
    co_return true;
}

void FileLoader::watch() {
    if (target_.machine) return poll();
    const QString path = target_.absolutePath();
    // "/srv/a.txt" gives "/srv". For "/a.txt" the last slash is at 0, and the minimum of 1 keeps
    // "/" instead of an empty path.
    const QString folder = path.left(std::max<qsizetype>(path.lastIndexOf(u'/'), 1));
    QPointer<FileLoader> self = this;
    // The reported paths are ignored, so a change to a neighbouring file costs a pass too. The
    // callback only posts; self is tested on the main thread, where the loader may be gone by
    // then.
    watcher_ =
        Platform::DirectoryWatcher::start(folder, watchLatency, [self, main = executor_.handle()](const QStringList&) {
            main.post([self] {
                if (self) self->changed();
            });
        });
}

void FileLoader::poll() {
    QPointer<FileLoader> self = this;
    // Each run schedules the next, so the chain ends when the loader is gone or poll_ is
    // cancelled.
    poll_ = executor_.schedule(pollInterval, [self] {
        if (!self) return;
        self->changed();
        self->poll();
    });
}
