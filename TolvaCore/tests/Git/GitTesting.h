#pragma once

#include "LocalTestHost.h"

#include "Platform/Async/FutureWatch.h"
#include "Platform/Async/MainTask.h"
#include "Platform/Process/ProcessRunner.h"
#include "TolvaCore/Git/WorkspaceHost.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace GitTesting {

// Waits for a future while the event loop runs (the readers resume on it); a generous bound
// turns a hang into a failure.
template <class T>
T wait(QFuture<T> future) {
    QDeadlineTimer deadline(std::chrono::minutes(2));
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    EXPECT_TRUE(future.isFinished()) << "the future never finished";
    if constexpr (!std::is_void_v<T>) return future.result();
}

// The same for a task, launched here.
template <class T>
T wait(Platform::Task<T> task) {
    QObject owner;
    return wait(Platform::launch(&owner, std::move(task)));
}

// A temporary folder with a home of its own, for repositories made by the test.
class Repositories {
public:
    Repositories() { QDir(dir_.path()).mkpath(QStringLiteral("home")); }

    QString path(const QString& relative = {}) const {
        return relative.isEmpty() ? dir_.path() : dir_.path() + u'/' + relative;
    }
    QStringList environment(const QStringList& extra = {}) const {
        return GitTesting::environment(path(QStringLiteral("home")), extra);
    }
    std::shared_ptr<LocalTestHost> host(const QStringList& extra = {}) const {
        return std::make_shared<LocalTestHost>(environment(extra));
    }

    // Runs git in the folder (relative to the temporary one); the run must succeed unless
    // `mayFail`.
    QByteArray git(const QString& folder, const QStringList& arguments, bool mayFail = false,
                   const std::optional<QByteArray>& input = std::nullopt) const {
        const auto outcome = Platform::ProcessRunner::run({
            .program = QStringLiteral("git"),
            .arguments = QStringList{QStringLiteral("-C"), path(folder)} + arguments,
            .directory = std::nullopt,
            .environment = environment(),
            .input = input,
            .timeout = std::chrono::minutes(2),
        });
        EXPECT_TRUE(outcome.has_value());
        if (!outcome) return {};
        if (!mayFail) {
            EXPECT_EQ(outcome->status, 0) << arguments.join(u' ').toStdString() << ": " << outcome->error.toStdString();
        }
        return outcome->output;
    }
    void write(const QString& relative, const QByteArray& bytes) const {
        const QString full = path(relative);
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // A repository with one commit of the given files (name to content).
    void repository(const QString& folder, const std::vector<std::pair<QString, QByteArray>>& files) const {
        QDir().mkpath(path(folder));
        git(folder, {"init", "-q", "-b", "main"});
        for (const auto& [name, bytes] : files) write(folder + u'/' + name, bytes);
        if (files.empty()) return;
        git(folder, {"add", "-A"});
        git(folder, {"commit", "-qm", "first"});
    }

    // A repository "r" whose branches main and other change the one line of f.txt apart;
    // main is checked out.
    void diverged() const {
        repository("r", {{"f.txt", "base\n"}});
        git("r", {"checkout", "-q", "-b", "other"});
        write("r/f.txt", "other\n");
        git("r", {"commit", "-qam", "other"});
        git("r", {"checkout", "-q", "main"});
        write("r/f.txt", "main\n");
        git("r", {"commit", "-qam", "main"});
    }

private:
    QTemporaryDir dir_;
};

}  // namespace GitTesting

namespace GitTesting {

// A stand-in git: every run is written down and answered from a script (a run that ran,
// or none), or with an empty success when the script is out.
class ScriptedGit final : public WorkspaceHost {
public:
    struct Call {
        QStringList arguments;
        QString directory;
        double timeout = 0;
        std::optional<QByteArray> input;
        bool operation = false;
    };
    std::vector<Call> calls;
    std::deque<std::optional<GitRun>> answers;
    // Answers by the first argument that starts a call; taken before the queue.
    std::function<std::optional<std::optional<GitRun>>(const QStringList&)> answer;

    QFuture<std::optional<GitRun>> git(const QStringList& arguments, const QString& directory, double timeout,
                                       const std::optional<QByteArray>& input) override {
        return record({arguments, directory, timeout, input, false});
    }
    QFuture<std::optional<GitRun>> gitOperation(const QStringList& arguments, const QString& directory, double timeout,
                                                const std::optional<QByteArray>& input) override {
        return record({arguments, directory, timeout, input, true});
    }
    QFuture<std::optional<std::vector<DirectoryEntry>>> list(const QString&) override {
        return Platform::finished(std::optional<std::vector<DirectoryEntry>>());
    }
    QFuture<std::optional<FileRead>> read(const QString&, qint64) override {
        return Platform::finished(std::optional<FileRead>());
    }

    std::vector<QStringList> arguments() const {
        std::vector<QStringList> all;
        for (const Call& call : calls) all.push_back(call.arguments);
        return all;
    }

private:
    QFuture<std::optional<GitRun>> record(Call call) {
        calls.push_back(call);
        if (answer)
            if (std::optional<std::optional<GitRun>> given = answer(call.arguments)) return Platform::finished(*given);
        if (answers.empty()) return Platform::finished(std::optional(GitRun{0, {}, {}}));
        std::optional<GitRun> next = std::move(answers.front());
        answers.pop_front();
        return Platform::finished(std::move(next));
    }
};

}  // namespace GitTesting
