/*
 * Words the sidebar's alerts and answers two questions that go with them: which name a rename
 * stores, and where the selection goes when rows leave. The alert factories only build values;
 * showing an alert and acting on the chosen button is left to the caller. Names and counts are
 * written into the text at that moment, so later changes don't reach an alert already built.
 * reselectedID changes nothing in the model and needs to be told what is about to leave.
 */
#include "Projects/Sidebar/SidebarConfirmations.h"

#include "Platform/Desktop/KeyEquivalents.h"
#include "Projects/ProjectsModel.h"
#include "TolvaCore/VisibleName.h"

#include <algorithm>

namespace {

using Role = SidebarAlert::Button::Role;

// Shared by the alerts that offer a choice; the error and kept-branch alerts have a lone OK
// instead.
const SidebarAlert::Button cancel{QStringLiteral("Cancel"), Role::cancel};

SidebarAlert renaming(const QString& title, const QString& message) {
    return {title, message, {{QStringLiteral("Rename"), Role::plain}, cancel}, QStringLiteral("Name")};
}

}  // namespace

SidebarAlert SidebarAlert::renameTerminal() {
    return renaming(QStringLiteral("Rename Terminal"),
                    QStringLiteral("Leave empty to use the name from the agent or terminal."));
}

SidebarAlert SidebarAlert::renameProject() {
    return renaming(QStringLiteral("Rename Project"), QStringLiteral("Leave empty to use the folder name."));
}

SidebarAlert SidebarAlert::closeTerminals(qsizetype count) {
    return {count == 1 ? QStringLiteral("Close this terminal?") : QStringLiteral("Close these terminals?"),
            QStringLiteral("A program is still running. Closing the terminal ends it."),
            {{QStringLiteral("Close"), Role::destructive}, cancel},
            std::nullopt};
}

SidebarAlert SidebarAlert::closeProject(const QString& name, bool isBusy) {
    const QString message =
        isBusy ? QStringLiteral("Programs are still running in its terminals and will end. The project leaves the "
                                "sidebar; open it again anytime with ⌘N.")
               : QStringLiteral("Its terminals will be closed and the project leaves the sidebar. Open it again "
                                "anytime with ⌘N.");
    return {QStringLiteral("Close \u201C%1\u201D for now?").arg(name),
            Platform::KeyEquivalents::hint(message),
            {{QStringLiteral("Close Project"), Role::destructive}, cancel},
            std::nullopt};
}

SidebarAlert SidebarAlert::removeProject(const QString& name, bool hasTerminals, bool isBusy) {
    const QString untouched = QStringLiteral("The folder on disk is not touched.");
    // Without terminals nothing can be running, so isBusy is not looked at then. Each of the three
    // wordings ends with the assurance about the folder.
    const QString message =
        !hasTerminals ? untouched
        : isBusy
            ? QStringLiteral("Its terminals will be closed, and the programs running in them will end. ") + untouched
            : QStringLiteral("Its terminals will be closed. ") + untouched;
    return {QStringLiteral("Remove \u201C%1\u201D from Tolva?").arg(name),
            message,
            {{QStringLiteral("Remove"), Role::destructive}, cancel},
            std::nullopt};
}

SidebarAlert SidebarAlert::error(const ProjectsError& error) {
    return {error.title(), error.text(), {{QStringLiteral("OK"), Role::plain}}, std::nullopt};
}

SidebarAlert SidebarAlert::deleteTask(const TaskDeletionRequest& request) {
    return {QStringLiteral("Delete \u201C%1\u201D?").arg(request.task.name),
            request.message(),
            {{QStringLiteral("Delete Task"), Role::destructive}, cancel},
            std::nullopt};
}

SidebarAlert SidebarAlert::failedTask(const SidebarTask& task) {
    // The message is read only from a state that exists and is a failure; in any other case it
    // stays empty and the alert shows none.
    const bool failed = task.state && task.state->kind == TaskState::Kind::failed;
    return {QStringLiteral("Couldn't Create \u201C%1\u201D").arg(task.task.name),
            failed ? task.state->message : QString(),
            {{QStringLiteral("Try Again"), Role::plain}, {QStringLiteral("Delete Task"), Role::destructive}, cancel},
            std::nullopt};
}

SidebarAlert SidebarAlert::keptBranch(const QString& branch) {
    return {QStringLiteral("Kept the Branch \u201C%1\u201D").arg(visibleName(branch)),
            QStringLiteral("The worktree was deleted, but the branch has commits that aren't merged yet, so it's "
                           "still in the repository."),
            {{QStringLiteral("OK"), Role::plain}},
            std::nullopt};
}

std::optional<QString> renamedTerminalName(const QString& draft, bool hasStoredName, const QString& automaticTitle) {
    const QString name = draft.trimmed();
    // With no stored name and the automatic title "zsh", the draft " zsh " is trimmed, matches and
    // stores nothing, so the title goes on following the terminal. With a stored name the same
    // draft returns "zsh" and pins it. A blank draft normally returns an empty string, which is
    // different from none.
    if (!hasStoredName && name == automaticTitle) return std::nullopt;
    return name;
}

std::optional<QUuid> reselectedID(const ProjectsModel& model, const QList<SidebarSection>& sections,
                                  const QSet<QUuid>& collapsed, const std::optional<QUuid>& selection,
                                  const QSet<QUuid>& closing, const std::optional<QUuid>& removing) {
    if (!selection) return selection;
    // An id that is not a project's is looked up in closing. A project leaves once each of its
    // sessions is closing; all_of also holds when it has no sessions, so an empty project counts
    // as leaving. `removing` covers just its own id: the sessions under it must be in closing as
    // well, or their rows count as surviving.
    const auto goesAway = [&](const QUuid& id) {
        if (id == removing) return true;
        if (!model.project(id)) return closing.contains(id);
        return std::ranges::all_of(model.sessions(), [&](const Session& session) {
            return session.parentID() != id || closing.contains(session.id);
        });
    };
    const std::optional<Session> selected = model.session(selection);
    // A selected terminal is judged by its parent, anything else by its own id. While that stays,
    // the selection comes back unchanged, even if the terminal itself is in closing.
    if (!goesAway(selected ? selected->parentID() : *selection)) return selection;

    // Lists the ids from top to bottom, each project before its tasks and then its items, so that
    // the nearest row can be found by position.
    QList<QUuid> rows;
    for (const SidebarSection& section : sections) {
        rows.append(section.project.id);
        if (collapsed.contains(section.project.id)) continue;
        for (const SidebarTask& task : section.tasks) rows.append(task.task.id);
        for (const SidebarItem& item : section.items) rows.append(item.id);
    }
    // A selection inside a collapsed project has no row, and indexOf returns -1; the search then
    // starts at the top and the backward loop has nothing to visit. For rows P, a, Q, b with a
    // selected, P removed and a closing, it starts at 1, skips a and returns Q, provided b stays
    // open.
    const qsizetype start = std::max<qsizetype>(rows.indexOf(*selection), 0);
    for (qsizetype row = start; row < rows.size(); ++row)
        if (!goesAway(rows[row])) return rows[row];
    for (qsizetype row = start - 1; row >= 0; --row)
        if (!goesAway(rows[row])) return rows[row];
    return std::nullopt;
}
