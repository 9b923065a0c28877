/*
 * Turns a link clicked in a session into a request to the window's documents, resolving file links
 * against the session's project.
 */
#include "Tolva/SessionLinks.h"

#include "TolvaCore/Remote/RemoteMachineAccess.h"

#include <QApplication>
#include <QDir>

SessionLinks::SessionLinks(ProjectsModel& projects, HostOf host, WindowDocuments& documents)
    : projects_(projects), host_(std::move(host)), documents_(documents) {}

std::optional<LinkContext> SessionLinks::context(const QUuid& session) const {
    const auto found = projects_.session(session);
    if (!found) return std::nullopt;
    const auto project = projects_.project(found->parentID());
    if (!project) return std::nullopt;
    std::optional<QString> home;
    // A local project uses this user's home; a remote one asks its machine, and the home stays
    // empty when there is no remote access object.
    if (!project->machine)
        home = QDir::homePath();
    else if (projects_.remote)
        home = projects_.remote->home(*project->machine);
    return LinkContext{project->machine,   host_(*project),
                       project->id,        project->isTerminal() ? found->directory : project->path,
                       {found->directory}, home};
}

void SessionLinks::open(const TextLink& link, const QUuid& session) const {
    // Handled before the session is looked up, so an external link opens even if its session is
    // gone.
    if (link.kind == TextLink::Kind::external) {
        documents_.openLink(link, {});
        return;
    }
    const auto place = context(session);
    if (!place) return;
    if (!place->host) {
        QApplication::beep();
        return;
    }
    documents_.openLink(link, *place);
}
