/*
 * Puts shell scripts named systemctl and systemd-run ahead of the real tools on PATH, so that the
 * job under test runs them. Both find the test's folder through FAKE, append their command line to
 * `calls` and answer from files there, such as `show` and `run-status`. A test writes those with
 * put() before it uses the job and reads calls() afterwards to see what was run. Without such
 * files the scripts print nothing and exit with 0.
 */
#pragma once

#include "Platform/Process/LaunchdJob.h"
#include "TerminalTestSupport.h"
#include "TolvaCore/TolvaLog.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

namespace terminal_test {

// Stand-in managers that log their arguments and answer from files the test writes.
class FakeManager : public ::testing::Test {
protected:
    void SetUp() override {
        bin = QDir(root.path()).filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        // The verb is "$2" because `--user` comes first. `goes-after` holds nanoseconds: a stop
        // writes the current time plus that number to `gone-at`, and from that moment `show`
        // answers not-found whatever the `show` file says.
        install(QStringLiteral("systemctl"), R"sh(#!/bin/sh
echo "systemctl $*" >> "$FAKE/calls"
case "$2" in
show)
  if [ -f "$FAKE/gone-at" ] && [ "$(date +%s%N)" -ge "$(cat "$FAKE/gone-at")" ]; then
    printf 'LoadState=not-found\nActiveState=inactive\nSubState=dead\n'; exit 0
  fi
  cat "$FAKE/show" 2>/dev/null; exit "$(cat "$FAKE/show-status" 2>/dev/null || echo 0)";;
stop)
  [ -f "$FAKE/goes-after" ] && echo $(( $(date +%s%N) + $(cat "$FAKE/goes-after") )) > "$FAKE/gone-at"; exit 0;;
esac
exit 0
)sh");
        install(QStringLiteral("systemd-run"), R"sh(#!/bin/sh
echo "systemd-run $*" >> "$FAKE/calls"
cat "$FAKE/run-errors" >&2 2>/dev/null
exit "$(cat "$FAKE/run-status" 2>/dev/null || echo 0)"
)sh");
        savedPath = qgetenv("PATH");
        qputenv("PATH", (bin + u':').toUtf8() + savedPath);
        qputenv("FAKE", root.path().toUtf8());
    }
    void TearDown() override {
        qputenv("PATH", savedPath);
        qunsetenv("FAKE");
    }
    void install(const QString& name, const char* script) {
        QFile file(QDir(bin).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script);
        // Linux refuses to execute a file that is still open for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void put(const QString& name, const QByteArray& text) {
        QFile file(QDir(root.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QStringList calls() const {
        QFile file(QDir(root.path()).filePath(QStringLiteral("calls")));
        // The scripts create the file on their first call, so a missing file means that nothing
        // was run.
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir root = shortTemporaryDirectory();
    QString bin;
    QByteArray savedPath;
    const Platform::LaunchdJob job{QStringLiteral("org.tolva.Tolva.daemon"), TolvaLog::terminal()};
};

}  // namespace terminal_test
