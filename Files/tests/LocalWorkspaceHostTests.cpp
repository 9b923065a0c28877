/*
 * Runs LocalWorkspaceHost with the real git and with shell scripts in its place, and checks the
 * status, output, error text and log lines that come back. Scripts made by script() report their
 * arguments and environment or misbehave on purpose, by hanging, flooding or ignoring signals,
 * while the real git is used to see which programs and hooks a repository gets to run. The tests
 * keep two kinds of run apart: git() for reads, which start nothing the repository names, and
 * gitOperation() for what the user asks for, which keeps the hooks. Variables set for a test are
 * put back, as the process is shared.
 */
#include "Files/LocalWorkspaceHost.h"

#include "Platform/Process/ProcessRunner.h"
#include "TestSupport/HostileRepository.h"
#include "TolvaCore/Git/DiffLoader.h"
#include "TolvaCore/Git/GitChangesReader.h"
#include "TolvaCore/tests/Git/GitTesting.h"
#include "TolvaCore/tests/LogCapture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>

#include <gtest/gtest.h>

namespace {

// Turns the event loop until the run has ended. An empty optional means that git could not be
// started; a run that failed or timed out still has a GitRun.
std::optional<GitRun> wait(const QFuture<std::optional<GitRun>>& future) {
    QDeadlineTimer bound(std::chrono::minutes(2));
    while (!future.isFinished() && !bound.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return future.result();
}

// Writes an executable shell script called "git" and returns its path for the host's constructor.
// A second call with the same directory replaces the first script.
QString script(const QTemporaryDir& dir, const QByteArray& body) {
    const QString path = dir.filePath("git");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body + "\n");
    // Closed before anything runs it: the bytes have to be on disk, and Linux refuses to execute a
    // file that is still open for writing.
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
    // The id of a blob follows from its bytes alone, so this fixed value shows that exactly
    // "hello" and a newline reached git's standard input.
    const auto hashed = wait(host.git({"hash-object", "--stdin"}, dir.path(), 30, QByteArray("hello\n")));
    ASSERT_TRUE(hashed);
    EXPECT_EQ(hashed->output, "ce013625030ba8dba906f756967f9e9ca394464a\n");
    // A git that ran and failed is an answer with its status and error text, not an empty
    // optional.
    const auto failed = wait(host.git({"rev-parse", "--verify", "nothing"}, dir.path(), 30, std::nullopt));
    ASSERT_TRUE(failed);
    EXPECT_NE(failed->status, 0);
    EXPECT_FALSE(failed->error.isEmpty());

    QFuture<std::optional<QByteArray>> output = host.runGit({"rev-parse", "--verify", "nothing"}, dir.path(), 30);
    // Blocks without turning the event loop, so this run has to finish without any help from this
    // thread.
    output.waitForFinished();
    EXPECT_EQ(output.result(), std::nullopt) << "only a successful run has output";
}

TEST(LocalWorkspaceHostTest, ATimedOutRunAnswersWithWhatGitWrote) {
    QTemporaryDir dir;
    LocalWorkspaceHost host(script(dir, "echo partial; echo 'fatal: waiting' >&2; sleep 30"));
    // The script would sleep for 30 seconds, so the half second given here runs out after both
    // lines have been written.
    const auto run = wait(host.gitOperation({"worktree", "add"}, dir.path(), 0.5, std::nullopt));
    ASSERT_TRUE(run) << "a time-out is a run, not a failure to start";
    // For a run ended by a signal, the status is the signal's number, here 15.
    EXPECT_EQ(run->status, SIGTERM) << "git was asked to end, and did";
    EXPECT_EQ(run->output, "partial\n");
    EXPECT_EQ(run->error, "fatal: waiting\n");
}

TEST(LocalWorkspaceHostTest, EachKindOfRunHasItsEnvironmentAndNoShell) {
    QTemporaryDir dir;
    // Prints each argument with a bar after it, then the working directory, then four variables.
    // The form ${NAME-unset} prints "unset" only for a variable that isn't set, so an empty value
    // can be told from none.
    const QString program = script(dir, "printf '%s|' \"$@\"; pwd\n"
                                        "echo \"${GIT_OPTIONAL_LOCKS-unset} ${GIT_EDITOR-unset} "
                                        "${GIT_MERGE_AUTOEDIT-unset} ${GIT_TERMINAL_PROMPT-unset}\"");
    // Spaces and both kinds of quotes in the folder, and "$HOME" in an argument below, would come
    // out changed if a shell ever read the command line.
    const QString folder = dir.filePath("a folder 'with' \"quotes\"");
    ASSERT_TRUE(QDir().mkpath(folder));
    LocalWorkspaceHost host(program);
    const QStringList arguments{"log", "--format=%s $HOME", "it's"};
    // Builds the expected line. The folder is passed with -C while the process itself stays in the
    // test's working directory, which is why pwd prints that one. The three values go into a
    // single arg() call, so a percent sign in one of them isn't taken for a placeholder.
    const auto passed = [&](const QString& settings) {
        return QStringLiteral("-C|%1|-c|core.quotePath=false|log|%2--format=%s $HOME|it's|%3\n")
            .arg(folder, settings, QDir::currentPath());
    };
    struct Case {
        const char* name;
        QFuture<std::optional<GitRun>> run;
        QString settings;
        const char* variables;
    };
    // Both runs start while this array is filled and may overlap; the loop only collects them.
    // Reads get options against external diff and textconv programs and go without git's optional
    // locks. Operations get ":" as editor, a command that does nothing, and no merge message
    // editing. Neither may prompt on a terminal.
    Case cases[] = {
        {"reading", host.git(arguments, folder, 30, std::nullopt), "--no-ext-diff|--no-textconv|", "0 unset unset 0\n"},
        {"operation", host.gitOperation(arguments, folder, 30, std::nullopt), "", "unset : no 0\n"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = wait(c.run);
        ASSERT_TRUE(run);
        EXPECT_EQ(QString::fromUtf8(run->output).toStdString(),
                  (passed(c.settings) + QString::fromUtf8(c.variables)).toStdString());
    }
}

TEST(LocalWorkspaceHostTest, KeepsTheLastBytesOfALongError) {
    QTemporaryDir dir;
    // "x", 20,000 two-byte characters and "y": the cut falls inside a character.
    LocalWorkspaceHost host(script(dir, "awk 'BEGIN { printf \"x\"; for (i = 0; i < 20000; i++) printf \"\\303\\251\"; "
                                        "printf \"y\" }' >&2"));
    const auto run = wait(host.git({"status"}, dir.path(), 30, std::nullopt));
    ASSERT_TRUE(run);
    // The script writes 1 + 40,000 + 1 = 40,002 bytes, and the last 32,768 are kept. From the end
    // these are "y", 16,383 whole characters (32,766 bytes) and one byte, the second half of a
    // character, which decodes to a single replacement mark.
    EXPECT_EQ(run->error, QChar(QChar::ReplacementCharacter) + QString(16383, QChar(0xE9)) + u'y');
}

TEST(LocalWorkspaceHostTest, AMissingGitGivesNoRunAndALogLine) {
    LogCapture log;
    LocalWorkspaceHost host(QStringLiteral("/nonexistent/git"));
    // Unlike a time-out or a failing git, a program that can't be started gives no run at all, so
    // the log line is the one place that tells why.
    EXPECT_EQ(wait(host.git({"status"}, QDir::tempPath(), 5, std::nullopt)), std::nullopt);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].type, QtCriticalMsg);
    EXPECT_TRUE(log.lines[0].message.startsWith(QStringLiteral("启动 git 失败：")))
        << log.lines[0].message.toStdString();
}

