#pragma once

#include "Projects/Panes/PaneLayout.h"
#include "Tolva/Window/Regions/WindowRegion.h"
#include "Tolva/Window/WindowItems.h"
#include "TolvaCore/MenuValues.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

class RootView;
struct WindowModels;
class SidebarRegion;

struct WindowMenus {
    struct Guest {
        QUuid tab;
        QString origin;  // the name of the project the window returns to
        bool operator==(const Guest&) const = default;
    };
    struct Navigation {
        WindowItems::NavigationEntries entries;
        std::optional<QUuid> workspace;
        QList<QUuid> tabs;  // the active pane's
        int paneCount = 1;
        bool splits = false;
        std::optional<Guest> guest;  // the guest tab in front
        bool operator==(const Navigation&) const = default;
    };
    struct Git {
        Project project;
        QUuid documentsWorkspace;
        bool hasUpstream = false;
        std::vector<LocalChange> rollback;  // what Rollback offers; none: it is off
        QString branch;                     // where a new branch starts
        std::optional<QString> history;     // the current document's path in the repository
        bool operator==(const Git&) const = default;
    };
    struct Chat {
        std::optional<WindowLinkedSessions::Target> linked;  // else the focused session's
        QUuid session;
        bool isChat = false;
        bool operator==(const Chat&) const = default;
    };
    std::optional<QUuid> selectedSession;
    std::optional<QUuid> currentDocument;
    bool savesCurrentDocument = false;
    Navigation navigation;
    std::optional<Git> git;  // none: the git menu is off
    std::optional<Chat> chat;
    bool showsInspector = false;
    bool operator==(const WindowMenus&) const = default;
};

// What the menus offer for the window: the ids and values their actions work on, the git
// menu among them, and the actions the window publishes for the menu bar over them. It
// changes with its value, and announces again when the application's documents and
// projects the menu bar reads beside it change.
class MenusRegion final : public ValueRegion<WindowMenus> {
public:
    // The sidebar's sections are read before it in each pass.
    MenusRegion(RootView& root, SidebarRegion& sidebar);

    WindowMenus menus(const QList<SidebarSection>& sections) const;
    struct Actions {
        std::optional<QUuid> selectedSessionID;
        std::optional<DocumentAction> closeCurrentDocument;
        std::optional<DocumentAction> saveCurrentDocument;
        WorkspaceNavigation workspaceNavigation;
        std::optional<GitMenuActions> gitMenu;
        std::optional<ChatModeToggle> chatMode;
        InspectorNavigation inspectorNavigation;
    };
    Actions actions(const WindowMenus& menus) const;

private:
    std::optional<QUuid> currentDocumentID() const;
    WindowMenus::Navigation navigationMenu(const QList<SidebarSection>& sections) const;
    std::optional<WindowMenus::Guest> guest(const PaneLayout& layout) const;
    std::optional<WindowMenus::Git> gitMenu() const;
    std::optional<WindowMenus::Chat> chatMenu() const;
    WorkspaceNavigation workspaceNavigation(const WindowMenus::Navigation& menu) const;
    GitMenuActions gitMenuActions(const WindowMenus::Git& menu) const;
    ChatModeToggle chatModeToggle(const WindowMenus::Chat& chat) const;

    RootView& root_;
    const WindowModels& models_;
};
