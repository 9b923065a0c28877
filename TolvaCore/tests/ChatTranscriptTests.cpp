/*
 * Drives ChatTranscript with hand-made batches and checks what it holds afterwards: rows, start,
 * epoch, and the items and queued prompts read from the rows. A backlog has to come first; older
 * and append batches then extend it if they carry its epoch. Small builders make the rows and
 * batches, and refused batches are checked by comparing the whole transcript with a copy taken
 * before.
 */
#include "ChatTestSupport.h"

#include "TolvaCore/Chat/ChatTranscript.h"

#include <gtest/gtest.h>

namespace {

// The least a user prompt needs for the Claude reader to show it as a message.
TranscriptRow prompt(quint64 at, const char* text) {
    return {at, JSON::object({{"type", "user"}, {"message", JSON::object({{"content", text}})}})};
}

// By default a batch reaches back to offset 0 and has nothing older before it.
TranscriptBatch batch(TranscriptBatch::Kind kind, quint32 epoch, std::vector<TranscriptRow> rows, quint64 start = 0,
                      bool more = false) {
    return {kind, epoch, std::move(rows), start, more};
}

// Keeps the order in which the transcript holds its rows, so merging order can be checked and not
// only membership.
std::vector<quint64> positions(const ChatTranscript& transcript) {
    std::vector<quint64> at;
    for (const TranscriptRow& row : transcript.rows) at.push_back(row.at);
    return at;
}

using Kind = TranscriptBatch::Kind;

TEST(ChatTranscript, MergesPagesOfItsGeneration) {
    ChatTranscript transcript(AgentKind::claude, false);
    const ChatTranscript fresh = transcript;
    // Epoch 0 makes no difference here: until a backlog is loaded there is nothing to extend, and
    // both kinds are refused.
    EXPECT_FALSE(transcript.apply(batch(Kind::older, 0, {prompt(1, "x")})));
    EXPECT_FALSE(transcript.apply(batch(Kind::append, 0, {prompt(1, "x")})));
    EXPECT_EQ(transcript, fresh);

    EXPECT_TRUE(transcript.apply(batch(Kind::backlog, 3, {prompt(100, "b"), prompt(200, "c")}, 100, true)));
    EXPECT_TRUE(transcript.isLoaded);
    EXPECT_TRUE(transcript.hasOlder);

    const ChatTranscript loaded = transcript;
    // The transcript is at epoch 3, so a page from 2 and one from 4 are both refused, though their
    // positions would fit.
    EXPECT_FALSE(transcript.apply(batch(Kind::older, 2, {prompt(40, "a")}, 40)));
    EXPECT_FALSE(transcript.apply(batch(Kind::append, 4, {prompt(300, "d")})));
    EXPECT_EQ(transcript, loaded);

    // Only 40 lies before the held start of 100. The row at 100 is already held and keeps its text
    // 'b', and 150 does not belong to an older page.
    EXPECT_TRUE(transcript.apply(batch(Kind::older, 3, {prompt(40, "a"), prompt(100, "dup"), prompt(150, "late")}, 40)));
    EXPECT_EQ(positions(transcript), (std::vector<quint64>{40, 100, 200}));
    EXPECT_EQ(transcript.start, 40u);
    EXPECT_FALSE(transcript.hasOlder);
    EXPECT_EQ(summaries(transcript.items), (QStringList{"40 user 'a'", "100 user 'b'", "200 user 'c'"}));

    // An empty older page still moves the start back only, and takes its "more".
    EXPECT_TRUE(transcript.apply(batch(Kind::older, 3, {}, 90, true)));
    EXPECT_EQ(transcript.start, 40u);
    EXPECT_TRUE(transcript.hasOlder);
    // A start of 90 left the 40 in place, while 10 lies before it and is taken.
    EXPECT_TRUE(transcript.apply(batch(Kind::older, 3, {}, 10, false)));
    EXPECT_EQ(transcript.start, 10u);

    // 200 is held already and is skipped. 250 is new and stays behind 300, since appended rows
    // keep the order they came in and are not sorted.
    EXPECT_TRUE(transcript.apply(batch(Kind::append, 3, {prompt(200, "dup"), prompt(300, "d"), prompt(250, "e")})));
    EXPECT_EQ(positions(transcript), (std::vector<quint64>{40, 100, 200, 300, 250}));
    const ChatTranscript appended = transcript;
    // Neither row is new, so apply reports no change.
    EXPECT_FALSE(transcript.apply(batch(Kind::append, 3, {prompt(100, "old"), prompt(250, "same")})));
    EXPECT_EQ(transcript, appended);

    // A backlog starts over whatever is held.
    EXPECT_TRUE(transcript.apply(batch(Kind::backlog, 1, {prompt(7, "z")})));
    EXPECT_EQ(positions(transcript), std::vector<quint64>{7});
    // The epoch went from 3 down to 1: a backlog's epoch is taken over and need not be higher than
    // the one held.
    EXPECT_EQ(transcript.epoch, 1u);
    EXPECT_EQ(summaries(transcript.items), QStringList{"7 user 'z'"});
}

TEST(ChatTranscript, ReadsWithTheReaderOfItsAgent) {
    const JSON enqueue = JSON::object({{"type", "queue-operation"}, {"operation", "enqueue"}, {"content", "later"}});
    // Both kinds of record are in one list, so the readers below can be compared on the same
    // input.
    const std::vector<TranscriptRow> claudeRows{prompt(1, "hi"), {2, enqueue}};

    ChatTranscript claude(AgentKind::claude, false);
    claude.apply(batch(Kind::backlog, 0, claudeRows));
    EXPECT_EQ(summaries(claude.items), QStringList{"1 user 'hi'"});
    // The enqueued text waits in queued and makes no item of its own.
    EXPECT_EQ(claude.queued, QStringList{"later"});

    // With the second argument true, the same rows give the same message but no queued prompts.
    ChatTranscript subagent(AgentKind::claude, true);
    subagent.apply(batch(Kind::backlog, 0, claudeRows));
    EXPECT_EQ(subagent.items.size(), 1u);
    EXPECT_TRUE(subagent.queued.isEmpty());

    ChatTranscript codex(AgentKind::codex, false);
    codex.apply(batch(Kind::backlog, 0,
                      rowsOf({R"({"type":"event_msg","payload":{"type":"user_message","message":"hello"}})"})));
    EXPECT_EQ(summaries(codex.items), QStringList{"100 user 'hello'"});

    // An agent without a chat reader still takes the batch and keeps its rows; only items and
    // queued stay empty.
    ChatTranscript gemini(AgentKind::gemini, false);
    EXPECT_TRUE(gemini.apply(batch(Kind::backlog, 0, claudeRows)));
    EXPECT_EQ(gemini.rows.size(), 2u);
    EXPECT_TRUE(gemini.items.empty());
    EXPECT_TRUE(gemini.queued.isEmpty());

    ChatTranscript empty(AgentKind::claude, false);
    // A default batch acts as an empty backlog. isLoaded then tells an empty conversation from one
    // that has not arrived.
    EXPECT_TRUE(empty.apply(TranscriptBatch{}));
    EXPECT_TRUE(empty.isLoaded);
    EXPECT_TRUE(empty.items.empty());

    // Goes over all agents, so a kind added later is expected to have no chat until this line says
    // otherwise.
    for (AgentKind agent : allAgentKinds)
        EXPECT_EQ(supportsChat(agent), agent == AgentKind::claude || agent == AgentKind::codex) << rawValue(agent).toStdString();
}

TEST(ChatTranscript, FindsSubagentTranscripts) {
    // The ".jsonl" is dropped to get the conversation's folder, and the id goes into the file
    // name.
    EXPECT_EQ(ChatTranscript::subagentPath(QStringLiteral("/p/abc.jsonl"), QStringLiteral("a1")),
              QStringLiteral("/p/abc/subagents/agent-a1.jsonl"));
    // No path comes back without the ".jsonl" ending, for an empty id, or for an id with a slash,
    // which would reach into another folder.
    for (const auto& [path, id] : {std::pair{"/p/abc.json", "a1"}, {"/p/abc.jsonl", ""}, {"/p/abc.jsonl", "x/y"}})
        EXPECT_EQ(ChatTranscript::subagentPath(QString::fromUtf8(path), QString::fromUtf8(id)), std::nullopt) << path << id;
    EXPECT_TRUE(ChatTranscript::isSubagentPath(u"/p/abc/subagents/agent-a1.jsonl"));
    EXPECT_TRUE(ChatTranscript::isSubagentPath(u"x/subagents/agent-"));
    // The folder alone is not enough: the file name has to begin with "agent-", while the case
    // above shows that nothing need follow it.
    EXPECT_FALSE(ChatTranscript::isSubagentPath(u"/p/subagents/a1.jsonl"));
}

}  // namespace
