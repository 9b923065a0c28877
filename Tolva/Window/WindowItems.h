#pragma once

#include "Files/Documents/DocumentTarget.h"
#include "Projects/Sidebar/SidebarSection.h"
#include "Tolva/Window/WindowModels.h"
#include "TolvaCore/MenuValues.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>

// The rows a main window lists, read from its models alone: the sidebar's sections and
// items, the workspaces the menus go to, and what a tab, a session or a document is. The
// window's handlers and its regions read them here. Cheap to make; main thread only.
class WindowItems {
public:
    using NavigationEntries = QList<std::pair<QUuid, WorkspaceNavigation::Entry>>;

    // With a sample step, the sections are the demonstration's at that step.
    WindowItems(const WindowModels& models, std::optional<qsizetype> sampleStep);

    // This computer's sections, with machine headings when a project is on another.
    QList<SidebarSection> sections() const;
    SidebarSection section(const Project& project) const;
    QList<SidebarSection> addingMachineHeadings(const QList<SidebarSection>& sections) const;
    SidebarTask sidebarTask(const ProjectTask& task) const;
    SidebarItem sessionItem(const Session& session) const;
    QList<SidebarItem> sessionItems(const QUuid& workspace) const;
    SidebarItem documentItem(const OpenDocument& document) const;
    NavigationEntries navigationEntries(const SidebarSection& section) const;
    // The title a session's row shows without a name of the user's; "" for an unknown id.
    QString automaticTitle(const QUuid& session) const;

    // The workspace a session or a document belongs to.
    std::optional<QUuid> workspace(const QUuid& tab) const;
    // The worktree of a git project a session works in, as a project of its own.
    std::optional<Project> worktreeProject(const Session& session, const Project& project) const;
    static std::optional<QString> relativePath(const OpenDocument& document, const GitChanges& changes);
    // The document shown beside the selected linked session.
    std::optional<OpenDocument> linkedDocument() const;

private:
    const WindowModels& models_;
    const std::optional<qsizetype> sampleStep_;
};
