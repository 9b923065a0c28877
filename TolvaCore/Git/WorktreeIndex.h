#pragma once

#include "Platform/MainTask.h"
#include "TolvaCore/Git/GitRecords.h"
#include "TolvaCore/Git/WorkspaceHost.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// The worktree lists of several repository roots, listed again when a directory the index
// has not seen for a root shows up. Lives on the main thread.
class WorktreeIndex : public QObject {
    Q_OBJECT
public:
    explicit WorktreeIndex(std::shared_ptr<WorkspaceGit> host);

    const QHash<QString, std::vector<GitWorktree>>& worktrees() const { return worktrees_; }
    // Lists the root again when any of the paths is new to it; one listing per root at a time.
    void request(const QStringList& paths, const QString& root);
    // The worktree holding the directory unless it is the root's own; none before a list.
    std::optional<GitWorktree> worktree(const QString& directory, const QString& root) const;

signals:
    void worktreesChanged();

private:
    Platform::Async<void> refresh(QString root);

    std::shared_ptr<WorkspaceGit> host_;
    QHash<QString, std::vector<GitWorktree>> worktrees_;
    QHash<QString, QSet<QString>> seen_;
    QSet<QString> running_;
    QHash<QString, QSet<QString>> pending_;
};
