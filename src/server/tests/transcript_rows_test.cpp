/*
 * Writes transcript files and checks which rows come out of them, at which byte offsets, and what
 * the reader remembers for its next call. make_row is tested alone on parsed entries. read_backlog
 * and read_rows take pages backwards from the end of the file or from an older page's start, while
 * read_page chooses between a backlog, an append, nothing new and a reset from the cursor it is
 * given. Claude reads carry a ClaudeState from one call to the next, since it holds the place in
 * the parent chain; Codex reads pass an empty state or null.
 */
#include "server/core/log.h"
#include "server/transcript/entry.h"
#include "server/transcript/rows.h"
#include "server/tests/transcript_fixture.h"

using namespace transcript_test;
using namespace server::transcript;

namespace {

// Reduces rows to one string apiece so a test can compare a page with a plain list. String content
// is taken whole, an array gives the text of its last block, and a row without message content
// gives its type, as a Codex event_msg does. A content array must not be empty, because back() is
// called on it.
std::vector<std::string> texts(const std::vector<protocol::TranscriptRow>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) {
        const auto& message = row.row.value("message", json::object());
        const auto& content = message.value("content", json());
        if (content.is_string())
            out.push_back(content.get<std::string>());
        else if (content.is_array())
            out.push_back(content.back().value("text", ""));
        else
            out.push_back(row.row.value("type", ""));
    }
    return out;
}

// A failed read is recorded as a test failure and becomes an empty Page, so the caller's later
// checks can still run. state is passed by reference because Claude tests go on to read it or hand
// it to the next call.
Page backlog(const fs::path& path, Format format, std::size_t limit, std::optional<ClaudeState>& state) {
    auto page = read_backlog(path.string(), format, limit, state);
    EXPECT_TRUE(page) << page.error().text();
    return page ? *page : Page{};
}

}  // namespace

TEST(TranscriptRows, ClaudeEntriesKeepOnlyWhatAChatUses) {
    json entry = json::parse(R"({"type":"assistant","uuid":"x","cwd":"/w","sessionId":"s","requestId":"r",
        "timestamp":"t","isSidechain":false,"message":{"content":[{"type":"thinking","thinking":"t","signature":"sig"},
        {"type":"text","text":"hi"}]},"toolUseResult":{"type":"update","content":"big","structuredPatch":[1],
        "stdout":"o","originalFile":"x"}})");
    // The last argument is the entry's size in bytes, which decides whether the row must be
    // shrunk. The 7 is the line's offset and comes back unchanged as at.
    const auto row = make_row(Format::claude, 7, entry, entry.dump().size());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->row.at, 7u);
    // Comparing the dumped text catches any extra key, and sorted keys keep it stable. Gone are
    // the ids, cwd, the thinking signature, originalFile and, for an update, the tool result's
    // content.
    EXPECT_EQ(
        row->row.row.dump(),
        R"({"isSidechain":false,"message":{"content":[{"thinking":"t","type":"thinking"},{"text":"hi","type":"text"}]},)"
        R"("timestamp":"t","toolUseResult":{"stdout":"o","structuredPatch":[1],"type":"update"},"type":"assistant"})");

    // A create keeps its content, unlike the update above, while the unknown key extra is dropped.
    json created = {{"type", "user"}, {"toolUseResult", {{"type", "create"}, {"content", "new file"}, {"extra", 1}}}};
    EXPECT_EQ(make_row(Format::claude, 0, created, 10)->row.row["toolUseResult"],
              (json{{"type", "create"}, {"content", "new file"}}));

    // Codex entries go as they are; only the chat's entry types give rows.
    json rollout = {{"type", "event_msg"}, {"payload", {{"id", 1}}}, {"zzz", true}};
    // Even the unknown key zzz survives, so no key filter runs on Codex entries.
    EXPECT_EQ(make_row(Format::codex, 0, rollout, 10)->row.row, rollout);
    struct Case {
        Format format;
        json entry;
        bool row;
    };
    const Case cases[] = {
        {Format::claude, {{"type", "summary"}}, false},
        {Format::claude, {{"type", "queue-operation"}}, true},
        {Format::claude, {{"type", "attachment"}, {"attachment", {{"type", "file"}}}}, true},
        {Format::claude, {{"type", "attachment"}, {"attachment", {{"type", "hook_output"}}}}, false},
        {Format::claude, {{"type", "event_msg"}}, false},
        {Format::codex, {{"type", "response_item"}}, false},
        {Format::codex, {{"type", "session_meta"}}, true},
        {Format::codex, {{"type", "compacted"}}, true},
        {Format::codex, json::array({1}), false},
    };
    // The format matters as much as the type: event_msg gives a row for Codex and none for Claude.
    // An attachment is judged by its inner type, and an entry that is not an object gives no row.
    for (const auto& c : cases) EXPECT_EQ(make_row(c.format, 0, c.entry, 10).has_value(), c.row) << c.entry;
}

