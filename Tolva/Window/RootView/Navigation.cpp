/*
 * Derives pane layouts and carries out navigation: tab and pane steps, splits, reveals, folder
 * requests and sidebar rows. layout() reconciles the saved layout with the sessions and documents
 * that exist now; callers change the copy it returns and hand it to storeLayout(), which saves it
 * and schedules an update. Choosing a tab with select() doesn't switch the workspace, which takes
 * setSelectedWorkspace(). A tab can also be a guest in a workspace that isn't its own, so reveal()
 * and selectRow() look at the selected workspace first.
 */
#include "Tolva/Window/RootView.h"

#include "TolvaUI/ShowInFiles.h"
#include "Projects/ProjectsModel.h"
#include "Tolva/SessionLinks.h"
#include "Terminal/Surface/TerminalSurfaceView.h"

#include <QApplication>
#include <QPointer>

#include <algorithm>

// MARK: layouts and navigation

PaneLayout RootView::layout(const QUuid& workspace, const std::optional<QList<Session>>& sessions) const {
    ProjectsModel& projects = models_.projects;
    WindowDocuments& documents = *models_.neighbours.documents;
    // A caller may pass its own session list. Own tabs and guests are then both worked out from
    // it, not from the model's list, so the two agree.
    const QList<Session> all = sessions.value_or(projects.sessions());
    QList<QUuid> ownSessions;
    if (sessions) {
        for (const Session& session : *sessions)
            if (session.parentID() == workspace) ownSessions << session.id;
    } else {
        for (const Session& session : projects.sessionsInTask(workspace)) ownSessions << session.id;
    }
    QList<QUuid> ownDocuments;
    for (const OpenDocument& document : documents.documents(workspace)) ownDocuments << document.id;

    // The fallback selection is the legacy tab if there is one, then the last session, then the
    // last document. Sessions A and B with document D give B; D is chosen only when there are no
    // sessions.
    std::optional<QUuid> selected;
    if (const auto legacy = legacyTabs_.constFind(workspace); legacy != legacyTabs_.constEnd())
        selected = *legacy;
    else if (!ownSessions.isEmpty())
        selected = ownSessions.last();
    else if (!ownDocuments.isEmpty())
        selected = ownDocuments.last();

    const auto saved = layouts_.constFind(workspace);
    const std::optional<PaneLayout> savedLayout =
        saved == layouts_.constEnd() ? std::nullopt : std::optional<PaneLayout>(*saved);
    QSet<QUuid> allowedGuests;
    // Guests are collected only if the saved layout has some. An id counts as a guest while its
    // session or document exists and belongs to another workspace.
    if (savedLayout && !savedLayout->guests.isEmpty()) {
        for (const Session& session : all)
            if (session.parentID() != workspace) allowedGuests.insert(session.id);
        for (const OpenDocument& document : documents.documents())
            if (document.workspace != workspace) allowedGuests.insert(document.id);
    }
    return PaneLayout::reconciled(savedLayout, ownSessions + ownDocuments, allowedGuests, selected);
}

void RootView::storeLayout(const QUuid& workspace, PaneLayout layout) {
    layouts_.insert(workspace, std::move(layout));
    scheduleUpdate();
}

void RootView::setLayout(const QUuid& workspace, const PaneLayout& layout) { storeLayout(workspace, layout); }

void RootView::select(const QUuid& tab, const QUuid& workspace) {
    PaneLayout derived = layout(workspace);
    derived.select(tab);
    storeLayout(workspace, std::move(derived));
}

void RootView::splitRight(const QUuid& tab, const QUuid& workspace) {
    PaneLayout derived = layout(workspace);
    derived.split(tab, derived.activePane, PaneLayout::Edge::trailing);
    storeLayout(workspace, std::move(derived));
}

void RootView::selectAdjacentTab(int offset, const QList<QUuid>& tabs, const std::optional<QUuid>& workspace) {
    if (!workspace || tabs.isEmpty()) return;
    const PaneLayout derived = layout(*workspace);
    const auto active = derived.pane(derived.activePane);
    const std::optional<QUuid> current = active ? active->selected : std::nullopt;
    const qsizetype count = tabs.size();
    const qsizetype found = current ? tabs.indexOf(*current) : -1;
    // A current tab that isn't in the list counts as the last one, so a step of 1 leads to the
    // first tab.
    const qsizetype index = found < 0 ? count - 1 : found;
    // The remainder of a negative number is negative in C++, hence the second one: with 3 tabs,
    // index 0 and offset -1, (-1 % 3 + 3) % 3 gives 2, the last tab.
    select(tabs[((index + offset) % count + count) % count], *workspace);
}

