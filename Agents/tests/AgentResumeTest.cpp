/*
 * Checks the shell text built for resuming or starting an agent. A small helper wraps an agent, an
 * id and perhaps a folder into a conversation, and `command` turns that plus the current directory
 * into a command line, or into nothing when the id is refused or the agent has no resume command.
 * The tests cover id checks, wording and quoting, the `cd` prefix, and launching. The folder test
 * works on real temporary files, because the answer depends on what exists on disk.
 */
#include "Agents/AgentResume.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using AgentResume::command;

AgentConversation conversation(AgentKind agent, const QString& id, std::optional<QString> directory = std::nullopt) {
    return {agent, id, std::nullopt, std::move(directory)};
}

const QString uuid = QStringLiteral("0f6c3b1e-2a4d-4b8e-9c11-7d2e5a6b3c40");

TEST(AgentResume, RefusesIdsThatCouldBeOptionsOrHideControlCharacters) {
    // The length limit counts UTF-8 bytes, not characters: 200 times é is 400 bytes and passes,
    // while 257 times é is 514 bytes and fails although it has fewer than 512 characters. A hyphen
    // is refused only in first place, where a program would read the id as an option, so "a-b"
    // passes.
    const struct {
        QString id;
        bool accepted;
    } cases[] = {
        {QString(512, u'a'), true},          {QString(513, u'a'), false},
        {QString(200, u'é'), true},  // 400 bytes
        {QString(257, u'é'), false},         {QString(), false},
        {QStringLiteral("-x"), false},       {QStringLiteral("--help"), false},
        {QStringLiteral("a\tb"), false},     {QStringLiteral("a\nb"), false},
        {QStringLiteral("a\x1b[2J"), false}, {QStringLiteral("a\u0085b"), false},
        {QStringLiteral("a-b"), true},
    };
    for (const auto& c : cases)
        for (AgentKind agent : {AgentKind::claude, AgentKind::codex, AgentKind::amp})
            EXPECT_EQ(command(conversation(agent, c.id), QStringLiteral("/")).has_value(), c.accepted)
                << c.id.toStdString();
}

TEST(AgentResume, WordsPerAgentAndTheQuotingRule) {
    // An id made of plain ASCII word characters and the punctuation in the last row stays bare;
    // other ids go in single quotes, where the shell expands nothing. A single quote cannot appear
    // inside such quotes, so it's becomes 'it' + \' + 's': close, escaped quote, reopen.
    const struct {
        AgentKind agent;
        QString id;
        std::optional<QString> command;
    } cases[] = {
        {AgentKind::claude, uuid, "claude --resume " + uuid},
        {AgentKind::codex, QStringLiteral("x"), QStringLiteral("codex resume x")},
        {AgentKind::gemini, uuid, std::nullopt},
        {AgentKind::cursor, QStringLiteral("x"), QStringLiteral("cursor-agent --resume x")},
        {AgentKind::opencode, QStringLiteral("x"), QStringLiteral("opencode --session x")},
        {AgentKind::amp, QStringLiteral("T-1"), QStringLiteral("amp threads continue T-1")},
        {AgentKind::kimi, QStringLiteral("x"), QStringLiteral("kimi --session x")},
        {AgentKind::qoder, QStringLiteral("x"), QStringLiteral("qodercli --resume x")},
        {AgentKind::codebuddy, QStringLiteral("a b"), QStringLiteral("codebuddy --resume 'a b'")},
        {AgentKind::claude, QStringLiteral("it's"), QStringLiteral("claude --resume 'it'\\''s'")},
        {AgentKind::claude, QStringLiteral("café"), QStringLiteral("claude --resume 'café'")},
        {AgentKind::claude, QStringLiteral("$(rm -rf ~)"), QStringLiteral("claude --resume '$(rm -rf ~)'")},
        {AgentKind::claude, QStringLiteral("a:b@c%d+e=f/g._h"), QStringLiteral("claude --resume a:b@c%d+e=f/g._h")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(command(conversation(c.agent, c.id), QStringLiteral("/")), c.command) << c.id.toStdString();
    // An empty word must still be written as '' or the shell would drop the argument, yet
    // `needsQuoting` answers false for it, so that predicate alone does not tell how a word is
    // written.
    EXPECT_EQ(AgentResume::shellWord(QString()), QStringLiteral("''"));
    EXPECT_FALSE(AgentResume::needsQuoting(QString()));
}

TEST(AgentResume, ChangesDirectoryOnlyToAnotherExistingAbsoluteFolder) {
    QTemporaryDir temporary;
    const QString here = temporary.filePath(QStringLiteral("here"));
    const QString there = temporary.filePath(QStringLiteral("over there"));
    QDir().mkpath(here);
    QDir().mkpath(there);
    // The link leads to the current folder under another path, so the expected bare command shows
    // that folders are compared after resolving links, not as text.
    QFile::link(here, temporary.filePath(QStringLiteral("link")));
    QFile plain(temporary.filePath(QStringLiteral("file")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    const QString bare = QStringLiteral("claude --resume x");
    const auto resume = [&](const QString& directory) {
        return command(conversation(AgentKind::claude, QStringLiteral("x"), directory), here);
    };
    EXPECT_EQ(resume(here), bare);
    EXPECT_EQ(resume(here + u'/'), bare);
    EXPECT_EQ(resume(temporary.filePath(QStringLiteral("link"))), bare);
    EXPECT_EQ(resume(there), "cd '" + there + "' && " + bare);
    EXPECT_EQ(resume(temporary.filePath(QStringLiteral("gone"))), bare);
    EXPECT_EQ(resume(plain.fileName()), bare);
    EXPECT_EQ(resume(QStringLiteral("relative")), bare);  // even when the folder exists here
    EXPECT_EQ(command(conversation(AgentKind::claude, QStringLiteral("x")), here), bare);
}

TEST(AgentResume, LaunchCommands) {
    // The prompt travels as the name of an environment variable. Inside double quotes the shell
    // expands it to one word and does not run what the text contains. Cursor has a resume command
    // but no launch command here.
    EXPECT_EQ(AgentResume::launchCommand(AgentKind::claude, QStringLiteral("TOLVA_PROMPT")),
              QStringLiteral("claude \"$TOLVA_PROMPT\""));
    EXPECT_EQ(AgentResume::launchCommand(AgentKind::codex, std::nullopt), QStringLiteral("codex --no-daemon"));
    EXPECT_EQ(AgentResume::launchCommand(AgentKind::cursor, std::nullopt), std::nullopt);
}

}  // namespace