TEST(TranscriptRows, LargeRowsAreShrunkThenOmitted) {
    // 300 KiB mostly in one string: the string keeps 4096 bytes and says how much went.
    const std::string long_text = std::string(4095, 'x') + "é" + std::string(300 * 1024, 'x');
    json entry = {{"type", "user"}, {"message", {{"content", long_text}}}};
    auto row = make_row(Format::claude, 0, entry, entry.dump().size());
    const std::string kept = row->row.row["message"]["content"];
    // The é takes bytes 4095 and 4096 counted from zero, so keeping 4096 bytes would split it.
    // 4095 bytes stay, and 2 + 307200 = 307202 are reported as removed.
    const std::size_t removed = long_text.size() - 4095;  // the cut moves back to the start of a character
    // A failure prints just the tail from byte 4000, where EXPECT_EQ would print both strings.
    EXPECT_TRUE(kept == long_text.substr(0, 4095) + "…[tolva: " + std::to_string(removed) + " more bytes]")
        << kept.substr(4000);

    // Base64 data is emptied and its length noted.
    json image = {
        {"type", "user"},
        {"message",
         {{"content",
           json::array({{{"type", "image"},
                         {"source",
                          {{"type", "base64"}, {"media_type", "image/png"}, {"data", std::string(70000, 'A')}}}}})}}}};
    // The whole entry is about 70 KB, far below the 262144 bytes checked further down, and its
    // data is still emptied. The noted length counts base64 characters, not decoded bytes.
    row = make_row(Format::claude, 0, image, image.dump().size());
    EXPECT_EQ(row->row.row["message"]["content"][0]["source"],
              (json{{"type", "base64"}, {"media_type", "image/png"}, {"data", ""}, {"tolva_omitted_bytes", 70000}}));

    // Still too large after shrinking: a placeholder naming the entry's type.
    json many = {{"type", "assistant"}, {"message", {{"content", json::array()}}}};
    // Each string is under the 4096 bytes at which a string is cut, so shrinking has nothing to
    // take away, yet together they pass 400000 bytes.
    for (int i = 0; i < 100; ++i) many["message"]["content"].push_back(std::string(4000, 'y'));
    row = make_row(Format::claude, 0, many, many.dump().size());
    EXPECT_EQ(row->row.row["type"], "tolva_omitted");
    EXPECT_EQ(row->row.row["original_type"], "assistant");
    EXPECT_GT(row->row.row["bytes"].get<std::uint64_t>(), 262144u);

    // Small rows are never touched, even with long strings inside.
    json small = {{"type", "user"}, {"message", {{"content", std::string(5000, 'z')}}}};
    EXPECT_EQ(make_row(Format::claude, 0, small, small.dump().size())->row.row, small);
}

TEST(TranscriptRows, LinesOfAnyContent) {
    TempDir dir;
    const fs::path path = dir / "t.jsonl";
    // One byte more than 16 MiB, and the quotes around it add two.
    const std::string huge(16777217, 'q');
    // These brackets are never closed, so the line is not JSON and gives no row. The depth would
    // also exhaust the stack of a parser that recurses per level.
    std::string deep(100000, '[');
    files_test::write_file(path, codex_entry(1).dump() + "\r\n" + "\n" + "not json\n" + deep + "\n" + "\"" + huge +
                                     "\"\n" + codex_entry(2).dump() + "\n" + codex_entry(3).dump());
    std::optional<ClaudeState> none;
    const Page page = backlog(path, Format::codex, 10, none);
    ASSERT_EQ(page.rows.size(), 3u);
    EXPECT_EQ(page.rows[0].row, codex_entry(1));  // the carriage return is dropped
    EXPECT_EQ(page.rows[0].at, 0u);
    // This placeholder has no original_type, unlike the one for an entry that was parsed and then
    // found too large. Its bytes are the length of the line without the line feed, 16777217 + 2.
    EXPECT_EQ(page.rows[1].row, (json{{"bytes", huge.size() + 2}, {"type", "tolva_omitted"}}));
    EXPECT_EQ(page.rows[2].row, codex_entry(2));
    EXPECT_EQ(page.start, 0u);
    EXPECT_FALSE(page.more);
    // The last line has no line feed yet: it is not part of the page.
    EXPECT_EQ(page.end, fs::file_size(path) - codex_entry(3).dump().size());
}

