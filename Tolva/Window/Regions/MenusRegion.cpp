/*
 * Builds the window's menus in two stages. menus() gathers ids and plain values from the models
 * and the sidebar's sections, and actions() turns such a value into the callbacks the menus run.
 * Keeping callbacks out of the first stage is what lets two values be compared with ==. The
 * callbacks copy the ids they need, so they act on what the menus showed when they were made,
 * while the toggles read the current state as they run. They reach the window through a QPointer,
 * as they may be run after it is gone.
 */
#include "Tolva/Window/Regions/MenusRegion.h"

#include "Agents/AgentMonitor.h"
#include "Projects/ProjectsModel.h"
#include "Tolva/ChatsModel.h"
#include "Tolva/Window/Regions/SidebarRegion.h"
#include "Tolva/Window/RootView.h"
#include "TolvaCore/Chat/ChatTranscript.h"

#include <QDir>
#include <QPointer>

#include <algorithm>

// The function given to the base uses root_ and models_, which are set only after the base is
// built, so it must not run during the base's construction. It also holds the sidebar by
// reference, so the sidebar has to outlive its use.
MenusRegion::MenusRegion(RootView& root, SidebarRegion& sidebar)
    : ValueRegion([this, &sidebar] { return menus(sidebar.value().sections); }), root_(root), models_(root.models()) {
    // The menu bar reads these beside the window's values: a change of theirs publishes the
    // menus again at the next pass.
    ProjectsModel& projects = models_.projects;
    // The region is the context of these connections, so Qt drops them when it is destroyed and
    // the lambdas don't run on a dead this.
    for (auto signal : {&ProjectsModel::projectsChanged, &ProjectsModel::sessionsChanged, &ProjectsModel::tasksChanged})
        connect(&projects, signal, this, [this] { reannounce(); });
    connect(models_.neighbours.documents.get(), &WindowDocuments::unsavedChanged, this, [this] { reannounce(); });
}

WindowMenus MenusRegion::menus(const QList<SidebarSection>& sections) const {
    WindowMenus menus;
    menus.selectedSession = root_.usesSampleData() ? std::nullopt : root_.focusedSessionID();
    menus.currentDocument = currentDocumentID();
    // Reads currentDocument, so it has to come after the line that sets it; with no document the
    // test stops before the documents are asked.
    menus.savesCurrentDocument =
        menus.currentDocument && models_.neighbours.documents->isFileDocument(menus.currentDocument);
    menus.navigation = navigationMenu(sections);
    menus.git = gitMenu();
    menus.chat = chatMenu();
    menus.showsInspector = root_.showsInspector();
    return menus;
}

std::optional<QUuid> MenusRegion::currentDocumentID() const {
    if (root_.usesSampleData()) return std::nullopt;
    // A linked selection decides alone: with no document beside it the answer is none, even if the
    // selected workspace has a document selected.
    if (models_.neighbours.linked->selection()) {
        const auto document = root_.items().linkedDocument();
        return document ? std::optional(document->id) : std::nullopt;
    }
    const auto workspace = root_.selectedWorkspace();
    const auto document = workspace ? root_.selectedDocument(*workspace) : std::nullopt;
    return document ? std::optional(document->id) : std::nullopt;
}

