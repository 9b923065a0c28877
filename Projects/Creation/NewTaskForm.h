#pragma once

#include "Platform/Async/MainTask.h"
#include "Platform/UserDefaults.h"
#include "Projects/WorktreeTaskGit.h"
#include "TolvaCore/Agents/AgentKind.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class ProjectsModel;

// The new-task sheet's state apart from its widgets: what the user chose and typed, the
// repository read for the chosen project, and the task it would make, in the caption's words.
class NewTaskForm : public QObject {
    Q_OBJECT
public:
    // The user-defaults key of the last "Start:" choice: "terminal" or an agent's raw value.
    static inline const QString agentChoiceKey = QStringLiteral("newTaskAgent");

    struct Caption {
        QString text;
        bool isWarning = false;  // drawn in red
        bool operator==(const Caption&) const = default;
    };

    NewTaskForm(ProjectsModel& model, std::optional<QUuid> project, Platform::UserDefaults& defaults,
                std::function<void()> dismiss, QObject* parent = nullptr);

    // When the sheet is shown: picks a task project when none fits, and reads its repository.
    void appear();

    const std::optional<QUuid>& projectID() const { return projectID_; }
    void setProjectID(std::optional<QUuid> project);
    QString description;
    QString branch;
    std::optional<QString> base;
    bool runsSetup = true;
    const QString& fallbackName() const { return fallbackName_; }
    const std::optional<TaskRepository>& repository() const { return repository_; }
    bool isLoading() const { return isLoading_; }

    QString agentChoice() const;
    void setAgentChoice(const QString& choice);
    // None starts a plain terminal.
    std::optional<AgentKind> selectedAgent(const QList<AgentKind>& offered) const;
    std::optional<QString> trimmedBranch() const;
    std::optional<ProjectTask> previewTask() const;
    QString branchPlaceholder() const;
    // The start point the picker shows; none while no repository was read.
    std::optional<QString> baseSelection() const;
    bool canCreate() const;
    std::optional<Caption> statusMessage() const;
    // Closes the sheet and hands the request to the model.
    void create(const QList<AgentKind>& offered);

signals:
    void changed();

private:
    Platform::Task<> loadRepository();

    ProjectsModel& model_;
    Platform::UserDefaults& defaults_;
    std::function<void()> dismiss_;
    std::optional<QUuid> projectID_;
    QString fallbackName_;
    std::optional<TaskRepository> repository_;
    bool isLoading_ = false;
};
