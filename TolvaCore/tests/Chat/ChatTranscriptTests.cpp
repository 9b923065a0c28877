/*
 * Checks how a transcript is put together from batches: a backlog starts it, older pages go in
 * front and appends at the end, and the rows are then read into chat items by the reader of the
 * agent. The main rule is that reading in pieces must give the same items as reading everything at
 * once. After a batch, itemsChange tells which items left the front and from where the rest may
 * differ, so a view can keep the others. The tests also cover the limit on held rows and the paths
 * of sub-agent transcripts.
 */
#include "TolvaCore/tests/ChatTestSupport.h"

#include "TolvaCore/Chat/ChatTranscript.h"
#include "TolvaCore/Chat/TranscriptWindow.h"
#include "TolvaCore/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Makes a user prompt in Claude's format, which becomes one item, so rows and items can be counted
// against each other.
TranscriptRow prompt(quint64 at, const char* text) {
    return {at, JSON::object({{"type", "user"}, {"message", JSON::object({{"content", text}})}})};
}

// By default a batch starts at 0 and has nothing older before it, so tests of paging must pass
// both values.
TranscriptBatch batch(TranscriptBatch::Kind kind, quint32 epoch, std::vector<TranscriptRow> rows, quint64 start = 0,
                      bool more = false) {
    return {kind, epoch, std::move(rows), start, more};
}

std::vector<quint64> positions(const ChatTranscript& transcript) {
    std::vector<quint64> at;
    for (const TranscriptRow& row : transcript.rows) at.push_back(row.at);
    return at;
}

using Kind = TranscriptBatch::Kind;

TEST(ChatTranscript, MergesPagesOfItsGeneration) {
    ChatTranscript transcript(AgentKind::claude, false);
    const ChatTranscript fresh = transcript;
    // Until a backlog has come there is nothing to attach a page to. Both kinds are refused
    // although their epoch, 0, matches that of a new transcript.
    EXPECT_FALSE(transcript.apply(batch(Kind::older, 0, {prompt(1, "x")})));
    EXPECT_FALSE(transcript.apply(batch(Kind::append, 0, {prompt(1, "x")})));
    EXPECT_EQ(transcript, fresh);

    EXPECT_TRUE(transcript.apply(batch(Kind::backlog, 3, {prompt(100, "b"), prompt(200, "c")}, 100, true)));
    EXPECT_TRUE(transcript.isLoaded);
    EXPECT_TRUE(transcript.hasOlder);

    const ChatTranscript loaded = transcript;
    // A page must have the very epoch of the backlog, 3 here; a lower and a higher one are both
    // refused and change nothing.
    EXPECT_FALSE(transcript.apply(batch(Kind::older, 2, {prompt(40, "a")}, 40)));
    EXPECT_FALSE(transcript.apply(batch(Kind::append, 4, {prompt(300, "d")})));
    EXPECT_EQ(transcript, loaded);

    // From an older page, rows before the first held one, at 100, are taken. The row at 150 is
    // dropped even though no held row has that position, because it lies inside the range already
    // covered. "dup" does not replace the text held at 100.
    EXPECT_TRUE(
        transcript.apply(batch(Kind::older, 3, {prompt(40, "a"), prompt(100, "dup"), prompt(150, "late")}, 40)));
    EXPECT_EQ(positions(transcript), (std::vector<quint64>{40, 100, 200}));
    EXPECT_EQ(transcript.start, 40u);
    EXPECT_FALSE(transcript.hasOlder);
    EXPECT_EQ(summaries(transcript.items), (QStringList{"40 user 'a'", "100 user 'b'", "200 user 'c'"}));

    // An empty older page still moves the start back only, and takes its "more".
    EXPECT_TRUE(transcript.apply(batch(Kind::older, 3, {}, 90, true)));
    EXPECT_EQ(transcript.start, 40u);
    EXPECT_TRUE(transcript.hasOlder);
    EXPECT_TRUE(transcript.apply(batch(Kind::older, 3, {}, 10, false)));
    EXPECT_EQ(transcript.start, 10u);

    // New rows stay in the order they come: 250 remains behind 300, as nothing sorts them. The row
    // at 200 is already held and is not added again.
    EXPECT_TRUE(transcript.apply(batch(Kind::append, 3, {prompt(200, "dup"), prompt(300, "d"), prompt(250, "e")})));
    EXPECT_EQ(positions(transcript), (std::vector<quint64>{40, 100, 200, 300, 250}));
    const ChatTranscript appended = transcript;
    // A batch that brings nothing new returns false, which tells the caller that there is nothing
    // to redraw.
    EXPECT_FALSE(transcript.apply(batch(Kind::append, 3, {prompt(100, "old"), prompt(250, "same")})));
    EXPECT_EQ(transcript, appended);

    // A backlog starts over whatever is held.
    EXPECT_TRUE(transcript.apply(batch(Kind::backlog, 1, {prompt(7, "z")})));
    EXPECT_EQ(positions(transcript), std::vector<quint64>{7});
    EXPECT_EQ(transcript.epoch, 1u);
    EXPECT_EQ(summaries(transcript.items), QStringList{"7 user 'z'"});
}