WindowMenus::Navigation MenusRegion::navigationMenu(const QList<SidebarSection>& sections) const {
    WindowMenus::Navigation navigation;
    for (const SidebarSection& section : sections) {
        if (root_.usesSampleData()) {
            for (const SidebarItem& item : section.items)
                navigation.entries.append({section.project.id, {item.id, item.title}});
        } else {
            navigation.entries += root_.items().navigationEntries(section);
        }
    }
    const auto workspace = root_.selectedWorkspace();
    // One derived layout serves the tabs, the pane count and the guest, so the three agree. With
    // sample data or no workspace there is none: the tabs stay empty and the count is 1.
    const std::optional<PaneLayout> derived =
        workspace && !root_.usesSampleData() ? std::optional(root_.layout(*workspace)) : std::nullopt;
    const auto active = derived ? derived->pane(derived->activePane) : std::nullopt;
    navigation.workspace = workspace;
    if (active) navigation.tabs = active->tabs;
    navigation.paneCount = derived ? int(derived->panes().size()) : 1;
    // True only when a workspace is set, and the guest below is filled under the same condition.
    // workspaceNavigation() relies on both when it dereferences the workspace without a test.
    navigation.splits = !root_.usesSampleData() && workspace;
    if (workspace) navigation.guest = guest(derived ? *derived : root_.layout(*workspace));
    return navigation;
}

// Tells whether the active pane's selected tab is a guest that can be sent back. It has to be a
// session whose project is still found, since the menu needs that project's name; a document among
// the guests gives none.
std::optional<WindowMenus::Guest> MenusRegion::guest(const PaneLayout& layout) const {
    const auto active = layout.pane(layout.activePane);
    if (!active || !active->selected || !layout.guests.contains(*active->selected)) return std::nullopt;
    const QUuid tab = *active->selected;
    const auto session = models_.projects.session(tab);
    if (!session) return std::nullopt;
    const auto origin = models_.projects.project(session->parentID());
    if (!origin) return std::nullopt;
    return WindowMenus::Guest{tab, origin->name};
}

// The git menu works on the project shown, a worktree's own when its session is in front,
// or the linked session's.
std::optional<WindowMenus::Git> MenusRegion::gitMenu() const {
    if (root_.usesSampleData()) return std::nullopt;
    WindowLinkedSessions& linked = *models_.neighbours.linked;
    std::optional<Project> owner;
    QUuid documentsWorkspace;
    std::optional<OpenDocument> document;
    if (const auto& target = linked.selection()) {
        const auto shown = linked.presentation(*target);
        // A linked session that can't be presented, or is a plain terminal, turns the menu off. It
        // does not fall back to the selected workspace.
        if (!shown || shown->isTerminalsGroup) return std::nullopt;
        owner = shown->project;
        documentsWorkspace = shown->project.id;
        document = root_.items().linkedDocument();
    } else {
        const auto workspace = root_.selectedWorkspace();
        if (!workspace) return std::nullopt;
        // Two ids are kept apart from here on: documentsWorkspace, where log documents open, and
        // the owner's id, which finds the changes. They differ when contextProject() gives a
        // worktree's project.
        documentsWorkspace = root_.contextWorkspace(*workspace);
        const auto found = models_.projects.project(documentsWorkspace);
        if (!found || found->isTerminal()) return std::nullopt;
        owner = root_.contextProject(*found, *workspace);
        document = root_.selectedDocument(*workspace);
    }
    const QHash<QUuid, GitChanges>& all = models_.neighbours.changes->changes();
    // Both branches above have set the owner by now. A project without an entry in the changes has
    // no git menu yet.
    const auto found = all.constFind(owner->id);
    if (found == all.constEnd()) return std::nullopt;
    const GitChanges& changes = *found;
    WindowMenus::Git menu;
    menu.project = *owner;
    menu.documentsWorkspace = documentsWorkspace;
    menu.hasUpstream = changes.tracking.upstream.has_value();
    std::vector<LocalChange> candidates;
    // An untracked file has no committed version to go back to, and a conflicted one has to be
    // resolved first, so neither is offered for rollback.
    for (const LocalChange& change : changes.localChanges())
        if (!change.isUntracked() && !change.isConflicted()) candidates.push_back(change);
    // The current document's change alone when it is among them.
    const auto shown = std::find_if(candidates.begin(), candidates.end(), [&](const LocalChange& change) {
        // The two paths may be relative to different roots, so they are joined before comparing:
        // "src/a.cpp" under "/r" and "a.cpp" under "/r/src" are both "/r/src/a.cpp".
        return document &&
               QDir(changes.root).filePath(change.path) == QDir(document->target.root).filePath(document->target.path);
    });
    menu.rollback = shown != candidates.end() ? std::vector<LocalChange>{*shown} : candidates;
    // Without a branch name, as with a detached HEAD, a new branch starts from HEAD itself.
    menu.branch = changes.branch.value_or(QStringLiteral("HEAD"));
    menu.history = document ? WindowItems::relativePath(*document, changes) : std::nullopt;
    return menu;
}

