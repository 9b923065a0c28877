#pragma once

#include "TolvaCore/Agents/AgentKind.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

// One-shot requests from the projects model to the window. Each carries a fresh token, so a
// repeated request still differs from the one before it.
struct SelectionRequest {
    QUuid sessionID;
    bool isNew = false;
    QUuid token = QUuid::createUuid();
    bool operator==(const SelectionRequest&) const = default;
};

struct CloseRequest {
    QSet<QUuid> sessionIDs;
    // Already confirmed (or needing no confirmation): close at once.
    bool isConfirmed = false;
    QUuid token = QUuid::createUuid();
    bool operator==(const CloseRequest&) const = default;
};

struct RenameRequest {
    QUuid sessionID;
    QUuid token = QUuid::createUuid();
    bool operator==(const RenameRequest&) const = default;
};

// The sheet the window presents.
struct ProjectsSheet {
    enum class Kind { launcher, newTask, addProject };
    Kind kind = Kind::launcher;
    std::optional<QUuid> project;      // newTask: the project chosen at first
    std::optional<QString> directory;  // addProject: the folder text to start from
    std::optional<QUuid> machine;      // addProject: where the folder lives; none: this machine
    std::optional<QUuid> moving;       // addProject: a session to move into the project once added

    static ProjectsSheet launcher() { return {}; }
    static ProjectsSheet newTask(std::optional<QUuid> project) { return {Kind::newTask, project, {}, {}, {}}; }
    static ProjectsSheet addProject(std::optional<QString> directory, std::optional<QUuid> machine,
                                    std::optional<QUuid> moving) {
        return {Kind::addProject, {}, std::move(directory), machine, moving};
    }

    // Views present a sheet by this: a different id is a different sheet.
    QString id() const;
    bool operator==(const ProjectsSheet&) const = default;
};

// A task's preparation state; no state means the task is ready.
struct TaskState {
    enum class Kind { failed, preparing };
    Kind kind = Kind::preparing;
    QString message;  // failed: why

    static TaskState failed(QString message) { return {Kind::failed, std::move(message)}; }
    static TaskState preparing() { return {}; }
    bool operator==(const TaskState&) const = default;
};

// How deleting a task ended.
struct TaskDeletion {
    enum class Kind { branchKept, failed, deleted };
    Kind kind = Kind::deleted;
    QString text;  // branchKept: the branch; failed: the message

    static TaskDeletion branchKept(QString branch) { return {Kind::branchKept, std::move(branch)}; }
    static TaskDeletion failed(QString message) { return {Kind::failed, std::move(message)}; }
    static TaskDeletion deleted() { return {}; }
    bool operator==(const TaskDeletion&) const = default;
};

// What the new-task sheet hands to the model.
struct NewTaskRequest {
    QUuid projectID;
    QString description;
    std::optional<AgentKind> agent;  // none: a plain terminal
    std::optional<QString> branch;
    std::optional<QString> base;
    std::optional<QString> fallbackName;  // proposed by the sheet for a description without words
    bool runsSetup = false;
};

// An alert of the projects model: a title and the text under it, one "OK" button.
struct ProjectsError {
    enum class Kind { taskFailed, taskDeletionFailed, dataFromNewerVersion, loadFailed, saveFailed };
    Kind kind = Kind::loadFailed;
    QString message;  // the two task cases: shown as it is

    static ProjectsError taskFailed(QString message) { return {Kind::taskFailed, std::move(message)}; }
    static ProjectsError taskDeletionFailed(QString message) { return {Kind::taskDeletionFailed, std::move(message)}; }
    static ProjectsError dataFromNewerVersion() { return {Kind::dataFromNewerVersion, {}}; }
    static ProjectsError loadFailed() { return {Kind::loadFailed, {}}; }
    static ProjectsError saveFailed() { return {Kind::saveFailed, {}}; }

    QString title() const;
    QString text() const;
    bool operator==(const ProjectsError&) const = default;
};