// A line the chat cannot be sent keeps its place and shows nothing, and the log names it once
// however often its page is read again, backwards or forwards.
TEST(TranscriptRows, ALineThatIsNotJSONIsLoggedOnceWithItsOffset) {
    TempDir dir;
    const fs::path path = dir / "t.jsonl";
    const fs::path log_path = dir / "tolvad.log";
    const std::string first = codex_entry(1).dump() + "\n";
    const std::string bad = R"({"type":"event_msg","payload":{"message":"cut off)";
    files_test::write_file(path, first + bad + "\n" + codex_entry(2).dump() + "\n");
    ASSERT_TRUE(server::log::open(log_path, "warn"));
    std::optional<ClaudeState> none;
    for (int read = 0; read < 2; ++read) {
        const Page page = backlog(path, Format::codex, 10, none);
        EXPECT_EQ(texts(page.rows), (std::vector<std::string>{"event_msg", "event_msg"}));
        ASSERT_EQ(page.rows.size(), 2u);
        // The first line is 71 bytes with its line feed and the bad one 49 without, so the next
        // row is at 71 + 49 + 1 = 121. The skipped line still counts in the offsets.
        EXPECT_EQ(page.rows[1].at, first.size() + bad.size() + 1);
    }
    auto start = read_page(path.string(), Format::codex, std::nullopt, 200, none);
    ASSERT_TRUE(start && std::holds_alternative<read::Backlog>(*start));
    const auto& backlog_page = std::get<read::Backlog>(*start);
    // An offset of 0 in the same file makes the forward read pass over the bad line too. With the
    // two backlogs and the page before, that line has now been read four times.
    auto append =
        read_page(path.string(), Format::codex, Cursor{backlog_page.device, backlog_page.inode, 0}, 200, none);
    ASSERT_TRUE(append && std::holds_alternative<read::Append>(*append));
    EXPECT_EQ(std::get<read::Append>(*append).page.rows.size(), 2u);
    server::log::close();

    const std::string logged = files_test::read_file(log_path);
    const std::string mention = " at=" + std::to_string(first.size()) + " bytes=" + std::to_string(bad.size());
    // The text sought is " at=71 bytes=49". It must occur once, and the second search starts one
    // character later to prove there is no repeat.
    const auto found = logged.find(mention);
    ASSERT_NE(found, std::string::npos) << logged;
    EXPECT_EQ(logged.find(mention, found + 1), std::string::npos) << logged;
    EXPECT_NE(logged.find("path=" + path.string()), std::string::npos) << logged;
}

// A writer that cut a character in two or wrote a stray byte loses that character, not the row.
TEST(TranscriptRows, RowsWithIllFormedTextAreKeptWithReplacements) {
    // The number of replacements matters: a sequence cut short becomes one U+FFFD, while the two
    // bytes of an overlong form become one each. The surrogate case is a JSON escape in the file,
    // not raw bytes. In the first case the literal is split before b because a hex escape would
    // take that letter as a further digit.
    const struct {
        const char* what;
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"lone 0xff",
         "a\xff"
         "b",
         "a\uFFFDb"},
        {"cut multi-byte sequence", "\xe4\xb8", "\uFFFD"},
        {"overlong form", "\xc0\xaf", "\uFFFD\uFFFD"},
        {"lone surrogate escape", "\\ud800!", "\uFFFD!"},
    };
    TempDir dir;
    const fs::path path = dir / "t.jsonl";
    std::string file = codex_entry(1).dump() + "\n";
    for (const auto& c : cases)
        file += R"({"type":"event_msg","payload":{"type":"agent_message","message":")" + c.bytes + "\"}}\n";
    files_test::write_file(path, file);
    std::optional<ClaudeState> none;
    const Page page = backlog(path, Format::codex, 10, none);
    // One row more than the cases, for the well-formed entry at the top, which is why the loop
    // below compares row i + 1.
    ASSERT_EQ(page.rows.size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(page.rows[i + 1].row["payload"]["message"], cases[i].shown) << cases[i].what;
}

