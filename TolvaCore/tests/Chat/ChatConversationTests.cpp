/*
 * Drives a conversation through a scripted connection and a hand-moved clock, so that delays,
 * retries and races can be checked to the millisecond. The fixture plays both other parties: it
 * delivers transcript batches as the daemon would, and it sets the screens and the results that
 * the conversation meets when it reads, types or presses keys. The connection logs its calls in
 * order, and most tests compare that log with the state the conversation shows. A task runs up to
 * its first wait with run(), while finish() moves the clock until it ends. The transcript flood is
 * the exception: its turns are Qt's posted events.
 */
#include "TolvaCore/tests/ChatTestSupport.h"
#include "TolvaCore/tests/ScriptedChatConnection.h"
#include "TolvaCore/Chat/ChatConversation.h"
#include "TolvaCore/Chat/TranscriptInbox.h"
#include "TolvaCore/Chat/TranscriptWindow.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QUuid session("{11111111-2222-3333-4444-555555555555}");
const QString claudePath = QStringLiteral("/home/u/.claude/projects/p/s.jsonl");
// One row that gives one user item. Its text matches none of the messages the tests send, which
// matters where a pending message is settled.
const char* userRow = R"({"type":"user","message":{"role":"user","content":"hello"}})";

QString rule() { return QString(40, u'\u2500'); }
// The smallest screen on which AgentInputBox finds a Claude box: two rules with the prompt glyph
// between them. Further lines of the text need their own indent of two spaces.
QString claudeBox(const QString& text) {
    return "output\n" + rule() + "\n❯ " + text + '\n' + rule() + "\n  ? for shortcuts";
}

// The conversation is declared last and so destroyed first, while the connection and the executor
// it points to still exist.
struct Chat {
    Platform::FakeMainExecutor executor;
    ScriptedChatConnection connection;
    std::unique_ptr<ChatConversation> conversation;

    explicit Chat(AgentKind agent = AgentKind::claude, const QString& path = claudePath)
        : conversation(std::make_unique<ChatConversation>(session, agent, path, &connection, executor)) {}

    ChatConversation& chat() { return *conversation; }

    // Runs a task until it waits on the clock (or ends).
    template <class T>
    QFuture<T> run(Platform::Task<T> task) {
        // The task is bound to the conversation, so destroying the conversation cancels it.
        // runPosted() runs what is due now and leaves the clock alone.
        QFuture<T> future = Platform::launch(conversation.get(), std::move(task));
        executor.runPosted();
        return future;
    }
    // Runs a task to its end, moving the clock as far as it needs.
    template <class T>
    QFuture<T> finish(Platform::Task<T> task, std::chrono::milliseconds limit = 60s) {
        QFuture<T> future = run(std::move(task));
        // The clock moves in steps of 10 ms and no further than the limit, so a task that hangs
        // fails the check below instead of blocking the run. Other timers of the conversation move
        // along with it.
        for (auto waited = 0ms; !future.isFinished() && waited < limit; waited += 10ms) executor.advance(10ms);
        EXPECT_TRUE(future.isFinished());
        return future;
    }
    void deliver(TranscriptBatch batch) {
        // The handler exists only after the conversation has opened its transcript, so start()
        // must come before any delivery.
        ASSERT_TRUE(connection.handler);
        connection.handler(ChatTranscriptEvent::batch(std::move(batch)));
    }
    void backlog(std::vector<TranscriptRow> rows, bool more = false) {
        // Epoch 1, with the held part starting at byte 100: later batches must carry the same
        // epoch, and a request for older rows names both numbers.
        deliver({TranscriptBatch::Kind::backlog, 1, std::move(rows), 100, more});
    }
};

}  // namespace

TEST(ChatConversation, AnUnavailableTranscriptIsTriedAgainThreeSecondsLater) {
    Chat c;
    c.chat().start();
    c.chat().start();
    EXPECT_EQ(c.connection.log, QStringList{"open " + claudePath}) << "start is idempotent";
    c.connection.handler(ChatTranscriptEvent::failed("unavailable"));
    EXPECT_EQ(c.chat().failure(), "Chat isn't available for this terminal right now.");
    // 2.9 s and then 0.1 s: no second open before the third second is full, and exactly one when
    // it is.
    c.executor.advance(2900ms);
    EXPECT_EQ(c.connection.calls("open").size(), 1);
    c.executor.advance(100ms);
    EXPECT_EQ(c.connection.calls("open").size(), 2);

    c.backlog(rowsOf({userRow}));
    EXPECT_EQ(c.chat().failure(), std::nullopt) << "a batch clears the failure";
    c.connection.handler(ChatTranscriptEvent::failed("unavailable"));
    c.executor.advance(1s);
    // Stopped one second into the wait. The five seconds that follow would cover the retry if its
    // timer were still running.
    c.chat().stop();
    c.executor.advance(5s);
    EXPECT_EQ(c.connection.calls("open").size(), 2) << "stop cancels the retry";

    // These failures are final. The wait of 10 s is well past the three seconds after which
    // "unavailable" opens again.
    const std::pair<const char*, const char*> words[] = {
        {"no-session", "The terminal has ended."},
        {"unknown-agent", "Chat doesn't support this agent yet."},
        {"unreadable", "Couldn't read the conversation."},
    };
    for (const auto& [word, message] : words) {
        Chat other;
        other.chat().start();
        other.connection.handler(ChatTranscriptEvent::failed(word));
        EXPECT_EQ(other.chat().failure(), message);
        other.executor.advance(10s);
        EXPECT_EQ(other.connection.calls("open").size(), 1) << word << " is not retried";
    }
}

TEST(ChatConversation, OlderPagesAreAskedOnceAndTimeOutAfterTenSeconds) {
    Chat c;
    // Before anything is loaded this must ask for nothing; the single request in the log below is
    // the proof.
    c.chat().loadOlder();
    c.chat().start();
    c.backlog(rowsOf({userRow}), true);
    EXPECT_TRUE(c.chat().transcript().isLoaded);
    c.chat().loadOlder();
    c.chat().loadOlder();
    // Two calls make one request, for what comes before byte 100 of epoch 1. The flag that blocks
    // the second call is cleared by a page or by the time-out, so a lost answer can't block paging
    // for good.
    EXPECT_EQ(c.connection.calls("older"), QStringList{"older 1 100"});
    EXPECT_TRUE(c.chat().isLoadingOlder());
    c.executor.advance(9900ms);
    EXPECT_TRUE(c.chat().isLoadingOlder());
    c.executor.advance(100ms);
    EXPECT_FALSE(c.chat().isLoadingOlder());

    c.chat().loadOlder();
    // The page starts at 50 and says that nothing lies before it. The transcript then holds this
    // row and the one from the backlog, and a further call sends nothing.
    c.deliver({TranscriptBatch::Kind::older, 1, {{50, JSON::decode(QByteArrayView(userRow)).value()}}, 50, false});
    EXPECT_FALSE(c.chat().isLoadingOlder()) << "an older page ends the loading at once";
    EXPECT_EQ(c.chat().transcript().rows.size(), 2u);
    c.chat().loadOlder();
    // The two requests are the one that timed out and the one that was answered.
    EXPECT_EQ(c.connection.calls("older").size(), 2) << "nothing older is left";
}

