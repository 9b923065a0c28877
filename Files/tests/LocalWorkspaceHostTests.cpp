#include "Files/LocalWorkspaceHost.h"

#include "TolvaCore/tests/LogCapture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>

#include <gtest/gtest.h>

namespace {

std::optional<GitRun> wait(const QFuture<std::optional<GitRun>>& future) {
    QDeadlineTimer bound(std::chrono::minutes(2));
    while (!future.isFinished() && !bound.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return future.result();
}

QString script(const QTemporaryDir& dir, const QByteArray& body) {
    const QString path = dir.filePath("git");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    file.setPermissions(file.permissions() | QFile::ExeOwner);
    return path;
}

TEST(LocalWorkspaceHostTest, RunsGitInTheFolderWithInput) {
    QTemporaryDir dir;
    LocalWorkspaceHost host;
    const auto init = wait(host.gitOperation({"init", "-q"}, dir.path(), 30, std::nullopt));
    ASSERT_TRUE(init);
    EXPECT_EQ(init->status, 0);
    const auto hashed = wait(host.git({"hash-object", "--stdin"}, dir.path(), 30, QByteArray("hello\n")));
    ASSERT_TRUE(hashed);
    EXPECT_EQ(hashed->output, "ce013625030ba8dba906f756967f9e9ca394464a\n");
    const auto failed = wait(host.git({"rev-parse", "--verify", "nothing"}, dir.path(), 30, std::nullopt));
    ASSERT_TRUE(failed);
    EXPECT_NE(failed->status, 0);
    EXPECT_FALSE(failed->error.isEmpty());

    QFuture<std::optional<QByteArray>> output = host.runGit({"rev-parse", "--verify", "nothing"}, dir.path(), 30);
    output.waitForFinished();
    EXPECT_EQ(output.result(), std::nullopt) << "only a successful run has output";
}

TEST(LocalWorkspaceHostTest, ATimedOutRunAnswersWithWhatGitWrote) {
    QTemporaryDir dir;
    LocalWorkspaceHost host(script(dir, "echo partial; echo 'fatal: waiting' >&2; sleep 30"));
    const auto run = wait(host.gitOperation({"worktree", "add"}, dir.path(), 0.5, std::nullopt));
    ASSERT_TRUE(run) << "a time-out is a run, not a failure to start";
    EXPECT_EQ(run->status, SIGTERM) << "git was asked to end, and did";
    EXPECT_EQ(run->output, "partial\n");
    EXPECT_EQ(run->error, "fatal: waiting\n");
}

TEST(LocalWorkspaceHostTest, EachKindOfRunHasItsEnvironmentAndNoShell) {
    QTemporaryDir dir;
    const QString program = script(dir, "printf '%s|' \"$@\"; pwd\n"
                                        "echo \"${GIT_OPTIONAL_LOCKS-unset} ${GIT_EDITOR-unset} "
                                        "${GIT_MERGE_AUTOEDIT-unset} ${GIT_TERMINAL_PROMPT-unset}\"");
    const QString folder = dir.filePath("a folder 'with' \"quotes\"");
    ASSERT_TRUE(QDir().mkpath(folder));
    LocalWorkspaceHost host(program);
    const QStringList arguments{"log", "--format=%s $HOME", "it's"};
    const QString passed = QStringLiteral("-C|%1|-c|core.quotePath=false|log|--format=%s $HOME|it's|%2\n")
                               .arg(folder, QDir::currentPath());
    struct Case {
        const char* name;
        QFuture<std::optional<GitRun>> run;
        const char* variables;
    };
    Case cases[] = {
        {"reading", host.git(arguments, folder, 30, std::nullopt), "0 unset unset 0\n"},
        {"operation", host.gitOperation(arguments, folder, 30, std::nullopt), "unset : no 0\n"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = wait(c.run);
        ASSERT_TRUE(run);
        EXPECT_EQ(QString::fromUtf8(run->output).toStdString(), (passed + QString::fromUtf8(c.variables)).toStdString());
    }
}

TEST(LocalWorkspaceHostTest, KeepsTheLastBytesOfALongError) {
    QTemporaryDir dir;
    // "x", 20,000 two-byte characters and "y": the cut falls inside a character.
    LocalWorkspaceHost host(script(dir, "awk 'BEGIN { printf \"x\"; for (i = 0; i < 20000; i++) printf \"\\303\\251\"; "
                                        "printf \"y\" }' >&2"));
    const auto run = wait(host.git({"status"}, dir.path(), 30, std::nullopt));
    ASSERT_TRUE(run);
    EXPECT_EQ(run->error, QChar(QChar::ReplacementCharacter) + QString(16383, QChar(0xE9)) + u'y');
}

TEST(LocalWorkspaceHostTest, AMissingGitGivesNoRunAndALogLine) {
    LogCapture log;
    LocalWorkspaceHost host(QStringLiteral("/nonexistent/git"));
    EXPECT_EQ(wait(host.git({"status"}, QDir::tempPath(), 5, std::nullopt)), std::nullopt);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].type, QtCriticalMsg);
    EXPECT_TRUE(log.lines[0].message.startsWith(QStringLiteral("启动 git 失败："))) << log.lines[0].message.toStdString();
}

}  // namespace

TEST(LocalWorkspaceHostTest, OperationsTakeTheLoginShellsEnvironmentAndReadsNever) {
    // The user's own login shell reads its profile from this home (whichever shell it is).
    QTemporaryDir home;
    for (const char* profile : {".profile", ".bash_profile", ".zprofile"}) {
        QFile file(home.filePath(profile));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("export FROM_LOGIN=yes\n");
    }
    const QByteArray previous = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    QTemporaryDir dir;
    LocalWorkspaceHost host(script(dir, "echo \"${FROM_LOGIN-unset}\""), true);
    const auto operation = wait(host.gitOperation({"commit"}, dir.path(), 60, std::nullopt));
    const auto reading = wait(host.git({"status"}, dir.path(), 60, std::nullopt));
    qputenv("HOME", previous);
    ASSERT_TRUE(operation && reading);
    EXPECT_EQ(operation->output, "yes\n");
    EXPECT_EQ(reading->output, "unset\n");
}
