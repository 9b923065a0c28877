#pragma once

#include "Files/Documents/DocumentTarget.h"
#include "Files/GitLog/GitLogController.h"

#include <QHash>
#include <QSet>
#include <QUuid>

#include <memory>

// The log controllers of the open log documents, one per document id. Main thread only.
class GitHistoryModel {
public:
    // The document's controller, made on first use with the filter its target implies: the
    // whole repository's log over every branch, or one file's history on HEAD.
    std::shared_ptr<GitLogController> controller(const OpenDocument& document);
    // Drops the controllers of documents not listed, cancelling their loads.
    void prune(const QSet<QUuid>& keeping);
    qsizetype count() const { return controllers_.size(); }

private:
    QHash<QUuid, std::shared_ptr<GitLogController>> controllers_;
};
