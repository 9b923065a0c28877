#pragma once

#include "Platform/Process/ProcessRunner.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// The one way this application runs a git that only reads: the repository's filter drivers
// are listed first, then the read runs with them and every other program the repository's
// configuration could name switched off, in its own git and in any git that one starts.
namespace ReadingGit {

// The request of a read of `arguments` in `directory` that runs without a time-out (a stream),
// made on the run's thread; its listing waits ten seconds at most. None when the listing was too
// long to be read whole.
std::optional<Platform::ProcessRunner::Request> request(const QString& program, const QString& directory,
                                                        const QStringList& arguments, QStringList environment);

// A read of `arguments` in `directory` run to its end on this thread, the listing and the read
// sharing the time to `deadline`: a deadline that passes during the listing leaves the read
// unstarted, and the listing's end is the answer. None when the listing was too long to be
// read whole.
std::optional<Platform::ProcessRunner::Outcome> run(const QString& program, const QString& directory,
                                                    const QStringList& arguments, QStringList environment,
                                                    std::chrono::steady_clock::time_point deadline,
                                                    std::optional<QByteArray> input = std::nullopt);

}  // namespace ReadingGit