TEST(ChatConversation, ReopeningFollowsTheNewTranscript) {
    Chat c;
    c.chat().start();
    // A row with a model but no content, so that there is a model to carry over when the path
    // changes.
    c.backlog(rowsOf({R"({"type":"assistant","message":{"model":"claude-opus-4-7","content":[]}})"}));
    c.chat().open(claudePath, AgentKind::claude);
    EXPECT_EQ(c.connection.log, QStringList{"open " + claudePath}) << "the same path and agent change nothing";

    c.chat().open("/other.jsonl", AgentKind::claude);
    // The old transcript is closed before the new one opens. The last model known is kept aside,
    // as the new transcript is not loaded yet and can't name one.
    EXPECT_EQ(c.connection.log, (QStringList{"open " + claudePath, "close", "open /other.jsonl"}));
    EXPECT_EQ(c.chat().previousModel(), (ChatModelState{"Opus 4.7", {}}));
    EXPECT_FALSE(c.chat().transcript().isLoaded);

    c.chat().open(QString(), AgentKind::claude);
    EXPECT_EQ(c.connection.log.last(), "close");
    EXPECT_TRUE(c.chat().transcript().isLoaded) << "no transcript shows as loaded and empty";
    EXPECT_TRUE(c.chat().transcript().items.empty());

    c.chat().open("/codex.jsonl", AgentKind::codex);
    // Claude's model means nothing to a Codex conversation and must not be carried over.
    EXPECT_EQ(c.chat().previousModel(), std::nullopt);
    EXPECT_EQ(c.chat().transcript().agent, AgentKind::codex);

    Chat stopped;
    stopped.chat().open("/other.jsonl", AgentKind::claude);
    EXPECT_TRUE(stopped.connection.log.isEmpty()) << "an idle conversation stays idle";
}

// An agent writing faster than the loop comes back: the chat takes a turn's rows at most, and of
// the rows waiting only the newest it would hold, so it is with the newest row a few turns later
// however many came; what ends the transcript comes after its rows; a chat re-pointed meanwhile
// takes none of the old transcript's.
TEST(ChatConversation, RowsComingFasterThanTheLoopAreTakenAFewHundredATurn) {
    const JSON line = JSON::decode(QByteArrayView(userRow)).value();
    quint64 at = 100;
    // Each batch brings 500 rows spaced 100 apart, and the offset runs on from call to call, so at
    // - 100 is always the newest row delivered.
    const auto flood = [&](Chat& c, std::size_t batches) {
        for (std::size_t batch = 0; batch < batches; ++batch) {
            std::vector<TranscriptRow> rows;
            for (int i = 0; i < 500; ++i, at += 100) rows.push_back({at, line});
            c.deliver({TranscriptBatch::Kind::append, 1, std::move(rows), 100, false});
        }
    };
    Chat c;
    c.chat().start();
    c.backlog(rowsOf({userRow}));
    const std::size_t held = c.chat().transcript().rows.size();
    QSignalSpy changes(&c.chat(), &ChatConversation::transcriptChanged);
    // 200 batches of 500 make 100,000 rows, all delivered before the event loop gets a turn.
    flood(c, 200);
    EXPECT_LE(c.chat().transcript().rows.size(), held + TranscriptInbox::turnRows) << "taken in the turn they came";
    c.connection.handler(ChatTranscriptEvent::failed("no-session"));
    EXPECT_EQ(c.chat().failure(), std::nullopt) << "the end comes after the rows before it";
    int turns = 0;
    // Ends when the newest row delivered is held. The bound of 50 turns makes a transcript that
    // stops catching up fail the checks below instead of looping for ever.
    for (; c.chat().transcript().rows.back().at != at - 100 && turns < 50; ++turns) {
        const quint64 before = c.chat().transcript().rows.back().at;
        // One call stands for one turn of the event loop. The offsets compared before and after
        // show how many rows that turn took in.
        QCoreApplication::sendPostedEvents();
        const auto& rows = c.chat().transcript().rows;
        ASSERT_LE(std::count_if(rows.begin(), rows.end(), [&](const TranscriptRow& row) { return row.at > before; }),
                  qsizetype(TranscriptInbox::turnRows))
            << turns;
        ASSERT_LE(rows.size(), TranscriptWindow::mostHeld) << turns;
    }
    // The bound rests on what the window can hold, not on how much was written: taking in all
    // 100,000 rows at turnRows each would need far more turns if old waiting rows weren't dropped.
    EXPECT_LE(turns, int(TranscriptWindow::heldLimit / TranscriptInbox::turnRows) + 1) << "the rows waiting folded";
    EXPECT_LE(changes.count(), turns + 2);
    // The failure waits its turn behind the rows and takes one more pass of the loop to appear.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(c.chat().failure(), "The terminal has ended.");
    const ChatTranscript& transcript = c.chat().transcript();
    EXPECT_TRUE(transcript.hasOlder) << "the rows left out are paged in again from the file";
    EXPECT_EQ(transcript.start, transcript.rows.front().at);
    // Rows were dropped at the front and added in portions. Parsing the held rows afresh must give
    // the same items, or state from dropped rows has leaked in.
    EXPECT_EQ(transcript.items, ClaudeTranscript::items(transcript.rows, false)) << "read whole from the first held";

    Chat reopened;
    reopened.chat().start();
    reopened.backlog(rowsOf({userRow}));
    // 2,000 rows, some of them still waiting when the path changes. Two passes of the loop give
    // any leftover a chance to land in the new transcript, which must stay empty.
    flood(reopened, 4);
    reopened.chat().open(QStringLiteral("/home/u/.claude/projects/p/other.jsonl"), AgentKind::claude);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(reopened.chat().transcript().rows.empty());
}

TEST(ChatConversation, ImagesAreCachedAndAskedForOnlyWithANumberedRow) {
    Chat c;
    c.connection.images[{300, 1}] = "png";
    // An image is fetched by its row's number, and "row" has none, so no request is made. "+300"
    // does parse, as 300.
    EXPECT_EQ(c.finish(c.chat().loadImage({"row", 0})).result(), std::nullopt);
    EXPECT_TRUE(c.connection.log.isEmpty());
    EXPECT_EQ(c.finish(c.chat().loadImage({"+300", 1})).result(), QByteArray("png"));
    EXPECT_EQ(c.finish(c.chat().loadImage({"+300", 1})).result(), QByteArray("png"));
    EXPECT_EQ(c.connection.log, QStringList{"image 300 1"}) << "the second comes from the cache";
    // The script holds no image for row 7. An empty answer isn't remembered, so a later try can
    // still succeed.
    EXPECT_EQ(c.finish(c.chat().loadImage({"7", 0})).result(), std::nullopt);
    EXPECT_EQ(c.finish(c.chat().loadImage({"7", 0})).result(), std::nullopt);
    EXPECT_EQ(c.connection.calls("image 7").size(), 2) << "a failed fetch is not cached";
}

