/*
 * Lists the agents that can receive review notes and delivers the notes to the chosen one. The
 * list is read afresh at each call from the projects, terminals, monitor and setup, and a running
 * agent that can't take notes stays in it with the reason. Delivery is a coroutine that either
 * types into an existing terminal or registers a launch and then adds the session that picks it
 * up.
 */
#include "Tolva/ReviewSending.h"

#include "Agents/AgentMonitor.h"
#include "Agents/AgentResume.h"
#include "Agents/Setup/AgentSetup.h"
#include "Projects/ProjectsModel.h"
#include "Projects/Sidebar/SidebarItem.h"
#include "Terminal/Surface/TerminalSessions.h"
#include "Tolva/AgentLaunches.h"
#include "TolvaUI/Agents/AgentPresentation.h"

#include <QCoreApplication>

namespace {

// The context name must match the one in the translation files, and sending uses the same one.
QString tr(const char* text) { return QCoreApplication::translate("ReviewSending", text); }

// A session without an activity reads as idle. The phrase is joined on only when there is one, so
// the line never ends in a bare separator.
QString detailLine(const std::optional<AgentActivity>& activity) {
    QString line = AgentPresentation::label(activity ? activity->status : AgentStatus::idle);
    if (!activity || !activity->detail) return line;
    const QString phrase = AgentPresentation::phrase(*activity->detail);
    if (!phrase.isEmpty()) line += QStringLiteral(" · ") + phrase;
    return line;
}

}  // namespace

ReviewTargets ReviewSending::targets(const QUuid& workspace) const {
    ReviewTargets targets;
    const std::optional<Project> project = models_.projects.project(workspace);
    for (const Session& session : models_.projects.sessionsInTask(workspace)) {
        const auto running = models_.monitor.runningAgents().constFind(session.id);
        // Sessions in which no agent runs are left out.
        if (running == models_.monitor.runningAgents().cend()) continue;
        const std::optional<AgentActivity> activity = models_.monitor.activity(session.id);
        const auto terminal = models_.terminals.session(session.id);
        const std::optional<QString> title = terminal ? terminal->title() : std::nullopt;
        // The title comes from a sidebar item, so the agent is named by the same rule as its
        // terminal there.
        const SidebarItem item =
            SidebarItem::terminal(session, project, title, models_.terminals.programName(session.id), activity);
        targets.running << ReviewAgent{session.id, *running, item.title, detailLine(activity),
                                       unavailability(session.id, activity)};
    }
    // Agents of another machine are not looked for here.
    const bool isLocal = !project || !project->machine;
    for (const AgentKind kind : allAgentKinds) {
        // A kind with no launch command for the prompt variable is not offered as a new agent.
        if (!AgentResume::launchCommand(kind, AgentLaunches::promptVariable)) continue;
        const auto integration = isLocal ? models_.setup.integration(kind) : std::nullopt;
        // On another machine each kind that has a launch command is offered unchecked; on this one
        // only those that were found. A workspace without a project counts as local.
        if (!isLocal || (integration && integration->isFound)) targets.newAgents << kind;
    }
    return targets;
}

std::optional<QString> ReviewSending::unavailability(const QUuid& session,
                                                     const std::optional<AgentActivity>& activity) const {
    // Tested first, so an exited terminal is reported as such even if its last activity still says
    // the agent needs input. A session with no terminal object passes this test.
    if (const auto terminal = models_.terminals.session(session);
        terminal && terminal->state() == TerminalSession::State::exited)
        return tr("Terminal is no longer available");
    // Only needsInput blocks: a busy agent, or one with no known activity, can take notes.
    if (!activity || activity->status != AgentStatus::needsInput) return std::nullopt;
    if (activity->detail && std::holds_alternative<AgentActivityDetail::Permission>(activity->detail->value))
        return tr("Agent needs permission");
    return tr("Agent is waiting for your answer");
}

// The projects' own task: the notes go on their way whoever asked.
QFuture<std::optional<QString>> ReviewSending::send(const QString& text, const ReviewDestination& destination,
                                                    const QUuid& workspace) {
    return Platform::launch(&models_.projects, sending(text, destination, workspace));
}

// The arguments are taken by value because the coroutine may still be suspended after the caller's
// references are gone.
Platform::Task<std::optional<QString>> ReviewSending::sending(QString text, ReviewDestination destination,
                                                              QUuid workspace) {
    if (const auto* session = std::get_if<QUuid>(&destination)) {
        QFuture<std::optional<QString>> sent = models_.terminals.sendPrompt(text, *session, true);
        co_return co_await Platform::awaitedOrDropped(sent);
    }
    const AgentKind kind = std::get<AgentKind>(destination);
    const QString failure = QCoreApplication::translate("ReviewSending", "Couldn't start %1.").arg(displayName(kind));
    const std::optional<Project> project = models_.projects.project(workspace);
    // Checked before launchAgent, so no launch is left waiting for a session that will never be
    // added.
    if (!project) co_return failure;
    // The launch waits under the new session's id before the session exists, so its
    // terminal finds the command and the notes as soon as it starts.
    const std::optional<QUuid> id = models_.launches.launchAgent(kind, text, std::nullopt);
    if (!id) co_return failure;
    QFuture<Session> added = models_.projects.addSession(folderURL(project->path), project->id, std::nullopt, *id);
    // Holds the answer back until adding the session has finished or been dropped.
    co_await Platform::awaitedOrDropped(added);
    co_return std::nullopt;
}