// The same rows give different results by agent. A sub-agent's transcript does not collect queued
// prompts, and for an agent without a reader the rows are kept and the batch accepted, but no
// items come of them.
TEST(ChatTranscript, ReadsWithTheReaderOfItsAgent) {
    const JSON enqueue = JSON::object({{"type", "queue-operation"}, {"operation", "enqueue"}, {"content", "later"}});
    const std::vector<TranscriptRow> claudeRows{prompt(1, "hi"), {2, enqueue}};

    ChatTranscript claude(AgentKind::claude, false);
    claude.apply(batch(Kind::backlog, 0, claudeRows));
    EXPECT_EQ(summaries(claude.items), QStringList{"1 user 'hi'"});
    EXPECT_EQ(claude.queued, QStringList{"later"});

    ChatTranscript subagent(AgentKind::claude, true);
    subagent.apply(batch(Kind::backlog, 0, claudeRows));
    EXPECT_EQ(subagent.items.size(), 1u);
    EXPECT_TRUE(subagent.queued.isEmpty());

    ChatTranscript codex(AgentKind::codex, false);
    codex.apply(batch(Kind::backlog, 0,
                      rowsOf({R"({"type":"event_msg","payload":{"type":"user_message","message":"hello"}})"})));
    EXPECT_EQ(summaries(codex.items), QStringList{"100 user 'hello'"});

    ChatTranscript gemini(AgentKind::gemini, false);
    EXPECT_TRUE(gemini.apply(batch(Kind::backlog, 0, claudeRows)));
    EXPECT_EQ(gemini.rows.size(), 2u);
    EXPECT_TRUE(gemini.items.empty());
    EXPECT_TRUE(gemini.queued.isEmpty());

    ChatTranscript empty(AgentKind::claude, false);
    // A batch left at its defaults acts as an empty backlog: the transcript counts as loaded, with
    // nothing in it.
    EXPECT_TRUE(empty.apply(TranscriptBatch{}));
    EXPECT_TRUE(empty.isLoaded);
    EXPECT_TRUE(empty.items.empty());

    for (AgentKind agent : allAgentKinds)
        EXPECT_EQ(supportsChat(agent), agent == AgentKind::claude || agent == AgentKind::codex)
            << rawValue(agent).toStdString();
}

// Both fixtures of a format, and rows that change earlier items, one after another.
std::vector<TranscriptRow> joined(std::initializer_list<std::vector<TranscriptRow>> parts) {
    std::vector<TranscriptRow> rows;
    for (const std::vector<TranscriptRow>& part : parts)
        for (const TranscriptRow& row : part) rows.push_back({quint64(rows.size() + 1) * 10, row.row});
    return rows;
}

