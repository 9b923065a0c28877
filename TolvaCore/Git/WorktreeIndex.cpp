/*
 * Keeps a cached worktree list per root. request() decides whether a listing is due, refresh()
 * awaits git and stores the result, then hands paths that arrived meanwhile back to request().
 */
#include "TolvaCore/Git/WorktreeIndex.h"

#include "TolvaCore/Git/GitWorktrees.h"

#include <QPointer>

WorktreeIndex::WorktreeIndex(std::shared_ptr<WorkspaceGit> host) : host_(std::move(host)) {}

void WorktreeIndex::request(const QStringList& paths, const QString& root) {
    QSet<QString> fresh(paths.begin(), paths.end());
    fresh.subtract(seen_.value(root));
    if (fresh.isEmpty()) return;
    if (running_.contains(root)) {
        // Held back from seen_, so they still count as new when refresh() replays them; the
        // running listing may have started before they existed.
        pending_[root].unite(fresh);
        return;
    }
    seen_[root].unite(fresh);
    running_.insert(root);
    refresh(root);
}

std::optional<GitWorktree> WorktreeIndex::worktree(const QString& directory, const QString& root) const {
    const auto found = worktrees_.constFind(root);
    if (found == worktrees_.cend()) return std::nullopt;
    return GitWorktrees::worktree(directory, root, *found);
}

Platform::Async<void> WorktreeIndex::refresh(QString root) {
    const QPointer<WorktreeIndex> self(this);
    const std::optional<std::vector<GitWorktree>> listed = co_await GitWorktrees::list(root, host_);
    // The index can be destroyed while the listing is awaited, so no member may be touched before
    // this check.
    if (!self) co_return;
    // Must come before the replay below, or request() would just queue the paths again.
    running_.remove(root);
    if (listed) {
        const auto found = worktrees_.constFind(root);
        if (found == worktrees_.cend() || *found != *listed) {
            worktrees_.insert(root, *listed);
            emit worktreesChanged();
        }
    }
    if (pending_.contains(root)) {
        const QSet<QString> waiting = pending_.take(root);
        request(QStringList(waiting.begin(), waiting.end()), root);
    }
}
