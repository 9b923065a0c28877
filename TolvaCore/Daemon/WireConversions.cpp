/*
 * Translates decoded wire records into the application's own types, turning id texts into UUIDs
 * and filling in defaults for absent members. The two session tables are built from the same
 * entries and share the helpers for ids and processes, while layouts and transcript batches have a
 * conversion each. Nothing is kept between calls. A bad id inside a list costs only its own entry,
 * whereas a bad project id or an unknown transcript kind gives no result at all.
 */
#include "TolvaCore/Daemon/WireConversions.h"

#include "TolvaCore/Agents/AgentRecognition.h"
#include "TolvaCore/Json/JsonCoding.h"

namespace WireConversions {

std::optional<QUuid> uuid(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    return JsonCoding::parseUuid(*text);
}

std::optional<ProcessCommandLine> commandLine(const std::optional<WireProcess>& process) {
    if (!process) return std::nullopt;
    return ProcessCommandLine{process->name, process->executable, process->arguments.value_or(QStringList())};
}

std::optional<AgentKind> agent(const WireProcess& process) {
    QStringList arguments = process.arguments.value_or(QStringList());
    // The list must not be empty from here on: arguments.first() is evaluated even when the
    // process has an executable, because value_or takes its fallback as an ordinary argument.
    if (arguments.isEmpty()) arguments = {process.name};
    return AgentRecognition::agent(process.executable.value_or(arguments.first()), arguments);
}

QHash<QUuid, LiveSession> liveSessions(const std::vector<WireSessionEntry>& entries) {
    QHash<QUuid, LiveSession> table;
    for (const auto& entry : entries) {
        const auto id = JsonCoding::parseUuid(entry.id);
        if (!id) continue;
        LiveSession session{entry.foreground, commandLine(entry.process), entry.directory,
                            entry.title,      uuid(entry.project),        std::nullopt};
        // The kept flag counts only together with a driver, and an absent flag reads as false.
        if (entry.driver) session.driver = PhoneDriver{*entry.driver, entry.driverKept.value_or(false)};
        // When two entries carry the same id, the later one replaces the earlier.
        table.insert(*id, std::move(session));
    }
    return table;
}

QHash<QUuid, DaemonClient::Session> clientSessions(const std::vector<WireSessionEntry>& entries) {
    QHash<QUuid, DaemonClient::Session> table;
    for (const auto& entry : entries) {
        const auto id = JsonCoding::parseUuid(entry.id);
        if (!id) continue;
        DaemonClient::Session session{*id,          std::nullopt, entry.foreground,    entry.directory,
                                      std::nullopt, entry.title,  uuid(entry.project), entry.driver};
        // Program and agent are set together, and only for an entry that reports a process.
        if (entry.process) {
            session.program = entry.process->name;
            session.agent = agent(*entry.process);
        }
        table.insert(*id, std::move(session));
    }
    return table;
}

std::optional<DaemonClient::ProjectInfo> projectInfo(const WireEvent::LayoutProject& layout) {
    using TaskInfo = DaemonClient::TaskInfo;
    const auto id = JsonCoding::parseUuid(layout.id);
    if (!id) return std::nullopt;
    DaemonClient::ProjectInfo project{*id, layout.name, layout.path, {}, {}, layout.icon, layout.iconDark, {}, {}, {}};
    // An absent list reads as an empty one, so a project without sessions is still returned.
    for (const auto& entry : layout.sessions.value_or(std::vector<WireEvent::LayoutProject::Session>())) {
        const auto session = JsonCoding::parseUuid(entry.id);
        if (!session) continue;
        project.sessions.push_back(*session);
        // An id may come twice in the list. The later entry then decides the name, so one without
        // a name clears what the earlier one set. The task below follows the same rule.
        if (entry.name)
            project.names.insert(*session, *entry.name);
        else
            project.names.remove(*session);
        // A resume whose agent name is not recognized is left out, but its session stays in the
        // project.
        if (entry.resume)
            if (const auto agent = agentKind(entry.resume->agent))
                project.resumable.insert(*session, {*agent, entry.resume->title, entry.resume->directory});
        if (const auto task = uuid(entry.task))
            project.sessionTasks.insert(*session, *task);
        else
            project.sessionTasks.remove(*session);
    }
    for (const auto& entry : layout.tasks.value_or(std::vector<WireEvent::LayoutProject::TaskEntry>())) {
        const auto task = JsonCoding::parseUuid(entry.id);
        if (!task) continue;
        // Ready is the fallback: an absent state, or a word other than the two tested below,
        // leaves it in place.
        TaskInfo::State state = TaskInfo::State::ready;
        if (entry.state == u"preparing") state = TaskInfo::State::preparing;
        if (entry.state == u"failed") state = TaskInfo::State::failed;
        project.tasks.push_back({*task, entry.name, entry.branch, entry.path, state});
    }
    return project;
}

std::optional<TranscriptBatch> transcriptBatch(const WireEventMembers& event) {
    const auto kind = event.kind ? TranscriptBatch::kindNamed(*event.kind) : std::nullopt;
    if (!kind) return std::nullopt;
    // Only the kind is indispensable. Without the other members the batch has epoch 0, start 0, no
    // rows and nothing more to come.
    TranscriptBatch batch{*kind, event.epoch.value_or(0), {}, event.start.value_or(0), event.more.value_or(false)};
    for (const auto& row : event.rows.value_or(std::vector<WireRow>())) batch.rows.push_back({row.at, row.row});
    return batch;
}

}  // namespace WireConversions
