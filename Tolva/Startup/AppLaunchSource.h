#pragma once

#include "Tolva/AgentLaunches.h"

class AgentMonitor;
class AgentSetup;
class ProjectsModel;

// The launches' questions as this start-up's models answer them. The agent setup comes
// later in the order; until then no agent is found.
class AppLaunchSource final : public AgentLaunches::Source {
public:
    AppLaunchSource(AgentMonitor& agents, const ProjectsModel& projects) : agents_(agents), projects_(projects) {}

    void setAgentSetup(const AgentSetup& setup) { setup_ = &setup; }

    QHash<QString, QString> sessionEnvironment(const QUuid& session) const override;
    std::optional<Session> storedSession(const QUuid& session) const override;
    void beginResume(const AgentConversation& conversation, const QUuid& session) override;
    bool isFound(AgentKind agent) const override;

private:
    AgentMonitor& agents_;
    const ProjectsModel& projects_;
    const AgentSetup* setup_ = nullptr;
};
