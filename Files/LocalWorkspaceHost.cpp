#include "Files/LocalWorkspaceHost.h"

#include "Platform/FutureWatch.h"
#include "Platform/ProcessRunner.h"
#include "TolvaCore/TolvaLog.h"

#include <chrono>
#include <thread>

LocalWorkspaceHost::LocalWorkspaceHost(QString gitProgram, std::optional<QStringList> environment)
    : gitProgram_(std::move(gitProgram)), environment_(std::move(environment)) {}

QFuture<std::optional<GitRun>> LocalWorkspaceHost::git(const QStringList& arguments, const QString& directory,
                                                       double timeout, const std::optional<QByteArray>& input) {
    return run(arguments, directory, timeout, input);
}

QFuture<std::optional<GitRun>> LocalWorkspaceHost::gitOperation(const QStringList& arguments,
                                                                const QString& directory, double timeout,
                                                                const std::optional<QByteArray>& input) {
    return run(arguments, directory, timeout, input);
}

QFuture<std::optional<GitRun>> LocalWorkspaceHost::run(const QStringList& arguments, const QString& directory,
                                                       double timeout, const std::optional<QByteArray>& input) const {
    Platform::ProcessRunner::Request request{
        .program = gitProgram_,
        .arguments = arguments,
        .directory = directory,
        .environment = environment_,
        .input = input,
        .timeout = std::chrono::milliseconds(qint64(std::max(0.0, timeout) * 1000)),
    };
    auto [future, fulfil] = Platform::promised<std::optional<GitRun>>();
    // A thread of its own: callers wait for git on pool threads, which must not run out.
    std::thread([request = std::move(request), fulfil = std::move(fulfil)] {
        const auto outcome = Platform::ProcessRunner::run(request);
        if (!outcome) {
            qCCritical(TolvaLog::files()).noquote() << QStringLiteral("启动 git 失败：%1").arg(outcome.error());
            fulfil(std::nullopt);
            return;
        }
        fulfil(GitRun{outcome->status, outcome->output, QString::fromUtf8(outcome->error)});
    }).detach();
    return future;
}
