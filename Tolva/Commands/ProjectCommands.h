#pragma once

#include "Tolva/Commands/MenuItem.h"
#include "TolvaCore/MenuValues.h"

#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>

// The File menu's New and Save groups and the Window menu's group: terminals, documents,
// tabs, panes and workspaces of the focused main window. Holds no state: every evaluation
// reads the focused values and the models' operations anew.
struct ProjectCommands {
    // The projects model's operations; an absent one disables its items.
    struct Projects {
        std::function<void()> presentLauncher;
        std::function<bool()> hasTaskProjects;
        std::function<void(std::optional<QUuid> project)> presentNewTask;
        std::function<void(std::optional<QUuid> besideSession)> newTerminal;
        std::function<void()> presentAddProject;
        std::function<void()> requestSearch;
        std::function<void(const QUuid&)> requestRename;
        std::function<void(const QSet<QUuid>&, bool isConfirmed)> requestClose;
        // The project of the session with that id; none when no session has it.
        std::function<std::optional<QUuid>(const QUuid&)> projectOfSession;
    };
    struct Documents {
        std::function<bool()> hasUnsaved;
        std::function<void()> saveAll;
    };
    struct Focused {
        std::optional<QUuid> selectedSessionID;
        std::optional<WorkspaceNavigation> navigation;
        std::optional<DocumentAction> closeCurrentDocument;
        std::optional<DocumentAction> saveCurrentDocument;

        static Focused read();
    };

    Projects projects;
    Documents documents;
    // Closes the focused window, when there is one.
    std::function<void()> closeWindow;

    MenuGroup newGroup(const Focused& focused) const;
    MenuGroup saveGroup(const Focused& focused) const;
    MenuGroup windowGroup(const Focused& focused) const;

private:
    // The selected session's project: none without a focused id or a session with it.
    std::optional<QUuid> selectedProject(const Focused& focused) const;
};
