#pragma once

#include "Projects/ProjectsModel.h"

#include <memory>

class AgentLaunches;

// A new task's launches as this start-up's agent launches make them. The launches come
// later in the order; until then no agent is offered or started.
class AppTaskLauncher final : public ProjectsModel::Launcher {
public:
    void setLaunches(std::shared_ptr<AgentLaunches> launches) { launches_ = std::move(launches); }

    std::optional<QUuid> launchAgent(std::optional<AgentKind> agent, const QString& prompt,
                                     const std::optional<QString>& setup) override;
    QList<AgentKind> taskAgents() const override;

private:
    std::shared_ptr<AgentLaunches> launches_;
};
