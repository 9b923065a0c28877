/*
 * Writes two shell scripts into a bin folder and puts that folder ahead of the rest of PATH. They
 * share one file, unit.pid, so a single unit is tracked at a time.
 */
#pragma once

#include "ScopedEnvironment.h"

#include <QDir>
#include <QFile>

// systemctl and systemd-run of a user manager that runs its units as plain processes,
// first on PATH while the fixture lives.
class FakeUserManager {
public:
    explicit FakeUserManager(const QString& folder)
        : folder_(folder),
          environment_{{"PATH", (folder + "/bin:" + qgetenv("PATH")).toUtf8()}, {"FAKE", folder.toUtf8()}} {
        QDir(folder).mkpath("bin");
        // The Version pattern comes before show, since a query for the version may contain both
        // words. kill -0 sends no signal and just tests for the process, so a unit that exited by
        // itself reads as not-found.
        install("systemctl", R"sh(#!/bin/sh
pid=$(cat "$FAKE/unit.pid" 2>/dev/null)
case "$*" in
*"-p Version"*) exit 0;;
*show*)
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    printf 'LoadState=loaded\nActiveState=active\nSubState=running\n'
  else
    printf 'LoadState=not-found\nActiveState=inactive\nSubState=dead\n'
  fi;;
*stop*) [ -n "$pid" ] && kill "$pid"; rm -f "$FAKE/unit.pid";;
esac
exit 0
)sh");
        // Drops its own options up to "--" and starts the rest in a new session, recording its pid
        // for systemctl.
        install("systemd-run", R"sh(#!/bin/sh
while [ "$1" != "--" ]; do shift; done
shift
setsid "$@" </dev/null >/dev/null 2>&1 &
echo $! > "$FAKE/unit.pid"
)sh");
    }

private:
    void install(const QString& name, const char* script) {
        QFile file(folder_ + "/bin/" + name);
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write(script);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString folder_;
    ScopedEnvironment environment_;
};
