#include "Tolva/Window/RootView.h"

#include "Agents/AgentMonitor.h"
#include "Tolva/ChatsModel.h"
#include "TolvaCore/Chat/ChatTranscript.h"

#include <QPointer>

// MARK: menu values

std::optional<QUuid> RootView::currentDocumentID() const {
    if (usesSampleData_) return std::nullopt;
    if (models_.neighbours.linked->selection()) {
        const auto document = linkedDocument();
        return document ? std::optional(document->id) : std::nullopt;
    }
    const auto workspace = selectedWorkspace();
    const auto document = workspace ? selectedDocument(*workspace) : std::nullopt;
    return document ? std::optional(document->id) : std::nullopt;
}

std::optional<DocumentAction> RootView::closeCurrentDocument() {
    const auto id = currentDocumentID();
    if (!id) return std::nullopt;
    return DocumentAction{[self = QPointer(this), id = *id] {
        if (self) self->closeDocument(id);
    }};
}

std::optional<DocumentAction> RootView::saveCurrentDocument() {
    const auto id = currentDocumentID();
    if (!id || !models_.neighbours.documents->isFileDocument(id)) return std::nullopt;
    return DocumentAction{[documents = models_.neighbours.documents, id = *id] { documents->save(id); }};
}

WorkspaceNavigation RootView::workspaceNavigation(const QList<SidebarSection>& sections) {
    NavigationEntries entries;
    for (const SidebarSection& section : sections) {
        if (usesSampleData_) {
            for (const SidebarItem& item : section.items) entries.append({section.project.id, {item.id, item.title}});
        } else {
            entries += navigationEntries(section);
        }
    }
    const auto workspace = selectedWorkspace();
    const std::optional<PaneLayout> derived =
        workspace && !usesSampleData_ ? std::optional(layout(*workspace)) : std::nullopt;
    const auto active = derived ? derived->pane(derived->activePane) : std::nullopt;
    const QList<QUuid> tabs = active ? active->tabs : QList<QUuid>();
    const QPointer<RootView> self = this;
    WorkspaceNavigation navigation;
    for (const auto& entry : entries) navigation.workspaces << entry.second;
    navigation.selectedWorkspace = workspace;
    navigation.selectWorkspace = [self, entries](const QUuid& id) {
        if (self) self->selectWorkspace(id, entries);
    };
    navigation.tabCount = int(tabs.size());
    navigation.selectAdjacentTab = [self, tabs, workspace](int offset) {
        if (self) self->selectAdjacentTab(offset, tabs, workspace);
    };
    navigation.paneCount = derived ? int(derived->panes().size()) : 1;
    navigation.selectAdjacentPane = [self, workspace](int offset) {
        if (self) self->selectAdjacentPane(offset, workspace);
    };
    if (!usesSampleData_ && workspace)
        navigation.splitWithNewTerminal = [self, workspace = *workspace](PaneEdge edge) {
            if (self) self->splitWithNewTerminal(PaneLayout::Edge(int(edge)), workspace);
        };
    if (workspace) navigation.guest = guest(*workspace, derived ? derived : std::optional(layout(*workspace)));
    return navigation;
}

std::optional<ChatModeToggle> RootView::chatModeToggle() {
    WindowLinkedSessions& linked = *models_.neighbours.linked;
    if (const auto& target = linked.selection()) {
        const auto shown = linked.presentation(*target);
        if (shown && shown->activity && supportsChat(shown->activity->agent)) {
            const bool isChat = linked.showsChat(*target);
            return ChatModeToggle{isChat, [linked = models_.neighbours.linked, target = *target] {
                                      linked->setDocument(std::nullopt);
                                      linked->setShowsChat(!linked->showsChat(target), target);
                                  }};
        }
    }
    const auto session = focusedSessionID();
    if (!session) return std::nullopt;
    const auto activity = models_.agents.activity(*session);
    if (!activity || !supportsChat(activity->agent)) return std::nullopt;
    ChatsModel& chats = models_.chats;
    return ChatModeToggle{chats.isChat(*session), [chats = QPointer(&chats), id = *session] {
                              if (chats) chats->setChat(!chats->isChat(id), id);
                          }};
}

InspectorNavigation RootView::inspectorNavigation() {
    const QPointer<RootView> self = this;
    return InspectorNavigation{showsInspector(),
                               [self](InspectorTab tab) {
                                   if (self) self->showInspector(tab);
                               },
                               [self] {
                                   if (self) self->setInspectorPresented(!self->showsInspector());
                               }};
}
