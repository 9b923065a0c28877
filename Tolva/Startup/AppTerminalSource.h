#pragma once

#include "Terminal/Surface/TerminalSessions.h"

#include <memory>

class AgentLaunches;
class AgentMonitor;
class ProjectsModel;

// The terminal registry's questions as this start-up's models answer them. The agents and
// the launches come later in the order; until then their answers are the neutral ones.
class AppTerminalSource final : public TerminalSessions::Source {
public:
    explicit AppTerminalSource(ProjectsModel& projects) : projects_(projects) {}

    void setAgents(const AgentMonitor& agents) { agents_ = &agents; }
    void setLaunches(std::shared_ptr<AgentLaunches> launches) { launches_ = std::move(launches); }

    std::optional<QUuid> machineOf(const QUuid& session) const override;
    TerminalSession::Environment environment(const QUuid& session) const override;
    std::optional<QString> startupCommand(const QUuid& session) const override;
    bool adoptSession(const QUuid& session, const QUuid& project, const std::optional<QString>& directory,
                      const std::optional<QUuid>& machine) override;
    QFuture<bool> editSession(const QUuid& session, const TerminalSessions::SessionEdit& edit,
                              const std::optional<QUuid>& machine) override;
    bool isAgentRunning(const QUuid& session) const override;

private:
    ProjectsModel& projects_;
    const AgentMonitor* agents_ = nullptr;
    // Shared: the registry may ask while start-up's own pointer is gone.
    std::shared_ptr<AgentLaunches> launches_;
};
