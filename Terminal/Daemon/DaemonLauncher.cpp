/*
 * Picks the service job when the user's manager answers, and a direct start otherwise.
 */
#include "Terminal/Daemon/DaemonLauncher.h"

#include "Platform/Process/LaunchdJob.h"

DaemonLauncher DaemonLauncher::local(const QString& bundleID) {
    if (!Platform::LaunchdJob::userManagerAnswers()) return {Spawn{}};
    return {Launchd{bundleID + QStringLiteral(".daemon"), bundleID}};
}
