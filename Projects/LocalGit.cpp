/*
 * Runs one git command on a separate thread and reduces a run that was not made, did not start or
 * exited with an error to an empty outcome, so callers cannot tell these apart.
 */
#include "Projects/LocalGit.h"

#include "Platform/Async/Background.h"
#include "Platform/Process/ProcessRunner.h"
#include "TolvaCore/Git/ReadingGit.h"
#include "TolvaCore/TolvaLog.h"

#include <QProcessEnvironment>

#include <chrono>

namespace LocalGit {

QFuture<Outcome> git(const QStringList& arguments, const QString& folder, std::optional<double> timeout,
                     const QString& program) {
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // The deadline is fixed before the thread starts, so time spent starting it counts too. A
    // time-out of 1.5 becomes 1500 ms, and a negative one counts as zero.
    if (timeout)
        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(qint64(std::max(0.0, *timeout) * 1000));
    return Platform::onThreadOfItsOwn([arguments, folder, deadline, program]() -> Outcome {
        const QStringList environment = QProcessEnvironment::systemEnvironment().toStringList();
        std::optional<Platform::ProcessRunner::Outcome> ran;
        if (deadline) {
            ran = ReadingGit::run(program, folder, arguments, environment, *deadline);
        } else if (const auto request = ReadingGit::request(program, folder, arguments, environment)) {
            ran = Platform::ProcessRunner::run(*request);
        }
        if (!ran) return std::nullopt;
        const auto& outcome = *ran;
        if (!outcome) {
            qCCritical(TolvaLog::projects()).noquote() << QStringLiteral("启动 git 失败：%1").arg(outcome.error());
            return std::nullopt;
        }
        // Not logged, unlike a failed start: a non-zero exit is an ordinary answer, such as
        // rev-parse gives outside a repository.
        if (outcome->status != 0) return std::nullopt;
        return QString::fromUtf8(outcome->output).trimmed();
    });
}

}  // namespace LocalGit
