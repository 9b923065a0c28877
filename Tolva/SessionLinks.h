#pragma once

#include "Files/Documents/WindowDocuments.h"
#include "Projects/ProjectsModel.h"

#include <functional>

// Opens a link clicked in a session's terminal or chat: an address after the user's
// confirmation, a path in the session's project (its folder first, then the project's),
// with a beep when the project's files can't be reached.
class SessionLinks {
public:
    // A project's files, or none while they can't be reached.
    using HostOf = std::function<std::shared_ptr<WorkspaceHost>(const Project&)>;

    SessionLinks(ProjectsModel& projects, HostOf host, WindowDocuments& documents);

    void open(const TextLink& link, const QUuid& session) const;
    // The place a session's file links open in; none when the session or its project is
    // gone, and a context without a host when the project's files can't be reached.
    std::optional<LinkContext> context(const QUuid& session) const;

private:
    ProjectsModel& projects_;
    HostOf host_;
    WindowDocuments& documents_;
};
