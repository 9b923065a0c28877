/*
 * Lets a test choose when the diff loader sees a git run finish. HeldHost starts each run on the
 * local host at once and hands back either that future or one of its own, which release()
 * completes from the real result. One mutex guards the gate, the waiting runs and the record of
 * arguments. LoaderFixture puts a loader and real repositories around it; tests wait with
 * settled() before they read paths().
 */
#pragma once

#include "Files/Diff/DiffDocumentLoader.h"
#include "TestSupport/Patience.h"
#include "TolvaCore/tests/Git/GitTesting.h"

#include <QPromise>

#include <memory>
#include <mutex>
#include <vector>

// This machine's git behind a gate: while held, runs wait (already started) until released,
// so a test decides when a load finishes. Every run's arguments are written down.
class HeldHost final : public WorkspaceHost {
public:
    explicit HeldHost(std::shared_ptr<GitTesting::LocalTestHost> local) : local_(std::move(local)) {}

    QFuture<std::optional<GitRun>> git(const QStringList& arguments, const QString& directory, double timeout,
                                       const std::optional<QByteArray>& input) override {
        // Started before the gate is looked at, so holding delays the answer and not the work: a
        // held run reads the repository about when it was asked for, not when it is released.
        QFuture<std::optional<GitRun>> running = local_->git(arguments, directory, timeout, input);
        std::lock_guard lock(mutex_);
        runs_.push_back(arguments);
        if (!isHeld_) return running;
        auto promise = std::make_shared<QPromise<std::optional<GitRun>>>();
        promise->start();
        held_.push_back({running, promise});
        return promise->future();
    }
    QFuture<std::optional<std::vector<DirectoryEntry>>> list(const QString& path) override {
        return local_->list(path);
    }
    QFuture<std::optional<FileRead>> read(const QString& path, qint64 limit) override {
        return local_->read(path, limit);
    }
    QFuture<Result<void>> write(const QString& path, const QByteArray& contents) override {
        return local_->write(path, contents);
    }

    void hold() {
        std::lock_guard lock(mutex_);
        isHeld_ = true;
    }
    // Lets the held runs finish, the oldest first, and those that come later run freely.
    void release(std::size_t count = SIZE_MAX) {
        // The runs are taken out under the lock but completed after it is let go. A finished run's
        // continuation executes right here, and whoever waits on the promise may call git() again,
        // which would block on the same mutex.
        std::vector<Held> released;
        {
            std::lock_guard lock(mutex_);
            const std::size_t n = std::min(count, held_.size());
            released.assign(held_.begin(), held_.begin() + qsizetype(n));
            held_.erase(held_.begin(), held_.begin() + qsizetype(n));
            // A counted release leaves the gate shut: with three runs held, release(1) passes on
            // the oldest, two stay, and later runs still wait.
            if (count == SIZE_MAX) isHeld_ = false;
        }
        for (Held& held : released)
            held.running.then(QtFuture::Launch::Sync, [promise = held.promise](std::optional<GitRun> run) {
                promise->addResult(std::move(run));
                promise->finish();
            });
    }
    std::size_t heldCount() const {
        std::lock_guard lock(mutex_);
        return held_.size();
    }
    // The runs of `git diff` so far.
    std::vector<QStringList> diffRuns() const {
        std::lock_guard lock(mutex_);
        std::vector<QStringList> diffs;
        // contains() compares whole arguments, so an option that merely has "diff" inside it does
        // not count.
        for (const QStringList& run : runs_)
            if (run.contains(QStringLiteral("diff")) || run.contains(QStringLiteral("diff-tree"))) diffs.push_back(run);
        return diffs;
    }

private:
    struct Held {
        QFuture<std::optional<GitRun>> running;
        std::shared_ptr<QPromise<std::optional<GitRun>>> promise;
    };
    std::shared_ptr<GitTesting::LocalTestHost> local_;
    mutable std::mutex mutex_;
    bool isHeld_ = false;
    std::vector<Held> held_;
    std::vector<QStringList> runs_;
};

// Numbered lines "line 1\n" … for file contents.
inline QByteArray numberedText(int count, const QString& word = QStringLiteral("line")) {
    QByteArray text;
    for (int n = 1; n <= count; ++n) text += (word + u' ' + QString::number(n) + u'\n').toUtf8();
    return text;
}

// A loader over the repository "r" of real git behind a held host, and the changes it is handed.
struct LoaderFixture {
    GitTesting::Repositories repositories;
    // Built from repositories, so it must stay declared after it.
    std::shared_ptr<HeldHost> host = std::make_shared<HeldHost>(repositories.host());
    DiffDocumentLoader loader;

    QString root() const { return repositories.path("r"); }
    GitChanges changes(const QString& prefix = {}, const QString& branch = QStringLiteral("main")) const {
        // Filled in by hand, without asking git, so making it adds nothing to the host's record of
        // runs.
        GitChanges changes;
        changes.root = root();
        changes.prefix = prefix;
        changes.branch = branch;
        changes.tracking.hasCommits = true;
        return changes;
    }
    bool settled() {
        return Testing::eventually([&] { return loader.loaded().has_value() && !loader.isLoading(); });
    }
    QStringList paths() const {
        QStringList paths;
        // Dereferences loaded(), so settled() must have returned true first.
        for (const auto& source : loader.loaded()->sources) paths << source.diff.path();
        return paths;
    }
};
