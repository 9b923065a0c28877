/*
 * Checks when and how much the monitor reads from another machine to find conversation titles.
 * Hook messages create the conversations, and each read the monitor asks for is kept in a list
 * instead of being carried out. The test then answers it with bytes or with nothing, and looks at
 * which reads follow. Time is the fake executor's, so timer ticks, 20 seconds apart, happen
 * exactly when a test advances it.
 */
#include "Agents/AgentMonitor.h"

#include "HookTesting.h"

#include "TestSupport/FakeMainExecutor.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const QString hookProgram = QStringLiteral(TOLVA_BUILD_DIR "/libexec/tolva/tolva-hook");

// Remote reads the test answers by hand, in the order they were asked.
struct Read {
    QUuid session;
    QString path;
    qint64 bytes;
    // Nothing is answered until the test calls this, so a lookup stays open as long as a test
    // needs it to.
    std::function<void(std::optional<QByteArray>)> done;
};

// Every session is on another machine.
struct AllRemote : AgentMonitor::Source {
    bool isRemoteSession(const QUuid&) const override { return true; }
};

class RemoteTitleTest : public testing::Test {
protected:
    Platform::FakeMainExecutor executor;
    AllRemote remote;
    AgentMonitor monitor{hookProgram, QString(), false, executor, std::nullopt, remote};
    std::vector<Read> reads;
    const QUuid session = QUuid::createUuid();

    void SetUp() override {
        // Without a reader the monitor starts no lookup timer, as the last test shows, so this
        // must be set before the first hook.
        monitor.setReadRemoteTail([this](const QUuid& s, const QString& path, qint64 bytes, auto done) {
            reads.push_back({s, path, bytes, std::move(done)});
        });
    }

    void hook(const QString& agent, const QByteArray& payload) {
        monitor.receiveDaemonHook(hook_test::message(session, agent, payload), false, true);
        // The hook's effects are posted to the executor, so they have to be run before a test
        // looks at the reads or the activity.
        executor.runPosted();
    }
    // Answers every waiting read with nothing; returns how many there were.
    std::size_t answerAll(const std::optional<QByteArray>& bytes = std::nullopt) {
        // The list is emptied before the callbacks run, because an answer can make the monitor ask
        // again at once. Such a new read lands in the fresh list, is not counted here and waits
        // for the next call.
        const auto waiting = std::exchange(reads, {});
        for (const auto& read : waiting) read.done(bytes);
        return waiting.size();
    }
};

const QByteArray claudePrompt = R"({"hook_event_name": "UserPromptSubmit", "session_id": "c1", "prompt": "go",
                                    "transcript_path": "/home/u/.claude/t.jsonl"})";

TEST_F(RemoteTitleTest, UntitledConversationsAreLookedUpEveryTickTitledOnesEveryFifteenth) {
    hook(QStringLiteral("claude"), claudePrompt);  // a prompt starts a lookup at once
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].path, QStringLiteral("/home/u/.claude/t.jsonl"));
    EXPECT_EQ(reads[0].bytes, 65536);
    answerAll();
    executor.advance(20s);
    EXPECT_EQ(answerAll(), 1u);
    executor.advance(20s);
    ASSERT_EQ(reads.size(), 1u);
    reads[0].done(QByteArray(R"({"type": "custom-title", "customTitle": "Remote work"})"));
    reads.clear();
    EXPECT_EQ(monitor.activity(session)->title, QStringLiteral("Remote work"));

    std::vector<int> lookedUpAt;
    // Two ticks have passed already, so counting goes on at 3. Lookups at 15 and 30 show that
    // ticks are counted from the start of the timer; counted from the moment the title was found
    // at tick 2, the first would come at 17.
    for (int tick = 3; tick <= 30; ++tick) {
        executor.advance(20s);
        if (answerAll(QByteArray(R"({"type": "custom-title", "customTitle": "Remote work"})")) > 0)
            lookedUpAt.push_back(tick);
    }
    EXPECT_EQ(lookedUpAt, (std::vector<int>{15, 30}));
}

TEST_F(RemoteTitleTest, ReadsALargerTailOnlyAfterAFullOneWithoutATitle) {
    hook(QStringLiteral("claude"), claudePrompt);
    // 40 KiB is less than the 65536 bytes asked for, so the file has no earlier part worth
    // reading. Below, a full 65536 bytes leads to one read of 1048576, and a full answer to that
    // ends the lookup.
    reads[0].done(QByteArray(40 * 1024, '\n'));  // the whole file: no second read
    EXPECT_TRUE(reads.size() == 1u);
    reads.clear();
    monitor.titleChanged(session);
    reads[0].done(QByteArray(65536, '\n'));
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[1].bytes, 1048576);
    reads[1].done(QByteArray(1048576, '\n'));
    EXPECT_EQ(reads.size(), 2u);

    // Codex: the index on its machine, once per lookup.
    reads.clear();
    const QUuid codex = QUuid::createUuid();
    monitor.receiveDaemonHook(hook_test::message(codex, QStringLiteral("codex"),
                                                 R"({"hook_event_name": "UserPromptSubmit", "session_id": "x1"})"),
                              false, true);
    executor.runPosted();
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].path, QStringLiteral("~/.codex/session_index.jsonl"));
    EXPECT_EQ(reads[0].bytes, 262144);
    reads[0].done(QByteArray(262144, '\n') + R"({"id": "x1", "thread_name": "Codex thread"})");
    EXPECT_EQ(monitor.activity(codex)->title, QStringLiteral("Codex thread"));
}

TEST_F(RemoteTitleTest, RequestsDuringALookupGiveExactlyOneMore) {
    hook(QStringLiteral("claude"), claudePrompt);
    // Four requests, the hook's and these three, make two reads: the open one, and a single
    // further one that starts when the first is answered.
    for (int i = 0; i < 3; ++i) monitor.lookUpRemoteTitle(session);
    EXPECT_EQ(answerAll(), 1u);
    EXPECT_EQ(answerAll(), 1u);
    EXPECT_EQ(answerAll(), 0u);
}

TEST_F(RemoteTitleTest, TheTimerRunsOnlyWhileARemoteConversationExists) {
    hook(QStringLiteral("gemini"), R"({"hook_event_name": "BeforeAgent", "session_id": "g1", "prompt": "x"})");
    // Three ticks pass without a read.
    executor.advance(60s);
    EXPECT_TRUE(reads.empty());  // Gemini titles cannot be read, but its timer runs
    EXPECT_GT(executor.pendingCount(), 0u);
    monitor.keepOnly({});
    // This also clears the ground for the second monitor: it shares the executor, so a leftover
    // timer from the first would spoil the last check.
    EXPECT_EQ(executor.pendingCount(), 0u);

    AgentMonitor unset(hookProgram, QString(), false, executor, std::nullopt, remote);
    unset.receiveDaemonHook(hook_test::message(session, QStringLiteral("claude"), claudePrompt), false, true);
    executor.runPosted();
    EXPECT_EQ(executor.pendingCount(), 0u);
}

}  // namespace
