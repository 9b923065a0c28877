/*
 * Counts a session as remote only if its project is found and has a machine.
 */
#include "Tolva/Startup/AppAgentSessions.h"

#include "Projects/ProjectsModel.h"

bool AppAgentSessions::isRemoteSession(const QUuid& session) const {
    const auto project = projects_.projectOfSession(session);
    return project && project->machine.has_value();
}
