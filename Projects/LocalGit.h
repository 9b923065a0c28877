#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <optional>

// This machine's git for questions about a folder, confined as every read is. The answer is git's whole standard
// output, trimmed, only when git exited with 0; standard error is discarded.
namespace LocalGit {

inline const QString systemGit = QStringLiteral("/usr/bin/git");

using Outcome = std::optional<QString>;

// Runs "git -C <folder> <arguments>" on a thread of its own. A run still going at its time-out
// (seconds) is stopped and has no outcome.
QFuture<Outcome> git(const QStringList& arguments, const QString& folder, std::optional<double> timeout,
                     const QString& program = systemGit);

}  // namespace LocalGit
