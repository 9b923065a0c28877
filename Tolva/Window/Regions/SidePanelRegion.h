#pragma once

#include "Files/Changes/ChangesState.h"
#include "Files/SidePanel/FileActions.h"
#include "Files/SidePanel/PanelRequest.h"
#include "Tolva/Window/Regions/WindowRegion.h"
#include "Tolva/Window/WindowNeighbours.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class FileTreeModel;
class RootView;
struct WindowModels;

struct SidePanelContent {
    // linkedNotConnected: a linked session whose Mac or project can't be reached.
    enum class Kind { notConnected, panel, noProject, linkedNotConnected };
    Kind kind = Kind::noProject;
    QString description;                // notConnected
    std::optional<QUuid> machine;       // notConnected: the one Connect dials
    std::optional<QString> rootFolder;  // panel
    FileTreeModel* tree = nullptr;      // panel: none without a folder or a host
    ChangesState changes;               // panel
    std::optional<Project> project;     // panel: none for the Terminals project
    // panel: what its file actions work on. Documents open in the context workspace (a
    // linked session's project) and come forward there, or beside the linked session.
    QUuid context;
    Project root;
    bool isLinked = false;
    bool offersNewTerminal = false;
    bool operator==(const SidePanelContent&) const = default;
};

struct SidePanelColumn {
    bool isAvailable = false;
    bool isPresented = false;
    double width = 0;
    std::optional<InspectorRequest> request;
    SidePanelContent content;  // while presented
    bool operator==(const SidePanelColumn&) const = default;
};

// What the side panel beside the detail shows: its toggle, whether the column is presented
// and how wide, and while it is, its content for the selection (the files, search and
// changes of the project in front, of a worktree's, or of a linked session's on the other
// Mac) with the file actions over it. It changes with its value alone.
class SidePanelRegion final : public ValueRegion<SidePanelColumn> {
public:
    static constexpr int minimumWidth = 240;
    static constexpr int idealWidth = 360;
    static constexpr int maximumWidth = 640;
    // The invisible toolbar item that keeps the panel's stretch free: width − 44, at least 0.
    static double titleStopWidth(double panelWidth);

    explicit SidePanelRegion(RootView& root);

    bool isAvailable() const;
    bool isPresented() const;
    SidePanelContent content() const;
    // The other Mac's files, search and changes for a linked session; documents opened there
    // show beside the session.
    SidePanelContent linkedContent(const WindowLinkedSessions::Target& target) const;
    SidePanelContent linkedContent(const WindowLinkedSessions::Presentation& shown) const;
    // The panel's file actions over what it shows.
    FileActions actions(const SidePanelContent& content);

private:
    SidePanelColumn read() const;
    // "Connect <name> to see its files and changes." for a machine (its name empty when unknown).
    QString connectDescription(const std::optional<QUuid>& machine) const;
    // Documents open in the context workspace, then `bringForward` shows them.
    FileActions fileActions(const QUuid& contextWorkspace, const Project& root, const std::optional<QString>& folder,
                            std::function<void(const OpenDocument&)> bringForward,
                            std::function<void(const QString& folder)> newTerminal);

    RootView& root_;
    const WindowModels& models_;
};
