/*
 * Builds the text that asks for confirmation before a task is deleted: one fixed paragraph, then
 * one for each warning flag that is set.
 */
#include "Projects/TaskDeletionRequest.h"

#include "TolvaCore/VisibleName.h"

#include <QCoreApplication>
#include <QStringList>

QString TaskDeletionRequest::message() const {
    // The branch name is filled in after the translation lookup, so the text looked up stays the
    // same for every branch.
    QStringList paragraphs{
        QCoreApplication::translate("TaskDeletionRequest",
                                    "Its terminals will be closed and the worktree folder deleted. The branch %1 is "
                                    "deleted too if it's merged; otherwise it's kept.")
            .arg(visibleName(task.branch))};
    if (hasChanges)
        paragraphs.append(QCoreApplication::translate("TaskDeletionRequest",
                                                      "The worktree has uncommitted changes, which will be lost."));
    if (isBusy)
        paragraphs.append(
            QCoreApplication::translate("TaskDeletionRequest", "Programs running in its terminals will end."));
    return paragraphs.join(QStringLiteral("\n\n"));
}