TEST(ChatImageCache, DropsTheLeastRecentlyUsedBeyondItsLimit) {
    ChatImageCache cache(10);
    cache.insert("a", QByteArray(4, 'a'));
    cache.insert("b", QByteArray(4, 'b'));
    // find() also marks an entry as used. Without this line "a" would be the oldest and would be
    // dropped in place of "b": 4 + 4 + 4 = 12 exceeds the limit of 10, and dropping one entry
    // brings it to 8.
    EXPECT_TRUE(cache.find("a"));
    cache.insert("c", QByteArray(4, 'c'));
    EXPECT_FALSE(cache.find("b")) << "b was used least recently";
    EXPECT_TRUE(cache.find("a"));
    EXPECT_TRUE(cache.find("c"));
    EXPECT_EQ(cache.bytes(), 8);
    // Larger than the whole limit, so it is not stored, and nothing is dropped in a vain attempt
    // to make room.
    cache.insert("huge", QByteArray(11, 'h'));
    EXPECT_FALSE(cache.find("huge"));
    EXPECT_EQ(cache.bytes(), 8);
    // Replacing an entry must give back its old size first: 8 - 4 + 2 = 6. Otherwise the count
    // would drift upwards with each replacement.
    cache.insert("a", QByteArray(2, 'a'));
    EXPECT_EQ(cache.bytes(), 6);
    EXPECT_EQ(ChatImageCache::defaultLimit, 64 * 1024 * 1024);
}

TEST(ChatConversation, AnImageDroppedFromTheCacheIsFetchedAgain) {
    Chat c;
    // Two images of 40 MiB don't fit into the default 64 MiB, so the second pushes out the first
    // and the third call has to ask again.
    const QByteArray big(40 * 1024 * 1024, 'x');
    c.connection.images[{1, 0}] = big;
    c.connection.images[{2, 0}] = big;
    c.finish(c.chat().loadImage({"1", 0}));
    c.finish(c.chat().loadImage({"2", 0}));
    EXPECT_EQ(c.finish(c.chat().loadImage({"1", 0})).result(), big);
    EXPECT_EQ(c.connection.log, (QStringList{"image 1 0", "image 2 0", "image 1 0"}));
}

TEST(ChatConversation, SubagentsOfClaudeTasksGetTheirOwnConversation) {
    Chat c;
    ChatTool task;
    // A task without an agent id has no transcript of its own to follow.
    EXPECT_EQ(c.chat().subagentConversation(task), nullptr);
    task.agentID = "abc";
    const auto sub = c.chat().subagentConversation(task);
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->transcript().isSubagent);
    EXPECT_EQ(sub->path(), ChatTranscript::subagentPath(claudePath, "abc"));
    // The caller gets a conversation that is set up but idle, and has to start it before anything
    // loads.
    EXPECT_TRUE(c.connection.log.isEmpty()) << "not started";
    Chat codex(AgentKind::codex, "/r.jsonl");
    EXPECT_EQ(codex.chat().subagentConversation(task), nullptr);
}

TEST(ChatConversation, CompletionAsksTheAgentAfterAPause) {
    Chat c;
    // "/clear" is built in already and must not be listed twice, so the 17 built-in commands grow
    // by "/deploy" alone to 18.
    c.connection.completions = {{ChatCompletion::Kind::command, "/clear", "dup", false},
                                {ChatCompletion::Kind::command, "/deploy", "project", false}};
    c.chat().setDraft("/");
    c.chat().updateSuggestions();
    EXPECT_EQ(c.chat().suggestions(), ChatCompletion::commands(AgentKind::claude)) << "built-in commands at once";
    // 110 ms and then 10 ms: the lookup goes out 120 ms after the last change, so fast typing
    // doesn't send a request for each letter.
    c.executor.advance(110ms);
    EXPECT_TRUE(c.connection.log.isEmpty());
    c.executor.advance(10ms);
    EXPECT_EQ(c.connection.log, QStringList{"complete command "});
    ASSERT_EQ(c.chat().suggestions().size(), 18u);
    EXPECT_EQ(c.chat().suggestions().back().text, "/deploy");

    // A newer word cancels the older lookup; an outdated answer is dropped.
    c.chat().setDraft("/de");
    c.chat().updateSuggestions();
    c.executor.advance(50ms);
    // Only 50 ms have passed, so the lookup for "de" is still waiting and is replaced. The log
    // shows that it was never sent.
    c.chat().setDraft("/dep");
    c.chat().updateSuggestions();
    c.executor.advance(120ms);
    EXPECT_EQ(c.connection.calls("complete"), (QStringList{"complete command ", "complete command dep"}));
    EXPECT_EQ(c.chat().suggestions().size(), 1u);

    c.chat().setDraft("look @src/ma");
    c.connection.completions = {{ChatCompletion::Kind::file, "src/main/", {}, false},
                                {ChatCompletion::Kind::file, "src/main.c", {}, false}};
    c.chat().updateSuggestions();
    c.executor.advance(120ms);
    EXPECT_EQ(c.connection.log.last(), "complete file src/ma");
    // An accepted folder leaves an open word, and the lookup inside it starts by itself after the
    // usual pause. The file accepted below ends in a space, so no word is left and the list
    // empties.
    c.chat().accept(c.chat().suggestions()[0]);
    EXPECT_EQ(c.chat().draft(), "look @src/main/");
    c.executor.advance(120ms);
    EXPECT_EQ(c.connection.log.last(), "complete file src/main/");
    c.chat().accept(c.connection.completions[1]);
    EXPECT_EQ(c.chat().draft(), "look @src/main.c ");
    EXPECT_TRUE(c.chat().suggestions().empty());

    c.chat().setDraft("/");
    c.chat().updateSuggestions();
    c.chat().dismissSuggestions();
    c.executor.advance(1s);
    EXPECT_TRUE(c.chat().suggestions().empty());
    // The four are the lookups for the empty command, "dep", "src/ma" and "src/main/".
    EXPECT_EQ(c.connection.calls("complete").size(), 4) << "a dismissed lookup never asks";
}

TEST(ChatConversation, AttachmentsComeAndGo) {
    Chat c;
    QSignalSpy changed(c.conversation.get(), &ChatConversation::attachmentsChanged);
    c.chat().attach("a", "a.png");
    c.chat().attach("a", "a.png");
    ASSERT_EQ(c.chat().attachments().size(), 2u);
    c.chat().removeAttachment(QUuid::createUuid());
    EXPECT_EQ(changed.count(), 3) << "an unknown id still counts as a change";
    // Both attachments have the same name and data. Removing by id must leave the twin in place.
    c.chat().removeAttachment(c.chat().attachments()[0].id);
    ASSERT_EQ(c.chat().attachments().size(), 1u);
}

