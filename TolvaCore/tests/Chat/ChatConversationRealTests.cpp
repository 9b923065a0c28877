/*
 * Runs conversations against a real daemon, a real shell and a scripted agent, to check what the
 * scripted connection can't: file following, paste modes, foreground changes and keys reaching a
 * terminal. A fixture starts the daemon in a temporary home, connects a client and opens one shell
 * session; the tests then start programs in that shell through the chat itself. Progress is seen
 * by polling, either of the client's state or of files the programs write. The order matters: a
 * program must hold the foreground, and its output must have been read, before a test sends
 * anything to it.
 */
#include "TolvaCore/tests/ChatTestSupport.h"
#include "TolvaCore/tests/DaemonTesting.h"
#include "TolvaCore/Chat/ChatConversation.h"
#include "TolvaCore/Daemon/DaemonClient.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace DaemonTesting;

namespace {

const QString fakeAgent = QStringLiteral(TOLVA_TEST_DATA "/chat/fake-agent.py");

// The default mode truncates an existing file, which the transcript test uses to cut its file
// shorter. The data is flushed when the QFile goes out of scope, so it can be read as soon as this
// returns.
void writeFile(const QString& path, const QByteArray& content, QIODevice::OpenMode mode = QIODevice::WriteOnly) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(mode));
    file.write(content);
}

// The range is half open: userLines(0, 100) writes messages 0 to 99, and userLines(100, 102)
// continues with 100 and 101.
QByteArray userLines(int from, int to) {
    QByteArray lines;
    for (int i = from; i < to; ++i)
        lines += QStringLiteral(R"({"type":"user","message":{"role":"user","content":"message %1"}})").arg(i).toUtf8() +
                 '\n';
    return lines;
}

// The items a full read of the file gives, as the chat reads them.
QStringList itemsOfFile(const QString& path, AgentKind agent) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    // One batch that starts at offset 0 and has nothing older, so the expected items come from a
    // single parse with no paging or appending involved.
    TranscriptBatch batch{TranscriptBatch::Kind::backlog, 1, {}, 0, false};
    quint64 at = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty()) batch.rows.push_back({at, JSON::decode(line).value_or(JSON())});
        // A row is known by the byte offset of its line, and the 1 stands for the line feed that
        // split() removed: after a 10-byte line at 0 the next row is at 11. Blank lines make no
        // row but still move the offset.
        at += quint64(line.size()) + 1;
    }
    ChatTranscript transcript(agent, false);
    transcript.apply(batch);
    return summaries(transcript.items);
}