// An optional action is set only when the value holds what it works on, so an unset one means the
// menu item has nothing to do.
MenusRegion::Actions MenusRegion::actions(const WindowMenus& menus) const {
    const QPointer<RootView> self = &root_;
    Actions actions;
    actions.selectedSessionID = menus.selectedSession;
    if (const auto id = menus.currentDocument) {
        actions.closeCurrentDocument = DocumentAction{[self, id = *id] {
            if (self) self->closeDocument(id);
        }};
        // Sits inside the test for a document because it needs the same id. Saving goes straight
        // to the documents and, unlike closing, doesn't pass through the window.
        if (menus.savesCurrentDocument)
            actions.saveCurrentDocument =
                DocumentAction{[documents = models_.neighbours.documents, id = *id] { documents->save(id); }};
    }
    actions.workspaceNavigation = workspaceNavigation(menus.navigation);
    if (menus.git) actions.gitMenu = gitMenuActions(*menus.git);
    if (menus.chat) actions.chatMode = chatModeToggle(*menus.chat);
    actions.inspectorNavigation = InspectorNavigation{menus.showsInspector,
                                                      [self](InspectorTab tab) {
                                                          if (self) self->showInspector(tab);
                                                      },
                                                      [self] {
                                                          // Asks the window at the click instead of using
                                                          // menus.showsInspector, so it flips the panel as it
                                                          // stands then, even if these actions are older.
                                                          if (self)
                                                              self->setInspectorPresented(!self->showsInspector());
                                                      }};
    return actions;
}

WorkspaceNavigation MenusRegion::workspaceNavigation(const WindowMenus::Navigation& menu) const {
    const QPointer<RootView> self = &root_;
    const auto workspace = menu.workspace;
    WorkspaceNavigation navigation;
    // The first half of an entry, a project id, isn't listed here; it reaches selectWorkspace()
    // with the copied entries.
    for (const auto& entry : menu.entries) navigation.workspaces << entry.second;
    navigation.selectedWorkspace = workspace;
    navigation.selectWorkspace = [self, entries = menu.entries](const QUuid& id) {
        if (self) self->selectWorkspace(id, entries);
    };
    navigation.tabCount = int(menu.tabs.size());
    // The tabs and the workspace are copied, so an offset is counted along the list the menus were
    // made from.
    navigation.selectAdjacentTab = [self, tabs = menu.tabs, workspace](int offset) {
        if (self) self->selectAdjacentTab(offset, tabs, workspace);
    };
    navigation.paneCount = menu.paneCount;
    navigation.selectAdjacentPane = [self, workspace](int offset) {
        if (self) self->selectAdjacentPane(offset, workspace);
    };
    if (menu.splits)
        navigation.splitWithNewTerminal = [self, workspace = *workspace](PaneEdge edge) {
            // The edge crosses between two enums by its number, so PaneEdge and PaneLayout::Edge
            // must give the same edge the same value. Reordering one alone would split on the
            // wrong side.
            if (self) self->splitWithNewTerminal(PaneLayout::Edge(int(edge)), workspace);
        };
    if (const auto& guest = menu.guest)
        navigation.guest = WorkspaceNavigation::Guest{guest->origin, [self, tab = guest->tab, workspace = *workspace] {
                                                          if (self) self->dismissGuest(tab, workspace);
                                                      }};
    return navigation;
}

// MARK: the git menu's actions

