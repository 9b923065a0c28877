#include "Files/LocalWorkspaceHost.h"

#include "Files/SourceControl/LoginShellEnvironment.h"
#include "Platform/Async/Background.h"
#include "Platform/Process/ProcessRunner.h"
#include "TolvaCore/Git/GitStream.h"
#include "TolvaCore/Git/ReadingGit.h"
#include "TolvaCore/TolvaLog.h"
#include "base/git_confinement.h"

#include <QFile>

#include <chrono>

namespace {

// The environment of one git run: an operation's from the login shell when the host uses it,
// without an editor to wait for.
QStringList gitEnvironment(bool reading, bool loginShell) {
    // The login shell answers once per run of the application; later operations find it ready.
    LoginShellEnvironment::Environment environment = loginShell ? LoginShellEnvironment::shared().environment().result()
                                                                : LoginShellEnvironment::processEnvironment();
    if (!reading) {
        environment.insert(QStringLiteral("GIT_MERGE_AUTOEDIT"), QStringLiteral("no"));
        environment.insert(QStringLiteral("GIT_EDITOR"), QStringLiteral(":"));
    }
    environment.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    return LoginShellEnvironment::entries(environment);
}

QStringList quoted(const QStringList& arguments) {
    return QStringList{QStringLiteral("-c"), QStringLiteral("core.quotePath=false")} + arguments;
}

// Git in `directory` would reach another repository through a ".git" file naming its folder:
// what git says outside a repository, with where that one is.
std::optional<GitRun> outsideForeignRepository(const QString& directory) {
    const auto foreign = base::git_confinement::foreign_git_folder(QFile::encodeName(directory).toStdString());
    if (!foreign) return std::nullopt;
    return GitRun{128,
                  {},
                  QStringLiteral("fatal: not a git repository: its .git names another repository's folder, %1")
                      .arg(QFile::decodeName(foreign->c_str()))};
}

void logUnreadSettings() { qCCritical(TolvaLog::files()).noquote() << QStringLiteral("git 的设置太长，读不完"); }

// One run to its end: a read confined and given the time to the deadline, an operation run as
// git would run for the user, hooks and all. None when the repository's settings could not be
// read whole.
std::optional<Platform::ProcessRunner::Outcome> runToEnd(bool reading, bool loginShell, const QString& program,
                                                         const QString& directory, const QStringList& arguments,
                                                         std::chrono::milliseconds allowed,
                                                         const std::optional<QByteArray>& input) {
    if (reading) {
        auto outcome = ReadingGit::run(program, directory, quoted(arguments), gitEnvironment(true, false),
                                       std::chrono::steady_clock::now() + allowed, input);
        if (!outcome) logUnreadSettings();
        return outcome;
    }
    return Platform::ProcessRunner::run({
        .program = program,
        .arguments = QStringList{QStringLiteral("-C"), directory} + quoted(arguments),
        .directory = std::nullopt,
        .environment = gitEnvironment(false, loginShell),
        .input = input,
        .timeout = allowed,
    });
}

}  // namespace

LocalWorkspaceHost::LocalWorkspaceHost(QString gitProgram, bool usesLoginShell)
    : gitProgram_(std::move(gitProgram)), usesLoginShell_(usesLoginShell) {}

std::shared_ptr<LocalWorkspaceHost> LocalWorkspaceHost::withLoginShell() {
    return std::make_shared<LocalWorkspaceHost>(standardGit, true);
}

QFuture<std::optional<GitRun>> LocalWorkspaceHost::git(const QStringList& arguments, const QString& directory,
                                                       double timeout, const std::optional<QByteArray>& input) {
    return run(Kind::reading, arguments, directory, timeout, input);
}

QFuture<std::optional<GitRun>> LocalWorkspaceHost::gitOperation(const QStringList& arguments, const QString& directory,
                                                                double timeout,
                                                                const std::optional<QByteArray>& input) {
    return run(Kind::operation, arguments, directory, timeout, input);
}

std::shared_ptr<GitStream> LocalWorkspaceHost::gitStream(const QStringList& arguments, const QString& directory) {
    return std::make_shared<GitStream>(
        [program = gitProgram_, directory, arguments]() -> std::optional<Platform::ProcessRunner::Request> {
            if (outsideForeignRepository(directory)) return std::nullopt;
            auto request = ReadingGit::request(program, directory, quoted(arguments), gitEnvironment(true, false));
            if (!request) logUnreadSettings();
            return request;
        });
}

QFuture<std::optional<GitRun>> LocalWorkspaceHost::run(Kind kind, const QStringList& arguments,
                                                       const QString& directory, double timeout,
                                                       const std::optional<QByteArray>& input) const {
    return Platform::onThreadOfItsOwn([kind, loginShell = kind == Kind::operation && usesLoginShell_,
                                       program = gitProgram_, directory, arguments, timeout,
                                       input]() -> std::optional<GitRun> {
        if (auto outside = outsideForeignRepository(directory)) return outside;
        const auto allowed = std::chrono::milliseconds(qint64(std::max(0.0, timeout) * 1000));
        const auto ran = runToEnd(kind == Kind::reading, loginShell, program, directory, arguments, allowed, input);
        if (!ran) return std::nullopt;
        const auto& outcome = *ran;
        if (!outcome) {
            qCCritical(TolvaLog::files()).noquote() << QStringLiteral("启动 git 失败：%1").arg(outcome.error());
            return std::nullopt;
        }
        // Part of an answer would pass for all of it.
        if (outcome->outputCut) {
            qCCritical(TolvaLog::files()).noquote() << QStringLiteral("git 的输出太长，截断了");
            return GitRun{outcome->status, {}, {}, true};
        }
        return GitRun{outcome->status, outcome->output, QString::fromUtf8(outcome->error.right(GitRun::errorLimit))};
    });
}