TEST(TranscriptRows, BackwardPagesReachTheStartOfTheFile) {
    TempDir dir;
    const fs::path path = dir / "rollout.jsonl";
    std::vector<json> entries;
    for (int i = 0; i < 7; ++i) entries.push_back(codex_entry(i));
    files_test::write_file(path, lines(entries));
    std::optional<ClaudeState> none;
    Page page = backlog(path, Format::codex, 3, none);
    std::vector<json> seen;
    for (;;) {
        // Older rows go in front: blanks are inserted first, pushing the newer rows back, and are
        // then filled in file order. Seven entries with a limit of 3 come as pages of 3, 3 and 1.
        seen.insert(seen.begin(), page.rows.size(), json());
        for (std::size_t i = 0; i < page.rows.size(); ++i) seen[i] = page.rows[i].row;
        if (!page.more) break;
        // The previous page's start is the exclusive end of the older one, so no line is repeated
        // or skipped between pages.
        auto older = read_rows(path.string(), Format::codex, page.start, 3, nullptr);
        ASSERT_TRUE(older);
        // Without progress towards offset 0 this loop would not end.
        ASSERT_LT(older->start, page.start);
        page = *older;
    }
    EXPECT_EQ(seen, entries);

    struct Case {
        std::size_t limit;
        std::size_t rows;
    };
    std::vector<json> many;
    for (int i = 0; i < 600; ++i) many.push_back(codex_entry(i));
    files_test::write_file(path, lines(many));
    // The limit is held between 1 and 500, so 0 still gives one row and 1000 gives 500. A missing
    // offset means reading back from the end of the file.
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{1000, 500}, Case{500, 500}})
        EXPECT_EQ(read_rows(path.string(), Format::codex, std::nullopt, c.limit, nullptr)->rows.size(), c.rows);
}

TEST(TranscriptRows, ClaudeBacklogFollowsTheActiveBranch) {
    TempDir dir;
    const fs::path path = dir / "c0ffee.jsonl";
    files_test::write_file(path, fixture("claude_edited_prompt.jsonl"));
    std::optional<ClaudeState> state;
    const Page page = backlog(path, Format::claude, 200, state);
    // The prompt that was edited away and its answer are still in the file, but the parent links
    // from the newest message do not pass through them.
    EXPECT_EQ(texts(page.rows), (std::vector<std::string>{"first question", "first answer", "second question, edited",
                                                          "answer to the edited question"}));
    EXPECT_FALSE(page.more);  // the chain's root was reached, though a summary line is older
    // The page starts at the root of the chain and not at byte 0, so more cannot be worked out
    // from start alone.
    EXPECT_GT(page.start, 0u);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->last_message, "a3");
    EXPECT_EQ(state->anchor.state, ChainAnchor::State::done);

    // Without the chain filter, every shown entry comes, side chains too.
    const auto plain = read_rows(path.string(), Format::claude, std::nullopt, 200, nullptr);
    EXPECT_EQ(plain->rows.size(), 7u);

    // In a sub-agent transcript side-chain entries are the conversation.
    const fs::path sub = dir / "c0ffee/subagents/agent-7.jsonl";
    // backlog() is given no flag for a sub-agent; it has just the path, in the subagents folder of
    // the parent transcript, and the file itself.
    files_test::write_file(sub, lines({[] {
                               json e = claude_entry("assistant", "s1", "", "from the sub-agent");
                               e["isSidechain"] = true;
                               return e;
                           }()}));
    std::optional<ClaudeState> sub_state;
    EXPECT_EQ(texts(backlog(sub, Format::claude, 200, sub_state).rows),
              (std::vector<std::string>{"from the sub-agent"}));
}