TEST(ChatConversation, SendingDeliversTextAndImagesInTheirOrder) {
    // The order of calls depends on the draft. With plain text the escaped paths are typed first
    // and the text follows as the prompt. A slash command must stay at the very start, so there
    // the paths are appended to it in one prompt. An image alone sends its path as the prompt and
    // leaves nothing pending or recorded, as there is no text of the user's to show.
    const struct {
        const char* name;
        const char* draft;
        QStringList images;
        QStringList calls;
        std::optional<QString> pending;
    } cases[] = {
        {"plain text", "  fix it \n", {}, {"screen", "prompt fix it"}, "fix it"},
        {"slash command with images",
         "/review",
         {"a b.png", "c.png"},
         {"screen", "drop a b.png", "drop c.png", "prompt /review /drops/a\\ b.png /drops/c.png"},
         "/review /drops/a\\ b.png /drops/c.png"},
        {"slash command", "/compact", {}, {"screen", "prompt /compact"}, "/compact"},
        {"text with an image",
         "look",
         {"x.png"},
         {"screen", "drop x.png", "type /drops/x.png ", "prompt look"},
         "look"},
        {"image alone", "  ", {"x.png"}, {"screen", "drop x.png", "prompt /drops/x.png "}, std::nullopt},
    };
    for (const auto& each : cases) {
        Chat c;
        c.chat().setDraft(each.draft);
        for (const QString& image : each.images) c.chat().attach("data", image);
        c.finish(c.chat().send(false));
        // The screen is read before anything else, since a menu waiting there has to stop the send
        // before an image is stored or a character typed.
        EXPECT_EQ(c.connection.log, each.calls) << each.name;
        EXPECT_EQ(c.chat().pendingMessage(), each.pending) << each.name;
        EXPECT_EQ(c.chat().recentSends().size(), each.pending ? 1u : 0u) << each.name;
        EXPECT_TRUE(c.chat().attachments().empty()) << each.name;
        EXPECT_EQ(c.chat().draft(), "") << each.name;
        EXPECT_EQ(c.chat().sendError(), std::nullopt) << each.name;
        EXPECT_FALSE(c.chat().isSending()) << each.name;
    }
}

TEST(ChatConversation, SendingIsRefusedWhileTheAgentWaitsForAnAnswer) {
    const QString refusal = "The agent is waiting for your answer. Reply to that first, above or in the terminal.";
    {
        Chat c;
        c.chat().setDraft(" \n ");
        QSignalSpy sending(c.conversation.get(), &ChatConversation::isSendingChanged);
        // Whitespace with no attachment counts as nothing to send, so not even the sending flag
        // flickers.
        c.finish(c.chat().send(false));
        EXPECT_TRUE(c.connection.log.isEmpty());
        EXPECT_EQ(sending.count(), 0) << "a blank draft does nothing at all";
    }
    {
        Chat c;
        c.chat().setDraft("go");
        c.finish(c.chat().send(true));
        EXPECT_TRUE(c.connection.log.isEmpty()) << "the caller knows: no screen read";
        EXPECT_EQ(c.chat().sendError(), refusal);
        EXPECT_EQ(c.chat().draft(), "go");
    }
    {
        Chat c;
        c.chat().setDraft("go");
        c.connection.screen = "Proceed?\n❯ 1. Yes\n  2. No";
        c.finish(c.chat().refreshMenu());
        c.finish(c.chat().send(false));
        // The one read is refreshMenu()'s own. send() finds the stored menu and refuses without
        // another.
        EXPECT_EQ(c.connection.log, QStringList{"screen"}) << "a stored menu refuses without reading";
        EXPECT_EQ(c.chat().sendError(), refusal);
    }
    {
        Chat c;
        c.chat().setDraft("go");
        c.connection.screen = "Proceed?\n❯ 1. Yes\n  2. No";
        c.finish(c.chat().send(false));
        EXPECT_EQ(c.connection.log, QStringList{"screen"});
        EXPECT_EQ(c.chat().sendError(), refusal);
        // The check before a send looks for a menu but leaves the state alone; showing menus stays
        // with refreshMenu().
        EXPECT_EQ(c.chat().menu(), std::nullopt) << "the check stores nothing";
    }
    {
        Chat c;
        c.chat().setDraft("go");
        c.connection.screen = std::nullopt;
        c.finish(c.chat().send(false));
        EXPECT_EQ(c.connection.log, (QStringList{"screen", "prompt go"})) << "an unreadable screen lets it go";
    }
}

TEST(ChatConversation, FailedSendsPutTheDraftBack) {
    {
        Chat c;
        c.chat().setDraft("look");
        for (const char* name : {"1.png", "2.png", "3.png"}) c.chat().attach("d", name);
        // Results are used up in order, so the second image fails and the third is not tried.
        // Images are stored before any path is typed, so the terminal is still untouched and all
        // three attachments can stay.
        c.connection.dropResults = {ChatDrop::saved("/d/1.png"), ChatDrop::failed("The image is too large to send.")};
        c.finish(c.chat().send(false));
        EXPECT_EQ(c.connection.log, (QStringList{"screen", "drop 1.png", "drop 2.png"})) << "nothing is typed";
        EXPECT_EQ(c.chat().attachments().size(), 3u);
        EXPECT_EQ(c.chat().sendError(), "The image is too large to send.");
        EXPECT_EQ(c.chat().draft(), "look");
    }
    {
        // A stored path with a line feed would submit half a prompt.
        Chat c;
        c.chat().setDraft("look");
        c.chat().attach("d", "1.png");
        // The store reports success, but the path itself is refused: a line feed in it would reach
        // the agent as part of the input.
        c.connection.dropResults = {ChatDrop::saved("/d/1\n.png")};
        c.finish(c.chat().send(false));
        EXPECT_EQ(c.connection.log, (QStringList{"screen", "drop 1.png"}));
        EXPECT_EQ(c.chat().sendError(), "Couldn't send the image.");
        EXPECT_EQ(c.chat().attachments().size(), 1u);
        EXPECT_EQ(c.chat().draft(), "look");
    }
    {
        Chat c;
        c.chat().setDraft("look");
        c.chat().attach("d", "1.png");
        // Typing and prompting draw on the same list of results: nullopt lets the paths through,
        // then the prompt fails. The attachments are gone because their paths are already in the
        // agent's box, and keeping them would type them twice on the next try.
        c.connection.promptResults = {std::nullopt, "The terminal has ended."};
        c.finish(c.chat().send(false));
        EXPECT_EQ(c.connection.log, (QStringList{"screen", "drop 1.png", "type /drops/1.png ", "prompt look"}));
        EXPECT_EQ(c.chat().sendError(), "The terminal has ended.");
        EXPECT_TRUE(c.chat().attachments().empty()) << "the typed paths went through";
        EXPECT_EQ(c.chat().draft(), "look");
        EXPECT_EQ(c.chat().pendingMessage(), std::nullopt);
        EXPECT_EQ(c.chat().recentSends().size(), 1u) << "the recorded send stays";
    }
    {
        Chat c;
        c.chat().setDraft("first");
        c.connection.promptResults = {"Couldn't reach the terminal."};
        c.run(c.chat().send(false));
        EXPECT_EQ(c.chat().draft(), "first") << "put back";
        c.chat().setDraft("second");
        c.connection.promptResults = {"Couldn't reach the terminal."};
        // Runs in the middle of the send, after the draft was taken and before the failure
        // returns. The old text may be put back only where no newer one would be overwritten.
        c.connection.onPrompt = [&] { c.chat().setDraft("newer"); };
        c.finish(c.chat().send(false));
        EXPECT_EQ(c.chat().draft(), "newer") << "a draft typed during the send stays";
    }
}

