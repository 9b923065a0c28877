#pragma once

#include "TolvaCore/Git/GitRecords.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

// Readers of what git printed. They take any bytes: what they can't read gives fewer
// results, never an error; text is UTF-8 with invalid sequences replaced, and paths are
// taken by their bytes as the local host lists names.
namespace GitOutput {

// Porcelain version 2 status with NUL separators: the branch and the entries in output
// order, all without line counts.
struct Status {
    std::optional<QString> branch;  // none when detached
    std::vector<GitFileChange> changes;
};
Status status(QByteArrayView output);
GitBranchStatus branchStatus(QByteArrayView output);

// `diff --numstat -z`: path to counts; a path whose counts are none is binary.
using Numstat = QHash<QString, std::optional<DiffStat>>;
Numstat numstat(QByteArrayView output);

// Log records in the history reader's format.
std::vector<GitCommit> commits(QByteArrayView output);
std::optional<GitCommit> commitRecord(QByteArrayView record);

// The output of GitBranchList::arguments().
GitBranchList branchList(QByteArrayView output);

// `--name-status -z -M` of one commit: staged entries without line counts.
std::vector<GitFileChange> nameStatus(QByteArrayView output);

}  // namespace GitOutput
