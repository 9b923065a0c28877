#pragma once

#include "Agents/AgentMonitor.h"

class ProjectsModel;

// The agent monitor's questions about sessions as this start-up's projects answer them.
class AppAgentSessions final : public AgentMonitor::Source {
public:
    explicit AppAgentSessions(const ProjectsModel& projects) : projects_(projects) {}

    bool isRemoteSession(const QUuid& session) const override;

private:
    const ProjectsModel& projects_;
};
