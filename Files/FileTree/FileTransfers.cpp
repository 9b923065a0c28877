// Uploads into and downloads out of a file tree, with the one state its transfer bar shows.
#include "Files/FileTree/FileTreeModel.h"
#include "Platform/Files/FileNameBytes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

QString FileTreeModel::unfinishedMessage() {
    return QCoreApplication::translate("FileTreeModel", "The operation didn't finish.");
}

// An unchanged state emits nothing, so repeated reports of the same values cause no redraw.
void FileTreeModel::setTransfer(std::optional<FileTransfer> transfer) {
    if (transfer == transfer_) return;
    transfer_ = std::move(transfer);
    emit changed();
}

// Each transfer takes a new ID, which makes progress reports and hide timers holding an older one
// do nothing. The rate starts empty so that the speed isn't mixed with that of the transfer
// before.
qint64 FileTreeModel::beginTransfer(FileTransfer state) {
    ++transferID_;
    transferRate_ = {};
    setTransfer(std::move(state));
    return transferID_;
}

// The ID moves on a second time here. If transfer 5 ends, the ID becomes 6: late progress for 5 is
// dropped, and the timer hides the result only while the ID is still 6. A transfer begun meanwhile
// makes it 7 and keeps its own state on show.
void FileTreeModel::finishTransfer(qint64 id, FileTransfer state) {
    if (id != transferID_) return;
    const qint64 shown = ++transferID_;
    const auto delay = state.kind == FileTransfer::Kind::failed ? Duration(failureShown) : Duration(finishedShown);
    setTransfer(std::move(state));
    const QPointer<FileTreeModel> self = this;
    executor_.schedule(delay, [self, shown] {
        if (self && self->transferID_ == shown) self->setTransfer(std::nullopt);
    });
}

// A running transfer stays. For an ended one the new ID also disarms the timer that would have
// hidden it.
void FileTreeModel::dismissTransfer() {
    if (isTransferring()) return;
    ++transferID_;
    setTransfer(std::nullopt);
}

void FileTreeModel::updateProgress(qint64 completed, qint64 total, qint64 id) {
    if (id != transferID_ || !transfer_) return;
    transferRate_.record(completed, executor_.now());
    const TransferStatus status{{completed, total}, transferRate_.bytesPerSecond()};
    FileTransfer updated = *transfer_;
    if (!updated.isActive()) return;
    // Progress never goes backwards.
    if (updated.status && completed < updated.status->progress.completed) return;
    updated.status = status;
    setTransfer(std::move(updated));
}

// The reporter touches no model state itself; it posts to the executor, and the posted step checks
// that the model still exists. The executor is held by reference and so must outlive the reporter.
WorkspaceHost::Progress FileTreeModel::progressReporter(qint64 id) {
    const QPointer<FileTreeModel> self = this;
    Platform::MainExecutor& executor = executor_;
    return [self, id, &executor](TransferProgress progress) {
        executor.post([self, id, progress] {
            if (self) self->updateProgress(progress.completed, progress.total, id);
        });
    };
}

void FileTreeModel::upload(const QList<QUrl>& urls, const QString& folder) {
    QStringList files;
    for (const QUrl& url : urls)
        if (url.isLocalFile()) files.append(Platform::localFileName(url));
    // A drop with no local file, or one during another transfer, is ignored without a message.
    if (files.isEmpty() || isTransferring()) return;
    const qint64 id = beginTransfer(FileTransfer::uploading(files.size()));
    Platform::launch(this, uploading(std::move(files), folder, id));
}

// The arguments are taken by value because the coroutine runs on after its caller has returned.
Platform::Task<> FileTreeModel::uploading(QStringList files, QString folder, qint64 id) {
    const auto uploaded = co_await Platform::awaited(
        executor_, host_->upload(files, absolutePath(folder), progressReporter(id)), unfinished<QStringList>());
    if (!uploaded) {
        finishTransfer(id, FileTransfer::failed(uploaded.error().message));
        co_return;
    }
    if (!folder.isEmpty() && !expanded_.contains(folder)) {
        expanded_.insert(folder);
        emit changed();
    }
    // The listing is loaded before the transfer is marked as ended, so the new files are listed by
    // the time the bar says so.
    co_await load(folder);
    finishTransfer(id, FileTransfer::uploaded(files.size()));
}

// Waits for its turn instead of giving up, which lets a row of downloads share the one transfer
// state. Nothing suspends between the end of the wait and beginTransfer, so no other task on this
// thread can slip in between.
Platform::Task<std::expected<QString, FileTransferError>> FileTreeModel::fetch(FileNode node, QString destination) {
    while (isTransferring()) co_await Platform::pause(executor_, fetchWait);
    const qint64 id = beginTransfer(FileTransfer::downloading(node.name));
    const auto downloaded = co_await Platform::awaited(
        executor_, host_->download(absolutePath(node.path), destination, progressReporter(id)), unfinished<QString>());
    if (!downloaded) {
        finishTransfer(id, FileTransfer::failed(downloaded.error().message));
        co_return std::unexpected(downloaded.error());
    }
    finishTransfer(id, FileTransfer::downloaded(destination));
    co_return destination;
}

void FileTreeModel::download(const FileNode& node, const QString& destination) {
    if (isTransferring()) return;
    Platform::launch(this, fetch(node, destination));
}

void FileTreeModel::download(const QList<FileNode>& nodes, const QString& folder) {
    Platform::launch(this, downloadingInto(transferItems(nodes), folder));
}

// Runs one download after another and goes on after a failed one, which fetch has already shown.
// The name is chosen just before each fetch, so a file fetched earlier in the same run counts as
// taken.
Platform::Task<> FileTreeModel::downloadingInto(QList<FileNode> nodes, QString folder) {
    const QDir into(folder);
    for (const FileNode& node : nodes) {
        const QString name = CopyName::make(localFileName(node.name), node.isDirectory, [&](const QString& candidate) {
            return QFileInfo::exists(into.filePath(candidate));
        });
        co_await fetch(node, into.filePath(name));
    }
}

// Leaves out entries that lie in a folder of the same list, since the folder brings them along.
// The added slash keeps similar names apart: of "src", "src/a.txt" and "src2/b.txt", only
// "src/a.txt" is dropped.
QList<FileNode> FileTreeModel::transferItems(const QList<FileNode>& nodes) {
    QStringList folders;
    for (const FileNode& node : nodes)
        if (node.isDirectory) folders.append(node.path);
    QList<FileNode> kept;
    for (const FileNode& node : nodes) {
        const bool inside = std::any_of(folders.begin(), folders.end(), [&](const QString& folder) {
            return node.path.startsWith(folder + QLatin1Char('/'));
        });
        if (!inside) kept.append(node);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const FileNode& a, const FileNode& b) { return a.path < b.path; });
    return kept;
}

// Reduces a name from the tree to one path component for joining to a local folder: "a/b/" becomes
// "b", while "..", "." and an empty rest become "file". Null characters go before that comparison,
// so they can't disguise a "..".
QString FileTreeModel::localFileName(const QString& name) {
    QString last = name.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
    last.remove(QChar(0));
    if (last.isEmpty() || last == QStringLiteral(".") || last == QStringLiteral("..")) return QStringLiteral("file");
    return last;
}
