/*
 * Computes the values behind the window's menus and, in a second step, builds the actions from
 * them. menus() gathers session, document, navigation, Git and chat values; menuActions() turns
 * them into closures that hold a guarded pointer to the window or a share of a model. Ids and tab
 * lists are fixed when the closures are built, while the inspector and chat toggles read the
 * current state again when they run. A linked selection comes before the selected workspace for
 * the document and chat values.
 */
#include "Tolva/Window/RootView.h"

#include "Agents/AgentMonitor.h"
#include "Tolva/ChatsModel.h"
#include "TolvaCore/Chat/ChatTranscript.h"

#include <QPointer>

// MARK: menu values

std::optional<QUuid> RootView::currentDocumentID() const {
    if (usesSampleData_) return std::nullopt;
    // With a linked session selected, a missing linked document gives no id at all. Falling back
    // to the workspace would let Save and Close act on a document that belongs to the other
    // selection.
    if (models_.neighbours.linked->selection()) {
        const auto document = linkedDocument();
        return document ? std::optional(document->id) : std::nullopt;
    }
    const auto workspace = selectedWorkspace();
    const auto document = workspace ? selectedDocument(*workspace) : std::nullopt;
    return document ? std::optional(document->id) : std::nullopt;
}

RootView::Menus RootView::menus(const QList<SidebarSection>& sections) const {
    Menus menus;
    // With sample data focusedSessionID() returns the workspace's id, which must not be passed on
    // as a session.
    menus.selectedSession = usesSampleData_ ? std::nullopt : focusedSessionID();
    menus.currentDocument = currentDocumentID();
    menus.savesCurrentDocument = menus.currentDocument && models_.neighbours.documents->isFileDocument(menus.currentDocument);
    menus.navigation = navigationMenu(sections);
    menus.git = gitMenu();
    menus.chat = chatMenu();
    menus.showsInspector = showsInspector();
    return menus;
}

RootView::MenuActions RootView::menuActions(const Menus& menus) {
    const QPointer<RootView> self = this;
    MenuActions actions;
    actions.selectedSessionID = menus.selectedSession;
    if (const auto id = menus.currentDocument) {
        actions.closeCurrentDocument = DocumentAction{[self, id = *id] {
            if (self) self->closeDocument(id);
        }};
        // Saving holds a share of the documents and doesn't need the window, unlike closing, which
        // goes through closeDocument().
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
                                                          if (self) self->setInspectorPresented(!self->showsInspector());
                                                      }};
    return actions;
}

RootView::Menus::Navigation RootView::navigationMenu(const QList<SidebarSection>& sections) const {
    Menus::Navigation navigation;
    for (const SidebarSection& section : sections) {
        if (usesSampleData_) {
            for (const SidebarItem& item : section.items)
                navigation.entries.append({section.project.id, {item.id, item.title}});
        } else {
            navigation.entries += navigationEntries(section);
        }
    }
    const auto workspace = selectedWorkspace();
    // Sample data gets no derived layout here, so its tabs stay empty and its pane count is 1.
    const std::optional<PaneLayout> derived =
        workspace && !usesSampleData_ ? std::optional(layout(*workspace)) : std::nullopt;
    const auto active = derived ? derived->pane(derived->activePane) : std::nullopt;
    navigation.workspace = workspace;
    if (active) navigation.tabs = active->tabs;
    navigation.paneCount = derived ? int(derived->panes().size()) : 1;
    navigation.splits = !usesSampleData_ && workspace;
    if (workspace) navigation.guest = guest(derived ? *derived : layout(*workspace));
    return navigation;
}

WorkspaceNavigation RootView::workspaceNavigation(const Menus::Navigation& menu) {
    const QPointer<RootView> self = this;
    const auto workspace = menu.workspace;
    WorkspaceNavigation navigation;
    for (const auto& entry : menu.entries) navigation.workspaces << entry.second;
    navigation.selectedWorkspace = workspace;
    // The entries travel with the action because selectWorkspace() searches them for the project
    // to expand.
    navigation.selectWorkspace = [self, entries = menu.entries](const QUuid& id) {
        if (self) self->selectWorkspace(id, entries);
    };
    navigation.tabCount = int(menu.tabs.size());
    navigation.selectAdjacentTab = [self, tabs = menu.tabs, workspace](int offset) {
        if (self) self->selectAdjacentTab(offset, tabs, workspace);
    };
    navigation.paneCount = menu.paneCount;
    navigation.selectAdjacentPane = [self, workspace](int offset) {
        if (self) self->selectAdjacentPane(offset, workspace);
    };
    // navigationMenu() sets splits and guest only when there is a workspace, which is what lets
    // both captures below dereference it.
    if (menu.splits)
        navigation.splitWithNewTerminal = [self, workspace = *workspace](PaneEdge edge) {
            // The edge is converted by number, so PaneEdge and PaneLayout::Edge have to keep
            // matching values.
            if (self) self->splitWithNewTerminal(PaneLayout::Edge(int(edge)), workspace);
        };
    if (const auto& guest = menu.guest)
        navigation.guest = WorkspaceNavigation::Guest{guest->origin, [self, tab = guest->tab, workspace = *workspace] {
                                                          if (self) self->dismissGuest(tab, workspace);
                                                      }};
    return navigation;
}

std::optional<RootView::Menus::Chat> RootView::chatMenu() const {
    WindowLinkedSessions& linked = *models_.neighbours.linked;
    if (const auto& target = linked.selection()) {
        const auto shown = linked.presentation(*target);
        // A linked session without activity, or whose agent has no chat support, doesn't end the
        // search: the focused session is tried next.
        if (shown && shown->activity && supportsChat(shown->activity->agent))
            return Menus::Chat{*target, QUuid(), linked.showsChat(*target)};
    }
    const auto session = focusedSessionID();
    if (!session) return std::nullopt;
    const auto activity = models_.agents.activity(*session);
    if (!activity || !supportsChat(activity->agent)) return std::nullopt;
    // Just one of the two targets is filled: here linked is empty, while the linked case above
    // passes a null id as the session. chatModeToggle() tells them apart by linked alone.
    return Menus::Chat{std::nullopt, *session, models_.chats.isChat(*session)};
}

ChatModeToggle RootView::chatModeToggle(const Menus::Chat& chat) {
    if (chat.linked)
        return ChatModeToggle{chat.isChat, [linked = models_.neighbours.linked, target = *chat.linked] {
                                  linked->setDocument(std::nullopt);
                                  linked->setShowsChat(!linked->showsChat(target), target);
                              }};
    // The chats model is only watched, so the toggle does nothing once it is gone. The linked case
    // captures a share instead.
    return ChatModeToggle{chat.isChat, [chats = QPointer(&models_.chats), id = chat.session] {
                              if (chats) chats->setChat(!chats->isChat(id), id);
                          }};
}
