#include "Projects/LocalGit.h"

#include "Platform/Async/FutureWatch.h"
#include "Platform/Process/ProcessRunner.h"
#include "TolvaCore/TolvaLog.h"

#include <chrono>
#include <thread>

namespace LocalGit {

void runGitProcess(const QStringList& arguments, const QString& folder, std::optional<double> timeout,
                   std::function<void(Outcome)> completion, const QString& program) {
    Platform::ProcessRunner::Request request;
    request.program = program;
    request.arguments = QStringList{QStringLiteral("-C"), folder} + arguments;
    if (timeout) request.timeout = std::chrono::milliseconds(qint64(std::max(0.0, *timeout) * 1000));
    std::thread([request = std::move(request), completion = std::move(completion)] {
        const auto outcome = Platform::ProcessRunner::run(request);
        if (!outcome) {
            qCCritical(TolvaLog::projects()).noquote() << QStringLiteral("启动 git 失败：%1").arg(outcome.error());
            completion(std::nullopt);
            return;
        }
        if (outcome->status != 0) {
            completion(std::nullopt);
            return;
        }
        completion(QString::fromUtf8(outcome->output).trimmed());
    }).detach();
}

QFuture<Outcome> git(const QStringList& arguments, const QString& folder, std::optional<double> timeout,
                     const QString& program) {
    auto [future, fulfil] = Platform::promised<Outcome>();
    runGitProcess(arguments, folder, timeout, std::move(fulfil), program);
    return future;
}

}  // namespace LocalGit