// Tries every way to cut the rows into a backlog and single appends, since a reader that carries
// state from row to row can go wrong at one cut and not at another. The last rows are chosen to
// reach back: in the Claude list, shell output and a tool result arrive after other items have
// been added, so an item before the last one changes.
TEST(ChatTranscript, ReadsAppendedRowsAsAFullReadWould) {
    const std::vector<TranscriptRow> claude = joined(
        {fixtureRows(QStringLiteral("claude-session.jsonl")), fixtureRows(QStringLiteral("claude-queue.jsonl")),
         rowsOf(
             {R"({"type":"user","message":{"content":"<bash-input>ls</bash-input>"}})",
              R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"t","name":"Bash","input":{"command":"x"}}]}})",
              R"({"type":"user","message":{"content":"<bash-stdout>a</bash-stdout>"}})",
              R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t","content":"ok"}]}})"})});
    // The rollback takes a turn away while the command with id r has started but not ended, and
    // its end comes after that. The list of items can therefore shrink on an append.
    const std::vector<TranscriptRow> codex = joined(
        {fixtureRows(QStringLiteral("codex-session.jsonl")),
         rowsOf(
             {R"({"type":"event_msg","payload":{"type":"item_started","item":{"id":"r","type":"CommandExecution","command":"x"}}})",
              R"({"type":"event_msg","payload":{"type":"user_message","message":"again"}})",
              R"({"type":"event_msg","payload":{"type":"thread_rolled_back","num_turns":1}})",
              R"({"type":"event_msg","payload":{"type":"exec_command_end","call_id":"r","command":"y","exit_code":0}})",
              R"({"type":"event_msg","payload":{"type":"turn_aborted"}})"})});
    for (const auto& [agent, rows] : {std::pair{AgentKind::claude, claude}, {AgentKind::codex, codex}}) {
        ChatTranscript whole(agent, false);
        whole.apply(batch(Kind::backlog, 1, rows));
        // Without items the comparisons below would pass and prove nothing.
        ASSERT_FALSE(whole.items.empty());
        // The cut at 0 begins with an empty backlog, which is still needed because appends are
        // refused before one. The cut at the end appends nothing.
        for (std::size_t split = 0; split <= rows.size(); ++split) {
            ChatTranscript growing(agent, false);
            growing.apply(batch(Kind::backlog, 1, {rows.begin(), rows.begin() + split}));
            for (std::size_t next = split; next < rows.size(); ++next) {
                // A copy is needed, as apply() changes the items in place.
                const std::vector<ChatItem> before = growing.items;
                growing.apply(batch(Kind::append, 1, {rows[next]}));
                // The items said to be as they were are.
                const ItemsChange change = growing.itemsChange;
                ASSERT_EQ(change.dropped, 0u);
                // Both sizes limit the index, because an append can also remove items. Checking
                // this first also keeps the comparison below inside both lists.
                ASSERT_LE(change.changedFrom, std::min(before.size(), growing.items.size())) << next;
                ASSERT_TRUE(std::equal(before.begin(), before.begin() + std::ptrdiff_t(change.changedFrom),
                                       growing.items.begin()))
                    << rawValue(agent).toStdString() << " row " << next;
            }
            EXPECT_EQ(growing, whole) << rawValue(agent).toStdString() << " split at " << split;
        }
        // An older page reads everything again.
        ChatTranscript paged(agent, false);
        // Loads the middle first, then the last two rows, then the first three as an older page.
        // State built from the middle alone, such as a result whose call was not yet held, must
        // not survive.
        paged.apply(batch(Kind::backlog, 1, {rows.begin() + 3, rows.end() - 2}));
        paged.apply(batch(Kind::append, 1, {rows.end() - 2, rows.end()}));
        paged.apply(batch(Kind::older, 1, {rows.begin(), rows.begin() + 3}));
        EXPECT_EQ(paged.items, whole.items) << rawValue(agent).toStdString();
    }
    // Reading the rows directly and reading them through a transcript must agree, for the items
    // and for the queued prompts below.
    EXPECT_EQ(ClaudeTranscript::items(claude, false), [&] {
        ChatTranscript whole(AgentKind::claude, false);
        whole.apply(batch(Kind::backlog, 1, claude));
        return whole.items;
    }());
    ChatTranscript queued(AgentKind::claude, false);
    queued.apply(batch(Kind::backlog, 1, claude));
    EXPECT_EQ(queued.queued, ClaudeTranscript::queued(claude));
    EXPECT_EQ(queued.queued, (QStringList{"second", "twice"}));
}

