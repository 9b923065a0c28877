#pragma once

#include "Terminal/Daemon/TerminalDaemon.h"
#include "Terminal/Surface/TerminalSessions.h"
#include "Terminal/tests/TerminalTestSupport.h"
#include "Tolva/tests/Phone/RecordingProxy.h"
#include "TolvaCore/tests/DaemonTesting.h"
#include "Terminal/tests/ScriptedTerminalSource.h"

#include <QDir>

#include <functional>
#include <memory>

// The real daemon of this build behind a recording proxy, with the application's handle
// and terminal registry on a fake clock. A second machine's daemon shares the first one's
// clock and has no registry of its own: the first one's takes it as a remote daemon.
struct PhoneRealDaemon {
    explicit PhoneRealDaemon(const std::function<void(const QDir&)>& prepare = {})
        : PhoneRealDaemon(nullptr, prepare) {}
    explicit PhoneRealDaemon(PhoneRealDaemon& first) : PhoneRealDaemon(&first.executor, {}) {}

    PhoneRealDaemon(Platform::FakeMainExecutor* shared, const std::function<void(const QDir&)>& prepare)
        : executor(shared ? *shared : ownExecutor), daemon(std::nullopt, prepare),
          proxy(QDir(front.path()).filePath(QStringLiteral("daemon.sock")), daemon.socketPath()) {
        TerminalDaemon::Options options;
        options.executor = &executor;
        handle = std::make_shared<TerminalDaemon>(
            terminal_test::tolvad, front.path(),
            DaemonLauncher{DaemonLauncher::External{[](std::stop_token) { return false; }}}, std::move(options));
        if (!shared) terminals = std::make_unique<TerminalSessions>(handle, executor, source);
    }
    ~PhoneRealDaemon() {
        terminals.reset();
        if (const auto link = handle->link()) {
            link->stop();
            link->waitUntilFinished(terminal_test::patience);
        }
    }

    // Starts the link; true once it is connected.
    bool start() {
        handle->start([](const QByteArray&, bool) {});
        return wait([&] { return handle->isConnected(); });
    }
    bool wait(const std::function<bool()>& condition) { return terminal_test::waitUntil(condition, &executor); }
    // The count of requests of that type the daemon got, once everything queued before has
    // reached it: a status request queued last comes back only after those.
    int sent(const QString& type) {
        executor.runPosted();
        const auto answer = handle->network(std::nullopt, std::nullopt, std::nullopt);
        if (!wait([&] { return answer.isFinished(); })) return -1;
        return proxy.count(type);
    }

    Platform::FakeMainExecutor ownExecutor;
    Platform::FakeMainExecutor& executor;
    DaemonTesting::RealDaemon daemon;
    QTemporaryDir front = terminal_test::shortTemporaryDirectory();
    RecordingProxy proxy;
    std::shared_ptr<TerminalDaemon> handle;
    ScriptedTerminalSource source;
    std::unique_ptr<TerminalSessions> terminals;
};