TEST(LocalWorkspaceHostTest, AnAnswerPastTheLimitIsNoAnswer) {
    QTemporaryDir dir;
    const qsizetype limit = Platform::ProcessRunner::defaultLimit;
    // The limit itself still fits; one byte more doesn't.
    for (const qsizetype bytes : {limit, limit + 1}) {
        // Made anew in each round, so the lines of one size aren't counted for the other.
        LogCapture log;
        // The listing of filter settings finds none.
        LocalWorkspaceHost host(
            script(dir, QStringLiteral("[ \"$3\" = config ] && exit 1; head -c %1 /dev/zero").arg(bytes).toUtf8()));
        const auto run = wait(host.git({"show"}, dir.path(), 60, std::nullopt));
        ASSERT_TRUE(run) << bytes;
        // A cut answer is marked so, with none of its output, and never passes for a success.
        EXPECT_EQ(run->outputCut, bytes > limit);
        EXPECT_EQ(run->succeeded(), bytes == limit);
        EXPECT_EQ(run->output.size(), bytes == limit ? limit : 0);
        EXPECT_EQ(log.lines.size(), bytes == limit ? 0u : 1u);
    }
}

TEST(LocalWorkspaceHostTest, ReadsRunNoProgramTheRepositoryNamesAndOperationsKeepItsHooks) {
    GitTesting::Repositories repos;
    repos.repository("r", {{"a.txt", "a\n"}, {"b.txt", "b\n"}});
    // Each program notes its name and passes its input on; the monitor answers that it can't help.
    const QString marks = repos.path("marks");
    // Makes a program that leaves its name in the marks file whenever it runs, which is how the
    // test learns of runs it can't see otherwise.
    const auto program = [&](const QString& name, const QByteArray& body) {
        const QString path = repos.path(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho " + name.toUtf8() + " >> '" + QFile::encodeName(marks) + "'\n" + body + "\n");
        file.close();
        file.setPermissions(file.permissions() | QFile::ExeOwner);
        return path;
    };
    repos.write("r/.gitattributes", "*.txt filter=marked diff=marked\n");
    repos.git("r", {"config", "core.fsmonitor", program("fsmonitor", "exit 1")});
    repos.git("r", {"config", "filter.marked.clean", program("clean", "cat")});
    // With this set, git treats a filter that is missing or fails as an error, so the reads below
    // must cope with the setting as well as leave the filter unrun.
    repos.git("r", {"config", "filter.marked.required", "true"});
    repos.git("r", {"config", "diff.marked.textconv", program("textconv", "cat \"$1\"")});
    // Made beside the repository and then moved in, since the script notes the name it was made
    // under. The rename keeps its execute permission.
    program("pre-commit", "exit 0");
    ASSERT_TRUE(QFile::rename(repos.path("pre-commit"), repos.path("r/.git/hooks/pre-commit")));
    repos.write("r/a.txt", "changed\n");
    repos.git("r", {"add", ".gitattributes"});
    // Commits only .gitattributes: a.txt stays changed in the working tree, so there is something
    // for the status and the diff to compare. The hook is skipped.
    repos.git("r", {"commit", "-qm", "second", "--no-verify"});
    // The git commands of the setup may have run some of the programs themselves, so the notes
    // start afresh before the reads.
    QFile::remove(marks);

    const auto host = std::make_shared<LocalWorkspaceHost>();
    const QString root = repos.path("r");
    const auto changes = GitTesting::wait(GitChangesReader::read(root, host));
    ASSERT_TRUE(changes);
    const auto diff = GitTesting::wait(DiffLoader::workingTreeDiff("a.txt", std::nullopt, false, root, "", host));
    ASSERT_TRUE(diff);
    // The commit before the last, which brought in the .txt files that the textconv setting
    // applies to; the last one holds just .gitattributes.
    const QString head = QString::fromUtf8(repos.git("r", {"rev-parse", "HEAD~1"})).trimmed();
    const auto commit = GitTesting::wait(DiffLoader::commitDiff(head, std::nullopt, "", 100, root, host));
    ASSERT_TRUE(commit);
    QFile ran(marks);
    // The file is made by the first program that notes its name, so its absence shows that none
    // ran in any of the three reads.
    EXPECT_FALSE(ran.exists()) << (ran.open(QIODevice::ReadOnly) ? ran.readAll().toStdString() : "");

    // A commit the user asks for runs the repository's hook, as git would for them.
    const auto committed = GitTesting::wait(host->gitOperation(
        {"-c", "user.name=T", "-c", "user.email=t@x.invalid", "commit", "-qam", "third"}, root, 60, std::nullopt));
    ASSERT_TRUE(committed && committed->succeeded()) << (committed ? committed->error.toStdString() : "no run");
    QFile noted(marks);
    ASSERT_TRUE(noted.open(QIODevice::ReadOnly));
    EXPECT_TRUE(noted.readAll().contains("pre-commit"));
}

// A repository naming a program in every place git reads one, filter drivers whose names hold
// "=" and a submodule's own among them: no read runs any, and each still answers.
TEST(LocalWorkspaceHostTest, ReadsRunNoProgramAHostileRepositoryNames) {
    QTemporaryDir dir;
    const QString repo = dir.filePath("repo");
    const QString marker = dir.filePath("ran");
    // The notes of every program run so far, or nothing when none has run.
    const auto ran = [&] {
        QFile file(marker);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const auto made = hostileRepository(repo, marker);
    ASSERT_TRUE(made && made->status == 0) << (made ? made->error.toStdString() : made.error().toStdString());
    // A check on the test itself: unless a plain git really runs the planted programs, finding no
    // notes after the host's reads would prove nothing.
    const auto plain = plainGit({"-C", repo, "status"});
    ASSERT_TRUE(plain);
    // Git takes a filter's long-running process in preference to its clean command when both are
    // set, so a note from either will do.
    ASSERT_TRUE(ran().contains("clean:a=b") || ran().contains("process:a=b"))
        << "a plain git runs them: " << ran().toStdString();
    ASSERT_TRUE(ran().contains(":inner")) << ran().toStdString();
    QFile::remove(marker);

    // The user's own settings in the environment are kept, ours come after them.
    qputenv("GIT_CONFIG_COUNT", "1");
    qputenv("GIT_CONFIG_KEY_0", "user.name");
    qputenv("GIT_CONFIG_VALUE_0", "From The Environment");
    // Each read comes with a piece of its expected output, because a read that kept programs from
    // running by failing or answering nothing would be no use.
    const struct {
        QStringList arguments;
        QByteArray answer;
    } reads[] = {
        {{"status", "--porcelain=v2", "-z", "--untracked-files=all"}, "plain.txt"},
        {{"-c", "diff.autoRefreshIndex=false", "diff", "--numstat", "-z", "-M"}, "equals.dat"},
        {{"diff", "-p", "HEAD"}, "+two"},
        {{"log", "-p", "--format=%H"}, "+one"},
        {{"show", "HEAD"}, "+one"},
        {{"blame", "--porcelain", "plain.txt"}, "two"},
        {{"ls-files", "-z"}, "plain.txt"},
        {{"config", "user.name"}, "From The Environment"},
    };
    LocalWorkspaceHost host;
    for (const auto& read : reads) {
        SCOPED_TRACE(read.arguments.join(u' ').toStdString());
        const auto run = wait(host.git(read.arguments, repo, 30, std::nullopt));
        ASSERT_TRUE(run);
        EXPECT_EQ(run->status, 0) << run->error.toStdString();
        EXPECT_TRUE(run->output.contains(read.answer)) << run->output.toStdString();
        // The marker isn't cleared between reads, so the first failure names the read that ran
        // something.
        EXPECT_EQ(ran(), QByteArray());
    }
    // Removed again, since later tests in this process would otherwise pass the same settings to
    // their git.
    qunsetenv("GIT_CONFIG_COUNT");
    qunsetenv("GIT_CONFIG_KEY_0");
    qunsetenv("GIT_CONFIG_VALUE_0");
}

// The listing of the filters before a read takes of the read's own time.
TEST(LocalWorkspaceHostTest, AReadWithAHungGitEndsAtItsTimeOut) {
    QTemporaryDir dir;
    // Every call hangs, so the listing of the filters does too, not only the read that follows it.
    LocalWorkspaceHost host(script(dir, "sleep 30"));
    QElapsedTimer elapsed;
    elapsed.start();
    const auto run = wait(host.git({"status"}, dir.path(), 1, std::nullopt));
    // A listing with a time-out of its own would take ten seconds before the read began.
    EXPECT_LT(elapsed.elapsed(), 10'000) << "the listing and the read share the second given";
    // The run is still reported, ended by the request to stop, as for a read that hangs by itself.
    EXPECT_TRUE(run && run->status == SIGTERM);
}

// A git that ignores the request to end, from its first instruction: the listing takes the
// read's whole time, so the read is not started, and the listing's end is the answer.
TEST(LocalWorkspaceHostTest, AReadWhoseTimeRanOutDuringTheListingIsNotStarted) {
    QTemporaryDir dir;
    const QString runs = dir.filePath("runs");
    // An ignored signal stays ignored across exec, so the sleep can't be ended by SIGTERM either.
    // The arguments are noted first, one line for each git started.
    LocalWorkspaceHost host(script(dir, "trap '' TERM\necho \"$*\" >> '" + runs.toUtf8() + "'\nexec sleep 30"));
    const auto run = wait(host.git({"status"}, dir.path(), 3, std::nullopt));
    ASSERT_TRUE(run);
    // SIGTERM is ignored, so only SIGKILL ends it, and its number becomes the status of the read
    // that was asked for.
    EXPECT_EQ(run->status, SIGKILL) << "the listing, killed after its grace time";
    EXPECT_TRUE(run->output.isEmpty());
    QFile started(runs);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = started.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1) << "one git, the listing";
    // The single line is the listing's own command, so the status asked for was not started after
    // it.
    EXPECT_TRUE(lines.front().contains("--get-regexp")) << lines.front().toStdString();
}

}  // namespace

TEST(LocalWorkspaceHostTest, OperationsTakeTheLoginShellsEnvironmentAndReadsNever) {
    // The user's own login shell reads its profile from this home (whichever shell it is).
    QTemporaryDir home;
    // Between them these files cover sh, bash and zsh as login shells.
    for (const char* profile : {".profile", ".bash_profile", ".zprofile"}) {
        QFile file(home.filePath(profile));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("export FROM_LOGIN=yes\n");
    }
    const QByteArray previous = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    QTemporaryDir dir;
    // With true as the second argument, operations get the login shell's variables; the script
    // prints the one that the profiles export.
    LocalWorkspaceHost host(script(dir, "echo \"${FROM_LOGIN-unset}\""), true);
    const auto operation = wait(host.gitOperation({"commit"}, dir.path(), 60, std::nullopt));
    const auto reading = wait(host.git({"status"}, dir.path(), 60, std::nullopt));
    // Put back before the first check, so a failed ASSERT can't leave the changed home to the
    // tests that follow.
    qputenv("HOME", previous);
    ASSERT_TRUE(operation && reading);
    EXPECT_EQ(operation->output, "yes\n");
    // The same host and script, yet the variable is unset: what a profile exports doesn't reach a
    // read.
    EXPECT_EQ(reading->output, "unset\n");
}

// A project whose ".git" file names another repository's folder is no repository: its
// changes, log and commit never reach that repository.
TEST(LocalWorkspaceHostTest, AGitFileNamingAnotherRepositoryIsNoRepository) {
    GitTesting::Repositories repos;
    repos.repository("other", {{"theirs.txt", "theirs\n"}});
    repos.write("project/.git", "gitdir: " + QFile::encodeName(repos.path("other/.git")) + "\n");
    repos.write("project/mine.txt", "mine\n");
    // Remembered so that the end of the test can show that the commit attempt added nothing to the
    // other repository.
    const QByteArray head = repos.git("other", {"rev-parse", "HEAD"});
    const auto host = std::make_shared<LocalWorkspaceHost>();

    // Without the refusal, git would follow the file and compare this folder with the other
    // repository's index, reporting theirs.txt as deleted.
    EXPECT_EQ(GitTesting::wait(GitChangesReader::read(repos.path("project"), host)), std::nullopt);
    const auto log = wait(host->git({"log", "--format=%H"}, repos.path("project"), 30, std::nullopt));
    ASSERT_TRUE(log);
    EXPECT_NE(log->status, 0);
    // The error names the folder that was refused, so the user can see where the .git file points.
    EXPECT_TRUE(log->error.contains(repos.path("other/.git"))) << log->error.toStdString();
    const auto commit = wait(host->gitOperation({"-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qam", "x"},
                                                repos.path("project"), 30, std::nullopt));
    ASSERT_TRUE(commit);
    EXPECT_NE(commit->status, 0);
    EXPECT_EQ(repos.git("other", {"rev-parse", "HEAD"}), head);

    // The other repository's own linked worktree is still one.
    repos.git("other", {"worktree", "add", "-q", "-b", "task", repos.path("task")});
    // A linked worktree also has a .git file that leads into another folder, so refusing every
    // such file would break it. The host must tell a worktree the repository knows of from a file
    // that merely names it.
    EXPECT_NE(GitTesting::wait(GitChangesReader::read(repos.path("task"), host)), std::nullopt);
}