TEST(ChatConversation, PendingMessagesSettleOrExpire) {
    Chat c;
    c.chat().start();
    c.backlog({});
    c.chat().setDraft("one");
    c.finish(c.chat().send(false));
    EXPECT_EQ(c.chat().pendingMessage(), "one");
    // "one" is sent at 0 s and "two" at 20 s. At 30 s the first timer fires and must not remove
    // "two", which is still there at 49 s and goes at 50 s.
    c.executor.advance(20s);
    c.chat().setDraft("two");
    c.finish(c.chat().send(false));
    c.executor.advance(10s);
    EXPECT_EQ(c.chat().pendingMessage(), "two") << "the first expiry leaves the newer message alone";
    c.executor.advance(19s);
    EXPECT_EQ(c.chat().pendingMessage(), "two");
    c.executor.advance(1s);
    EXPECT_EQ(c.chat().pendingMessage(), std::nullopt) << "gone 30 s after its send";

    c.chat().setDraft("three");
    c.finish(c.chat().send(false));
    // The new row says "hello", not "three": a user item settles the pending message by its
    // arrival, not by its text.
    c.deliver({TranscriptBatch::Kind::append, 1, rowsOf({userRow}), 100, false});
    EXPECT_EQ(c.chat().pendingMessage(), std::nullopt) << "a new user item settles it";

    c.chat().setDraft("queued one");
    c.finish(c.chat().send(false));
    c.deliver({TranscriptBatch::Kind::append,
               1,
               {{1000, JSON::decode(
                           QByteArrayView(R"({"type":"queue-operation","operation":"enqueue","content":"queued one"})"))
                           .value()}},
               100,
               false});
    EXPECT_EQ(c.chat().pendingMessage(), std::nullopt) << "so does a queued entry";

    for (int i = 0; i < 6; ++i) {
        c.chat().setDraft(QString::number(i));
        c.finish(c.chat().send(false));
    }
    // Six sends against a limit of five, so the oldest, "0", falls out and "1" comes first.
    ASSERT_EQ(c.chat().recentSends().size(), 5u);
    EXPECT_EQ(c.chat().recentSends().front().text, "1");
}

TEST(ChatConversation, AnInterruptBringsTheUnsentPromptBack) {
    Chat c;
    c.chat().setDraft("fix the tests");
    c.finish(c.chat().send(false));
    c.chat().setDraft("and then");
    c.connection.log.clear();
    // The agent shows the prompt again after two reads, then the box empties with ctrl+u.
    c.connection.screens = {claudeBox(""), claudeBox("")};
    c.connection.screen = claudeBox("fix the tests");
    c.connection.onKeys = [&](const QStringList& keys) {
        if (keys == QStringList{"ctrl+u"}) c.connection.screen = claudeBox("");
    };
    const auto future = c.run(c.chat().interrupt());
    EXPECT_EQ(c.connection.log, QStringList{"keys escape"});
    // The box is read every 250 ms after escape. At 500 ms it has been empty twice, and the draft
    // must be left as it is.
    c.executor.advance(250ms);
    c.executor.advance(250ms);
    EXPECT_EQ(c.chat().draft(), "and then");
    c.executor.advance(250ms);
    // The recovered prompt goes in front of what was typed since, on its own line, so neither text
    // is lost.
    EXPECT_EQ(c.chat().draft(), "fix the tests\nand then");
    EXPECT_EQ(c.chat().pendingMessage(), std::nullopt);
    EXPECT_TRUE(c.chat().recentSends().empty());
    c.executor.advance(1s);
    EXPECT_TRUE(future.isFinished());
    // Three reads wait for the prompt. The fourth looks at the box again right before ctrl+u,
    // which is guarded by the text found there, and the last one sees that the box is empty.
    EXPECT_EQ(c.connection.log, (QStringList{"keys escape", "screen", "screen", "screen", "screen",
                                             "keys ctrl+u [fix the tests]", "screen"}));

    // Nothing sent within 600 s: no screen is read.
    c.connection.log.clear();
    c.finish(c.chat().interrupt());
    EXPECT_EQ(c.connection.log, QStringList{"keys escape"});

    c.connection.keyResults = {"ended"};
    c.finish(c.chat().interrupt());
    EXPECT_EQ(c.chat().sendError(), "The terminal has ended.");
}

TEST(ChatConversation, ClearingTheAgentInputStopsWhenTheBoxStopsChanging) {
    Chat c;
    // 130 characters in all: 65 x, with the character at index 65 turned into a line feed, and 64
    // x after it.
    const QString text = QString(130, u'x').replace(65, 1, u'\n');
    c.chat().setDraft(text);
    c.finish(c.chat().send(false));
    c.connection.log.clear();
    // A box that never empties: the passes are bounded by 2n + 3 with n = 130 / 60 + 2 = 4.
    int shown = 0;
    c.connection.screen = claudeBox(text.left(65));
    // Each ctrl+u yields a different text, so the check for an unchanged box can't end the loop
    // and the bound on passes has to: 2 × 4 + 3 = 11.
    c.connection.onKeys = [&](const QStringList& keys) {
        if (keys == QStringList{"ctrl+u"})
            c.connection.screen = claudeBox(QString(65, u'x') + QString::number(++shown));
    };
    // The first read must show the whole text, or the box wouldn't be recognised as holding the
    // unsent prompt and nothing would be cleared.
    c.connection.screens = {claudeBox(text.left(65) + "\n  " + text.mid(66))};
    c.finish(c.chat().interrupt());
    EXPECT_EQ(c.connection.calls("keys ctrl").size(), 11);

    c.connection.log.clear();
    c.chat().setDraft("a");
    c.finish(c.chat().send(false));
    c.connection.log.clear();
    // Now ctrl+u has no effect. One press that changes nothing is enough to stop, although the
    // bound would allow more: with n = 1 / 60 + 2 = 2 it is 7.
    c.connection.onKeys = nullptr;
    c.connection.screen = claudeBox("a");
    c.finish(c.chat().interrupt());
    EXPECT_EQ(c.connection.calls("keys ctrl").size(), 1) << "an unchanged box ends the clearing";
}

