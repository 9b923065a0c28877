#pragma once

#include "Projects/ProjectsRequests.h"
#include "Projects/Sidebar/SidebarSection.h"
#include "Projects/TaskDeletionRequest.h"
#include "TolvaUI/Controls/AlertPresenter.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

class ProjectsModel;

// What one of the sidebar's alerts says and offers; any button dismisses it.
struct SidebarAlert {
    using Button = AlertButton;
    QString title;
    QString message;  // empty: none
    QList<Button> buttons;
    // A rename alert's field; none for the others.
    std::optional<QString> fieldPlaceholder;

    bool operator==(const SidebarAlert&) const = default;

    static SidebarAlert renameTerminal();
    static SidebarAlert renameProject();
    static SidebarAlert closeTerminals(qsizetype count);
    static SidebarAlert closeProject(const QString& name, bool isBusy);
    static SidebarAlert removeProject(const QString& name, bool hasTerminals, bool isBusy);
    static SidebarAlert error(const ProjectsError& error);
    static SidebarAlert deleteTask(const TaskDeletionRequest& request);
    static SidebarAlert failedTask(const SidebarTask& task);
    static SidebarAlert keptBranch(const QString& branch);
};

// The name a terminal's rename stores: none keeps it following its automatic title, which
// only a terminal without a stored name can do.
std::optional<QString> renamedTerminalName(const QString& draft, bool hasStoredName, const QString& automaticTitle);

// Where the selection moves before the sessions `closing` close and the project or task
// `removing` leaves: the first row from the selected one on that survives, else the last one
// before it; none when nothing survives. Rows follow `sections` as given, collapsed projects
// without their rows.
std::optional<QUuid> reselectedID(const ProjectsModel& model, const QList<SidebarSection>& sections,
                                  const QSet<QUuid>& collapsed, const std::optional<QUuid>& selection,
                                  const QSet<QUuid>& closing, const std::optional<QUuid>& removing);
