/*
 * Builds a terminal's row from its session, project and agent activity, with live activity winning
 * over the stored conversation. subtitleIsPath remembers whether the subtitle is a location, and
 * setWorktree relies on it to replace a location but keep an activity phrase. Call terminal first
 * and setWorktree on its result.
 */
#include "Projects/Sidebar/SidebarItem.h"

#include "TolvaCore/Agents/AgentActivity.h"
#include "TolvaCore/ProjectLibrary.h"
#include "TolvaCore/Agents/SessionTitle.h"
#include "TolvaUI/Agents/AgentPresentation.h"
#include "TolvaUI/Controls/PathLabel.h"

#include <QCoreApplication>

SidebarItem SidebarItem::terminal(const Session& session, const std::optional<Project>& project,
                                  const std::optional<QString>& terminalTitle, const std::optional<QString>& program,
                                  const std::optional<AgentActivity>& activity) {
    // A live activity outranks whatever conversation the session stored.
    const std::optional<AgentConversation> resting = activity ? std::nullopt : session.agent;
    const std::optional<AgentKind> agent = activity  ? std::optional(activity->agent)
                                           : resting ? std::optional(resting->agent)
                                                     : std::nullopt;
    const std::optional<QString> conversationTitle = activity  ? activity->title
                                                     : resting ? resting->title
                                                               : std::nullopt;

    const QString folder = workingFolder(activity, session.directory);

    SidebarItem item;
    item.id = session.id;
    item.kind = Kind::terminal;
    item.title = SessionTitle::resolve(session.name, conversationTitle, terminalTitle,
                                       activity ? activity->prompt : std::nullopt, agent, program, folder)
                     .value_or(Session::directoryName(folder));
    item.directory = PathLabel::abbreviated(folder);
    item.agent = agent;
    // resting is set only without an activity, so a sleeping row keeps the default status, no
    // subagents and no last activity.
    item.isSleeping = resting.has_value();

    std::optional<QString> phrase;
    if (activity && activity->detail)
        if (QString text = AgentPresentation::phrase(*activity->detail); !text.isEmpty()) phrase = std::move(text);
    if (item.isSleeping) {
        item.subtitle = QCoreApplication::translate("SidebarItem", "Resumes when opened");
    } else if (phrase) {
        item.subtitle = phrase;
    } else {
        // Without a project folder to relate to, the abbreviated folder is shown; a session at the
        // project's root gets no subtitle.
        item.subtitle = !project || project->isTerminal() ? std::optional(*item.directory)
                                                          : relativeLocation(folder, project->path);
        item.subtitleIsPath = item.subtitle.has_value();
    }

    if (activity) {
        item.status = activity->status;
        item.subagents = activity->subagents;
        item.isUnread = activity->isUnread;
        item.lastActivity = activity->lastActivity;
    }
    return item;
}

void SidebarItem::setWorktree(const std::optional<GitWorktree>& newWorktree, const QString& location) {
    worktree = newWorktree;
    // Taking the worktree away leaves the subtitle as it was, and a sleeping row keeps its resume
    // hint.
    if (!worktree || isSleeping) return;
    // An activity phrase says more than where the session works.
    if (subtitle && !subtitleIsPath) return;
    subtitle = relativeLocation(location, worktree->path);
    subtitleIsPath = subtitle.has_value();
}

std::optional<QString> SidebarItem::relativeLocation(const QString& path, const QString& root) {
    const QString abbreviated = PathLabel::abbreviated(path);
    QString stripped = root;
    while (stripped.size() >= 2 && stripped.endsWith(u'/')) stripped.chop(1);
    // A root of "/" or an empty one would match nearly every path, so the abbreviated path is
    // returned instead.
    if (stripped.size() < 2) return abbreviated;
    if (path == stripped) return std::nullopt;
    // The added slash keeps /work/app2 from passing as inside /work/app. For /work/app/src/ui the
    // root has 9 characters, so mid(10) gives "src/ui" and the result is "src/ui/".
    if (path.startsWith(stripped + u'/')) return path.mid(stripped.size() + 1) + u'/';
    return abbreviated;
}