TEST(ChatConversation, RefreshingTheScreenReadsModeAndModel) {
    Chat c;
    c.connection.screen = "out\n  ⏸ plan mode on (shift+tab to cycle) · high · /effort";
    c.finish(c.chat().refreshScreen());
    EXPECT_EQ(c.chat().mode(), ChatInputMode::plan);
    // The line names an effort but no model, so the name stays empty while the effort is filled
    // in.
    EXPECT_EQ(c.chat().screenModel(), (ChatModelState{"", "high"}));
    c.connection.screen = "no banner";
    c.finish(c.chat().refreshScreen());
    // For Claude a screen without a mode banner means manual mode. The model is treated otherwise:
    // a screen that doesn't show it says nothing about it, so the last one stays.
    EXPECT_EQ(c.chat().mode(), ChatInputMode::manual);
    EXPECT_EQ(c.chat().screenModel(), (ChatModelState{"", "high"})) << "kept when none shows";
    EXPECT_EQ(c.chat().seenModes(), (QSet<ChatInputMode>{ChatInputMode::plan, ChatInputMode::manual}));

    Chat codex(AgentKind::codex, "/r.jsonl");
    codex.connection.screen = "gpt-5 low · 80% left\nplan mode on";
    codex.finish(codex.chat().refreshScreen());
    // Codex has no such modes here, even though its screen carries a phrase that would count for
    // Claude.
    EXPECT_EQ(codex.chat().mode(), std::nullopt);
    EXPECT_EQ(codex.chat().screenModel(), (ChatModelState{"gpt-5", "low"}));
}

TEST(ChatConversation, SwitchingModesPressesShiftTabWithinItsBounds) {
    const auto bannerOf = [](const char* phrase) {
        return QStringLiteral("❯ \n  ⏵⏵ %1 (shift+tab to cycle)").arg(phrase);
    };
    const QString unavailable = "This mode isn't available in this session.";
    const QString failed = "Couldn't switch the mode. Switch it in the terminal with ⇧⇥.";
    struct Case {
        const char* name;
        ChatInputMode target;
        QStringList cycle;  // screens after each press, starting from the first
        std::optional<QString> error;
        std::optional<ChatInputMode> mode;
        int presses;
    };
    // A press either leads on to a new mode or ends the search. Back at the first mode means the
    // target isn't in the cycle, as in the third row after three presses. A banner that disappears
    // is a failure even when manual is wanted, since a missing banner during the switch may just
    // be a screen not yet drawn. The last row never returns to its start, so the limit of six
    // presses ends it.
    const Case cases[] = {
        {"already there", ChatInputMode::manual, {"no banner"}, std::nullopt, ChatInputMode::manual, 0},
        {"one press",
         ChatInputMode::acceptEdits,
         {"no banner", bannerOf("accept edits on")},
         std::nullopt,
         ChatInputMode::acceptEdits,
         1},
        {"around to the start",
         ChatInputMode::dontAsk,
         {bannerOf("accept edits on"), bannerOf("plan mode on"), bannerOf("bypass permissions on"),
          bannerOf("accept edits on")},
         unavailable,
         ChatInputMode::acceptEdits,
         3},
        {"banner gone", ChatInputMode::manual, {bannerOf("plan mode on"), "no banner"}, failed, ChatInputMode::plan, 1},
        {"nothing changes", ChatInputMode::plan, {"no banner", "no banner"}, failed, ChatInputMode::manual, 1},
        {"six presses at most",
         ChatInputMode::dontAsk,
         {bannerOf("manual mode on"), bannerOf("accept edits on"), bannerOf("plan mode on"), bannerOf("auto mode on"),
          bannerOf("bypass permissions on"), bannerOf("accept edits on"), bannerOf("plan mode on")},
         unavailable,
         ChatInputMode::plan,
         6},
    };
    for (const Case& each : cases) {
        Chat c;
        int index = 0;
        c.connection.screen = each.cycle[0];
        c.connection.onKeys = [&](const QStringList&) {
            // After its last screen the cycle stands still, so any press too many shows in the
            // count and not as an index out of range.
            if (++index < each.cycle.size()) c.connection.screen = each.cycle[index];
        };
        c.finish(c.chat().switchMode(each.target));
        EXPECT_EQ(c.connection.calls("keys").size(), each.presses) << each.name;
        EXPECT_EQ(c.chat().sendError(), each.error) << each.name;
        EXPECT_EQ(c.chat().mode(), each.mode) << each.name;
        EXPECT_FALSE(c.chat().isSwitchingMode()) << each.name;
    }

    Chat c;
    c.connection.screen = bannerOf("plan mode on");
    c.connection.keyResults = {"screen-changed"};
    c.finish(c.chat().switchMode(ChatInputMode::manual));
    // The key goes out only while the mode's phrase is still on screen. If the screen has changed,
    // the press is refused and the mode last read stays.
    EXPECT_EQ(c.connection.log, (QStringList{"screen", "keys shift+tab [plan mode on]"})) << "guarded by the phrase";
    EXPECT_EQ(c.chat().sendError(), "The prompt on screen has changed. Answer in the terminal.");
    EXPECT_EQ(c.chat().mode(), ChatInputMode::plan);

    Chat codex(AgentKind::codex, "/r.jsonl");
    codex.finish(codex.chat().switchMode(ChatInputMode::plan));
    EXPECT_TRUE(codex.connection.log.isEmpty());
}

TEST(ChatConversation, AgentCommandsTravelAsPrompts) {
    Chat c;
    // The name goes through as given, brackets and space included; nothing is quoted or cut.
    c.finish(c.chat().setModel("opus[1m] x"));
    c.finish(c.chat().setEffort("max"));
    EXPECT_EQ(c.connection.log, (QStringList{"prompt /model opus[1m] x", "prompt /effort max"}));
    // Commands sent this way are not messages of the user's, so none is shown as pending.
    EXPECT_EQ(c.chat().pendingMessage(), std::nullopt);
    c.connection.promptResults = {"The agent isn't running in that terminal anymore."};
    EXPECT_FALSE(c.finish(c.chat().sendCommand("/cost")).result());
    EXPECT_EQ(c.chat().sendError(), "The agent isn't running in that terminal anymore.");

    c.chat().start();
    EXPECT_TRUE(c.finish(c.chat().newConversation()).result());
    // The first three entries are the commands sent above. The transcript is closed only after
    // "/clear" has gone out.
    EXPECT_EQ(c.connection.log.mid(3), (QStringList{"open " + claudePath, "prompt /clear", "close"}));
    EXPECT_EQ(c.chat().path(), "");
    // The agent may still be reported with its old path for a while. Reopening it would bring back
    // the conversation just left, so that one path is ignored until another arrives.
    c.chat().open(claudePath, AgentKind::claude);
    EXPECT_EQ(c.chat().path(), "") << "the abandoned transcript is not followed again";
    c.chat().open("/next.jsonl", AgentKind::claude);
    EXPECT_EQ(c.connection.log.last(), "open /next.jsonl");

    Chat codex(AgentKind::codex, "/r.jsonl");
    codex.finish(codex.chat().newConversation());
    EXPECT_EQ(codex.connection.log, QStringList{"prompt /new"});
}