// A transcript that grows without end is held as a window of its newest rows: the oldest go in
// steps, the items are those of a full read of what is held, and paging back brings them again.
TEST(ChatTranscript, HoldsAWindowOfTheNewestRows) {
    // Row number i, counted from 0, gets position 100 * (i + 1), so a position can be turned back
    // into a row number further down.
    const auto prompts = [](std::size_t from, std::size_t to) {
        std::vector<TranscriptRow> rows;
        for (std::size_t i = from; i < to; ++i) rows.push_back(prompt(100 * (i + 1), "p"));
        return rows;
    };
    // After a trim at least heldLimit rows remain, and mostHeld is the most there may be before
    // one. The room between them is what lets rows go in steps and not on each append.
    const std::size_t window = TranscriptWindow::heldLimit;
    const std::size_t most = TranscriptWindow::mostHeld;
    ChatTranscript transcript(AgentKind::claude, false);
    transcript.apply(batch(Kind::backlog, 1, prompts(0, 200)));
    std::size_t written = 200;
    std::size_t trims = 0;
    // Runs to many times the maximum, so that a number of trims take place and not just the first.
    for (; written < 20 * most; written += 100) {
        const quint64 front = transcript.rows.front().at;
        const std::vector<ChatItem> before = transcript.items;
        ASSERT_TRUE(transcript.apply(batch(Kind::append, 1, prompts(written, written + 100))));
        // Rows leaving from the front take their items; the rest stay as they were.
        const ItemsChange change = transcript.itemsChange;
        // The index counts in the new list, after the dropped items are gone. With 1000 items
        // before and 300 dropped, the first 700 are the old ones and changes start at 700.
        ASSERT_EQ(change.changedFrom, before.size() - change.dropped) << written;
        ASSERT_TRUE(
            std::equal(before.begin() + std::ptrdiff_t(change.dropped), before.end(), transcript.items.begin()));
        ASSERT_LE(transcript.rows.size(), most) << written;
        // Before the window is full, everything written so far must still be held.
        ASSERT_GE(transcript.rows.size(), std::min(written + 100, window)) << written;
        ASSERT_EQ(transcript.rows.back().at, 100 * (written + 100));
        trims += transcript.rows.front().at != front;
    }
    EXPECT_GT(trims, 0u);
    EXPECT_LE(trims, written / TranscriptWindow::trimStep + 1) << "each trim reads the held rows again";
    // The backlog said there was nothing older, but trimming has made that untrue, so the flag
    // must have been set by the transcript itself.
    EXPECT_TRUE(transcript.hasOlder);
    EXPECT_EQ(transcript.start, transcript.rows.front().at) << "older pages come from before the first held row";
    ChatTranscript whole(AgentKind::claude, false);
    whole.apply(batch(Kind::backlog, 1, transcript.rows));
    EXPECT_EQ(transcript.items, whole.items);

    const quint64 first = transcript.rows.front().at;
    // Turns the position back into a count. If the first held row is at 50100, then 500 rows are
    // gone; the page below brings the last 80 of them, starting at 100 * 421 = 42100.
    const std::size_t dropped = first / 100 - 1;
    ASSERT_TRUE(transcript.apply(batch(Kind::older, 1, prompts(dropped - 80, dropped), 100 * (dropped - 79), true)));
    EXPECT_EQ(transcript.rows.front().at, 100 * (dropped - 79));
    // The 80 rows went in front, so the row that was first now has index 80. Nothing was trimmed
    // to make room for them.
    EXPECT_EQ(transcript.rows[80].at, first);
}

