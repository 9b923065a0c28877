#pragma once

#include "Platform/Process/ProcessRunner.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// The one way this application runs a git that only reads: the repository's filter drivers
// are listed first, then the read runs with them and every other program the repository's
// configuration could name switched off, in its own git and in any git that one starts.
namespace ReadingGit {

// The request of a read of `arguments` in `directory`, made on the run's thread; the listing
// and the read share the time to `deadline` (none: the read has no time-out, the listing ten
// seconds). None when the listing was too long to be read whole.
std::optional<Platform::ProcessRunner::Request> request(const QString& program, const QString& directory,
                                                        const QStringList& arguments, QStringList environment,
                                                        std::optional<std::chrono::steady_clock::time_point> deadline);

}  // namespace ReadingGit
