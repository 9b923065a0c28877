/*
 * Forwards to the agent launches once they are set; before that it returns an empty result, which
 * a caller can't tell from a launch that gave no session.
 */
#include "Tolva/Startup/AppTaskLauncher.h"

#include "Tolva/AgentLaunches.h"

std::optional<QUuid> AppTaskLauncher::launchAgent(std::optional<AgentKind> agent, const QString& prompt,
                                                  const std::optional<QString>& setup) {
    return launches_ ? launches_->launchAgent(agent, prompt, setup) : std::nullopt;
}

QList<AgentKind> AppTaskLauncher::taskAgents() const {
    return launches_ ? launches_->taskAgents() : QList<AgentKind>();
}
