/*
 * Runs transcript subscriptions against real files in a temporary folder and checks the pages they
 * send. A wrapper runs its calls as coroutines on its own runtime and blocks until they finish, so
 * a test reads as a plain sequence: open, change the file, wait for the next event. Events come
 * through one channel and are read in order of arrival, so an unwanted event shows up in place of
 * the one expected next. The epoch rises when a new backlog replaces what was sent before, while
 * appended and older pages keep it.
 */
#include <boost/asio/experimental/awaitable_operators.hpp>

#include "server/transcript/subscription.h"
#include "server/tests/transcript_fixture.h"
#include "server/tests/transcript_pages.h"

using namespace transcript_test;
using namespace server;
using namespace std::chrono_literals;
using protocol::ControlEvent;
using protocol::ControlRequest;
using protocol::TranscriptKind;

namespace {

// A connection's subscriptions polling every 10 ms, with its event channel.
class Connection {
public:
    Connection() : subscriptions_(runtime_.executor(), 10ms) {}
    ~Connection() {
        // This has to come before the shutdown, because close_all is itself a coroutine and needs
        // a running runtime.
        runtime_.block_on(close_all());
        runtime_.shutdown();
    }

    // The refusal word when the subscription is not opened.
    std::optional<std::string> open(const std::string& id, const fs::path& path, const std::string& agent = "codex",
                                    std::optional<std::uint64_t> limit = std::nullopt,
                                    std::optional<std::string> refusal = std::nullopt) {
        ControlRequest::TranscriptOpen request{id, "S", agent, path.string(), limit};
        // By default the requested path is granted, and a given refusal replaces that grant. The
        // subscriptions thus see the outcome of an access check without one being run here.
        std::expected<transcript::TranscriptAccess, std::string> access =
            transcript::TranscriptAccess{{path.string()}, std::nullopt};
        if (refusal) access = std::unexpected(*refusal);
        // The closure is a temporary that captures by reference. It lives until the end of this
        // full expression, which is long enough only because block_on waits for the result.
        return runtime_.block_on([&]() -> runtime::Task<std::optional<std::string>> {
            co_return subscriptions_.open(request, std::move(access), channel_.sender, pages_);
        }());
    }
    // Returns once the request is handed over. The page, if there is one, arrives later through
    // the channel and is read with next_page.
    void older(const std::string& id, std::uint32_t epoch, std::uint64_t before, std::uint64_t limit) {
        runtime_.block_on([&]() -> runtime::Task<void> {
            subscriptions_.older({id, epoch, before, limit}, nullptr);
            co_return;
        }());
    }
    void close(const std::string& id) {
        runtime_.block_on([&]() -> runtime::Task<void> {
            subscriptions_.close(id);
            co_return;
        }());
    }

    // The next event, failing the test after a generous wait.
    ControlEvent next() {
        auto event = runtime_.block_on([&]() -> runtime::Task<std::optional<ControlEvent>> {
            using namespace boost::asio::experimental::awaitable_operators;
            boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, 20s);
            // Whichever finishes first decides the result and the other wait is cancelled: index 0
            // is the channel, index 1 the timer.
            auto result = co_await (channel_.receiver.receive() || timer.async_wait(boost::asio::use_awaitable));
            if (result.index() == 0) co_return std::get<0>(std::move(result));
            co_return std::nullopt;
        }());
        // ADD_FAILURE does not stop the test, so a default event is returned and the caller goes
        // on with something it can inspect.
        if (!event) ADD_FAILURE() << "no event";
        return event ? std::move(*event) : ControlEvent{};
    }
    ControlEvent::Transcript next_page() {
        const ControlEvent event = next();
        // The pointer leads into the local event, so the page is returned as a copy.
        const auto* page = std::get_if<ControlEvent::Transcript>(&event.value);
        if (!page) ADD_FAILURE() << "not a transcript page";
        return page ? *page : ControlEvent::Transcript{};
    }

private:
    runtime::Task<void> close_all() {
        // Assigning a new object drops the old subscriptions from within a coroutine on the
        // runtime, not from the thread of the test.
        subscriptions_ = transcript::Subscriptions(runtime_.executor());
        co_return;
    }
    // Declared first, and so built first and destroyed last, because the members below take its
    // executor.
    runtime::Runtime runtime_{2, 4};
    transcript::Subscriptions subscriptions_;
    runtime::Channel<ControlEvent> channel_ = runtime::bounded_channel<ControlEvent>(runtime_.executor(), 64);
    std::shared_ptr<EventPages> pages_ = std::make_shared<EventPages>(channel_.sender);
};

