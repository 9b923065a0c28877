#pragma once

#include "Agents/Setup/JSONValue.h"
#include "Agents/Setup/SetupEnvironment.h"
#include "Platform/Process/ProcessRunner.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <expected>
#include <memory>

// One "codex app-server" child spoken to in JSON lines over its standard input and output.
// One deadline covers every wait of the exchange.
class CodexAppServer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr qsizetype maximumLineLength = 64 << 20;

    struct Failure {
        enum class Kind { rejected, timedOut, exited, couldNotStart };
        Kind kind;
        QString method;
        QString message;
        QString description() const;
    };

    static std::expected<std::unique_ptr<CodexAppServer>, Failure> start(const QString& executable,
                                                                         const SetupEnvironment& environment,
                                                                         const QString& home,
                                                                         Clock::time_point deadline);
    ~CodexAppServer();

    // The reply's "result" object (empty when it has none).
    std::expected<JSONValue, Failure> request(const QString& method, nlohmann::ordered_json params);
    std::expected<void, Failure> send(const nlohmann::ordered_json& message);
    std::expected<QByteArray, Failure> readLine();
    // Ends the child: its input closed, then SIGTERM after 1.5 s, then SIGKILL after 1 s more.
    void close();

private:
    CodexAppServer(std::unique_ptr<Platform::ProcessRunner::Channel> channel, Clock::time_point deadline);

    std::unique_ptr<Platform::ProcessRunner::Channel> channel_;
    Clock::time_point deadline_;
    QByteArray buffer_;
    qint64 nextID_ = 1;
};
