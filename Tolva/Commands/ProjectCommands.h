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
    // What the items read of the models; each answer left out is none or false.
    class Source {
    public:
        virtual ~Source() = default;
        virtual bool hasTaskProjects() const { return false; }
        // The project of the session with that id; none when no session has it.
        virtual std::optional<QUuid> projectOfSession(const QUuid&) const { return std::nullopt; }
        virtual bool hasUnsaved() const { return false; }

        static const Source& none();
    };

    // The projects model's operations; an absent one disables its items.
    struct Projects {
        std::function<void()> presentLauncher;
        std::function<void(std::optional<QUuid> project)> presentNewTask;
        std::function<void(std::optional<QUuid> besideSession)> newTerminal;
        std::function<void()> presentAddProject;
        std::function<void()> requestSearch;
        std::function<void(const QUuid&)> requestRename;
        std::function<void(const QSet<QUuid>&, bool isConfirmed)> requestClose;
    };
    struct Documents {
        std::function<void()> saveAll;
    };

    // The source outlives the commands and their items.
    explicit ProjectCommands(const Source& source = Source::none()) : source(source) {}

    const Source& source;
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