// Keeps only the JSON of the rows, so that pages can be compared with the entries written to the
// file.
std::vector<json> rows_of(const ControlEvent::Transcript& page) {
    std::vector<json> out;
    for (const auto& row : page.rows) out.push_back(row.row);
    return out;
}

}  // namespace

TEST(TranscriptSubscriptions, BacklogAppendsAndNewEpochs) {
    TempDir dir;
    const fs::path path = dir / "rollout.jsonl";
    Connection connection;
    // The file does not exist yet. That is no error: the follower reports an empty backlog and
    // waits for the file to appear.
    connection.open("sub", path);
    auto page = connection.next_page();
    EXPECT_EQ(page.id, "sub");
    EXPECT_EQ(page.kind, TranscriptKind::backlog);
    EXPECT_EQ(page.epoch, 1u);
    EXPECT_TRUE(page.rows.empty());

    files_test::write_file(path, lines({codex_entry(1), codex_entry(2)}));
    page = connection.next_page();
    EXPECT_EQ(page.kind, TranscriptKind::backlog);
    EXPECT_EQ(page.epoch, 2u);
    EXPECT_EQ(rows_of(page), (std::vector<json>{codex_entry(1), codex_entry(2)}));
    EXPECT_EQ(page.start, 0u);
    EXPECT_FALSE(page.more);

    // Taken before both appends. The next page is expected to start here and not behind the
    // turn_context line, so a line without a row still belongs to the range of the page that
    // follows it.
    const auto size = fs::file_size(path);
    append_file(path, lines({json{{"type", "turn_context"}}}));  // no row: nothing is sent
    append_file(path, lines({codex_entry(3)}));
    page = connection.next_page();
    EXPECT_EQ(page.kind, TranscriptKind::append);
    EXPECT_EQ(page.epoch, 2u);
    EXPECT_EQ(page.start, size);
    EXPECT_EQ(rows_of(page), (std::vector<json>{codex_entry(3)}));

    // One entry where there were several makes the file shorter than what was already read, so the
    // rows sent before no longer hold and a new epoch begins.
    files_test::write_file(path, lines({codex_entry(9)}));  // truncated
    page = connection.next_page();
    EXPECT_EQ(page.kind, TranscriptKind::backlog);
    EXPECT_EQ(page.epoch, 3u);
    EXPECT_EQ(rows_of(page), (std::vector<json>{codex_entry(9)}));

    const fs::path replacement = dir / "new.jsonl";
    files_test::write_file(replacement, lines({codex_entry(7), codex_entry(8), codex_entry(9)}));
    // A rename swaps the file in one step. Its size only grows from one entry to three, so growth
    // alone must not be taken for an append.
    fs::rename(replacement, path);  // replaced by a longer file
    page = connection.next_page();
    EXPECT_EQ(page.kind, TranscriptKind::backlog);
    EXPECT_EQ(page.epoch, 4u);
    EXPECT_EQ(page.rows.size(), 3u);

    fs::remove(path);
    page = connection.next_page();
    EXPECT_EQ(page.kind, TranscriptKind::backlog);
    EXPECT_EQ(page.epoch, 5u);
    EXPECT_TRUE(page.rows.empty());
}

TEST(TranscriptSubscriptions, OlderPagesGoBackToTheStartWithinAnEpoch) {
    TempDir dir;
    const fs::path path = dir / "rollout.jsonl";
    std::vector<json> entries;
    for (int i = 0; i < 7; ++i) entries.push_back(codex_entry(i));
    files_test::write_file(path, lines(entries));
    Connection connection;
    // With seven entries and a limit of 3, full pages hold entries 4 to 6, then 1 to 3, then 0.
    connection.open("sub", path, "codex", 3);
    auto page = connection.next_page();
    std::vector<json> seen = rows_of(page);
    const std::uint32_t epoch = page.epoch;
    while (page.more) {
        // The start of the page in hand is the end of the next older one, so the pages join
        // without a gap or a repeated row.
        connection.older("sub", epoch, page.start, 3);
        page = connection.next_page();
        EXPECT_EQ(page.kind, TranscriptKind::older);
        EXPECT_EQ(page.epoch, epoch);
        auto older = rows_of(page);
        // Older rows go in front, which keeps the collected rows in file order for the comparison
        // after the loop.
        seen.insert(seen.begin(), older.begin(), older.end());
    }
    EXPECT_EQ(seen, entries);

    // A stale epoch or an unknown id is ignored: the next event is the append.
    connection.older("sub", epoch + 1, 100, 3);
    connection.older("nobody", epoch, 100, 3);
    append_file(path, lines({codex_entry(7)}));
    EXPECT_EQ(connection.next_page().kind, TranscriptKind::append);
}

