/*
 * Translates a request into one for ProcessRunner, runs it on the calling thread or in the
 * background, and maps the outcome back to a Result. Both ways share the same two conversions, so
 * limits, time-out and error wording agree. A Result becomes a RemoteError only when the caller
 * asks for its failure.
 */
#include "Remote/SSHRunner.h"

#include "Platform/Process/ProcessRunner.h"

#include <QObject>
#include <QProcessEnvironment>
#include <QPromise>

#include <memory>

namespace {

Platform::ProcessRunner::Request processRequest(const SSHRunner::Request& request) {
    Platform::ProcessRunner::Request process;
    process.program = request.executable;
    process.arguments = request.arguments;
    if (!request.environment.isEmpty()) {
        // With no overrides process.environment is left alone; with some it must list the
        // inherited variables too.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (auto it = request.environment.begin(); it != request.environment.end(); ++it)
            environment.insert(it.key(), it.value());
        process.environment = environment.toStringList();
    }
    process.input = request.input.value_or(QByteArray());
    process.inputFile = request.inputFile;
    process.outputFile = request.outputFile;
    process.outputLimit = request.expectedOutput + Platform::ProcessRunner::defaultLimit;
    process.errorLimit = SSHRunner::errorLimit;
    // Rounds up, so a short positive time-out does not become zero: 0.0004 s gives 1 ms.
    process.timeout = std::chrono::ceil<std::chrono::milliseconds>(request.timeout);
    return process;
}

SSHRunner::Result result(Platform::ProcessRunner::Outcome outcome) {
    if (!outcome) return {-1, {}, outcome.error()};
    // Part of an answer would pass for all of it.
    if (outcome->outputCut) return {-1, {}, QObject::tr("The machine's answer was too long.")};
    return {outcome->status, std::move(outcome->output), QString::fromUtf8(outcome->error).trimmed()};
}

}  // namespace

RemoteError SSHRunner::Result::failure(const QString& fallback) const {
    const QString message = error.isEmpty() ? fallback : error;
    if (status == 255) return RemoteError{SSHFailure::classify(message)};
    return RemoteError::install(message);
}

SSHRunner::Result SSHRunner::runBlocking(const Request& request) {
    return result(Platform::ProcessRunner::run(processRequest(request)));
}

QFuture<SSHRunner::Result> SSHRunner::run(Request request, Platform::MainExecutor& executor) {
    // Shared with the callback, which keeps the promise alive after this function has returned the
    // future.
    auto promise = std::make_shared<QPromise<Result>>();
    promise->start();
    Platform::ProcessRunner::start(
        processRequest(request),
        [promise](Platform::ProcessRunner::Outcome outcome) {
            promise->addResult(result(std::move(outcome)));
            promise->finish();
        },
        executor);
    return promise->future();
}
