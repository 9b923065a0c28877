#pragma once

#include "Projects/Sidebar/SidebarSection.h"
#include "Tolva/Window/Regions/WindowRegion.h"
#include "Tolva/Window/WindowNeighbours.h"
#include "TolvaCore/Agents/AgentActivity.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>

class RootView;
struct WindowModels;
class SidebarRegion;

// What the detail column shows: the welcome, a placeholder, the sample terminal, a
// workspace's panes with what each tab shows, or a linked session with the documents kept
// beside it. It announces at every pass: the column keeps its views and makes one again
// only when what it shows changes (a tab's kind, transcript or document).
class DetailRegion final : public WindowRegion {
    Q_OBJECT
public:
    // The sidebar's sections are read before it in each pass.
    DetailRegion(RootView& root, SidebarRegion& sidebar);

    void refresh() override;

    struct Detail {
        enum class Kind { linkedSession, notConnected, sample, workspace, welcome, noTerminal };
        Kind kind = Kind::noTerminal;
        std::optional<Project> project;  // the frame's project
        std::optional<SidebarItem> item;
        std::optional<QUuid> workspace;  // workspace: the panes shown
        std::optional<Project> workspaceProject;
    };
    Detail detail() const;

    // MARK: a workspace's tabs

    // A workspace's own sessions and documents, then the guests its layout keeps.
    QList<SidebarItem> workspaceItems(const QUuid& workspace) const;
    struct TabContent {
        enum class Kind { nothing, document, chat, terminal };
        Kind kind = Kind::nothing;
        std::optional<Session> session;         // chat, terminal
        std::optional<OpenDocument> document;   // document
        std::optional<AgentActivity> activity;  // chat
        QString transcriptPath;                 // chat
        QString chatFolder;                     // chat: "~" for the home folder, else the folder's name
        std::optional<QString> chatBranch;      // chat
    };
    TabContent tabContent(const QUuid& tab, const Project& project) const;
    // Whether a session's tab carries the terminal/chat switch.
    bool hasChatSwitch(const QUuid& tab) const;

    // MARK: a linked session

    // The documents kept open beside a linked session, as tabs in their order.
    QList<SidebarItem> linkedDocumentTabs(const WindowLinkedSessions::Presentation& shown) const;
    // Where a file link clicked in a linked session opens; none while the Mac's files can't be reached.
    std::optional<LinkContext> linkedLinkContext(const WindowLinkedSessions::Presentation& shown) const;
    // Opens it there, or beeps.
    void openLinkedLink(const TextLink& link, const WindowLinkedSessions::Presentation& shown);

private:
    std::optional<SidebarItem> guestItem(const QUuid& tab, const QUuid& workspace) const;
    std::optional<std::pair<Project, SidebarItem>> sampleSelection(const QList<SidebarSection>& sections) const;

    RootView& root_;
    const WindowModels& models_;
    SidebarRegion& sidebar_;
};