TEST(TranscriptSubscriptions, ClaudeOlderPagesContinueTheChain) {
    TempDir dir;
    const fs::path path = dir / "c0ffee.jsonl";
    files_test::write_file(path, fixture("claude_edited_prompt.jsonl"));
    Connection connection;
    connection.open("chat", path, "claude", 2);
    auto page = connection.next_page();
    EXPECT_EQ(page.rows.size(), 2u);
    // Fatal, unlike the checks around it: without more rows there would be no older page to wait
    // for.
    ASSERT_TRUE(page.more);
    // The limit of 10 exceeds the two rows that are left, so this one page must reach the start.
    connection.older("chat", page.epoch, page.start, 10);
    page = connection.next_page();
    EXPECT_EQ(page.kind, TranscriptKind::older);
    EXPECT_EQ(page.rows.size(), 2u);  // u1 and a1: the abandoned branch stays out
    EXPECT_FALSE(page.more);

    // A prompt that does not follow the newest message starts a new backlog.
    append_file(path, lines({claude_entry("user", "u9", "u1", "edited first question")}));
    page = connection.next_page();
    EXPECT_EQ(page.kind, TranscriptKind::backlog);
    EXPECT_EQ(page.epoch, 2u);
    EXPECT_EQ(page.rows.back().row["message"]["content"], "edited first question");
}

TEST(TranscriptSubscriptions, ReopeningAndClosingEndTheEarlierFollower) {
    TempDir dir;
    const fs::path first = dir / "a.jsonl";
    const fs::path second = dir / "b.jsonl";
    files_test::write_file(first, "");
    files_test::write_file(second, "");
    Connection connection;
    connection.open("sub", first);
    // Waiting for each backlog before anything is appended makes sure that the later rows arrive
    // as pages of their own and not inside a backlog.
    EXPECT_EQ(connection.next_page().kind, TranscriptKind::backlog);
    connection.open("sub", second);
    EXPECT_EQ(connection.next_page().kind, TranscriptKind::backlog);
    connection.open("other", second);
    EXPECT_EQ(connection.next_page().id, "other");

    append_file(first, lines({codex_entry(1)}));
    append_file(second, lines({codex_entry(2)}));
    // Two followers watch the second file and may report in either order, so the ids are gathered
    // in a set.
    std::set<std::string> ids;
    for (int i = 0; i < 2; ++i) {
        const auto page = connection.next_page();
        EXPECT_EQ(rows_of(page), (std::vector<json>{codex_entry(2)}));  // never the first file's row
        ids.insert(page.id);
    }
    EXPECT_EQ(ids, (std::set<std::string>{"sub", "other"}));

    connection.close("sub");
    connection.close("unknown");
    append_file(second, lines({codex_entry(3)}));
    EXPECT_EQ(connection.next_page().id, "other");
    // A second round catches a page for the closed id that was merely late in the first.
    append_file(second, lines({codex_entry(4)}));
    EXPECT_EQ(connection.next_page().id, "other");
}

TEST(TranscriptSubscriptions, Refusals) {
    TempDir dir;
    fs::create_directories(dir / "folder.jsonl");
    Connection connection;
    struct Case {
        std::string agent;
        std::optional<std::string> refusal;
        fs::path path;
        std::string error;
    };
    const Case refused[] = {
        {"codex", "no-session", dir / "a.jsonl", "no-session"},
        {"codex", "not-allowed", dir / "a.jsonl", "not-allowed"},
        {"gemini", std::nullopt, dir / "a.jsonl", "unknown-agent"},
    };
    for (const auto& c : refused) EXPECT_EQ(connection.open("sub", c.path, c.agent, std::nullopt, c.refusal), c.error);
    // A file that cannot be read ends the follower with an event.
    EXPECT_EQ(connection.open("sub", dir / "folder.jsonl"), std::nullopt);
    // The refused opens used the same id. Had one of them left an event behind, it would be read
    // here first.
    const ControlEvent event = connection.next();
    const auto* error = std::get_if<ControlEvent::TranscriptError>(&event.value);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, "sub");
    EXPECT_EQ(error->error, "unreadable");
}