GitMenuActions MenusRegion::gitMenuActions(const WindowMenus::Git& menu) const {
    const QPointer<RootView> self = &root_;
    // Copied into the callbacks, this shared pointer keeps the git object alive for as long as
    // they exist, whether or not the window does.
    const std::shared_ptr<WindowGit> git = models_.neighbours.git;
    const Project& project = menu.project;
    // A function that makes callbacks: the outer call fixes the path and the mode, the inner one
    // runs at the click. The project is copied because menu is only a reference to the caller's
    // value.
    const auto openLog = [self, project, documentsWorkspace = menu.documentsWorkspace](std::optional<QString> path,
                                                                                       bool fileHistory) {
        return [self, project, documentsWorkspace, path, fileHistory] {
            if (!self) return;
            // The target is worked out at the click from the changes of that moment; when there is
            // none, nothing opens.
            const auto target = self->models().neighbours.changes->logTarget(path, fileHistory, project);
            if (!target) return;
            self->reveal(self->models().neighbours.documents->open(*target, documentsWorkspace).id);
        };
    };
    GitMenuActions actions;
    actions.commit = [self, git, project] {
        if (self) self->showInspector(InspectorTab::changes);
        git->requestCommitFocus(project);
    };
    // The dialog's value is made together with the actions, not at the click. Rollback therefore
    // lists the changes gathered by gitMenu(), and later ones appear once the actions are made
    // again.
    const auto present = [git, project](GitDialog::Case shown) {
        return [git, dialog = GitDialog{project, std::move(shown)}] { git->present(dialog); };
    };
    actions.push = present(GitDialog::Push{});
    if (menu.hasUpstream) actions.update = present(GitDialog::Update{});
    actions.fetch = [git, project] { git->fetch(project); };
    if (!menu.rollback.empty()) actions.rollback = present(GitDialog::Rollback{menu.rollback});
    actions.newBranch = present(GitDialog::NewBranch{std::nullopt, menu.branch});
    actions.checkoutRevision = present(GitDialog::CheckoutRevision{});
    actions.showLog = openLog(std::nullopt, false);
    if (menu.history) actions.showHistory = openLog(menu.history, true);
    return actions;
}

std::optional<WindowMenus::Chat> MenusRegion::chatMenu() const {
    WindowLinkedSessions& linked = *models_.neighbours.linked;
    if (const auto& target = linked.selection()) {
        const auto shown = linked.presentation(*target);
        // A linked session whose agent has no chat falls through to the focused session. When it
        // has one, the session id is left null, which does no harm because chatModeToggle() looks
        // at linked first.
        if (shown && shown->activity && supportsChat(shown->activity->agent))
            return WindowMenus::Chat{*target, QUuid(), linked.showsChat(*target)};
    }
    const auto session = root_.focusedSessionID();
    if (!session) return std::nullopt;
    const auto activity = models_.agents.activity(*session);
    if (!activity || !supportsChat(activity->agent)) return std::nullopt;
    return WindowMenus::Chat{std::nullopt, *session, models_.chats.isChat(*session)};
}

// chat.isChat is only the state to display. The callbacks ask for the current mode as they run and
// set its opposite, so running one twice leads back to where it began.
ChatModeToggle MenusRegion::chatModeToggle(const WindowMenus::Chat& chat) const {
    if (chat.linked)
        return ChatModeToggle{chat.isChat, [linked = models_.neighbours.linked, target = *chat.linked] {
                                  // The document beside the session is cleared first, so that it
                                  // doesn't stay selected over the terminal or chat being switched
                                  // to.
                                  linked->setDocument(std::nullopt);
                                  linked->setShowsChat(!linked->showsChat(target), target);
                              }};
    return ChatModeToggle{chat.isChat, [chats = QPointer(&models_.chats), id = chat.session] {
                              if (chats) chats->setChat(!chats->isChat(id), id);
                          }};
}
