/*
 * Answers reads and stamps from a map keyed by path and records that they were asked, while git
 * runs and listings report no result. A read finishes at once, or, with holdsReads set, stays
 * pending until release finishes the held ones.
 */
#pragma once

// A host that serves files from memory, as a remote machine's would, and counts what it is
// asked; reads can be held until the test lets them go.

#include "TolvaCore/Git/WorkspaceHost.h"

#include <QHash>
#include <QPromise>

#include <memory>

struct ServedFile {
    QByteArray data;
    qint64 size = -1;  // the file's full size; the data's size when below 0
    std::optional<QString> stamp;
};

class ServedHost final : public WorkspaceHost {
public:
    QHash<QString, ServedFile> files;
    QList<std::pair<QString, qint64>> reads;  // path and limit
    int stamps = 0;
    bool holdsReads = false;
    QList<std::pair<std::shared_ptr<QPromise<std::optional<FileRead>>>, std::optional<FileRead>>> held;

    QFuture<std::optional<GitRun>> git(const QStringList&, const QString&, double,
                                       const std::optional<QByteArray>&) override {
        return done<std::optional<GitRun>>(std::nullopt);
    }
    QFuture<std::optional<std::vector<DirectoryEntry>>> list(const QString&) override {
        return done<std::optional<std::vector<DirectoryEntry>>>(std::nullopt);
    }
    QFuture<std::optional<FileRead>> read(const QString& path, qint64 limit) override {
        reads << std::pair(path, limit);
        std::optional<FileRead> result;
        // Mimics a partial read: ten bytes of data with a limit of four give four bytes and a size
        // of ten. A path not in the map stays an empty result.
        if (const auto found = files.constFind(path); found != files.constEnd())
            result = FileRead{found->data.left(limit), found->size < 0 ? found->data.size() : found->size};
        if (!holdsReads) return done(result);
        auto promise = std::make_shared<QPromise<std::optional<FileRead>>>();
        promise->start();
        // The result is settled now, so changing files before release does not alter it.
        held << std::pair(promise, result);
        return promise->future();
    }
    QFuture<std::optional<QString>> stamp(const QString& path) override {
        ++stamps;
        const auto found = files.constFind(path);
        return done(found == files.constEnd() ? std::nullopt : found->stamp);
    }
    void release() {
        // The list is emptied first, so a read held while these futures finish joins a new list
        // and not the one being walked.
        for (auto& [promise, result] : std::exchange(held, {})) {
            promise->addResult(result);
            promise->finish();
        }
    }

private:
    template <class T>
    static QFuture<T> done(T value) {
        QPromise<T> promise;
        promise.start();
        promise.addResult(std::move(value));
        promise.finish();
        return promise.future();
    }
};
