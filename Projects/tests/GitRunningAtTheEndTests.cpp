// A program that ends while git runs for it on a thread of its own: git is ended, the thread
// returns, and only then do the program's static objects go, so the program exits cleanly and
// leaves no git behind.
//
// To see it fail on a build without that end, run it in a loop:
//   for i in $(seq 1000); do build/tests/bin/Projects_tests --gtest_brief=1
//     --gtest_filter='GitRunningAtTheEndDeathTest.*' || break; done

#include "Files/LocalWorkspaceHost.h"
#include "Platform/Async/Background.h"
#include "Projects/LocalGit.h"
#include "TolvaCore/Git/GitStream.h"
#include "TestSupport/Waiting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A git that waits, each run, for a line on the fifo; it notes its process id first.
struct WaitingGit {
    QDir folder;
    QString program = folder.filePath(QStringLiteral("git"));
    QString fifo = folder.filePath(QStringLiteral("go"));
    QString started = folder.filePath(QStringLiteral("started"));

    explicit WaitingGit(const QString& path) : folder(path) {
        QDir().mkpath(started);
        ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
        QFile script(program);
        script.open(QIODevice::WriteOnly);
        // It closes what it was handed beyond its standard streams: one left running would
        // otherwise hold the death test's pipe open and the test would wait for ever.
        script.write("#!/bin/bash\nfor fd in /proc/$$/fd/*; do n=${fd##*/}; [ \"$n\" -gt 2 ] && eval \"exec $n>&-\"; "
                     "done 2>/dev/null\necho $$ > '" +
                     QFile::encodeName(started) + "'/$$\nread line < '" + QFile::encodeName(fifo) + "'\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QList<pid_t> runs() const {
        QList<pid_t> pids;
        for (const QString& name : QDir(started).entryList(QDir::Files)) pids.append(pid_t(name.toInt()));
        return pids;
    }
    // Lets the git that waits go on.
    void release() const {
        const int end = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_CLOEXEC);
        if (end < 0) return;
        (void)::write(end, "go\n", 3);
        ::close(end);
    }
};

// Neither gone nor a zombie waiting for its parent.
bool isRunning(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    const qsizetype state = line.lastIndexOf(')') + 2;
    return state < line.size() && line[state] != 'Z';
}

// Starts git through one of the places that run it on a thread of their own; what it returns
// holds the run.
using Start = std::function<std::shared_ptr<void>(const WaitingGit& git)>;

// The program's end as main has it, then exit() with its static objects' destructors.
[[noreturn]] void endWhileGitRuns(const Start& start, const WaitingGit& git, bool released) {
    {
        Platform::BackgroundWorkWait end;
        const auto run = start(git);
        if (!Testing::until([&] { return !git.runs().isEmpty(); })) std::_Exit(2);
        // The thread then goes on from git's end into the next step while the program ends.
        if (released) git.release();
        end.endsWith(0);
    }
    std::exit(0);
}

TEST(GitRunningAtTheEndDeathTest, TheProgramEndsCleanlyAndLeavesNoGitRunning) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* place;
        Start start;
    } places[] = {
        {"a workspace host's git read",
         [](const WaitingGit& git) {
             return std::make_shared<QFuture<std::optional<GitRun>>>(
                 LocalWorkspaceHost(git.program).git({"status"}, git.folder.path(), 600, std::nullopt));
         }},
        {"a workspace host's git operation",
         [](const WaitingGit& git) {
             return std::make_shared<QFuture<std::optional<GitRun>>>(
                 LocalWorkspaceHost(git.program).gitOperation({"fetch"}, git.folder.path(), 600, std::nullopt));
         }},
        {"a git stream's read",
         [](const WaitingGit& git) -> std::shared_ptr<void> {
             struct Reading {
                 std::shared_ptr<GitStream> stream;
                 QFuture<std::optional<GitStream::Piece>> piece;
             };
             auto stream = LocalWorkspaceHost(git.program).gitStream({"log"}, git.folder.path());
             auto piece = stream->read(100, '\n', 600);
             return std::make_shared<Reading>(Reading{std::move(stream), std::move(piece)});
         }},
        {"a project's git",
         [](const WaitingGit& git) {
             return std::make_shared<QFuture<LocalGit::Outcome>>(
                 LocalGit::git({"rev-parse", "--show-toplevel"}, git.folder.path(), 600, git.program));
         }},
    };
    // Each child runs this test again from its start: the folders are the first run's.
    constexpr const char* shared = "TOLVA_TEST_WAITING_GITS";
    std::optional<QTemporaryDir> made;
    if (!qEnvironmentVariableIsSet(shared)) {
        made.emplace();
        ASSERT_TRUE(made->isValid());
        qputenv(shared, QFile::encodeName(made->path()));
    }
    const QDir folders(qEnvironmentVariable(shared));
    int index = 0;
    for (const auto& [place, start] : places) {
        for (const bool released : {false, true}) {
            SCOPED_TRACE(std::string(place) + (released ? ", git let go as the program ends" : ""));
            const WaitingGit git(folders.filePath(QString::number(index++)));
            EXPECT_EXIT(endWhileGitRuns(start, git, released), testing::ExitedWithCode(0), "");
            EXPECT_FALSE(git.runs().isEmpty());
            for (const pid_t run : git.runs()) {
                if (!isRunning(run)) continue;
                ADD_FAILURE() << "git " << run << " outlived the program";
                ::kill(run, SIGKILL);
            }
        }
    }
    if (made) qunsetenv(shared);
}

}  // namespace
