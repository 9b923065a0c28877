/*
 * Picks a project's host: without a machine the local one, otherwise whatever the first matching
 * source returns, linked before ssh, even if that is null.
 */
#include "TolvaCore/Git/WorkspaceHosts.h"

WorkspaceHosts::Machines* WorkspaceHosts::Source::serving(const QUuid& machine) const {
    return model && machines->serves(machine) ? machines : nullptr;
}

std::shared_ptr<WorkspaceHost> WorkspaceHosts::host(const Project& project) const {
    if (!project.machine) return local_();
    for (const Source* source : {&linked_, &ssh_})
        if (Machines* machines = source->serving(*project.machine)) return machines->workspaceHost(*project.machine);
    return nullptr;
}
