/*
 * Reads the active pane of a workspace's layout to find its selected session, document and
 * project, and holds document closings until a caller takes them. A workspace can show tabs owned
 * by another, so the lookups distinguish the workspace on screen from the one that owns the tab.
 */
#include "Tolva/Window/RootView.h"

#include "Agents/AgentMonitor.h"
#include "Projects/ProjectsModel.h"
#include "Tolva/ChatsModel.h"
#include "TolvaCore/Chat/ChatTranscript.h"
#include "TolvaCore/Git/GitWorktrees.h"

#include <QDir>

#include <algorithm>

// MARK: lookups on a workspace

QUuid RootView::contextWorkspace(const QUuid& workspace) const {
    const PaneLayout derived = layout(workspace);
    const auto active = derived.pane(derived.activePane);
    if (!active || !active->selected) return workspace;
    // Without an owner for the selected tab the answer is the workspace itself.
    return items().workspace(*active->selected).value_or(workspace);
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

Project RootView::contextProject(const Project& project, const QUuid& workspace) const {
    const auto session = selectedSession(workspace);
    // A session with its own worktree replaces the project by that worktree; otherwise the given
    // project is returned.
    const auto worktree = session ? items().worktreeProject(*session, project) : std::nullopt;
    return worktree.value_or(project);
}

void RootView::closeDocument(const QUuid& document) {
    // A document with unsaved changes is not closed here but kept as pending, one at a time: a
    // later call replaces the earlier id.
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
    // With fewer than two panes there is no other pane to tell the focused one from, so nothing is
    // returned.
    if (derived.panes().size() < 2) return std::nullopt;
    const auto active = derived.pane(derived.activePane);
    if (!active || !active->selected || !models_.projects.session(active->selected)) return std::nullopt;
    return active->selected;
}

std::optional<QUuid> RootView::takePendingDocumentClose() {
    // Reading also clears, so each pending id is handed out once and a second call gets nothing.
    const auto pending = std::exchange(pendingDocumentClose_, std::nullopt);
    scheduleUpdate();
    return pending;
}

QList<QUuid> RootView::takeOrphanedDocuments() {
    QList<QUuid> orphans = std::exchange(orphanedDocuments_, {});
    scheduleUpdate();
    return orphans;
}

void RootView::addOrphanedDocuments(const QList<QUuid>& documents) {
    orphanedDocuments_ += documents;
    scheduleUpdate();
}
