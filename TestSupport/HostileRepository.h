#pragma once

#include "Platform/Process/ProcessRunner.h"

#include <QString>
#include <QStringList>

// A repository whose configuration names a program in every place git reads one; each run of
// the program adds its place's name to the marker file.
inline Platform::ProcessRunner::Outcome hostileRepository(const QString& repo, const QString& marker) {
    Platform::ProcessRunner::Request request;
    request.program = QStringLiteral("/bin/sh");
    request.arguments = {QStringLiteral(TOLVA_SOURCE_DIR "/src/server/tests/data/hostile-repository.sh"), repo, marker};
    return Platform::ProcessRunner::run(request);
}

// This machine's git as a user runs it, nothing switched off.
inline Platform::ProcessRunner::Outcome plainGit(const QStringList& arguments) {
    Platform::ProcessRunner::Request request;
    request.program = QStringLiteral("git");
    request.arguments = arguments;
    return Platform::ProcessRunner::run(request);
}
