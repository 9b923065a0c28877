/*
 * Supplies the pane view of one workspace with its tabs' widgets and keeps them current. The
 * constructor and update() read the layout from the root and the items from the region, and hand
 * both to the panes; layout changes made in the panes go back to the root. content() makes a tab's
 * widget and records documents and chats by tab, so that update() can refresh them in place.
 * Terminals are not recorded, as update() has nothing to pass them.
 */
#include "Tolva/Window/WorkspaceDetail.h"

#include "Files/Documents/DocumentView.h"
#include "Projects/ProjectsModel.h"
#include "Terminal/Surface/TerminalSessions.h"
#include "Terminal/Surface/TerminalSurfaceView.h"
#include "Terminal/Surface/TerminalView.h"
#include "Tolva/AgentChatTab.h"
#include "Tolva/ChatsModel.h"
#include "Tolva/TerminalChatSwitch.h"
#include "Tolva/Window/DetailDocuments.h"
#include "Tolva/Window/Regions/DetailRegion.h"
#include "Tolva/Window/RootView.h"
#include "TolvaUI/Chat/ChatRichText.h"

using TabContent = DetailRegion::TabContent;

WorkspaceDetail::WorkspaceDetail(RootView& root, const DetailRegion& region, const DetailDocuments& documents,
                                 const QUuid& workspace, const Project& project)
    : root_(root), region_(region), documents_(documents), workspace_(workspace), project_(project) {
    ProjectsModel& projects = root_.models().projects;
    WorkspacePanesView::Actions actions;
    actions.newTerminal = [&projects, workspace] { projects.newTerminal(workspace); };
    actions.closeDocument = [this](const QUuid& document) { root_.closeDocument(document); };
    actions.pinDocument = [this](const QUuid& document) { root_.models().neighbours.documents->pin(document); };
    const PaneLayout layout = root_.layout(workspace);
    const QList<SidebarItem> items = region_.workspaceItems(workspace);
    QHash<QUuid, QString> kinds = tabKinds(layout, project);
    panes_ = new WorkspacePanesView(projects, layout, items, this, std::move(actions));
    panes_->setTabKinds(std::move(kinds));
    // The pane view becomes the parent of this object, so deleting the view deletes it too. The
    // view's callbacks use this object and must not be called after that.
    setParent(panes_);
    connect(panes_, &WorkspacePanesView::paneLayoutChanged, this,
            [this](const PaneLayout& changed) { root_.setLayout(workspace_, changed); });
}

// Items, layout and kinds go to the panes first, since they decide which views there are; the
// recorded documents and chats are refreshed after that.
void WorkspaceDetail::update(const Project& project) {
    const PaneLayout layout = root_.layout(workspace_);
    const QList<SidebarItem> items = region_.workspaceItems(workspace_);
    QHash<QUuid, QString> kinds = tabKinds(layout, project);
    panes_->setItems(items);
    // A change made in the panes has already gone to the root through setLayout(), so a layout
    // that comes back equal is not set again.
    if (panes_->paneLayout() != layout) panes_->setPaneLayout(layout);
    panes_->setTabKinds(std::move(kinds));
    panes_->refreshAccessories();
    updateDocuments(project);
    updateChats(project);
}

// What decides whether a tab's view is made again: its content's kind, a chat's transcript
// and a document's redraw key.
QHash<QUuid, QString> WorkspaceDetail::tabKinds(const PaneLayout& layout, const Project& project) const {
    QHash<QUuid, QString> kinds;
    for (const PaneLayout::Pane& pane : layout.panes())
        for (const QUuid& tab : pane.tabs) {
            const TabContent content = region_.tabContent(tab, project);
            // The parts are joined into one string, and any difference means a new view. If the
            // chat kind is 1, a move from transcript "/a" to "/b" turns "1/a" into "1/b".
            QString kind = QString::number(int(content.kind)) + content.transcriptPath;
            if (content.document) kind += documents_.key(*content.document, ownProject(*content.document, project));
            kinds.insert(tab, kind);
        }
    return kinds;
}