TEST(ChatConversation, AnsweringAMenuSendsItsKeysAndReadsTheNextOne) {
    Chat c;
    const QString menu = "Proceed?\n❯ 1. Yes\n  2. No";
    c.connection.screen = menu;
    c.finish(c.chat().refreshMenu());
    ASSERT_TRUE(c.chat().menu());
    c.connection.onKeys = [&](const QStringList&) { c.connection.screen = "Next?\n❯ 1. A\n  2. B"; };
    const auto future = c.run(c.chat().answer(c.chat().menu()->options[1]));
    // The guards are the menu's title and the chosen option's own line, so the digit can't answer
    // a question that has replaced this one in the meantime.
    EXPECT_EQ(c.connection.log.last(), "keys 2 [Proceed?|2. No]");
    EXPECT_EQ(c.chat().menu(), std::nullopt) << "emptied at once";
    EXPECT_TRUE(c.chat().isAnswering());
    // The next screen is read 400 ms after the key: 399 ms show nothing yet, and the last one
    // brings the new menu.
    c.executor.advance(399ms);
    EXPECT_EQ(c.chat().menu(), std::nullopt);
    c.executor.advance(1ms);
    c.executor.runPosted();
    EXPECT_TRUE(future.isFinished());
    EXPECT_EQ(c.chat().menu()->title, "Next?");
    EXPECT_FALSE(c.chat().isAnswering());

    c.connection.keyResults = {"screen-changed"};
    // A refused key still leads to a fresh read, so the chat ends up showing what is really on
    // screen and not the menu it had emptied.
    c.finish(c.chat().answer(c.chat().menu()->options[0]));
    EXPECT_EQ(c.chat().sendError(), "The prompt on screen has changed. Answer in the terminal.");
    EXPECT_EQ(c.chat().menu()->title, "Next?") << "refreshed";

    c.chat().clearMenu();
    const int calls = int(c.connection.log.size());
    c.finish(c.chat().answer({1, "A", {}, u'.'}));
    EXPECT_EQ(c.connection.log.size(), calls) << "no menu, nothing sent";
}

TEST(ChatConversation, PanelsOpenChooseAndClose) {
    const QString picker = "Select model\n❯ 1. Default\n  2. Opus\n  3. Haiku";
    {
        Chat c;
        c.connection.screen = "no picker";
        const auto opened = c.run(c.chat().openPanel("/model"));
        // The search for the picker lasts 3 s. It is still open at 2.9 s and over by 3.1 s, which
        // fits 30 reads at steps of 100 ms.
        c.executor.advance(2900ms);
        EXPECT_FALSE(opened.isFinished());
        c.executor.advance(200ms);
        ASSERT_TRUE(opened.isFinished());
        EXPECT_FALSE(opened.result());
        EXPECT_EQ(c.chat().sendError(), "Couldn't open the picker. Choose in the terminal.");
        EXPECT_EQ(c.chat().panel(), std::nullopt);
        EXPECT_EQ(c.connection.calls("screen").size(), 30) << "polled every 0.1 s for 3 s";
    }
    Chat c;
    c.connection.screen = "before";
    c.connection.onKeys = nullptr;
    const auto opened = c.run(c.chat().openPanel("/model"));
    // The picker appears only after the command was sent, and the next poll 100 ms later finds it.
    // Its title is remembered, which later tells the chat's own pickers from the agent's
    // questions.
    c.connection.screen = picker;
    c.executor.advance(100ms);
    ASSERT_TRUE(opened.isFinished());
    EXPECT_TRUE(opened.result());
    EXPECT_EQ(c.chat().panelTitles(), QSet<QString>{"Select model"});
    {
        // The escape is refused and the picker stays, so closing goes on waiting for its full
        // second. That keeps the panel busy while a second operation is tried, which must be
        // turned away without sending a prompt.
        c.connection.keyResults = {"screen-changed"};
        const auto closing = c.run(c.chat().closePanel());
        const int prompts = int(c.connection.calls("prompt").size());
        EXPECT_FALSE(c.finish(c.chat().openPanel("/model")).result()) << "refused while a panel operation runs";
        EXPECT_EQ(c.connection.calls("prompt").size(), prompts);
        c.executor.advance(1s);
        EXPECT_TRUE(closing.isFinished());
    }

    // The highlight moves but the picker stays: one enter confirms.
    c.connection.onKeys = [&](const QStringList& keys) {
        if (keys == QStringList{"2"}) c.connection.screen = "Select model\n  1. Default\n❯ 2. Opus\n  3. Haiku";
        if (keys == QStringList{"enter"}) c.connection.screen = "done";
    };
    c.connection.log.clear();
    c.finish(c.chat().choosePanelOption(c.chat().panel()->options[1]));
    // The digit is guarded by title and option line. The enter is guarded by the title alone, as
    // the highlight has moved and the option's line has changed with it.
    EXPECT_EQ(c.connection.calls("keys"), (QStringList{"keys 2 [Select model|2. Opus]", "keys enter [Select model]"}));
    EXPECT_EQ(c.chat().panel(), std::nullopt);

    c.connection.screen = picker;
    c.finish(c.chat().openPanel("/model"));
    c.connection.onKeys = [&](const QStringList&) { c.connection.screen = "closed"; };
    const auto closing = c.run(c.chat().closePanel());
    EXPECT_EQ(c.connection.log.last(), "keys escape [Select model]");
    // Two polls of 100 ms: a picker missing once might just be a redraw, so closing believes it
    // only the second time.
    c.executor.advance(200ms);
    EXPECT_TRUE(closing.isFinished()) << "gone for two polls";
    EXPECT_EQ(c.chat().panel(), std::nullopt);
}

