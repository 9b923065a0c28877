#pragma once

#include "Platform/Async/MainExecutor.h"
#include "Remote/RemoteError.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// Runs ssh (and the other programs of remote work) as a child with captured output. A run
// never fails as such: a program that cannot start reports status -1 and why.
class SSHRunner {
public:
    // ssh's own messages come last; more than this is cut from the front.
    static constexpr qsizetype errorLimit = 16384;

    struct Request {
        QString executable;
        QStringList arguments;
        std::optional<QByteArray> input;  // none: an empty standard input
        // Added to our own environment, replacing variables of the same name.
        QHash<QString, QString> environment;
        std::chrono::duration<double> timeout;
        // Descriptors standard input is read from or standard output written to, instead of
        // bytes: streams that must not pass through memory. They stay open for the caller.
        std::optional<int> inputFile = {};
        std::optional<int> outputFile = {};
        // The output the caller asked for; a host may send up to 64 MiB more before the rest
        // is dropped.
        qsizetype expectedOutput = 0;
    };
    struct Result {
        // The exit status, the number of the signal that ended the child (15 at the time-out),
        // or -1 when it could not start or its output went past the limit and was cut.
        int status = 0;
        QByteArray output;
        // The last errorLimit bytes, trimmed.
        QString error;
        bool operator==(const Result&) const = default;
        // A failed run told as ssh's classified words when ssh itself failed (255), else in
        // the run's own words or the fallback's.
        RemoteError failure(const QString& fallback) const;
    };

    // Blocks the calling thread until the child has ended.
    static Result runBlocking(const Request& request);
    // Runs on a thread of its own; the future finishes on the executor's thread.
    static QFuture<Result> run(Request request, Platform::MainExecutor& executor = Platform::MainExecutor::main());
};
