/*
 * Answers the terminal registry by looking up projects, launches and agents at the moment of the
 * call. The projects are there from construction, while launches and agents are tested for null
 * each time because they are set later.
 */
#include "Tolva/Startup/AppTerminalSource.h"

#include "Agents/AgentMonitor.h"
#include "Projects/ProjectsModel.h"
#include "Tolva/AgentLaunches.h"
#include "Tolva/Phone/PhoneLayout.h"

std::optional<QUuid> AppTerminalSource::machineOf(const QUuid& session) const {
    const auto project = projects_.projectOfSession(session);
    // Empty both for a local project and for a session without a project, so it doesn't prove that
    // the session exists.
    return project ? project->machine : std::nullopt;
}

TerminalSession::Environment AppTerminalSource::environment(const QUuid& session) const {
    return launches_ ? launches_->environment(session) : TerminalSession::Environment{};
}

std::optional<QString> AppTerminalSource::startupCommand(const QUuid& session) const {
    return launches_ ? launches_->startupCommand(session) : std::nullopt;
}

bool AppTerminalSource::adoptSession(const QUuid& session, const QUuid& project,
                                     const std::optional<QString>& directory, const std::optional<QUuid>& machine) {
    return projects_.adoptSession(session, project, directory, machine);
}

// The machine argument is left unnamed because the edit is applied through the projects model by
// session alone.
QFuture<bool> AppTerminalSource::editSession(const QUuid& session, const TerminalSessions::SessionEdit& edit,
                                             const std::optional<QUuid>&) {
    return PhoneLayout::applySessionEdit(edit, session, &projects_);
}

bool AppTerminalSource::isAgentRunning(const QUuid& session) const {
    return agents_ && agents_->runningAgents().contains(session);
}