TEST(TranscriptRows, ClaudeChainPagesAcrossACompactBoundary) {
    TempDir dir;
    const fs::path path = dir / "t.jsonl";
    json boundary = claude_entry("system", "b1", "", "compacted");
    boundary["subtype"] = "compact_boundary";
    // The boundary's parentUuid is null, which would end the chain there. This second link is what
    // leads on to the messages before the compaction.
    boundary["logicalParentUuid"] = "a1";
    files_test::write_file(
        path, lines({claude_entry("user", "u1", "", "old prompt"), claude_entry("assistant", "a1", "u1", "old answer"),
                     boundary, claude_entry("user", "u2", "b1", "new prompt"),
                     claude_entry("assistant", "a2", "u2", "new answer")}));
    std::optional<ClaudeState> state;
    Page page = backlog(path, Format::claude, 2, state);
    EXPECT_EQ(texts(page.rows), (std::vector<std::string>{"new prompt", "new answer"}));
    ASSERT_TRUE(page.more);
    // The older page continues the chain from where the backlog stopped.
    ClaudeState older = ClaudeState::from_anchor(path.string(), *state->stored_anchor());
    page = *read_rows(path.string(), Format::claude, page.start, 2, &older);
    EXPECT_EQ(texts(page.rows), (std::vector<std::string>{"old answer", "compacted"}));
    ASSERT_TRUE(page.more);
    // The same older state is passed again because the previous read moved it along the chain. It
    // has to advance together with page.start, or the chain and the offset would point to
    // different places.
    page = *read_rows(path.string(), Format::claude, page.start, 2, &older);
    EXPECT_EQ(texts(page.rows), (std::vector<std::string>{"old prompt"}));
    EXPECT_FALSE(page.more);
}

TEST(TranscriptRows, PromptsThatAreNotPrompts) {
    struct Case {
        json content;
        bool prompt;
    };
    // With several text blocks, one real text makes the entry a prompt, even beside local-command
    // output. A tool_result rules it out whatever text comes with it.
    const Case cases[] = {
        {"plain", true},
        {"[Request interrupted by user]", false},
        {"<local-command-stdout>x</local-command-stdout>", false},
        {json::array(
             {{{"type", "text"}, {"text", "<local-command-a>"}}, {{"type", "text"}, {"text", "<local-command-b>"}}}),
         false},
        {json::array({{{"type", "text"}, {"text", "<local-command-a>"}}, {{"type", "text"}, {"text", "real"}}}), true},
        {json::array({{{"type", "tool_result"}, {"content", "x"}}, {{"type", "text"}, {"text", "real"}}}), false},
    };
    for (const auto& c : cases) {
        // The entry has a uuid and a parent, so it yields a Link and the content alone decides
        // is_prompt.
        json entry = claude_entry("user", "u", "p", "");
        entry["message"]["content"] = c.content;
        const auto link = entry_link(entry, false);
        ASSERT_TRUE(std::holds_alternative<Link>(link));
        EXPECT_EQ(std::get<Link>(link).is_prompt, c.prompt) << c.content;
    }
    json meta = claude_entry("user", "u", "p", "hi");
    meta["isMeta"] = true;
    EXPECT_FALSE(std::get<Link>(entry_link(meta, false)).is_prompt);
    // An entry without a uuid cannot be a parent or be found by one, so it has no place in the
    // chain.
    json no_uuid = {{"type", "user"}};
    EXPECT_TRUE(std::holds_alternative<NoLink>(entry_link(no_uuid, false)));
}