TEST(ChatConversation, WaitingForAMenuToleratesOneMissedPoll) {
    const QString picker = "Select model\n❯ 1. Default\n  2. Opus";
    Chat c;
    c.connection.screen = picker;
    c.finish(c.chat().openPanel("/model"));
    // Closing a picker that stays: the same panel at the deadline.
    c.connection.keyResults = {"screen-changed"};
    const auto closing = c.run(c.chat().closePanel());
    c.executor.advance(900ms);
    EXPECT_FALSE(closing.isFinished());
    c.executor.advance(100ms);
    EXPECT_TRUE(closing.isFinished());
    EXPECT_EQ(c.chat().panel()->title, "Select model");
    EXPECT_EQ(c.chat().sendError(), "The prompt on screen has changed. Answer in the terminal.");

    // Missing for one poll and back unchanged does not end the wait.
    c.connection.screens = {"flicker", picker, "flicker"};
    const auto again = c.run(c.chat().closePanel());
    c.executor.advance(300ms);
    EXPECT_FALSE(again.isFinished());
    c.executor.advance(700ms);
    EXPECT_TRUE(again.isFinished());
    EXPECT_EQ(c.chat().panel()->title, "Select model");
}

TEST(ChatConversation, DismissingPanelsClosesOnlyTheChatsOwnPickers) {
    const QString picker = "Select model\n❯ 1. Default\n  2. Opus";
    Chat c;
    c.connection.screen = picker;
    c.finish(c.chat().openPanel("/model"));
    c.connection.log.clear();
    int escapes = 0;
    c.connection.onKeys = [&](const QStringList&) {
        // The second escape closes the picker and reveals a question of the agent's. Its title
        // isn't among the remembered ones, so no third escape may follow, which would answer the
        // question for the user.
        if (++escapes == 2) c.connection.screen = "Allow this command?\n❯ 1. Yes\n  2. No";
    };
    c.finish(c.chat().dismissPanels());
    EXPECT_EQ(c.connection.calls("keys"), (QStringList{"keys escape [Select model]", "keys escape [Select model]"}))
        << "the agent's own question stays on screen";
    EXPECT_EQ(c.chat().panel(), std::nullopt);
    EXPECT_TRUE(c.chat().panelTitles().isEmpty());

    c.connection.screen = picker;
    c.finish(c.chat().openPanel("/model"));
    // Now escape has no effect and the picker stays for good. The limit of four keeps the chat
    // from pressing it without end.
    c.connection.onKeys = nullptr;
    c.connection.log.clear();
    c.finish(c.chat().dismissPanels());
    EXPECT_EQ(c.connection.calls("keys").size(), 4) << "at most four escapes";

    // Dismissing waits for a running panel operation to end.
    c.connection.screen = "nothing";
    const auto busy = c.run(c.chat().openPanel("/model"));
    const auto dismissing = c.run(c.chat().dismissPanels());
    // Opening gives up after its 3 s, and only then may dismissing begin. The extra 100 ms lets it
    // notice that the panel is free.
    c.executor.advance(2900ms);
    EXPECT_FALSE(dismissing.isFinished());
    c.executor.advance(200ms);
    EXPECT_TRUE(busy.isFinished());
    c.executor.advance(100ms);
    EXPECT_TRUE(dismissing.isFinished());
    EXPECT_FALSE(c.chat().isPanelBusy());

    // One that does not end within about 4 s: dismissing gives up and changes nothing.
    c.connection.screen = picker;
    c.finish(c.chat().openPanel("/model"));
    // Screen reads now get no answer, so closing hangs in the middle and the panel stays busy.
    c.connection.holdsScreenReads = true;
    const auto stuck = c.run(c.chat().closePanel());
    c.executor.advance(100ms);
    EXPECT_EQ(c.connection.log.last(), "screen") << "now waiting for its answer";
    c.connection.log.clear();
    const auto givingUp = c.run(c.chat().dismissPanels());
    // 3.9 s and then 0.1 s: dismissing waits about four seconds for its turn. It then leaves
    // panel, titles and the busy flag as they are, because they still belong to the operation that
    // hangs.
    c.executor.advance(3900ms);
    EXPECT_FALSE(givingUp.isFinished());
    c.executor.advance(100ms);
    EXPECT_TRUE(givingUp.isFinished());
    EXPECT_FALSE(stuck.isFinished());
    EXPECT_TRUE(c.connection.log.isEmpty()) << "no screen read, no key";
    EXPECT_EQ(c.chat().panel()->title, "Select model");
    EXPECT_EQ(c.chat().panelTitles(), QSet<QString>{"Select model"});
    EXPECT_TRUE(c.chat().isPanelBusy());
}

TEST(ChatConversation, KeyFailuresHaveTheirSentences) {
    // Words that belong to dropped images, such as "too-large", get the general sentence when a
    // key fails. The match is case-sensitive, so "Screen-Changed" isn't recognised either.
    const std::pair<const char*, const char*> words[] = {
        {"too-large", "Couldn't reach the terminal."},
        {"no-directory", "Couldn't reach the terminal."},
        {"no-session", "The terminal has ended."},
        {"ended", "The terminal has ended."},
        {"unavailable", "Couldn't reach the terminal."},
        {"screen-changed", "The prompt on screen has changed. Answer in the terminal."},
        {"foreground-changed", "The agent isn't running in that terminal anymore."},
        {"no-answer", "Couldn't reach the terminal."},
        {"Screen-Changed", "Couldn't reach the terminal."},
    };
    for (const auto& [word, message] : words) EXPECT_EQ(ChatKeysFailure::message(word), message) << word;
    Chat c;
    c.connection.keyResults = {"no-answer"};
    EXPECT_FALSE(c.finish(c.chat().sendKeys({"escape"}, {})).result());
    EXPECT_EQ(c.chat().sendError(), "Couldn't reach the terminal.");
    // The single scripted failure is used up, so this call succeeds, and a success also clears the
    // earlier error.
    EXPECT_TRUE(c.finish(c.chat().sendKeys({"escape"}, {})).result());
    EXPECT_EQ(c.chat().sendError(), std::nullopt);
}

TEST(ChatConversation, TasksEndQuietlyWhenTheConversationOrConnectionGoes) {
    auto connection = std::make_unique<ScriptedChatConnection>();
    Platform::FakeMainExecutor executor;
    auto conversation =
        std::make_unique<ChatConversation>(session, AgentKind::claude, claudePath, connection.get(), executor);
    conversation->setDraft("x");
    const auto sending = Platform::launch(conversation.get(), conversation->send(false));
    // The conversation goes while its send is under way. Running the posted work afterwards must
    // not touch the destroyed object, and the future ends as cancelled.
    conversation.reset();
    executor.runPosted();
    EXPECT_TRUE(sending.isCanceled());

    conversation =
        std::make_unique<ChatConversation>(session, AgentKind::claude, claudePath, connection.get(), executor);
    conversation->start();
    // The connection goes first this time, while a transcript is still open on it. Both stop() and
    // send() must notice that it is gone, and the draft stays because nothing could take it.
    connection.reset();
    conversation->stop();
    conversation->setDraft("y");
    const auto future = Platform::launch(conversation.get(), conversation->send(false));
    executor.runPosted();
    EXPECT_TRUE(future.isFinished());
    EXPECT_EQ(conversation->draft(), "y") << "no connection: nothing happens";
}
