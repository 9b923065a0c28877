/*
 * Checks how a hook message is decoded: one line of JSON header, a line feed, then the JSON
 * payload of the agent named in that header. The decoder gives back a session ID and an event, or
 * nothing if it refuses the bytes. Most tests build their bytes with the two small helpers; one
 * instead runs the real hook program and decodes what arrives on a local socket. A shared table
 * pairs agent words with a payload and the event expected from it, so both routes are held to the
 * same result.
 */
#include "TolvaCore/Agents/AgentHookMessage.h"

#include "TolvaCore/tests/AgentTestSupport.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>

#include <string>

#include "base/fd.h"

namespace {

using namespace agent_test;

// Written in capitals, which lets a later test lower its case and still expect the same UUID.
const char* const session = "0F6C3B1E-2A4D-4B8E-9C11-7D2E5A6B3C40";

// Joins by length, so a payload may hold line feeds or a zero byte and still arrive whole.
QByteArray message(const std::string& header, const std::string& payload) {
    return QByteArray::fromStdString(header + "\n" + payload);
}

// The extra text lands just before the closing brace, so it has to begin with its own comma: `,
// "pid": 321` gives a header ending in `"session": "0F6C...", "pid": 321}`.
std::string header(const std::string& agent, const std::string& extra = "") {
    return R"({"version": 1, "agent": ")" + agent + R"(", "session": ")" + session + "\"" + extra + "}";
}

// One payload for each agent word that its parser understands.
const struct {
    const char* word;
    const char* payload;
    AgentEvent::Kind kind;
} everyAgent[] = {
    {"claude", R"({"hook_event_name": "Stop"})", E::TurnFinished{}},
    {"codex", R"({"hook_event_name": "Interrupt"})", E::TurnInterrupted{}},
    {"gemini", R"({"hook_event_name": "PreCompress"})", E::CompactionStarted{}},
    {"cursor", R"({"hook_event_name": "afterShellExecution", "command": "ls"})", E::ToolStarted{A::command("ls")}},
    {"copilot", R"({"hookEventName": "SessionStart"})", E::SessionStarted{}},
    {"opencode", R"({"hook_event_name": "PermissionResult"})", E::InputReceived{}},
    {"amp", R"({"hook_event_name": "PreCompact"})", E::CompactionStarted{}},
    {"qwen", R"({"hook_event_name": "Notification", "type": "idle_prompt"})", E::TurnInterrupted{}},
    {"kimi", R"({"hook_event_name": "SubagentStart", "agent_name": "k"})", E::SubagentStarted{"k", "k"}},
    {"droid", R"({"hook_event_name": "Notification", "message": "waiting for input"})", E::TurnInterrupted{}},
    {"grok", R"({"hook_event_name": "StopCancelled"})", E::TurnInterrupted{}},
    {"qoder", R"({"hook_event_name": "SessionEnd", "reason": "clear"})", E::SessionEnded{true}},
    {"codebuddy", R"({"hook_event_name": "PostCompact", "trigger": "manual"})", E::CompactionFinished{true}},
};

TEST(AgentHookMessage, DecodesEveryAgentWordWithItsOwnParser) {
    // A kind added to allAgentKinds without a row in the table fails here, rather than going
    // untested.
    ASSERT_EQ(std::size(everyAgent), allAgentKinds.size());
    for (const auto& c : everyAgent) {
        const auto decoded = AgentHookMessage::decode(message(header(c.word, R"(, "pid": 321)"), c.payload));
        ASSERT_TRUE(decoded) << c.word;
        EXPECT_EQ(decoded->sessionID, QUuid::fromString(QLatin1StringView(session))) << c.word;
        // The whole event is compared, so the pid from the header, 321, must also be set on the
        // expected event.
        AgentEvent expected = on(*agentKind(QString(c.word)), c.kind);
        expected.processID = 321;
        EXPECT_EQ(decoded->event, expected) << c.word;
    }
}

