#include "Projects/LocalGit.h"

#include "Platform/Async/FutureWatch.h"
#include "Platform/Process/ProcessRunner.h"
#include "TolvaCore/Git/ReadingGit.h"
#include "TolvaCore/TolvaLog.h"

#include <QProcessEnvironment>

#include <chrono>
#include <thread>

namespace LocalGit {

void runGitProcess(const QStringList& arguments, const QString& folder, std::optional<double> timeout,
                   std::function<void(Outcome)> completion, const QString& program) {
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (timeout) deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(qint64(std::max(0.0, *timeout) * 1000));
    std::thread([arguments, folder, deadline, program, completion = std::move(completion)] {
        const QStringList environment = QProcessEnvironment::systemEnvironment().toStringList();
        std::optional<Platform::ProcessRunner::Outcome> ran;
        if (deadline) {
            ran = ReadingGit::run(program, folder, arguments, environment, *deadline);
        } else if (const auto request = ReadingGit::request(program, folder, arguments, environment)) {
            ran = Platform::ProcessRunner::run(*request);
        }
        if (!ran) {
            completion(std::nullopt);
            return;
        }
        const auto& outcome = *ran;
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