void RootView::selectAdjacentPane(int offset, const std::optional<QUuid>& workspace) {
    if (!workspace) return;
    PaneLayout derived = layout(*workspace);
    derived.selectAdjacentPane(offset);
    storeLayout(*workspace, std::move(derived));
}

QFuture<void> RootView::splitWithNewTerminal(PaneLayout::Edge edge, QUuid workspace) {
    return Platform::launch(this, splittingWithNewTerminal(edge, workspace));
}

Platform::Task<> RootView::splittingWithNewTerminal(PaneLayout::Edge edge, QUuid workspace) {
    // The new terminal passes through the split pane as its shown tab: afterwards that pane shows
    // what it showed before, not the neighbour the terminal leaves behind. Its program is given
    // only the size of the pane it ends in.
    const TerminalSurfaceView::SizeHold passing;
    // Read before the terminal is requested, because afterwards the new tab may already be in the
    // pane and the earlier selection lost.
    const PaneLayout before = layout(workspace);
    const std::optional<PaneLayout::Pane> split = before.pane(before.activePane);
    QFuture<Session> starting = models_.projects.newTerminal(workspace);
    const Session session = co_await Platform::awaitedOrDropped(starting);
    const QUuid own = session.parentID();
    // Derived again after the wait, since tabs may have changed meanwhile, and for the session's
    // own parent instead of the workspace passed in.
    PaneLayout derived = layout(own);
    derived.split(session.id, derived.activePane, edge);
    // The split leaves the new pane active; its id is kept because the selection below may move
    // that.
    const QUuid added = derived.activePane;
    if (split && split->selected) {
        const std::optional<PaneLayout::Pane> holder = derived.paneContaining(*split->selected);
        // The earlier tab is shown again only if it still sits in the pane that was split.
        // Activating the added pane afterwards keeps the new terminal in front.
        if (holder && holder->id == split->id) {
            derived.select(*split->selected);
            derived.activatePane(added);
        }
    }
    storeLayout(own, std::move(derived));
}

// Takes the tab out of this workspace's layout only; the session or document itself isn't closed.
void RootView::dismissGuest(const QUuid& tab, const QUuid& workspace) {
    PaneLayout derived = layout(workspace);
    derived.remove(tab);
    storeLayout(workspace, std::move(derived));
}

void RootView::selectWorkspace(const QUuid& workspace, const WindowItems::NavigationEntries& entries) {
    const auto entry =
        std::find_if(entries.begin(), entries.end(), [&](const auto& pair) { return pair.second.id == workspace; });
    // remove() reports whether the project was collapsed, so an update is scheduled only when a
    // row really expands.
    if (entry != entries.end() && collapsedProjects_.remove(entry->first)) scheduleUpdate();
    setSelectedWorkspace(workspace);
}

// MARK: reveal and requests

void RootView::reveal(const QUuid& tab) {
    const auto owner = items().workspace(tab);
    if (!owner) return;
    WindowLinkedSessions& linked = *models_.neighbours.linked;
    // A tab of the linked project on screen is shown beside that session, and no pane layout is
    // touched.
    if (const auto shown = linked.selectedPresentation(); shown && shown->project.id == *owner) {
        linked.setDocument(tab);
        return;
    }
    const auto selected = selectedWorkspace();
    if (!selected || *selected == *owner) {
        select(tab, *owner);
        return;
    }
    // The tab belongs to the workspace that gives the selected one its context, so it opens in the
    // selected layout and the user stays there.
    if (contextWorkspace(*selected) == *owner) {
        PaneLayout derived = layout(*selected);
        derived.open(tab);
        storeLayout(*selected, std::move(derived));
        return;
    }
    select(tab, *owner);
}

std::optional<QUuid> RootView::focusedSessionID() const {
    const auto selected = selectedWorkspace();
    if (!selected) return std::nullopt;
    if (usesSampleData_) return selected;
    const auto session = selectedSession(*selected);
    return session ? std::optional(session->id) : std::nullopt;
}

void RootView::openChatLink(const QUrl& url, const QUuid& session) {
    const auto link = TextLink::fromUrl(url);
    if (!link) return;
    WindowChanges* changes = models_.neighbours.changes.get();
    SessionLinks(
        models_.projects, [changes](const Project& project) { return changes->host(project); },
        *models_.neighbours.documents)
        .open(*link, session);
}