// What the hook program itself writes to the socket, for every agent word.
TEST(AgentHookMessage, DecodesWhatTheHookProgramSends) {
    const QString program = QStringLiteral(TOLVA_BUILD_DIR "/libexec/tolva/tolva-hook");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << "tolva-hook is not built";
    // Declared before the server, so the directory is removed only after the server has been
    // destroyed.
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    QLocalServer server;
    ASSERT_TRUE(server.listen(directory.filePath("hooks.sock")));
    // The hook's parent holds a terminal, as the agent does that runs it: without one the
    // hook program takes that parent for a wrapper and sends nothing for codex.
    const base::Fd terminal(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    // The replica cannot be opened until it has been granted and unlocked. The chain stops at the
    // first failure, so an invalid descriptor does not reach grantpt.
    ASSERT_TRUE(terminal.valid() && ::grantpt(terminal.get()) == 0 && ::unlockpt(terminal.get()) == 0);
    // ptsname returns a buffer that later calls may overwrite, so the path is copied. The copy
    // also has to outlive the loop, because the child modifier keeps a bare pointer into it.
    const std::string replica = ::ptsname(terminal.get());

    for (const auto& c : everyAgent) {
        QProcess hook;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TOLVA_SOCKET", server.fullServerName());
        environment.insert("TOLVA_SESSION_ID", session);
        // Set when another agent runs claude's hook entries, which then sends nothing.
        for (const char* foreign : {"CURSOR_VERSION", "GROK_HOOK_EVENT", "DEVIN_PROJECT_DIR"})
            environment.remove(foreign);
        hook.setProcessEnvironment(environment);
        // This runs in the child between fork and exec, where only async-signal-safe calls are
        // allowed; hence the ready-made pointer and nothing but setsid and open. The session must
        // come first, since only a session leader can gain a controlling terminal. The descriptor
        // closes at exec, but the shell keeps the terminal, and the shell is the hook's parent.
        hook.setChildProcessModifier([path = replica.c_str()] {
            // A new session's first terminal becomes its controlling terminal.
            if (::setsid() >= 0) ::open(path, O_RDWR | O_CLOEXEC);
        });
        // The shell runs the hook as a child of its own, then exits with its status.
        hook.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("\"$0\" \"$1\"; exit $?"), program,
                                               QString::fromLatin1(c.word)});
        ASSERT_TRUE(hook.waitForStarted(30000)) << c.word;
        hook.write(c.payload);
        ASSERT_TRUE(hook.waitForBytesWritten(30000)) << c.word;
        // Ends standard input, so a program reading up to end of file does not wait forever.
        hook.closeWriteChannel();

        // A connection may already be queued, and then waiting for a further one would time out.
        ASSERT_TRUE(server.hasPendingConnections() || server.waitForNewConnection(30000)) << c.word;
        QLocalSocket* connection = server.nextPendingConnection();
        QByteArray received;
        // The sender closing the connection marks the end of the message; there is no length to go
        // by. A silence of 30 seconds also ends the loop.
        while (connection->state() == QLocalSocket::ConnectedState && connection->waitForReadyRead(30000)) {
            received += connection->readAll();
        }
        // Bytes can still be buffered once the state has left connected, and the loop does not
        // pick those up.
        received += connection->readAll();
        delete connection;
        // Destroying a QProcess that still runs kills it, so each round lets its hook finish
        // first.
        ASSERT_TRUE(hook.waitForFinished(30000)) << c.word;

        const auto decoded = AgentHookMessage::decode(received);
        ASSERT_TRUE(decoded) << c.word << ": " << received.toStdString();
        EXPECT_EQ(decoded->sessionID, QUuid::fromString(QLatin1StringView(session))) << c.word;
        // Agent and kind are compared separately, so other fields the hook may fill in, such as a
        // process ID, do not matter.
        EXPECT_EQ(decoded->event.agent, *agentKind(QString(c.word)));
        EXPECT_EQ(decoded->event.kind, c.kind) << c.word << ": " << received.toStdString();
    }
}

TEST(AgentHookMessage, RefusesHeadersItCannotTrust) {
    // Valid for claude, so where a claude header is spoiled the refusal has to come from the
    // header.
    const std::string stop = R"({"hook_event_name": "Stop"})";
    // Each row spoils one thing. Version 1.5 would pass as 1 if it were truncated to an integer,
    // pid 2147483648 is one more than a signed 32-bit integer holds, and QUuid itself would accept
    // the session in braces. In the last row Stop is a real event for claude, but not for gemini.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"no line feed", QByteArray::fromStdString(header("claude"))},
        {"empty", QByteArray()},
        {"header not JSON", message("{version: 1}", stop)},
        {"header an array", message("[1]", stop)},
        {"version 2",
         message(R"({"version": 2, "agent": "claude", "session": ")" + std::string(session) + "\"}", stop)},
        {"version as text",
         message(R"({"version": "1", "agent": "claude", "session": ")" + std::string(session) + "\"}", stop)},
        {"version 1.5",
         message(R"({"version": 1.5, "agent": "claude", "session": ")" + std::string(session) + "\"}", stop)},
        {"no version", message(R"({"agent": "claude", "session": ")" + std::string(session) + "\"}", stop)},
        {"agent in capitals", message(header("Claude"), stop)},
        {"unknown agent", message(header("aider"), stop)},
        {"agent not a string",
         message(R"({"version": 1, "agent": 0, "session": ")" + std::string(session) + "\"}", stop)},
        {"no agent", message(R"({"version": 1, "session": ")" + std::string(session) + "\"}", stop)},
        {"session not a UUID", message(R"({"version": 1, "agent": "claude", "session": "s-1"})", stop)},
        {"session in braces",
         message(R"({"version": 1, "agent": "claude", "session": "{)" + std::string(session) + "}\"}", stop)},
        {"no session", message(R"({"version": 1, "agent": "claude"})", stop)},
        {"pid as text", message(header("claude", R"(, "pid": "12")"), stop)},
        {"pid beyond 32 bits", message(header("claude", R"(, "pid": 2147483648)"), stop)},
        {"pid with a fraction", message(header("claude", R"(, "pid": 1.5)"), stop)},
        {"empty payload", message(header("claude"), "")},
        {"payload not JSON", message(header("codex"), "Stop")},
        {"unknown event", message(header("gemini"), R"({"hook_event_name": "Stop"})")},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(AgentHookMessage::decode(c.bytes)) << c.name;
    }
}

