#include "Tolva/Window/RootView.h"

#include "Agents/AgentMonitor.h"
#include "Projects/ProjectsModel.h"
#include "Tolva/ChatsModel.h"
#include "TolvaCore/Chat/ChatTranscript.h"
#include "TolvaCore/Git/GitWorktrees.h"

#include <QDir>

#include <algorithm>

namespace {

QString homeFolder() {
    return QDir::homePath();
}

}  // namespace

// MARK: lookups on a workspace

std::optional<QUuid> RootView::workspace(const QUuid& tab) const {
    if (const auto session = models_.projects.session(tab)) return session->parentID();
    if (const auto document = models_.neighbours.documents->document(tab)) return document->workspace;
    return std::nullopt;
}

QUuid RootView::contextWorkspace(const QUuid& workspace) const {
    const PaneLayout derived = layout(workspace);
    const auto active = derived.pane(derived.activePane);
    if (!active || !active->selected) return workspace;
    return this->workspace(*active->selected).value_or(workspace);
}

std::optional<Session> RootView::selectedSession(const QUuid& workspace) const {
    const PaneLayout derived = layout(workspace);
    const auto active = derived.pane(derived.activePane);
    return active ? models_.projects.session(active->selected) : std::nullopt;
}

std::optional<OpenDocument> RootView::selectedDocument(const QUuid& workspace) const {
    const PaneLayout derived = layout(workspace);
    const auto active = derived.pane(derived.activePane);
    return active ? models_.neighbours.documents->document(active->selected) : std::nullopt;
}

std::optional<Project> RootView::worktreeProject(const Session& session, const Project& project) const {
    if (project.isTerminal()) return std::nullopt;
    const QHash<QUuid, GitChanges>& changes = models_.neighbours.changes->changes();
    const auto found = changes.constFind(project.id);
    if (found == changes.constEnd() || found->worktrees.size() <= 1) return std::nullopt;
    const auto activity = models_.agents.activity(session.id);
    const QString directory = workingFolder(activity, session.directory);
    const auto worktree = GitWorktrees::worktree(directory, project.path, found->worktrees);
    if (!worktree) return std::nullopt;
    return worktree->project(project);
}

Project RootView::contextProject(const Project& project, const QUuid& workspace) const {
    const auto session = selectedSession(workspace);
    const auto worktree = session ? worktreeProject(*session, project) : std::nullopt;
    return worktree.value_or(project);
}

// MARK: tab content

QList<SidebarItem> RootView::workspaceItems(const QUuid& workspace) const {
    QList<SidebarItem> items = sessionItems(workspace);
    for (const OpenDocument& document : models_.neighbours.documents->documents(workspace))
        items << documentItem(document);
    if (const auto saved = layouts_.constFind(workspace); saved != layouts_.constEnd())
        for (const QUuid& guest : saved->guests)
            if (auto item = guestItem(guest, workspace)) items << *item;
    return items;
}

RootView::TabContent RootView::tabContent(const QUuid& tab, const Project& workspaceProject) const {
    const auto owner = workspace(tab);
    const Project shown = (owner ? project(*owner) : std::nullopt).value_or(workspaceProject);
    TabContent content;
    if (const auto document = models_.neighbours.documents->document(tab)) {
        content.kind = TabContent::Kind::document;
        content.document = document;
        return content;
    }
    const auto session = models_.projects.session(tab);
    if (!session) return content;
    content.session = session;
    const auto activity = models_.agents.activity(session->id);
    if (models_.chats.isChat(session->id) && activity && supportsChat(activity->agent)) {
        content.kind = TabContent::Kind::chat;
        content.activity = activity;
        content.transcriptPath = activity->transcriptPath.value_or(QString());
        const QString folder = workingFolder(activity, session->directory);
        QString trimmed = folder.endsWith(u'/') && folder.size() > 1 ? folder.chopped(1) : folder;
        content.chatFolder = trimmed == homeFolder() ? QStringLiteral("~") : trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
        if (!shown.isTerminal()) {
            const Project branchOf = worktreeProject(*session, shown).value_or(shown);
            const QHash<QUuid, GitChanges>& changes = models_.neighbours.changes->changes();
            if (const auto found = changes.constFind(branchOf.id); found != changes.constEnd())
                content.chatBranch = found->branch;
        }
        return content;
    }
    content.kind = TabContent::Kind::terminal;
    return content;
}

bool RootView::hasChatSwitch(const QUuid& tab) const {
    if (!models_.projects.session(tab)) return false;
    const auto activity = models_.agents.activity(tab);
    return activity && supportsChat(activity->agent);
}

void RootView::closeDocument(const QUuid& document) {
    if (models_.neighbours.documents->unsaved().contains(document)) {
        pendingDocumentClose_ = document;
        scheduleUpdate();
        return;
    }
    models_.neighbours.documents->close(document);
}

std::optional<QUuid> RootView::focusedPaneSession() const {
    if (usesSampleData_) return std::nullopt;
    const auto workspace = selectedWorkspace();
    if (!workspace) return std::nullopt;
    const PaneLayout derived = layout(*workspace);
    if (derived.panes().size() < 2) return std::nullopt;
    const auto active = derived.pane(derived.activePane);
    if (!active || !active->selected || !models_.projects.session(active->selected)) return std::nullopt;
    return active->selected;
}

// MARK: detail column

RootView::Detail RootView::detail(const QList<SidebarSection>& sections) const {
    WindowLinkedSessions& linked = *models_.neighbours.linked;
    if (const auto& target = linked.selection()) {
        if (const auto shown = linked.presentation(*target))
            return {Detail::Kind::linkedSession, shown->project, shown->item, std::nullopt, std::nullopt};
        if (linked.isLinked(target->machine)) return {Detail::Kind::notConnected, {}, {}, {}, {}};
    }
    ProjectsModel& projects = models_.projects;
    if (usesSampleData_) {
        if (const auto sample = sampleSelection(sections))
            return {Detail::Kind::sample, sample->first, sample->second, std::nullopt, std::nullopt};
    } else if (const auto workspace = selectedWorkspace()) {
        if (const auto owner = project(*workspace)) {
            const PaneLayout derived = layout(*workspace);
            const auto active = derived.pane(derived.activePane);
            if (active && active->selected) {
                const QList<SidebarItem> items = workspaceItems(*workspace);
                const auto item = std::find_if(items.begin(), items.end(),
                                               [&](const SidebarItem& candidate) { return candidate.id == *active->selected; });
                if (item != items.end()) {
                    const Project frame = project(contextWorkspace(*workspace)).value_or(*owner);
                    return {Detail::Kind::workspace, frame, *item, *workspace, *owner};
                }
            }
        }
    }
    const bool nothing = usesSampleData_ ? std::all_of(sections.begin(), sections.end(),
                                                       [](const SidebarSection& section) { return section.items.isEmpty(); })
                                         : projects.sessions().isEmpty();
    if (projects.isLoaded() && nothing) return {Detail::Kind::welcome, {}, {}, {}, {}};
    return {Detail::Kind::noTerminal, {}, {}, {}, {}};
}
