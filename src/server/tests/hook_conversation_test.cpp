/*
 * Checks two steps: turning a hook message into a conversation reference, and finding a title for
 * such a reference. The detection tests join a header line and a JSON payload into one message and
 * look at what comes back. The title tests build their references directly, so they do not depend
 * on detection, and read either fixtures under the shared data directory or files written to a
 * temporary one. One function answers both kinds of title lookup, from a session index in the home
 * it is given and from the transcript that the reference names. The last test changes the process
 * environment and puts it back.
 */
#include "server/hooks/conversation.h"
#include "server/hooks/conversation_title.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace server::hooks;
namespace fs = std::filesystem;

namespace {

const fs::path data = fs::path(TOLVA_TEST_DATA) / "hooks";

std::optional<ConversationReference> detect(const std::string& header, const std::string& payload) {
    return detect_agent(HookMessage::read(header + "\n" + payload));
}

// The agent name goes into the JSON unescaped, so it must hold no quote or backslash.
std::string header_for(const std::string& agent) { return R"({"agent":")" + agent + R"(","session":"S"})"; }

TEST(ConversationReference, ReadFromTheMainAgentsEvents) {
    auto found = detect(
        header_for("claude"),
        R"({"session_id":"c1","transcript_path":"/t.jsonl","session_title":"  Fix bug \n","hook_event_name":"Stop"})");
    // The title comes back trimmed: "  Fix bug \n" gives "Fix bug".
    EXPECT_EQ(found, (ConversationReference{"claude", "c1", "/t.jsonl", "Fix bug", "Stop"}));

    struct Row {
        const char* name;
        std::string header;
        std::string payload;
        bool found;
    };
    // Neighbouring rows differ in little, so each pair shows what decides. Codex needs a
    // transcript path where claude does not; agent_id "main" passes and "a1" does not; an empty
    // agent_id falls through to agentId. A cursor_version key rules the message out even when its
    // value is null. After the header's JSON, spaces are allowed but other text is not, and agent
    // names are case-sensitive.
    for (const Row& row : std::vector<Row>{
             {"claude_without_transcript", header_for("claude"), R"({"sessionId":"c1"})", true},
             {"codex_without_transcript", header_for("codex"), R"({"session_id":"c1"})", false},
             {"codex_with_transcript", header_for("codex"), R"({"session_id":"c1","transcriptPath":"/r.jsonl"})", true},
             {"main_agent", header_for("claude"), R"({"session_id":"c1","agent_id":"main"})", true},
             {"subagent", header_for("claude"), R"({"session_id":"c1","agent_id":"a1"})", false},
             {"empty_agent_id_then_main", header_for("claude"), R"({"session_id":"c1","agent_id":"","agentId":"main"})",
              true},
             {"grok_subagent", header_for("grok"), R"({"session_id":"c1","subagentType":"x"})", false},
             {"cursor_header", header_for("cursor"), R"({"session_id":"c1"})", false},
             {"cursor_format", header_for("claude"), R"({"session_id":"c1","cursor_version":null})", false},
             {"no_conversation", header_for("claude"), R"({"session_id":""})", false},
             {"header_with_trailing_text", header_for("claude") + " x", R"({"session_id":"c1"})", false},
             {"header_with_trailing_space", header_for("claude") + "  ", R"({"session_id":"c1"})", true},
             {"unknown_agent", header_for("Claude"), R"({"session_id":"c1"})", false},
             {"payload_not_json", header_for("claude"), R"({"session_id":"c1")", false},
         }) {
        EXPECT_EQ(detect(row.header, row.payload).has_value(), row.found) << row.name;
    }
    // A header with no newline and no payload after it gives no reference.
    EXPECT_FALSE(detect_agent(HookMessage::read(header_for("claude"))).has_value());
    // A title of nothing but spaces counts as no title, yet the conversation is still found.
    EXPECT_EQ(detect(header_for("claude"), R"({"session_id":"c1","session_title":"  "})")->title, std::nullopt);
}

TEST(ConversationReference, TurnBoundaries) {
    // Names match across spellings, such as user_prompt_submit, but as a whole: "stops" below is
    // no boundary although it begins with "stop".
    for (const char* name : {"Stop", "SessionStart", "user_prompt_submit", "stop-cancelled", "Interrupt"}) {
        EXPECT_TRUE(is_turn_boundary(name)) << name;
    }
    for (const char* name : {"PreToolUse", "SessionEnd", "", "stops"}) EXPECT_FALSE(is_turn_boundary(name)) << name;
}

// Leaves the event name empty. Without a title argument the lookup has to go to the files.
ConversationReference conversation(const std::string& agent, const std::string& id,
                                   std::optional<std::string> transcript = std::nullopt,
                                   std::optional<std::string> title = std::nullopt) {
    return ConversationReference{agent, id, std::move(transcript), std::move(title), ""};
}

TEST(ConversationTitle, FromTheCodexSessionIndex) {
    fs::path home = data / "codex";
    using server::transcript::codex_session_index;
    EXPECT_EQ(codex_session_index(conversation("codex", "conv-b"), home), "Refactor parser");
    EXPECT_EQ(codex_session_index(conversation("codex", "conv-c"), home), "Ship it");
    // The newest line for conv-a decides, though it is blank.
    EXPECT_EQ(codex_session_index(conversation("codex", "conv-a"), home), std::nullopt);
    EXPECT_EQ(codex_session_index(conversation("codex", "conv-z"), home), std::nullopt);
    EXPECT_EQ(codex_session_index(conversation("codex", "conv-b"), data / "missing"), std::nullopt);
    // A known title needs no file at all.
    EXPECT_EQ(codex_session_index(conversation("codex", "conv-b", {}, "Stored"), data / "missing"), "Stored");
    // The same id and home gave a title for codex above, so the agent decides whether the index
    // counts.
    EXPECT_EQ(codex_session_index(conversation("gemini", "conv-b"), home), std::nullopt);
}

TEST(ConversationTitle, FromTitleLinesNearTheTranscriptsEnd) {
    using server::transcript::codex_session_index;
    auto title_of = [](const char* file, const char* agent = "claude") {
        return codex_session_index(conversation(agent, "c", (data / file).string()), data);
    };
    EXPECT_EQ(title_of("user_title_three_lines_before.jsonl"), "My own title");
    EXPECT_EQ(title_of("user_title_four_lines_before.jsonl"), "Agent's title");
    EXPECT_EQ(title_of("system_payload_title.jsonl", "qwen"), "Renamed by user");
    EXPECT_EQ(title_of("not_a_transcript.json"), std::nullopt);
    EXPECT_EQ(title_of("missing.jsonl"), std::nullopt);
    // This file gives claude a title, so the missing result comes from the agent and not from the
    // content.
    EXPECT_EQ(title_of("user_title_three_lines_before.jsonl", "cursor"), std::nullopt);
    EXPECT_EQ(codex_session_index(conversation("claude", "c"), data), std::nullopt);
}

// Makes a fresh directory for each object and removes it with everything inside at the end. The
// file itself is not created; the test writes it at path().
class TempFile {
public:
    explicit TempFile(const std::string& name) {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char pattern[] = "/tmp/tolva-title-test-XXXXXX";
        dir_ = mkdtemp(pattern);
        path_ = dir_ / name;
    }
    ~TempFile() { fs::remove_all(dir_); }
    const fs::path& path() const { return path_; }

private:
    fs::path dir_, path_;
};

TEST(ConversationTitle, LooksOnlyThroughTheLastMegabyte) {
    using server::transcript::codex_session_index;
    // Writes whole lines until at least the given size is reached. A line is 246 bytes, so 500,000
    // becomes 2,033 lines or 500,118 bytes, still well inside the last megabyte.
    auto filler = [](std::ofstream& out, std::size_t bytes) {
        std::string line = R"({"type":"assistant","message":{"content":")" + std::string(200, 'x') + "\"}}\n";
        for (std::size_t written = 0; written < bytes; written += line.size()) out << line;
    };
    for (std::size_t before_end : {std::size_t(500'000), std::size_t(2'000'000)}) {
        TempFile file("big.jsonl");
        {
            // The inner block closes the stream, so all bytes are in the file before the title is
            // looked up.
            std::ofstream out(file.path());
            filler(out, 5'000'000 - before_end);
            out << R"({"type":"ai-title","aiTitle":"Deep title"})"
                   "\n";
            filler(out, before_end);
        }
        auto title = codex_session_index(conversation("claude", "c", file.path().string()), data);
        if (before_end < 1'048'576) {
            EXPECT_EQ(title, "Deep title");
        } else {
            EXPECT_EQ(title, std::nullopt);
        }
    }
}

TEST(ConversationTitle, ReadTailGivesTheLastBytes) {
    TempFile file("t.jsonl");
    std::ofstream(file.path()) << "0123456789";
    auto tail = server::transcript::read_tail(file.path(), 4);
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->bytes, "6789");
    EXPECT_FALSE(tail->whole_file);
    // A limit equal to the file's size still counts as having read the whole file.
    tail = server::transcript::read_tail(file.path(), 10);
    EXPECT_EQ(tail->bytes, "0123456789");
    EXPECT_TRUE(tail->whole_file);
    EXPECT_FALSE(server::transcript::read_tail(file.path().string() + ".missing", 4));
}

TEST(ConversationTitle, CodexHomeFromTheEnvironment) {
    const char* saved_codex = std::getenv("CODEX_HOME");
    const char* saved_home = std::getenv("HOME");
    // Copied before the first setenv, which may invalidate what getenv returned. After this the
    // two pointers serve only to tell whether a variable was set.
    std::string codex = saved_codex ? saved_codex : "", home = saved_home ? saved_home : "";
    setenv("HOME", "/home/u", 1);
    setenv("CODEX_HOME", "/opt/codex", 1);
    EXPECT_EQ(server::transcript::codex_home(), "/opt/codex");
    // An empty CODEX_HOME is treated like an unset one and falls back to HOME.
    setenv("CODEX_HOME", "", 1);
    EXPECT_EQ(server::transcript::codex_home(), "/home/u/.codex");
    unsetenv("CODEX_HOME");
    unsetenv("HOME");
    EXPECT_EQ(server::transcript::codex_home(), ".codex");
    // A variable that was not set at the start stays unset, as the unsetenv calls left it. The
    // checks above are EXPECT and not ASSERT, so a failing one still reaches this restoring.
    if (saved_home) setenv("HOME", home.c_str(), 1);
    if (saved_codex) setenv("CODEX_HOME", codex.c_str(), 1);
}

}  // namespace
