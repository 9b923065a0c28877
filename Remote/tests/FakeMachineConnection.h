/*
 * Stands in for a machine's connection without a network or a process. connectMachine and
 * ensureConnected go through establish, which leaves an attempt open as an unfulfilled future
 * until the test calls endAttempt or the model disconnects. Path and file requests are answered at
 * once with fixed results. Requests to act are written to `calls` in order, while ensureConnected
 * has a counter of its own, and states go through setState so that listeners hear only of changes.
 */
#pragma once

#include "Platform/Async/FutureWatch.h"
#include "Remote/RemoteMachineConnection.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

// A machine's connection that keeps to the connection's rules of wanting, attempts and
// states, with attempts the test ends by hand; it records what the model asked of it.
class FakeMachineConnection final : public RemoteMachineConnection {
public:
    explicit FakeMachineConnection(RemoteMachine machine) : machine_(std::move(machine)) {}
    ~FakeMachineConnection() override {
        // The log ends with the object, so a test that needs it afterwards takes it here.
        if (onGone) onGone(calls);
    }

    const RemoteMachine& machine() const override { return machine_; }
    RemoteConnectionState state() const override { return state_; }
    std::optional<QString> home() const override { return home_; }
    bool wantsConnection() const override { return wanted_; }
    bool isConnecting() const override { return attempt_.has_value(); }

    void connectMachine() override {
        calls.append(QStringLiteral("connect"));
        wanted_ = true;
        // With an attempt in flight this logs only "connect"; otherwise "connect" is followed by
        // "attempt".
        if (!state_.isConnected() && !attempt_) establish();
    }
    void disconnectMachine() override {
        calls.append(QStringLiteral("disconnect"));
        wanted_ = false;
        retryPending = false;
        // Runs after wanted_ is cleared, so the attempt's waiters get false but no failed state is
        // shown and no retry is left pending.
        endAttempt(false);
        setState({RemoteConnectionState::Case::disconnected, {}});
    }
    QFuture<bool> ensureConnected() override {
        ++ensureCalls;
        // Asking does not make the connection wanted: before connectMachine the answer is false at
        // once and no attempt starts.
        if (!wanted_) return Platform::finished(false);
        if (state_.isConnected()) return Platform::finished(true);
        return establish();
    }
    QFuture<bool> establish() override {
        // Callers that come during an attempt share its future, and "attempt" is logged once.
        if (attempt_) return attempt_->first;
        calls.append(QStringLiteral("attempt"));
        attempt_ = Platform::promised<bool>();
        // Copied before the state is announced, because a listener may end the attempt and leave
        // attempt_ empty.
        const QFuture<bool> future = attempt_->first;
        setState({RemoteConnectionState::Case::connecting, {}});
        return future;
    }
    void cancelRetry() override {
        calls.append(QStringLiteral("cancelRetry"));
        retryPending = false;
    }
    void update(const RemoteMachine& machine) override {
        calls.append(QStringLiteral("update"));
        machine_ = machine;
    }
    void stopProcesses() override { calls.append(QStringLiteral("stop")); }

    QFuture<std::optional<RemotePathKind>> pathKind(const QString& path) override {
        calls.append(QStringLiteral("pathKind ") + path);
        return Platform::finished(std::optional(RemotePathKind::directory));
    }
    QFuture<std::optional<QStringList>> subdirectories(const QString& path) override {
        calls.append(QStringLiteral("subdirectories ") + path);
        return Platform::finished(std::optional(QStringList{QStringLiteral("src")}));
    }
    QFuture<RemoteFileRead> readFile(const QString& path) override {
        calls.append(QStringLiteral("readFile ") + path);
        return Platform::finished(RemoteFileRead{RemoteFileRead::Case::contents, "read"});
    }
    QFuture<bool> writeFile(const QByteArray& contents, const QString& path) override {
        calls.append(QStringLiteral("writeFile ") + path + u' ' + QString::fromUtf8(contents));
        return Platform::finished(true);
    }

    // Ends the attempt in flight: connected, or failed (a retry then waits).
    void endAttempt(bool connected) {
        if (!attempt_) return;
        auto [future, fulfil] = std::move(*attempt_);
        // Emptied before the state is announced, so a listener that calls establish gets a new
        // attempt and not the one just ending.
        attempt_.reset();
        if (wanted_) {
            setState(connected
                         ? RemoteConnectionState{RemoteConnectionState::Case::connected, {}}
                         : RemoteConnectionState{RemoteConnectionState::Case::failed, QStringLiteral("No route")});
            retryPending = !connected;
        }
        // Last, so that whoever waited finds the state and retryPending already set.
        fulfil(connected);
    }
    // A state as the connection's own rules would reach it.
    void show(const RemoteConnectionState& state) { setState(state); }
    void reportHome(QString home) {
        home_ = std::move(home);
        emit homeChanged();
    }
    void reportBuild(const QString& build) { emit daemonBuildReported(build); }

    QStringList calls;
    // Told the calls made of it when it ends.
    std::function<void(const QStringList&)> onGone;
    // A flag only, with no timer behind it: a failed attempt sets it while the connection is
    // wanted; a successful one, cancelRetry or a disconnect clears it.
    bool retryPending = false;
    int ensureCalls = 0;

private:
    void setState(RemoteConnectionState state) {
        if (state == state_) return;
        state_ = std::move(state);
        emit stateChanged(state_);
    }

    RemoteMachine machine_;
    RemoteConnectionState state_;
    std::optional<QString> home_;
    bool wanted_ = false;
    // The future handed to callers and the function that fulfils it; empty when no attempt is in
    // flight.
    std::optional<std::pair<QFuture<bool>, std::function<void(bool)>>> attempt_;
};
