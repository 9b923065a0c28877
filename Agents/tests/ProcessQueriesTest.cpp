/*
 * Checks the predicates that classify shell words and control characters, and the process queries
 * for a pid that no longer exists.
 */
#include "Agents/AgentResume.h"
#include "Platform/Process/ProcessInfo.h"
#include "TolvaCore/Agents/ForegroundProcess.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

TEST(ShellWords, TellsWordsThatNeedQuotingAndTextsWithControlCharacters) {
    // Characters the shell would expand or split on need quotes, and so do non-ASCII letters such
    // as é.
    for (const char* plain : {"--resume", "abc_DEF-1.2", "a/b:c%e+f=g", "user@host", ""})
        EXPECT_FALSE(AgentResume::needsQuoting(QString::fromUtf8(plain))) << plain;
    for (const char* quoted : {"a b", "it's", "$HOME", "*", "café", "a\"b", "~"})
        EXPECT_TRUE(AgentResume::needsQuoting(QString::fromUtf8(quoted))) << quoted;

    // Beyond tab and newline, the rule covers delete (U+007F), the C1 range as in U+0085, and a
    // null character, here a string of length one rather than an empty one.
    for (const QString& control : {QStringLiteral("a\tb"), QStringLiteral("line\n"), QStringLiteral("x\u0085y"),
                                   QStringLiteral("\u007f"), QString(QChar(0))})
        EXPECT_TRUE(AgentResume::hasControlCharacters(control)) << control.toStdString();
    for (const QString& clean :
         {QString(), QStringLiteral("Fix the build, then run tests!"), QStringLiteral("café ☕")})
        EXPECT_FALSE(AgentResume::hasControlCharacters(clean)) << clean.toStdString();
}

TEST(ProcessQueries, AProcessThatIsGoneHasNoCommandLineAndNoFiles) {
    QProcess child;
    child.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(child.waitForStarted(30000));
    // The pid is taken before waiting for the end, since QProcess reports 0 once the process has
    // finished.
    const qint32 gone = qint32(child.processId());
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_FALSE(ProcessCommandLine::read(gone));
    EXPECT_TRUE(Platform::ProcessInfo::openFiles(gone).isEmpty());
    EXPECT_TRUE(Platform::ProcessInfo::groupMembers(gone).isEmpty());
    // The test's own group must list the test itself, so the empty result above cannot come from a
    // query that never finds anything.
    EXPECT_TRUE(Platform::ProcessInfo::groupMembers(qint32(::getpgrp())).contains(qint32(::getpid())));
}
