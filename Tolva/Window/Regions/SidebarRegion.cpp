/*
 * Builds the sidebar's value from the root view and the linked sessions, and passes the user's
 * picks on to the root view. The region stores no selection or folding of its own: read() asks for
 * them afresh on each refresh, and the base class decides whether the result is announced. Folding
 * and selection are tied, since the highlighted row depends on which projects are collapsed.
 */
#include "Tolva/Window/Regions/SidebarRegion.h"

#include "Projects/ProjectsModel.h"
#include "Tolva/Window/RootView.h"
#include "TolvaUI/DesktopWords.h"

#include <QPointer>

SidebarRegion::SidebarRegion(RootView& root) : ValueRegion([this] { return read(); }), root_(root) {}

SidebarColumn SidebarRegion::read() const {
    return {sections(), root_.collapsedProjects(), selection(),
            root_.sidebarVisibility() != RootView::ColumnVisibility::detailOnly};
}

QList<SidebarSection> SidebarRegion::sections() const {
    QList<SidebarSection> list = root_.items().sections();
    const QList<SidebarSection> linked = root_.models().neighbours.linked->sections();
    if (linked.isEmpty()) return list;
    // Local sections get a heading once linked ones follow them; a first section that has a
    // heading keeps it.
    if (!list.isEmpty() && !list.first().heading)
        list.first().heading = MachineHeading{std::nullopt, DesktopWords::thisComputer(), std::nullopt, false};
    return list + linked;
}

std::optional<QUuid> SidebarRegion::selection() const {
    const RootView::Models& models = root_.models();
    const QSet<QUuid>& collapsed = root_.collapsedProjects();
    WindowLinkedSessions& linked = *models.neighbours.linked;
    if (const auto& target = linked.selection()) {
        // With no presentation for the target there is no project or item to ask about, so the
        // target's own row stands in.
        const auto shown = linked.presentation(*target);
        if (!shown) return target->rowID();
        if (!shown->item.agent || collapsed.contains(shown->project.id)) return shown->project.id;
        return shown->item.id;
    }
    const auto workspace = root_.selectedWorkspace();
    if (!workspace) return std::nullopt;
    if (root_.usesSampleData()) return workspace;
    // A task's workspace sits under its project, and the project is the row that folds: a selected
    // task in a collapsed project highlights the project.
    const auto task = models.projects.task(*workspace);
    const QUuid owner = task ? task->projectID : *workspace;
    if (collapsed.contains(owner)) return owner;
    const auto session = root_.selectedSession(*workspace);
    if (!session) return workspace;
    return root_.items().sessionItem(*session).agent ? session->id : *workspace;
}

void SidebarRegion::select(const std::optional<QUuid>& row) {
    // Set before selectRow, so that a pass that ends with the old selection still announces it and
    // the picked row loses its highlight.
    reannounce();
    root_.selectRow(row);
}

QString SidebarRegion::automaticTitle(const QUuid& session) const { return root_.items().automaticTitle(session); }

std::function<void()> SidebarRegion::openToTheSide(const QUuid& id) const {
    if (root_.usesSampleData()) return {};
    const auto workspace = root_.selectedWorkspace();
    if (!workspace || !root_.models().projects.session(id)) return {};
    QList<QUuid> tabs;
    for (const PaneLayout::Pane& pane : root_.layout(*workspace).panes()) tabs += pane.tabs;
    // A session that is the sole tab has nothing to stand beside. Tabs {A} offer nothing for A but
    // do for B; tabs {A, B} offer it for both.
    if (tabs.isEmpty() || (tabs.size() == 1 && tabs.first() == id)) return {};
    // The workspace is fixed when the action is made, and the QPointer turns the action into a
    // no-op once the root view is gone.
    return [root = QPointer(&root_), id, workspace = *workspace] {
        if (root) root->splitRight(id, workspace);
    };
}