// What a tab shows: its terminal, its chat or its document.
QWidget* WorkspaceDetail::content(const QUuid& tab) {
    // The kind tells which optional values are there to use: the session for a terminal, the
    // session and activity for a chat, the document for a document. They are dereferenced on that
    // ground, without a further check.
    const TabContent content = region_.tabContent(tab, project_);
    switch (content.kind) {
    case TabContent::Kind::terminal:
        return new TerminalView(
            *root_.models().terminals.openSession(content.session->id, content.session->directoryURL()));
    case TabContent::Kind::chat: {
        ChatsModel& chats = root_.models().chats;
        const QUuid session = content.session->id;
        const AgentKind agent = content.activity->agent;
        auto* chat = new AgentChatTab(
            chats.conversation(session, agent, content.transcriptPath), content.activity, agent, content.transcriptPath,
            chats.focusRequest(), ChatContext{content.chatFolder, content.chatBranch},
            [&chats, session] { chats.setChat(false, session); }, root_.models().voice);
        chatTabs_.insert(tab, chat);
        // The link handler belongs to the chat widget, which may outlast the root view; a link
        // opened after the root is gone then does nothing.
        QPointer<RootView> root = &root_;
        ChatLinkEnvironment::setOpenUrl(*chat, ChatOpenUrl{[root, session](const QUrl& url) {
            if (root) root->openChatLink(url, session);
        }});
        return chat;
    }
    case TabContent::Kind::document: {
        DocumentView* view = documents_.make(*content.document, ownProject(*content.document, project_));
        documentViews_.insert(tab, view);
        return view;
    }
    case TabContent::Kind::nothing: break;
    }
    // A tab with nothing to show still gets an empty widget, so the result is never null, unlike
    // that of accessory().
    return new QWidget;
}

// A guest document, opened from another project's terminal shown here, reads and saves
// through its own project's host and changes, not through the workspace's.
Project WorkspaceDetail::ownProject(const OpenDocument& document, const Project& shown) const {
    // When the model has no project under the document's workspace id, the shown project stands
    // in.
    return root_.models().projects.project(document.workspace).value_or(shown);
}

QWidget* WorkspaceDetail::accessory(const QUuid& tab) {
    if (!hasAccessory(tab)) return nullptr;
    return new TerminalChatSwitch(root_.models().chats, tab);
}

bool WorkspaceDetail::hasAccessory(const QUuid& tab) { return region_.hasChatSwitch(tab); }

// Refreshes the recorded document views, and forgets those whose view is gone or whose tab no
// longer shows a document. Forgetting does not delete the view.
void WorkspaceDetail::updateDocuments(const Project& project) {
    for (auto shown = documentViews_.begin(); shown != documentViews_.end();) {
        const TabContent content = shown.value() ? region_.tabContent(shown.key(), project) : TabContent();
        if (!shown.value() || !content.document) {
            // erase() returns the next entry, so the loop steps forward itself only for entries it
            // keeps.
            shown = documentViews_.erase(shown);
            continue;
        }
        documents_.update(*shown.value(), *content.document, ownProject(*content.document, project));
        ++shown;
    }
}

void WorkspaceDetail::updateChats(const Project& project) {
    for (auto shown = chatTabs_.begin(); shown != chatTabs_.end();) {
        const TabContent content = shown.value() ? region_.tabContent(shown.key(), project) : TabContent();
        // A tab switched back to its terminal leaves the record here; content() adds it again when
        // a chat is next made for it.
        if (!shown.value() || content.kind != TabContent::Kind::chat) {
            shown = chatTabs_.erase(shown);
            continue;
        }
        // The transcript is not passed on: a new one changes the tab's kind in tabKinds(), which
        // has the chat made again.
        shown.value()->setInputs(content.activity, root_.models().chats.focusRequest(),
                                 ChatContext{content.chatFolder, content.chatBranch});
        ++shown;
    }
}