// Waits up to 12000 × 10 ms, or two minutes. It sleeps without running the event loop, so the
// client's state doesn't move on meanwhile; callers that need it to must poll with eventually()
// afterwards.
bool exists(const QString& path) {
    for (int i = 0; i < 12000; ++i) {
        if (QFile::exists(path)) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// A file that can't be opened reads as empty, so a test can poll a log before the agent has
// created it.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A real daemon whose HOME is a temporary home, a client, and one shell session.
struct RealChat {
    // Members are destroyed in reverse order: the stream, the client and the daemon go before the
    // two folders they work in. Keep the folders first.
    QTemporaryDir home;
    QTemporaryDir work;
    std::unique_ptr<RealDaemon> daemon;
    std::unique_ptr<DaemonClient> client;
    std::shared_ptr<SocketStream> app;
    QUuid session;

    // Each step waits for the one before: the client must be ready before the layout is told, the
    // project must have reached the client before a session is created in it, and a foreground
    // must be known before a test can notice it changing.
    RealChat() {
        daemon = std::make_unique<RealDaemon>(home.path());
        client = std::make_unique<DaemonClient>(daemon->connect());
        EXPECT_TRUE(eventually([&] { return client->isReady(); }));
        const QUuid project = QUuid::createUuid();
        app = tellLayout(*daemon, oneProject(project, work.path()));
        EXPECT_TRUE(eventually([&] { return !client->projects().empty(); }));
        auto created = client->create(DaemonClient::NewSession::shell(), project, work.path(), 100, 30);
        EXPECT_TRUE(eventually([&] { return created.isFinished(); }));
        // A failed creation leaves a null id. No session is found under it, so the wait for the
        // foreground fails next.
        session = created.result().value_or(QUuid());
        EXPECT_TRUE(eventually([&] { return foreground().has_value(); }));
    }

    // Empty both when the client doesn't know the session and when the session has no foreground
    // to report, so callers check it before use.
    std::optional<qint32> foreground() const {
        const auto found = client->sessions().constFind(session);
        return found == client->sessions().cend() ? std::nullopt : found->foreground;
    }

    // Starts the task under its owner and keeps polling until it ends, so a test can use a
    // coroutine like an ordinary call. The branch on void lets the same helper serve tasks without
    // a value.
    template <class T>
    T result(QObject* owner, Platform::Task<T> task) {
        const QFuture<T> future = Platform::launch(owner, std::move(task));
        EXPECT_TRUE(eventually([&] { return future.isFinished(); }));
        if constexpr (!std::is_void_v<T>) return future.result();
    }

    // Starts a program at the shell's prompt and waits until it holds the foreground.
    void run(ChatConversation& chat, const QString& command, const QString& ready) {
        // Taken before the command is sent, as the last step recognises the new program by its
        // foreground differing from this one.
        const auto shell = foreground();
        std::optional<QString> screen;
        // A command sent before the prompt shows could get lost in the shell's start-up. The
        // prompt is taken to end in $ or, for root, in #. The last screen is kept outside the
        // lambda so that the failure message can show it.
        ASSERT_TRUE(eventually([&] {
            screen = result(&chat, readScreen());
            return screen && (screen->contains(u'$') || screen->contains(u'#'));
        })) << "the shell never showed its prompt: "
            << screen.value_or("-").toStdString();
        EXPECT_TRUE(result(&chat, chat.sendCommand(command)));
        ASSERT_TRUE(exists(ready)) << "the program never started; the shell showed:\n"
                                   << result(&chat, readScreen()).value_or("-").toStdString();
        // The ready file proves that the program runs, but the client learns of the new foreground
        // separately and may lag behind the file.
        ASSERT_TRUE(eventually([&] { return foreground() && foreground() != shell; }));
    }

    // The daemon has taken in everything the program wrote up to the text: a file the program
    // made says nothing of that, and the terminal's modes come from what the daemon read.
    void showsOnScreen(ChatConversation& chat, const QString& text) {
        std::optional<QString> screen;
        ASSERT_TRUE(eventually([&] {
            screen = result(&chat, readScreen());
            return screen && screen->contains(text);
        })) << "the screen never showed "
            << text.toStdString() << ":\n"
            << screen.value_or("-").toStdString();
    }

    Platform::Task<std::optional<QString>> readScreen() {
        co_return co_await Platform::awaited(Platform::MainExecutor::main(), client->readScreen(session),
                                             std::optional<QString>());
    }
};

}  // namespace

TEST(ChatConversationWithTolvad, FollowsClaudeAndCodexTranscripts) {
    RealChat s;
    const QString claudePath = s.home.filePath(".claude/projects/-work/session.jsonl");
    // A hundred lines are more than the first page holds, which the checks on hasOlder and the
    // item count below depend on.
    writeFile(claudePath, userLines(0, 100));
    ChatConversation chat(s.session, AgentKind::claude, claudePath, s.client.get());
    chat.start();
    ASSERT_TRUE(eventually([&] { return chat.transcript().isLoaded; })) << chat.failure().value_or("-").toStdString();
    EXPECT_TRUE(chat.transcript().hasOlder) << "the backlog is the last page only";
    EXPECT_LT(chat.transcript().items.size(), 100u);

    // Older pages reach the start of the file.
    while (chat.transcript().hasOlder) {
        // Each page must add rows. Without the ASSERT on growth a page that brings nothing would
        // keep this loop going for ever.
        const std::size_t held = chat.transcript().rows.size();
        chat.loadOlder();
        ASSERT_TRUE(eventually([&] { return chat.transcript().rows.size() > held; }));
    }
    EXPECT_EQ(chat.transcript().start, 0u);
    // The pages joined together must equal one straight read, so a row lost or doubled where two
    // pages meet would show here.
    EXPECT_EQ(summaries(chat.transcript().items), itemsOfFile(claudePath, AgentKind::claude));

    // Appended lines arrive.
    writeFile(claudePath, userLines(100, 102), QIODevice::Append);
    ASSERT_TRUE(eventually([&] { return chat.transcript().items.size() == 102; }));
    EXPECT_EQ(summaries(chat.transcript().items), itemsOfFile(claudePath, AgentKind::claude));

    // A file cut shorter is a new transcript: a new epoch whose items are the new file's.
    const quint32 epoch = chat.transcript().epoch;
    // Truncates and rewrites: 102 rows become three with other texts, so leftovers of the old
    // transcript can't pass for the new one.
    writeFile(claudePath, userLines(500, 503));
    // Both conditions are needed, since a changed epoch alone doesn't say that the new rows have
    // arrived.
    ASSERT_TRUE(eventually([&] { return chat.transcript().epoch != epoch && chat.transcript().items.size() == 3; }));
    EXPECT_EQ(summaries(chat.transcript().items), itemsOfFile(claudePath, AgentKind::claude));
    chat.stop();

    const QString codexPath = s.home.filePath(".codex/sessions/2026/03/01/rollout-2026-03-01T12-00-00-x.jsonl");
    writeFile(codexPath, contents(TOLVA_TEST_DATA "/chat/codex-session.jsonl"));
    ChatConversation codex(s.session, AgentKind::codex, codexPath, s.client.get());
    codex.start();
    ASSERT_TRUE(eventually([&] { return codex.transcript().isLoaded; }));
    EXPECT_FALSE(codex.transcript().items.empty());
    EXPECT_EQ(summaries(codex.transcript().items), itemsOfFile(codexPath, AgentKind::codex));

    // This path lies in the work folder, outside the daemon's home, and no file exists there. The
    // conversation must end in a failure, not in an empty transcript.
    ChatConversation outside(s.session, AgentKind::claude, s.work.filePath("elsewhere.jsonl"), s.client.get());
    outside.start();
    ASSERT_TRUE(eventually([&] { return outside.failure().has_value(); }));
    EXPECT_EQ(outside.failure(), "Couldn't read the conversation.");
}

TEST(ChatConversationWithTolvad, PromptsFilesAndMenusReachTheAgentsTerminal) {
    RealChat s;
    // No transcript path: this conversation is used for its terminal side alone.
    ChatConversation chat(s.session, AgentKind::claude, QString(), s.client.get());

    // A program without bracketed paste cannot take several lines.
    const QString catReady = s.work.filePath("cat.ready");
    // The shell turns bracketed paste off before the command's output; the typed line shows
    // "\040" where the output has a space.
    s.run(chat, R"(printf 'cat\040listens\n' && touch )" + catReady + " && cat > /dev/null", catReady);
    s.showsOnScreen(chat, "cat listens");
    chat.setDraft("two\nlines");
    s.result(&chat, chat.send(false));
    EXPECT_EQ(chat.sendError(), "The program in that terminal can't take multi-line text.");
    // A refused prompt leaves the draft as typed, so nothing is lost.
    EXPECT_EQ(chat.draft(), "two\nlines");
    const auto cat = s.foreground();
    // With no guard lines the keys go out whatever the screen shows. The wait for the foreground
    // to change matters because the next run() takes the current foreground to be the shell's.
    EXPECT_TRUE(s.result(&chat, chat.sendKeys({"ctrl+c"}, {})));
    ASSERT_TRUE(eventually([&] { return s.foreground() != cat; }));

    // The agent receives the dropped image's escaped path, then the text and Enter.
    const QString log = s.work.filePath("agent.log");
    // The shell reports its folder (where drops are stored) as shell integration would.
    s.run(chat,
          QStringLiteral(R"(printf '\033]7;file://localhost%s\007' "$PWD"; python3 %1 %2 plain)").arg(fakeAgent, log),
          log + ".ready");
    s.showsOnScreen(chat, "fake agent ready");
    chat.setDraft("describe it");
    chat.attach("\x89PNG fake", "shot 1.png");
    s.result(&chat, chat.send(false));
    EXPECT_EQ(chat.sendError(), std::nullopt);
    // The carriage return is Enter, the last byte of a send, so once the log ends with it the
    // whole prompt has arrived.
    ASSERT_TRUE(eventually([&] { return contents(log).endsWith('\r'); })) << contents(log).toStdString();
    const QByteArray received = contents(log);
    const qsizetype path = received.indexOf("shot\\ 1.png ");
    // The two escape sequences are the terminal's bracketed paste markers. Enter follows the
    // closing one, because a carriage return inside the paste would be taken as text.
    const qsizetype text = received.indexOf("\x1b[200~describe it\x1b[201~\r");
    EXPECT_GE(path, 0) << received.toStdString();
    EXPECT_GT(text, path) << received.toStdString();
    EXPECT_TRUE(received.startsWith("\x1b[200~")) << "pasted, not typed: " << received.toStdString();
    EXPECT_TRUE(chat.attachments().empty());

    // The foreground changes under the prompt: no Enter for another program.
    ::kill(pid_t(*s.foreground()), SIGUSR1);
    ASSERT_TRUE(exists(log + ".handed"));
    EXPECT_FALSE(s.result(&chat, chat.sendCommand("/status")));
    EXPECT_EQ(chat.sendError(), "The agent isn't running in that terminal anymore.");
}

TEST(ChatConversationWithTolvad, AMenuOnScreenIsAnsweredWithItsKeysAndGuardLines) {
    RealChat s;
    ChatConversation chat(s.session, AgentKind::claude, QString(), s.client.get());
    const QString log = s.work.filePath("menu.log");
    s.run(chat, QStringLiteral("python3 %1 %2 menu").arg(fakeAgent, log), log + ".ready");
    // The ready file may come before the menu is drawn, so the screen is read again until a menu
    // is found.
    ASSERT_TRUE(eventually([&] {
        s.result(&chat, chat.refreshMenu());
        return chat.menu().has_value();
    }));
    EXPECT_EQ(chat.menu()->title, "Do you want to proceed?");
    EXPECT_EQ(chat.menu()->selected, 1);
    ASSERT_EQ(chat.menu()->options.size(), 2u);

    chat.setDraft("not now");
    s.result(&chat, chat.send(false));
    EXPECT_EQ(chat.sendError(), "The agent is waiting for your answer. Reply to that first, above or in the terminal.");

    // A guard line the screen no longer shows keeps the keys back.
    EXPECT_FALSE(s.result(&chat, chat.sendKeys({"1"}, {"Some other question?"})));
    EXPECT_EQ(chat.sendError(), "The prompt on screen has changed. Answer in the terminal.");
    // An empty log proves that the refused key wasn't sent at all, beyond the error being shown.
    EXPECT_TRUE(contents(log).isEmpty());

    // The second option travels as its number, "2", with no Enter. answer() also reads the
    // following screen before it ends, so the menu can be checked at once.
    s.result(&chat, chat.answer(chat.menu()->options[1]));
    EXPECT_EQ(chat.sendError(), std::nullopt);
    EXPECT_EQ(contents(log), "2");
    EXPECT_EQ(chat.menu(), std::nullopt) << "the next screen shows no menu";
    EXPECT_FALSE(chat.isAnswering());
}
