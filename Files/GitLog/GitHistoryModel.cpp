/*
 * Hands out one shared log controller per document id, made on the first request, and cancels and
 * forgets those whose documents are gone.
 */
#include "Files/GitLog/GitHistoryModel.h"

std::shared_ptr<GitLogController> GitHistoryModel::controller(const OpenDocument& document) {
    // For a new id this inserts an empty pointer, which the reference below fills in place.
    std::shared_ptr<GitLogController>& stored = controllers_[document.id];
    if (!stored) {
        const DocumentTarget& target = document.target;
        GitLogFilter filter;
        filter.path = target.path;
        const bool fileHistory = target.kind == DocumentTarget::Kind::log && target.fileHistory;
        if (fileHistory) filter.branch = GitLogFilter::Head{};
        filter.follows = fileHistory;
        stored = std::make_shared<GitLogController>(target.root, std::move(filter));
    }
    return stored;
}

void GitHistoryModel::prune(const QSet<QUuid>& keeping) {
    for (auto entry = controllers_.begin(); entry != controllers_.end();) {
        if (keeping.contains(entry.key())) {
            ++entry;
            continue;
        }
        // Cancelled before the erase, as a running task may still hold the controller.
        entry.value()->cancelLoad();
        entry = controllers_.erase(entry);
    }
}
