/*
 * Forwards each question of the registry to a std::function that a test may set. The functions are
 * looked up at each call, so a test can set or change one after the registry has been built on
 * this source.
 */
#pragma once

#include "Platform/Async/FutureWatch.h"
#include "Terminal/Surface/TerminalSessions.h"

#include <functional>

// The registry's questions answered as a test sets them; what it leaves unset answers
// as the registry's own neutral source does.
struct ScriptedTerminalSource : TerminalSessions::Source {
    using Edit = TerminalSessions::SessionEdit;

    std::function<std::optional<QUuid>(const QUuid& session)> machine;
    std::function<TerminalSession::Environment(const QUuid& session)> variables;
    std::function<std::optional<QString>(const QUuid& session)> startup;
    std::function<bool(const std::optional<QUuid>& machine)> adopt;
    std::function<QFuture<bool>(const QUuid& session, const Edit& edit, const std::optional<QUuid>& machine)> edit;
    std::function<bool(const QUuid& session)> running;

    // The check comes first because calling an empty std::function throws; the other overrides
    // guard theirs likewise.
    std::optional<QUuid> machineOf(const QUuid& session) const override {
        return machine ? machine(session) : std::nullopt;
    }
    TerminalSession::Environment environment(const QUuid& session) const override {
        return variables ? variables(session) : TerminalSession::Environment{};
    }
    std::optional<QString> startupCommand(const QUuid& session) const override {
        return startup ? startup(session) : std::nullopt;
    }
    // Only the machine reaches the test's function; with none set the session isn't adopted.
    bool adoptSession(const QUuid&, const QUuid&, const std::optional<QString>&,
                      const std::optional<QUuid>& machine) override {
        return adopt && adopt(machine);
    }
    // Unset, it answers with a future already finished as false, so a caller that waits isn't held
    // up.
    QFuture<bool> editSession(const QUuid& session, const Edit& change, const std::optional<QUuid>& machine) override {
        return edit ? edit(session, change, machine) : Platform::finished(false);
    }
    bool isAgentRunning(const QUuid& session) const override { return running && running(session); }
};