TEST(AgentHookMessage, ReadsTheHeaderLeniently) {
    const std::string stop = R"({"hook_event_name": "Stop"})";
    const auto withoutPid = AgentHookMessage::decode(message(header("claude", R"(, "extra": [1])"), stop));
    ASSERT_TRUE(withoutPid);
    EXPECT_EQ(withoutPid->event.processID, std::nullopt);
    // A null pid counts as an absent one, unlike a pid given as text, which is refused.
    const auto nullPid = AgentHookMessage::decode(message(header("claude", R"(, "pid": null)"), stop));
    ASSERT_TRUE(nullPid);
    EXPECT_EQ(nullPid->event.processID, std::nullopt);
    const auto lowerCase = AgentHookMessage::decode(message(R"({"version": 1, "agent": "claude", "session": ")" +
                                                                QByteArray(session).toLower().toStdString() + "\"}",
                                                            stop));
    ASSERT_TRUE(lowerCase);
    // UUIDs compare by value, so the case of the hex digits makes no difference.
    EXPECT_EQ(lowerCase->sessionID, QUuid::fromString(QLatin1StringView(session)));
}

TEST(AgentHookMessage, OnlyTheFirstLineFeedEndsTheHeader) {
    // The payload has raw line feeds between its tokens and one at its end, and all belong to the
    // JSON. The escaped one inside the string is decoded to a real line feed in the expected text.
    const auto decoded = AgentHookMessage::decode(
        message(header("qoder"), "{\"hook_event_name\":\n\"Stop\",\n\"last_assistant_message\": \"a\\nb\"}\n"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->event, on(K::qoder, E::TurnFinished{"a\nb"}));
}

TEST(AgentHookMessage, HandsEachReaderToItsParser) {
    // Both readers echo their argument behind a prefix of their own, so the title shows which one
    // ran and what it was given.
    const ClaudeHookEvent::TranscriptReader transcript = [](const QString& path) {
        return std::optional<QString>("transcript " + path);
    };
    const CodexHookEvent::ThreadNameReader thread = [](const QString& id) {
        return std::optional<QString>("thread " + id);
    };
    const auto claude = AgentHookMessage::decode(
        message(header("claude"), R"({"hook_event_name": "Stop", "transcript_path": "/a.jsonl"})"), transcript, thread);
    EXPECT_EQ(claude->event.title, "transcript /a.jsonl");
    const auto codex = AgentHookMessage::decode(
        message(header("codex"), R"({"hook_event_name": "Stop", "session_id": "t"})"), transcript, thread);
    EXPECT_EQ(codex->event.title, "thread t");
    // Without readers the same payload still decodes, but the event has no title.
    const auto plain =
        AgentHookMessage::decode(message(header("codex"), R"({"hook_event_name": "Stop", "session_id": "t"})"));
    EXPECT_EQ(plain->event.title, std::nullopt);
}

TEST(AgentHookMessage, SurvivesHostilePayloads) {
    const std::string deep = std::string(100000, '[');
    // The brackets balance, so this is valid JSON that a parser without a depth limit would
    // accept: 5000 arrays inside one object.
    const std::string deepObject =
        "{\"hook_event_name\": \"Stop\", \"x\": " + std::string(5000, '[') + std::string(5000, ']') + "}";
    // The zero byte is built by count, because a string made from the literal "\0" would be empty.
    for (const std::string& payload : {deep, deepObject, std::string("\xff\xfe"), std::string(1, '\0'),
                                       std::string("{\"hook_event_name\": \"Stop\"} trailing")}) {
        for (K kind : allAgentKinds) {
            EXPECT_FALSE(AgentHookMessage::decode(message(header(rawValue(kind).toStdString()), payload)));
        }
    }
    // The return type is spelled out because a body that only throws would be deduced as void.
    const ClaudeHookEvent::TranscriptReader throwing = [](const QString&) -> std::optional<QString> {
        throw std::runtime_error("disk gone");
    };
    // The exception must not leave decode, and it costs the whole message, not just the title.
    EXPECT_FALSE(AgentHookMessage::decode(
        message(header("claude"), R"({"hook_event_name": "Stop", "transcript_path": "/a.jsonl"})"), throwing));
}

}  // namespace
