#pragma once

#include "TolvaCore/ProjectLibrary.h"

#include <QString>

// What the confirmation of deleting a task presents.
struct TaskDeletionRequest {
    ProjectTask task;
    bool hasChanges = false;  // the worktree has uncommitted changes
    bool isBusy = false;      // a program runs in one of the task's terminals

    // Paragraphs separated by one empty line.
    QString message() const;
    bool operator==(const TaskDeletionRequest&) const = default;
};
