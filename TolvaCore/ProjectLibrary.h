#pragma once

#include "TolvaCore/Agents/AgentConversation.h"
#include "TolvaCore/Project.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// A git worktree with its own branch, made for an agent inside a project.
struct ProjectTask {
    QUuid id;
    QUuid projectID;
    QString name;
    QString branch;
    QString path;
    QString base;
    // Where the project's folder lies inside the repository; empty at its top.
    QString subdirectory;
    QDateTime createdAt;

    bool operator==(const ProjectTask&) const = default;

    // Where the task's terminals start.
    QString workingDirectory() const;
    // Whether a path lies inside the worktree (case-sensitive).
    bool contains(const QString& path) const;
    // The task shown as a project of its own, with the parent's icon and machine.
    Project project(const Project& parent) const;
};

// One terminal of a project, optionally running an agent, optionally inside a task.
struct Session {
    QUuid id;
    QUuid projectID;
    QString directory;
    QDateTime createdAt;
    std::optional<QString> name;
    std::optional<AgentConversation> agent;
    std::optional<QUuid> task;

    bool operator==(const Session&) const = default;

    QUrl directoryURL() const;
    // The task the session runs in, else its project.
    QUuid parentID() const { return task.value_or(projectID); }
    // The name shown for a folder: "/" for the root, else its last component.
    static QString directoryName(const QString& path);
};

// Everything the project store keeps, in the order the owner put it.
struct ProjectLibrary {
    QList<Project> projects;
    QList<Session> sessions;
    QList<ProjectTask> tasks;

    bool operator==(const ProjectLibrary&) const = default;
};

// The one canonical form of a folder path, for storing and comparing folders.
namespace FolderPath {
// The real path (links resolved) when the folder exists, else the path with "."
// and ".." resolved and no trailing "/". Never fails.
QString canonical(const QUrl& folder);
}  // namespace FolderPath

size_t qHash(const ProjectTask& task, size_t seed = 0);
size_t qHash(const Session& session, size_t seed = 0);

void to_json(nlohmann::json& json, const ProjectTask& task);
void from_json(const nlohmann::json& json, ProjectTask& task);
void to_json(nlohmann::json& json, const Session& session);
void from_json(const nlohmann::json& json, Session& session);
void to_json(nlohmann::json& json, const ProjectLibrary& library);
void from_json(const nlohmann::json& json, ProjectLibrary& library);
