#include "Files/LocalWorkspaceHost.h"

#include "Files/SourceControl/LoginShellEnvironment.h"
#include "Platform/FutureWatch.h"
#include "Platform/ProcessRunner.h"
#include "TolvaCore/TolvaLog.h"

#include <chrono>
#include <thread>

LocalWorkspaceHost::LocalWorkspaceHost(QString gitProgram, bool usesLoginShell)
    : gitProgram_(std::move(gitProgram)), usesLoginShell_(usesLoginShell) {}

std::shared_ptr<LocalWorkspaceHost> LocalWorkspaceHost::withLoginShell() {
    return std::make_shared<LocalWorkspaceHost>(standardGit, true);
}

QFuture<std::optional<GitRun>> LocalWorkspaceHost::git(const QStringList& arguments, const QString& directory,
                                                       double timeout, const std::optional<QByteArray>& input) {
    return run(Kind::reading, arguments, directory, timeout, input);
}

QFuture<std::optional<GitRun>> LocalWorkspaceHost::gitOperation(const QStringList& arguments,
                                                                const QString& directory, double timeout,
                                                                const std::optional<QByteArray>& input) {
    return run(Kind::operation, arguments, directory, timeout, input);
}

QFuture<std::optional<GitRun>> LocalWorkspaceHost::run(Kind kind, const QStringList& arguments,
                                                       const QString& directory, double timeout,
                                                       const std::optional<QByteArray>& input) const {
    auto [future, fulfil] = Platform::promised<std::optional<GitRun>>();
    // A thread of its own: callers wait for git on pool threads, which must not run out.
    std::thread([kind, loginShell = kind == Kind::operation && usesLoginShell_, program = gitProgram_,
                 arguments = QStringList{QStringLiteral("-C"), directory, QStringLiteral("-c"),
                                         QStringLiteral("core.quotePath=false")} +
                             arguments,
                 timeout, input, fulfil = std::move(fulfil)] {
        // The login shell answers once per run of the application; later operations find it ready.
        LoginShellEnvironment::Environment environment =
            loginShell ? LoginShellEnvironment::shared().environment().result()
                       : LoginShellEnvironment::processEnvironment();
        if (kind == Kind::reading) {
            environment.insert(QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0"));
        } else {
            environment.insert(QStringLiteral("GIT_MERGE_AUTOEDIT"), QStringLiteral("no"));
            environment.insert(QStringLiteral("GIT_EDITOR"), QStringLiteral(":"));
        }
        environment.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
        const auto outcome = Platform::ProcessRunner::run({
            .program = program,
            .arguments = arguments,
            .directory = std::nullopt,
            .environment = LoginShellEnvironment::entries(environment),
            .input = input,
            .timeout = std::chrono::milliseconds(qint64(std::max(0.0, timeout) * 1000)),
        });
        if (!outcome) {
            qCCritical(TolvaLog::files()).noquote() << QStringLiteral("启动 git 失败：%1").arg(outcome.error());
            fulfil(std::nullopt);
            return;
        }
        fulfil(GitRun{outcome->status, outcome->output, QString::fromUtf8(outcome->error.right(GitRun::errorLimit))});
    }).detach();
    return future;
}