void RootView::showFolder(const FolderRequest& request) {
    const auto selected = selectedWorkspace();
    if (!selected) return;
    const QUuid context = contextWorkspace(*selected);
    // A request from a workspace other than the current context is dropped without a sound.
    if (context != request.workspace) return;
    const auto found = project(context);
    if (!found) return;
    const Project root = contextProject(*found, *selected);
    const QString folder = rootFolderText(root, *selected);
    if (!folder.isEmpty() && root.machine == request.machine) {
        std::optional<QString> relative;
        // With the root "/p", the path "/p" gives an empty relative path and "/p/src" gives "src".
        // The added slash keeps "/project" from matching.
        if (request.path == folder)
            relative = QString();
        else if (request.path.startsWith(folder + u'/'))
            relative = request.path.mid(folder.size() + 1);
        if (relative) {
            // The fresh id sets a repeated request for the same folder apart from the one before.
            inspectorRequest_ = InspectorRequest{InspectorTab::files, relative, QUuid::createUuid()};
            setSceneValue(inspectorShownKey, QStringLiteral("true"));
            scheduleUpdate();
            return;
        }
    }
    if (!request.machine)
        ShowInFiles::reveal(request.path);
    else
        QApplication::beep();
}

QString RootView::rootFolderText(const Project& root, const QUuid& workspace) const {
    // A terminal project takes its folder from the selected session and, without one, from the
    // selected document. An empty result makes showFolder() pass over the inspector.
    if (!root.isTerminal()) return root.path;
    if (const auto session = selectedSession(workspace)) return session->directory;
    if (const auto document = selectedDocument(workspace)) return document->target.root;
    return {};
}

std::optional<Project> RootView::project(const std::optional<QUuid>& id) const { return models_.projects.project(id); }

// MARK: sidebar rows

void RootView::selectRow(const std::optional<QUuid>& row) {
    // The id may stand for a linked session, another linked item, a session or a project. They are
    // tried in that order and the first match ends the search.
    if (!row) return;
    WindowLinkedSessions& linked = *models_.neighbours.linked;
    if (const auto target = linked.target(*row)) {
        linked.setSelection(target);
        return;
    }
    // The outer value says that the row was recognised, the inner one whether it has a target to
    // select. A recognised row without a target still ends here.
    if (const auto item = linked.selectItem(*row)) {
        if (*item) linked.setSelection(*item);
        return;
    }
    if (usesSampleData_) {
        for (const SidebarSection& section : items().sections()) {
            if (section.project.id != *row) continue;
            // A sample project's row selects its first item, or the project's own id when it has
            // none.
            setSelectedWorkspace(section.items.isEmpty() ? *row : section.items.first().id);
            return;
        }
        setSelectedWorkspace(*row);
        return;
    }
    ProjectsModel& projects = models_.projects;
    if (const auto session = projects.session(*row)) {
        const auto& request = projects.selectionRequest();
        // Comparing with adoptedRequest_ lets a request for a new session count once; choosing the
        // same row later is an ordinary selection.
        const bool pending = request && request->isNew && request->sessionID == *row && request != adoptedRequest_;
        if (pending) adoptedRequest_ = request;
        const QUuid own = session->parentID();
        const auto selected = selectedWorkspace();
        // The session is already a tab in the selected workspace, though it belongs to another, so
        // it is selected there without switching.
        if (selected && *selected != own && layout(*selected).paneContaining(*row)) {
            select(*row, *selected);
            return;
        }
        if (pending && selected && *selected != own && contextWorkspace(*selected) == own) {
            // A new session from the context workspace is selected in its own layout and also
            // opened in the current one, which stays selected.
            select(*row, own);
            PaneLayout derived = layout(*selected);
            derived.open(*row);
            storeLayout(*selected, std::move(derived));
            return;
        }
        select(*row, own);
        setSelectedWorkspace(own);
        return;
    }
    if (!project(*row)) return;
    // A project that has sessions is just selected; one without any goes through openProject().
    if (!projects.sessionsInTask(*row).isEmpty()) {
        setSelectedWorkspace(*row);
        return;
    }
    projects.openProject(*row);
}

void RootView::setCollapsedProjects(const QSet<QUuid>& projects) {
    // Setting the same value again ends here, which spares an update.
    if (collapsedProjects_ == projects) return;
    collapsedProjects_ = projects;
    scheduleUpdate();
}

void RootView::setSidebarVisibility(ColumnVisibility visibility) {
    if (sidebarVisibility_ == visibility) return;
    sidebarVisibility_ = visibility;
    scheduleUpdate();
}

void RootView::toggleSidebar() {
    // Any visibility other than detailOnly counts as shown, so the toggle hides the sidebar from
    // there.
    setSidebarVisibility(sidebarVisibility_ == ColumnVisibility::detailOnly ? ColumnVisibility::all
                                                                            : ColumnVisibility::detailOnly);
}