// What batches did to the items, told one after another, is what they did together.
TEST(ChatTranscript, ItemsChangesFollowOneAnother) {
    struct Case {
        ItemsChange first;
        ItemsChange next;
        ItemsChange both;
    };
    const Case cases[] = {
        {ItemsChange::none(10), ItemsChange::none(10), ItemsChange::none(10)},
        {{0, 8}, {0, 9}, {0, 8}},
        {{0, 8}, {0, 5}, {0, 5}},
        {{0, 8}, {3, 7}, {3, 5}},
        {{2, 8}, {3, 2}, {5, 2}},
        {{0, 2}, {5, 6}, {5, 0}},
        {{}, ItemsChange::none(4), {}},
    };
    for (const auto& [first, next, both] : cases)
        EXPECT_EQ(first.followedBy(next), both)
            << first.dropped << ',' << first.changedFrom << " then " << next.dropped << ',' << next.changedFrom;
}

// A row the daemon left out for its size says so in the chat where it stood, for either agent,
// and is logged once however often the rows are read again.
TEST(ChatTranscript, ARowLeftOutForItsSizeShowsAndIsLoggedOnce) {
    const TranscriptRow omitted{200, JSON::object({{"bytes", 20000000}, {"type", "tolva_omitted"}})};
    for (const AgentKind agent : {AgentKind::claude, AgentKind::codex}) {
        LogCapture log;
        ChatTranscript transcript(agent, false);
        // Loading the same backlog twice makes the transcript read the row twice; the log must
        // still have one line, which names the row's size in bytes.
        for (int reload = 0; reload < 2; ++reload)
            EXPECT_TRUE(transcript.apply(batch(Kind::backlog, 1, {prompt(100, "a"), omitted})));
        ASSERT_FALSE(transcript.items.empty());
        // Just the last item is compared, because the prompt before it is in Claude's format while
        // the loop also runs for codex.
        EXPECT_EQ(summaries({transcript.items.back()}),
                  (QStringList{"200 notice info 'Part of this conversation is too large to show.'"}));
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_TRUE(log.lines[0].message.contains("20000000")) << log.lines[0].message.toStdString();
    }
}

TEST(ChatTranscript, FindsSubagentTranscripts) {
    // The directory is the session's path without ".jsonl". Another extension or an empty id gives
    // no path, and so does an id with a slash, which would point into a different directory.
    EXPECT_EQ(ChatTranscript::subagentPath(QStringLiteral("/p/abc.jsonl"), QStringLiteral("a1")),
              QStringLiteral("/p/abc/subagents/agent-a1.jsonl"));
    for (const auto& [path, id] : {std::pair{"/p/abc.json", "a1"}, {"/p/abc.jsonl", ""}, {"/p/abc.jsonl", "x/y"}})
        EXPECT_EQ(ChatTranscript::subagentPath(QString::fromUtf8(path), QString::fromUtf8(id)), std::nullopt)
            << path << id;
    // What counts is a "subagents" directory followed by a name that begins with "agent-"; the
    // check asks for neither an extension nor an id.
    EXPECT_TRUE(ChatTranscript::isSubagentPath(u"/p/abc/subagents/agent-a1.jsonl"));
    EXPECT_TRUE(ChatTranscript::isSubagentPath(u"x/subagents/agent-"));
    EXPECT_FALSE(ChatTranscript::isSubagentPath(u"/p/subagents/a1.jsonl"));
}

}  // namespace
