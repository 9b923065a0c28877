/*
 * Answers the launches' questions from the agent monitor, the projects and the agent setup,
 * holding no session state of its own.
 */
#include "Tolva/Startup/AppLaunchSource.h"

#include "Agents/AgentMonitor.h"
#include "Agents/Setup/AgentSetup.h"
#include "Projects/ProjectsModel.h"

QHash<QString, QString> AppLaunchSource::sessionEnvironment(const QUuid& session) const {
    return agents_.sessionEnvironment(session);
}

std::optional<Session> AppLaunchSource::storedSession(const QUuid& session) const { return projects_.session(session); }

void AppLaunchSource::beginResume(const AgentConversation& conversation, const QUuid& session) {
    agents_.noteResuming(conversation, session);
}

bool AppLaunchSource::isFound(AgentKind agent) const {
    // An unset setup and an agent without an integration both end as an empty optional, and so as
    // not found.
    const auto integration = setup_ ? setup_->integration(agent) : std::nullopt;
    return integration && integration->isFound;
}
