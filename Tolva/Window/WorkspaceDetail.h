#pragma once

#include "Projects/Panes/WorkspacePanesView.h"
#include "TolvaCore/Project.h"

#include <QHash>
#include <QObject>
#include <QPointer>

class AgentChatTab;
class DetailDocuments;
class DetailRegion;
class DocumentView;
struct OpenDocument;
class RootView;

// A workspace in the window's detail column: its panes view, kept while the workspace
// shows, and what each of its tabs shows, its terminal, its chat or its document. It goes
// with its panes view.
class WorkspaceDetail final : public QObject, private WorkspacePanesView::Tabs {
public:
    // The panes view is the caller's to place.
    WorkspaceDetail(RootView& root, const DetailRegion& region, const DetailDocuments& documents,
                    const QUuid& workspace, const Project& project);

    WorkspacePanesView& panes() const { return *panes_; }
    // The workspace's items, layout and tabs now: a tab's view is made again only when what
    // it shows changes (terminal, chat, document), a chat whose transcript moved opens on the
    // new one, and every kept view takes what it was made with as it is now: a document its
    // host, theme and changes, a chat its agent's state, focus counter, folder and branch. A
    // terminal's view follows its own session.
    void update(const Project& project);

private:
    QWidget* content(const QUuid& tab) override;
    QWidget* accessory(const QUuid& tab) override;
    bool hasAccessory(const QUuid& tab) override;
    QHash<QUuid, QString> tabKinds(const PaneLayout& layout, const Project& project) const;
    void updateDocuments(const Project& project);
    // A shown chat follows its session's agent, the focus counter, folder and branch.
    void updateChats(const Project& project);
    Project ownProject(const OpenDocument& document, const Project& shown) const;

    RootView& root_;
    const DetailRegion& region_;
    const DetailDocuments& documents_;
    const QUuid workspace_;
    // The project the panes were made with: the tabs' views are made over it.
    const Project project_;
    QHash<QUuid, QPointer<DocumentView>> documentViews_;
    QHash<QUuid, QPointer<AgentChatTab>> chatTabs_;
    WorkspacePanesView* panes_;
};