TEST(TranscriptRows, ForwardReadsAppendOrStartOver) {
    TempDir dir;
    const fs::path path = dir / "t.jsonl";
    files_test::write_file(
        path, lines({claude_entry("user", "u1", "", "one"), claude_entry("assistant", "a1", "u1", "two")}));
    std::optional<ClaudeState> state;
    auto first = read_page(path.string(), Format::claude, std::nullopt, 200, state);
    ASSERT_TRUE(first);
    auto* backlog_page = std::get_if<read::Backlog>(&*first);
    ASSERT_TRUE(backlog_page);
    // The cursor names the file by device and inode and the next unread byte by offset, so a
    // different file under the same path can be told from a longer one.
    Cursor cursor{backlog_page->device, backlog_page->inode, backlog_page->page.end};
    EXPECT_TRUE(
        std::holds_alternative<read::NothingNew>(*read_page(path.string(), Format::claude, cursor, 200, state)));

    // A half-written line waits for its line feed; the next read starts at its first byte.
    const std::string next = claude_entry("user", "u2", "a1", "three").dump();
    append_file(path, next.substr(0, 10));
    auto partial = read_page(path.string(), Format::claude, cursor, 200, state);
    ASSERT_TRUE(std::holds_alternative<read::Append>(*partial));
    EXPECT_TRUE(std::get<read::Append>(*partial).page.rows.empty());
    // The cursor stays put although the file has grown by 10 bytes. Moving it would lose the
    // beginning of the line.
    EXPECT_EQ(std::get<read::Append>(*partial).page.end, cursor.offset);
    append_file(path, next.substr(10) + "\n" + lines({claude_entry("assistant", "a2", "u2", "four")}));
    auto append = read_page(path.string(), Format::claude, cursor, 200, state);
    ASSERT_TRUE(std::holds_alternative<read::Append>(*append));
    const Page& page = std::get<read::Append>(*append).page;
    EXPECT_EQ(texts(page.rows), (std::vector<std::string>{"three", "four"}));
    EXPECT_EQ(page.start, cursor.offset);
    EXPECT_EQ(page.rows[0].at, cursor.offset);
    cursor.offset = page.end;
    // A forward read also moves the state on; the next prompt is compared with this message.
    EXPECT_EQ(state->last_message, "a2");

    // A prompt that does not follow the newest message (an edit): a fresh backlog.
    append_file(path, lines({claude_entry("user", "u3", "a1", "edited three")}));
    // The new prompt's parent is a1 while the newest message is a2, so appending it would leave
    // three and four on screen. The fresh backlog follows u3 to a1 and u1 and leaves them out.
    auto edited = read_page(path.string(), Format::claude, cursor, 200, state);
    ASSERT_TRUE(std::holds_alternative<read::Backlog>(*edited));
    EXPECT_EQ(texts(std::get<read::Backlog>(*edited).page.rows),
              (std::vector<std::string>{"one", "two", "edited three"}));

    // Shorter than the cursor: truncated, so a backlog; gone: reset.
    files_test::write_file(path, lines({claude_entry("user", "n1", "", "new")}));
    // The single new entry is shorter than the offset reached after four, so the cursor points
    // past the end.
    EXPECT_TRUE(std::holds_alternative<read::Backlog>(*read_page(path.string(), Format::claude, cursor, 200, state)));
    fs::remove(path);
    // A reader with a cursor has rows to discard, hence the reset. One without a cursor has shown
    // nothing, so for it a missing file is simply nothing new.
    EXPECT_TRUE(std::holds_alternative<read::Reset>(*read_page(path.string(), Format::claude, cursor, 200, state)));
    EXPECT_TRUE(
        std::holds_alternative<read::NothingNew>(*read_page(path.string(), Format::claude, std::nullopt, 200, state)));
}

TEST(TranscriptRows, AppendsStopAtTheirCaps) {
    TempDir dir;
    const fs::path path = dir / "t.jsonl";
    // The file is created empty so that a first read can supply its device and inode for the
    // cursor below.
    files_test::write_file(path, "");
    std::optional<ClaudeState> none;
    auto first = read_page(path.string(), Format::codex, std::nullopt, 200, none);
    const auto& start = std::get<read::Backlog>(*first);
    std::vector<json> entries;
    for (int i = 0; i < 501; ++i) entries.push_back(codex_entry(i));
    files_test::write_file(path, lines(entries));
    Cursor cursor{start.device, start.inode, 0};
    // The limit of 200 does not hold for appends, which have a cap of 500 rows. Of 501 entries the
    // last is left over, and more tells the caller to read again from page.end.
    auto page = std::get<read::Append>(*read_page(path.string(), Format::codex, cursor, 200, none)).page;
    EXPECT_EQ(page.rows.size(), 500u);
    EXPECT_TRUE(page.more);
    cursor.offset = page.end;
    page = std::get<read::Append>(*read_page(path.string(), Format::codex, cursor, 200, none)).page;
    EXPECT_EQ(page.rows.size(), 1u);
    EXPECT_FALSE(page.more);
}

TEST(TranscriptRows, UnreadableFiles) {
    TempDir dir;
    std::optional<ClaudeState> state;
    // read_rows fails on a missing file, whereas read_page answers it with a reset or nothing new.
    EXPECT_FALSE(read_rows((dir / "missing.jsonl").string(), Format::codex, std::nullopt, 10, nullptr));
    fs::create_directories(dir / "folder.jsonl");
    // A folder exists but cannot be read as a file, so read_page reports an error here and not a
    // missing file.
    EXPECT_FALSE(read_page((dir / "folder.jsonl").string(), Format::codex, std::nullopt, 10, state));
}
