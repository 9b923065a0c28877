// Transcripts, images, completions and drops asked for on a real control connection of the
// daemon's own connection handling, with a session whose hooks named its transcript; and
// the same road through a running tolvad with a session it created.

#include "daemon_process.h"
#include "session_clients.h"

#include "server/daemon/connection.h"
#include "server/daemon/run.h"
#include "server/tests/transcript_fixture.h"
#include "server/transcript/subscription.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <vector>

using namespace server;
using namespace transcript_test;
using namespace std::chrono_literals;

namespace {

// Both ids are registered in the fixture. The one ending in FFFF, used in the refusal cases, is
// not, which gives "no-session".
constexpr const char* session_id = "5E55A0E1-0000-4000-8000-000000000001";
constexpr const char* bare_session_id = "5E55A0E1-0000-4000-8000-000000000002";  // no folder, no hooks

// A daemon's state serving "daemon.sock" and "hooks.sock" in a temporary directory, with
// HOME in that directory and one session working in a git repository.
class TranscriptControl : public ::testing::Test {
protected:
    // The order matters: HOME and the repository exist before the runtime starts its threads, the
    // state and its sessions before the sockets accept, and both sockets listen before the client
    // connects.
    TranscriptControl() {
        fs::create_directories(home());
        ::setenv("HOME", home().c_str(), 1);  // before any thread reads it
        files_test::make_repository(repo());
        // The runtime sits in an optional so that it can be built here, after HOME is set, and not
        // in the member initialisers.
        runtime.emplace(2, 4);
        auto upgrades = runtime::unbounded_channel<UpgradeRequest>(runtime->executor());
        state = std::make_shared<ServerState>(runtime->executor(), dir.path(), hooks_socket().string(), std::nullopt,
                                              std::move(upgrades.sender));
        add_session(session_id, repo().string());
        add_session(bare_session_id, std::nullopt);
        // serve_daemon_connection takes a third argument that Serve has no place for. The lambda
        // supplies it, and captures nothing so that it converts to the function pointer.
        listen(dir.path() / "daemon.sock", [](std::shared_ptr<ServerState> state, UnixSocket socket) {
            return serve_daemon_connection(std::move(state), std::move(socket), {});
        });
        listen(hooks_socket(), serve_counted_hook_connection);
        control.emplace(dir.path() / "daemon.sock");
        control->send(R"({"role":"control","protocol":1})"
                      "\n");
        // Reads the greeting up to its "devices_pending" event, so a test starts with these lines
        // consumed. It also ends when no line comes.
        while (auto line = control->line()) {
            if (json::parse(*line)["type"] == "devices_pending") break;
        }
    }
    // The client hangs up first, then the accept loops are aborted, and only then is the runtime
    // shut down. The members that hold its executor are destroyed after this body.
    ~TranscriptControl() override {
        control.reset();
        for (auto& listener : listeners) listener.abort();
        runtime->shutdown();
    }

    fs::path home() const { return dir.path() / "home"; }
    fs::path repo() const { return dir.path() / "repo"; }
    fs::path hooks_socket() const { return dir.path() / "hooks.sock"; }

    // Registers a session with no process behind it. The channel's receiving end is dropped at
    // once and only the sender is kept, so nothing handles commands sent to this session.
    void add_session(const std::string& id, std::optional<std::string> directory) {
        SessionEntry entry;
        entry.id = id;
        entry.directory = std::move(directory);
        entry.requests = runtime::unbounded_channel<session::SessionCommand>(runtime->executor()).sender;
        // The entry is complete before the lock is taken, so the mutex is held for the insertion
        // alone.
        Lock lock(state->registry_mutex);
        state->registry.sessions.emplace(id, std::move(entry));
    }

    using Serve = runtime::Task<void> (*)(std::shared_ptr<ServerState>, UnixSocket);
    // An ordinary function that hands back the inner task, not a coroutine. The hook is therefore
    // counted as soon as `accept` calls it, before the task first runs, and the count then moves
    // along with the connection.
    static runtime::Task<void> serve_counted_hook_connection(std::shared_ptr<ServerState> state, UnixSocket socket) {
        auto counted = state->hook_accepts.enter();
        return serve_hook_connection(std::move(state), std::move(socket), std::move(*counted));
    }
    void listen(const fs::path& path, Serve serve) {
        auto listener = bind_listener(runtime->executor(), path);
        // A fatal assertion leaves only this function. The constructor that called it carries on,
        // with the failure recorded.
        ASSERT_TRUE(listener.has_value());
        // The handle is kept because the accept loop ends only from outside, by the abort in the
        // destructor.
        listeners.push_back(runtime::spawn(runtime->executor(), accept(state, std::move(*listener), serve)));
    }
    // State and listener are taken by value, so the coroutine's frame owns them however long it is
    // suspended.
    static runtime::Task<void> accept(std::shared_ptr<ServerState> state, UnixListener listener, Serve serve) {
        for (;;) {
            auto socket = co_await listener.async_accept(runtime::use_awaitable);
            // Each connection runs as a task of its own. If it were awaited here, the control
            // connection, open for the whole test, would keep the next client from being accepted.
            runtime::spawn(state->executor, serve(state, std::move(socket)));
        }
    }

    // What the hook program sends when Claude names its transcript; taken in once the control
    // connection sees it forwarded.
    void report_transcript(const fs::path& transcript) {
        tolvad_test::Client hook(hooks_socket());
        ASSERT_TRUE(hook.connected());
        const json event = {
            {"hook_event_name", "PreToolUse"}, {"session_id", "c1"}, {"transcript_path", transcript.string()}};
        // The first line names agent and session. The event follows without a newline, and
        // shutting down the sending side marks its end.
        hook.send(std::string(R"({"version":1,"agent":"claude","session":")") + session_id + "\"}\n" + event.dump());
        ::shutdown(hook.fd(), SHUT_WR);
        // Waiting for the forwarded event settles the order: a transcript_open sent before the
        // hook was taken in could still be refused.
        ASSERT_EQ(next("hook")["session"], session_id);
    }

    // One message is one line. dump() without indentation escapes newlines inside strings, so the
    // one added here is the only one.
    void request(const json& body) { control->send(body.dump() + "\n"); }

    // The next event of `type`, skipping others; a failure after a generous wait.
    json next(const std::string& type) {
        // The deadline is checked between lines, and each read may wait 20 seconds itself, so a
        // last read begun just before the deadline can add that much again.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto line = control->line(20s);
            if (!line) break;
            json event = json::parse(*line);
            // Events passed over are lost, so a test has to ask for events in the order in which
            // they arrive.
            if (event["type"] == type) return event;
        }
        // A fatal assertion needs a function returning void. This one records the failure and
        // returns an empty object that the caller can still index.
        ADD_FAILURE() << "no " << type << " event";
        return json::object();
    }

    // The id decides which answer is awaited: "refused" waits for a transcript_error, any other id
    // for a transcript. A refusal expected under another id would wait in vain, so refusals go
    // through open_refusal. The limit of 2 is what keeps the backlogs in these tests to their last
    // two rows.
    json open(const std::string& id, const fs::path& path, const std::string& agent = "claude",
              const std::string& session = session_id) {
        request({{"type", "transcript_open"},
                 {"id", id},
                 {"session", session},
                 {"path", path.string()},
                 {"agent", agent},
                 {"limit", 2}});
        json event = next(id == "refused" ? "transcript_error" : "transcript");
        EXPECT_EQ(event["id"], id);
        return event;
    }

    std::string open_refusal(const fs::path& path, const std::string& agent = "claude",
                             const std::string& session = session_id) {
        return open("refused", path, agent, session)["error"];
    }

    // `at` is the byte offset at which the row's line starts in the file, and `index` counts the
    // images within that row from 0.
    json image(const fs::path& path, std::uint64_t at, std::uint64_t index, const std::string& session = session_id) {
        request({{"type", "transcript_image"},
                 {"id", "img"},
                 {"session", session},
                 {"path", path.string()},
                 {"at", at},
                 {"index", index}});
        return next("transcript_image");
    }

    // `data` is base64. The answer has a "path" on success and an "error" otherwise, both under
    // the event type "dropped", so one wait serves both.
    json drop(const std::string& name, const std::string& data, const std::string& session = session_id) {
        request({{"type", "drop"}, {"id", "d"}, {"session", session}, {"name", name}, {"data", data}});
        return next("dropped");
    }

    // Only the texts are returned. A test that needs the details or leaves out the agent has to
    // send its own request.
    std::vector<std::string> complete(const std::string& kind, const std::string& query,
                                      const std::string& session = session_id) {
        request({{"type", "complete"},
                 {"id", "c"},
                 {"session", session},
                 {"kind", kind},
                 {"query", query},
                 {"agent", "claude"}});
        const json answer = next("completions");
        std::vector<std::string> texts;
        for (const auto& item : answer["items"]) texts.push_back(item["text"]);
        return texts;
    }

    // Members are destroyed in reverse order, so the directory goes last, and the runtime outlives
    // the state and the handles declared after it.
    tolvad_test::TempDir dir;
    std::optional<runtime::Runtime> runtime;
    std::shared_ptr<ServerState> state;
    std::vector<runtime::TaskHandle> listeners;
    std::optional<tolvad_test::Client> control;
};

// The content sits three levels into each row, and the order of the page is kept.
std::vector<std::string> texts_of(const json& page) {
    std::vector<std::string> out;
    for (const auto& row : page["rows"]) out.push_back(row["row"]["message"]["content"]);
    return out;
}

// Claude entries u<from>..u<to>, each the child of the one before, alternating user and assistant.
std::vector<json> chain(int from, int to) {
    std::vector<json> entries;
    // Ranges join up: chain(4, 4) gives u4 with parent u3, so appending it continues a file made
    // of chain(1, 3). Only u1 has no parent. Odd numbers are the user's.
    for (int n = from; n <= to; ++n)
        entries.push_back(claude_entry(n % 2 ? "user" : "assistant", "u" + std::to_string(n),
                                       n == 1 ? "" : "u" + std::to_string(n - 1), "t" + std::to_string(n)));
    return entries;
}

}  // namespace

TEST_F(TranscriptControl, ARecordedTranscriptIsPagedFollowedAndClosed) {
    const fs::path transcript = dir.path() / "agent" / "t.jsonl";
    fs::create_directories(transcript.parent_path());
    files_test::write_file(transcript, lines(chain(1, 3)));
    EXPECT_EQ(open_refusal(transcript), "not-allowed");  // before the hooks named it
    report_transcript(transcript);

    // Three rows with a limit of 2 give the last two, and "more" tells that t1 remains.
    const json backlog = open("sub", transcript);
    EXPECT_EQ(backlog["kind"], "backlog");
    EXPECT_EQ(backlog["epoch"], 1);
    EXPECT_EQ(texts_of(backlog), (std::vector<std::string>{"t2", "t3"}));
    EXPECT_EQ(backlog["more"], true);

    // The backlog's "start" serves as the upper bound, and the row at that position is not sent
    // again. Of the five rows allowed just t1 is left, and a start of 0 means that the file's
    // beginning is reached.
    request({{"type", "transcript_older"}, {"id", "sub"}, {"epoch", 1}, {"before", backlog["start"]}, {"limit", 5}});
    const json older = next("transcript");
    EXPECT_EQ(older["kind"], "older");
    EXPECT_EQ(texts_of(older), (std::vector<std::string>{"t1"}));
    EXPECT_EQ(older["start"], 0);
    EXPECT_EQ(older["more"], false);

    // Nothing is requested here: the daemon notices the growth and sends only the new row, in the
    // same epoch.
    append_file(transcript, lines(chain(4, 4)));
    const json append = next("transcript");
    EXPECT_EQ(append["kind"], "append");
    EXPECT_EQ(append["epoch"], 1);
    EXPECT_EQ(texts_of(append), (std::vector<std::string>{"t4"}));

    // Once closed, appends reach no one; another subscription on the same connection still
    // gets its own.
    request({{"type", "transcript_close"}, {"id", "sub"}});
    // The close went out first on this same connection, so it is in effect by the time this
    // backlog arrives.
    EXPECT_EQ(texts_of(open("other", transcript)), (std::vector<std::string>{"t3", "t4"}));
    append_file(transcript, lines(chain(5, 5)));
    const json later = next("transcript");
    // A subscription that still followed the file as "sub" could send its own event first, and
    // this check on the id would show it.
    EXPECT_EQ(later["id"], "other");
    EXPECT_EQ(texts_of(later), (std::vector<std::string>{"t5"}));
}

TEST_F(TranscriptControl, PathsOutsideTheAllowedPlacesAreRefused) {
    const fs::path claude = home() / ".claude" / "projects";
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(claude);
    fs::create_directories(outside);
    files_test::write_file(outside / "secret.jsonl", lines(chain(1, 1)));
    // The path lies in the allowed folder but its target does not, once for a linked file and once
    // through a linked folder. A check on the path's text alone would let both through.
    fs::create_symlink(outside / "secret.jsonl", claude / "linked.jsonl");
    fs::create_directory_symlink(outside, claude / "folder");
    files_test::write_file(claude / "ok.jsonl", lines(chain(1, 1)));
    // A directory in an allowed place passes the path rule and fails only on reading, which sets
    // "unreadable" apart from "not-allowed".
    fs::create_directories(claude / "dir.jsonl");

    struct Case {
        fs::path path;
        std::string agent;
        std::string session;
        std::string error;
    };
    // The ".." case climbs out of the allowed folder while its text still begins with it.
    // ".claudex" shares its first letters with ".claude", so folders must be compared as whole
    // names. The session and agent cases use a file that is otherwise accepted, so nothing else
    // can cause their error.
    const Case cases[] = {
        {claude / "ok.jsonl", "claude", "5E55A0E1-0000-4000-8000-00000000FFFF", "no-session"},
        {outside / "secret.jsonl", "claude", session_id, "not-allowed"},
        {claude / ".." / ".." / "outside" / "secret.jsonl", "claude", session_id, "not-allowed"},
        {claude / "linked.jsonl", "claude", session_id, "not-allowed"},
        {claude / "folder" / "secret.jsonl", "claude", session_id, "not-allowed"},
        {home() / ".claudex" / "a.jsonl", "claude", session_id, "not-allowed"},
        {claude / "ok.jsonl", "gemini", session_id, "unknown-agent"},
        {claude / "dir.jsonl", "claude", session_id, "unreadable"},
    };
    for (const auto& c : cases) EXPECT_EQ(open_refusal(c.path, c.agent, c.session), c.error) << c.path;
    // The agents' own folders need no hook report, also for a session without one.
    EXPECT_EQ(texts_of(open("sub", claude / "ok.jsonl", "claude", bare_session_id)), (std::vector<std::string>{"t1"}));
}

// Each subscription follows its file: a connection holds a bounded number of them, the next
// "busy" until one is closed, while an id already open is replaced as ever.
TEST_F(TranscriptControl, AConnectionsSubscriptionsAreBoundedUntilOneIsClosed) {
    const fs::path file = home() / ".claude" / "projects" / "t.jsonl";
    fs::create_directories(file.parent_path());
    files_test::write_file(file, lines(chain(1, 3)));
    for (std::size_t n = 0; n < transcript::Subscriptions::limit; ++n)
        EXPECT_EQ(open("sub" + std::to_string(n), file)["kind"], "backlog");
    // At the limit the new id is turned away, and this refused request takes no place itself.
    EXPECT_EQ(open_refusal(file), "busy");
    // sub0 is already open, so opening it again replaces it and needs no free place, even at the
    // limit.
    EXPECT_EQ(open("sub0", file)["kind"], "backlog");
    request({{"type", "transcript_close"}, {"id", "sub1"}});
    EXPECT_EQ(open("another", file)["kind"], "backlog");
    // The one place freed by closing sub1 went to "another", so the connection is full again. This
    // also shows that reopening sub0 freed none.
    EXPECT_EQ(open_refusal(file), "busy");
}

TEST_F(TranscriptControl, AFollowedTranscriptReplacedByAnotherFileMustBeAllowedAgain) {
    const fs::path claude = home() / ".claude" / "projects";
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(claude);
    fs::create_directories(outside);
    const fs::path path = claude / "t.jsonl";
    // Two rows fit the limit of 2, so this first page already holds the whole file.
    files_test::write_file(path, lines(chain(1, 2)));
    EXPECT_EQ(texts_of(open("sub", path)), (std::vector<std::string>{"t1", "t2"}));

    // Another file the rule allows is followed.
    files_test::write_file(claude / "next.jsonl", lines(chain(1, 3)));
    // A rename swaps the file in one step, so the follower meets either the old file or the
    // complete new one, never one half written.
    fs::rename(claude / "next.jsonl", path);
    // An append would have brought t3 alone. The page t2 and t3 shows that the new file was read
    // afresh with the limit of 2.
    EXPECT_EQ(texts_of(next("transcript")), (std::vector<std::string>{"t2", "t3"}));

    // A link out of the agent's folder is refused, and nothing of its file is sent.
    files_test::write_file(outside / "secret.jsonl", lines({claude_entry("user", "s1", "", "secret")}));
    fs::create_symlink(outside / "secret.jsonl", claude / "link.jsonl");
    // Renaming a symbolic link moves the link itself, so the followed path now leads out of the
    // folder.
    fs::rename(claude / "link.jsonl", path);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    json refusal;
    // `next` would drop other events unseen. Here every line up to the refusal has to be searched,
    // since the content could leak in any of them. Even the target's file name contains the word,
    // so it may not be sent either.
    while (refusal.is_null() && std::chrono::steady_clock::now() < deadline) {
        const auto line = control->line(20s);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->find("secret"), std::string::npos) << *line;
        if (json event = json::parse(*line); event["type"] == "transcript_error") refusal = event;
    }
    EXPECT_EQ(refusal["id"], "sub");
    EXPECT_EQ(refusal["error"], "not-allowed");
}

TEST_F(TranscriptControl, ImagesAreReadAgainFromTheirRow) {
    const fs::path transcript = home() / ".codex" / "rollout.jsonl";
    fs::create_directories(transcript.parent_path());
    // One row carries two images. The second has no media_type, so asking for index 1 must give
    // the default "image/png".
    const json picture = {{"type", "image"},
                          {"source", {{"type", "base64"}, {"media_type", "image/jpeg"}, {"data", "QUJD"}}}};
    const json bare = {{"type", "image"}, {"source", {{"type", "base64"}, {"data", "REVG"}}}};
    const json entry = {{"type", "user"}, {"message", {{"content", json::array({picture, bare})}}}};
    // The row before the images has a length of its own, so the images' row starts at byte
    // first.size(), not at 0.
    const std::string first = lines({codex_entry(1)});
    files_test::write_file(transcript, first + lines({entry}));

    // No transcript was opened: an image request names its file itself and is checked on its own.
    const json found = image(transcript, first.size(), 0);
    EXPECT_EQ(found["data"], "QUJD");
    EXPECT_EQ(found["media_type"], "image/jpeg");
    EXPECT_FALSE(found.contains("error"));
    EXPECT_EQ(image(transcript, first.size(), 1)["media_type"], "image/png");

    struct Case {
        fs::path path;
        std::uint64_t at;
        std::uint64_t index;
        std::string session;
        std::string error;
    };
    // Each case changes one part of a request that works. Offset 1000000 lies past the end, so
    // there is no line; offset 0 holds a row without images; index 2 is one past the two images.
    const Case cases[] = {
        {transcript, first.size(), 0, "5E55A0E1-0000-4000-8000-00000000FFFF", "no-session"},
        {dir.path() / "elsewhere.jsonl", 0, 0, session_id, "not-allowed"},
        {home() / ".codex" / "missing.jsonl", 0, 0, session_id, "unreadable"},
        {transcript, 1000000, 0, session_id, "no-line"},
        {transcript, 0, 0, session_id, "no-image"},
        {transcript, first.size(), 2, session_id, "no-image"},
    };
    for (const auto& c : cases) {
        const json answer = image(c.path, c.at, c.index, c.session);
        EXPECT_EQ(answer["error"], c.error) << c.path << " " << c.at;
        // A refusal carries no data along with its error.
        EXPECT_FALSE(answer.contains("data"));
    }
}

TEST_F(TranscriptControl, DropsLandInTheSessionFolderAndStayOutOfGit) {
    // The data is "hello" in base64 and must reach the disk decoded.
    const json stored = drop("notes.txt", "aGVsbG8=");
    EXPECT_EQ(stored["path"], (repo() / ".tolva" / "drops" / "notes.txt").string());
    EXPECT_EQ(files_test::read_file(repo() / ".tolva" / "drops" / "notes.txt"), "hello");
    // The same name again does not overwrite: the second file gets " copy" before its extension,
    // and the answer gives the name really used.
    EXPECT_EQ(drop("notes.txt", "aGVsbG8=")["path"], (repo() / ".tolva" / "drops" / "notes copy.txt").string());
    const std::string exclude = files_test::read_file(repo() / ".git" / "info" / "exclude");
    // First and last occurrence are the same, so two drops wrote one entry. They would also be
    // equal if there were none, which the next check rules out.
    EXPECT_EQ(exclude.find(".tolva/"), exclude.rfind(".tolva/"));
    EXPECT_NE(exclude.find(".tolva/\n"), std::string::npos);
    // The drops are kept out of sight through the repository's own exclude file, so no tracked or
    // new file shows in the status.
    EXPECT_EQ(files_test::shell("cd " + files_test::quoted(repo()) + " && git status --porcelain"), "");

    struct Case {
        std::string session;
        std::string data;
        std::string error;
    };
    // The bare session exists but has no folder to store into. 27962029 is not a multiple of four,
    // so the last text is not well-formed base64 either; "too-large" shows that the size is judged
    // first.
    const Case cases[] = {
        {"5E55A0E1-0000-4000-8000-00000000FFFF", "aGVsbG8=", "no-session"},
        {bare_session_id, "aGVsbG8=", "no-directory"},
        {session_id, "not base64!", "bad-data"},
        {session_id, std::string(27962029, 'A'), "too-large"},
    };
    for (const auto& c : cases) {
        const json answer = drop("x.bin", c.data, c.session);
        EXPECT_EQ(answer["error"], c.error);
        EXPECT_FALSE(answer.contains("path"));
    }
    // The three failures share this name with no valid drop, so a file here would mean that one of
    // them had written something.
    EXPECT_FALSE(fs::exists(repo() / ".tolva" / "drops" / "x.bin"));
}

TEST_F(TranscriptControl, CompletionsListTheSessionsRepositoryAndItsFolders) {
    // All files exist before the first completion, since the listing it makes is reused by those
    // that follow.
    fs::create_directories(repo() / "src" / "app");
    files_test::write_file(repo() / "README.md", "r");
    files_test::write_file(repo() / "src" / "app" / "main.cpp", "m");
    files_test::write_file(repo() / "src" / "readme-old.txt", "o");
    files_test::write_file(repo() / ".gitignore", "ignored.txt\n");
    files_test::write_file(repo() / "ignored.txt", "i");

    // The empty query shows the top level only: "src/" stands for all that lies below it, and the
    // ignored file is left out.
    EXPECT_EQ(complete("file", ""), (std::vector<std::string>{"src/", "README.md", ".gitignore"}));
    EXPECT_EQ(complete("file", "read"), (std::vector<std::string>{"README.md", "src/readme-old.txt"}));
    // The folder comes first because its own name starts with the query; main.cpp has it only in
    // its path.
    EXPECT_EQ(complete("file", "app"), (std::vector<std::string>{"src/app/", "src/app/main.cpp"}));

    fs::create_directories(repo() / ".claude" / "commands" / "git");
    files_test::write_file(repo() / ".claude" / "commands" / "git" / "commit.md", "---\ndescription: Commit it\n---\n");
    // Sent without the helper, which always names an agent and drops the details. With no agent
    // given, Claude's commands are listed.
    request({{"type", "complete"}, {"id", "c"}, {"session", session_id}, {"kind", "command"}, {"query", "com"}});
    EXPECT_EQ(next("completions")["items"], json::parse(R"([{"text":"git:commit","detail":"Commit it"}])"));

    // A session without a folder and an unknown kind both get an answer with no items, so the
    // client is not left waiting.
    EXPECT_TRUE(complete("file", "", bare_session_id).empty());
    EXPECT_TRUE(complete("folder", "").empty());
}

TEST(TranscriptDaemon, AChatOfARealSessionFollowsItsTranscriptCompletesAndDrops) {
    tolvad_test::TempDir work;
    const fs::path home = work.path() / "home";
    const fs::path repo = work.path() / "repo";
    const fs::path transcript = work.path() / "agent" / "t.jsonl";
    fs::create_directories(home);
    fs::create_directories(transcript.parent_path());
    files_test::make_repository(repo);
    files_test::write_file(repo / "README.md", "r");
    files_test::write_file(transcript, lines(chain(1, 2)));
    // The daemon is a process of its own here and gets HOME through its environment, so the test's
    // own HOME is left alone.
    tolvad_test::Daemon daemon({"HOME=" + home.string()});
    tolvad_test::ControlClient control(daemon.socket());
    tolvad_test::AttachClient shell(daemon.socket(), tolvad_test::attach_hello("S1", tolvad_test::sh_create(repo)));
    ASSERT_TRUE(shell.attached());
    // Requests naming S1 make sense only once the daemon has announced the session.
    ASSERT_EQ(control.next("created")["session"], "S1");

    // The same request is sent twice. The hook report between them is all that changes, so it
    // alone turns the refusal into a backlog.
    const json open = {{"type", "transcript_open"},
                       {"id", "sub"},
                       {"session", "S1"},
                       {"path", transcript.string()},
                       {"agent", "claude"}};
    control.request(open);
    EXPECT_EQ(control.next("transcript_error")["error"], "not-allowed");

    // The agent's hooks name its folder and transcript.
    {
        // The block closes the hook's connection before the transcript is asked for again.
        tolvad_test::Client hook(daemon.hooks());
        const json event = {{"hook_event_name", "PreToolUse"},
                            {"session_id", "c1"},
                            {"cwd", repo.string()},
                            {"transcript_path", transcript.string()}};
        hook.send(R"({"version":1,"agent":"claude","session":"S1"})"
                  "\n" +
                  event.dump());
        ::shutdown(hook.fd(), SHUT_WR);
        ASSERT_EQ(control.next("hook")["session"], "S1");
    }
    control.request(open);
    const json backlog = control.next("transcript");
    EXPECT_EQ(backlog["kind"], "backlog");
    EXPECT_EQ(texts_of(backlog), (std::vector<std::string>{"t1", "t2"}));
    append_file(transcript, lines(chain(3, 3)));
    const json append = control.next("transcript");
    EXPECT_EQ(append["kind"], "append");
    EXPECT_EQ(texts_of(append), (std::vector<std::string>{"t3"}));

    control.request({{"type", "drop"}, {"id", "d"}, {"session", "S1"}, {"name", "a.txt"}, {"data", "YQ=="}});
    EXPECT_EQ(control.next("dropped")["path"], (repo / ".tolva" / "drops" / "a.txt").string());
    control.request({{"type", "complete"}, {"id", "c"}, {"session", "S1"}, {"kind", "file"}, {"query", "read"}});
    // An item without a description has no "detail" key at all, rather than a null one.
    EXPECT_EQ(control.next("completions")["items"], json::parse(R"([{"text":"README.md"}])"));
}

// One session's project holds what would hold a reader for good: a FIFO and two links to "."
// among its commands, a FIFO for git's index and for the exclude file. Its completions and
// drops are answered or wait alone, and another session's drop and completion are answered
// meanwhile.
TEST(TranscriptDaemon, AHostileProjectHoldsNoOtherSessionsCompletionOrDrop) {
    tolvad_test::TempDir work;
    const fs::path home = work.path() / "home";
    const fs::path hostile = work.path() / "hostile";
    const fs::path plain = work.path() / "plain";
    fs::create_directories(home);
    files_test::make_repository(hostile);
    files_test::make_repository(plain);
    files_test::write_file(plain / "README.md", "r");
    const fs::path commands = hostile / ".claude" / "commands";
    fs::create_directories(commands);
    ASSERT_EQ(::mkfifo((commands / "held.md").c_str(), 0600), 0);
    fs::create_symlink(".", commands / "x");
    fs::create_symlink(".", commands / "y");
    // Index and exclude file have to make way first, as mkfifo fails on an existing name.
    fs::remove(hostile / ".git" / "index");
    ASSERT_EQ(::mkfifo((hostile / ".git" / "index").c_str(), 0600), 0);
    fs::create_directories(hostile / ".git" / "info");
    fs::remove(hostile / ".git" / "info" / "exclude");
    ASSERT_EQ(::mkfifo((hostile / ".git" / "info" / "exclude").c_str(), 0600), 0);

    tolvad_test::Daemon daemon({"HOME=" + home.string()});
    tolvad_test::ControlClient control(daemon.socket());
    // Both sessions start before any flood, so what follows measures completions and drops, not
    // the start of a session.
    ASSERT_TRUE(tolvad_test::start_agent_session(daemon, control, "S1", hostile));
    ASSERT_TRUE(tolvad_test::start_agent_session(daemon, control, "S2", plain));

    // More completions than the daemon's blocking pool has threads, from as many connections as
    // take them without a "busy", and a listing by a git that waits on its index.
    constexpr int connections = 5, hostile_completions = 70;
    std::vector<std::unique_ptr<tolvad_test::ControlClient>> flooders;
    for (int i = 0; i < connections; ++i)
        flooders.push_back(std::make_unique<tolvad_test::ControlClient>(daemon.socket()));
    for (int i = 0; i < hostile_completions; ++i)
        flooders[i % connections]->request({{"type", "complete"},
                                            {"id", "h" + std::to_string(i)},
                                            {"session", "S1"},
                                            {"kind", "command"},
                                            {"query", ""},
                                            {"agent", "claude"}});
    // This listing waits on the index until the test opens the FIFO for writing near the end. It
    // has its own id because its answer comes long after later requests.
    control.request({{"type", "complete"}, {"id", "hung"}, {"session", "S1"}, {"kind", "file"}, {"query", ""}});

    tolvad_test::ControlClient other(daemon.socket());
    other.request({{"type", "drop"}, {"id", "d2"}, {"session", "S2"}, {"name", "a.txt"}, {"data", "YQ=="}});
    // The flood and the hung listing are still outstanding from the test's side, as none of their
    // answers has been read yet.
    const json dropped = other.next("dropped");
    EXPECT_EQ(dropped["path"], (plain / ".tolva" / "drops" / "a.txt").string()) << dropped.dump();
    other.request({{"type", "complete"}, {"id", "c2"}, {"session", "S2"}, {"kind", "file"}, {"query", "read"}});
    EXPECT_EQ(other.next("completions")["items"], json::parse(R"([{"text":"README.md"}])"));

    // Every command completion is answered, each with the FIFO passed over and no path through
    // the links; the listing still waits.
    for (int i = 0; i < hostile_completions; ++i) {
        // Reading in the same rotation as sending takes exactly 14 answers from each connection,
        // whatever order the daemon finished them in.
        const json answer = flooders[i % connections]->next("completions");
        ASSERT_TRUE(answer.is_object()) << i << " answered";
        // The FIFO is offered by its name without a description, since it was never read. A path
        // such as "x:held" would mean that a link had been followed.
        EXPECT_EQ(answer["items"], json::parse(R"([{"text":"held"}])")) << answer.dump();
    }
    // This uses the connection on which the listing still hangs, and the exclude file is a FIFO
    // too. The drop must be stored and answered all the same.
    control.request({{"type", "drop"}, {"id", "d1"}, {"session", "S1"}, {"name", "b.txt"}, {"data", "Yg=="}});
    EXPECT_EQ(control.next("dropped")["path"], (hostile / ".tolva" / "drops" / "b.txt").string());

    // A writer that closes at once lets git read an empty index, which it refuses: the folder
    // is walked instead.
    ::close(::open((hostile / ".git" / "index").c_str(), O_WRONLY | O_CLOEXEC));
    const json listed = control.next("completions");
    EXPECT_EQ(listed["id"], "hung");
    // The three dot-folders are shown but not entered, shortest name first. ".tolva" is there
    // because the drop above created it before the walk began.
    EXPECT_EQ(listed["items"], json::parse(R"([{"text":".git"},{"text":".tolva"},{"text":".claude"}])"));
}

// One project's flood of completions, four with a query of a mebibyte and forty "/" over 2,000
// command files, holds no other project's "@" completion; and the flood is answered in full.
TEST(TranscriptDaemon, AFloodOfCompletionsHoldsNoOtherProjectsCompletion) {
    tolvad_test::TempDir work;
    const fs::path home = work.path() / "home";
    const fs::path flooding = work.path() / "flooding";
    const fs::path plain = work.path() / "plain";
    fs::create_directories(home);
    files_test::make_repository(flooding);
    files_test::make_repository(plain);
    files_test::write_file(plain / "README.md", "r");
    for (int i = 0; i < 3000; ++i) files_test::write_file(flooding / ("file-" + std::to_string(i)), "x");
    // It pads every command file by 4096 bytes, so there is far more on disk than the few lines
    // that hold the description.
    const std::string filler(4096, '#');
    for (int i = 0; i < 2000; ++i)
        files_test::write_file(flooding / ".claude" / "commands" / ("c" + std::to_string(i) + ".md"),
                               "---\ndescription: command " + std::to_string(i) + "\n---\n" + filler);

    tolvad_test::Daemon daemon({"HOME=" + home.string()});
    tolvad_test::ControlClient control(daemon.socket());
    ASSERT_TRUE(tolvad_test::start_agent_session(daemon, control, "S1", flooding));
    ASSERT_TRUE(tolvad_test::start_agent_session(daemon, control, "S2", plain));

    // From as many connections as take the flood without a "busy".
    constexpr int long_queries = 4, command_completions = 40, connections = 4;
    std::vector<std::unique_ptr<tolvad_test::ControlClient>> flooders;
    for (int i = 0; i < connections; ++i)
        flooders.push_back(std::make_unique<tolvad_test::ControlClient>(daemon.socket()));
    // 1 << 20 is 1048576 characters, sent as one query.
    const std::string long_query(1 << 20, 'f');
    for (int i = 0; i < long_queries; ++i)
        flooders[i % connections]->request({{"type", "complete"},
                                            {"id", "q" + std::to_string(i)},
                                            {"session", "S1"},
                                            {"kind", "file"},
                                            {"query", long_query}});
    for (int i = 0; i < command_completions; ++i)
        flooders[i % connections]->request({{"type", "complete"},
                                            {"id", "c" + std::to_string(i)},
                                            {"session", "S1"},
                                            {"kind", "command"},
                                            {"query", ""},
                                            {"agent", "claude"}});

    // A connection of its own for S2, so its answer does not queue behind those of the flood.
    tolvad_test::ControlClient other(daemon.socket());
    other.request({{"type", "complete"}, {"id", "innocent"}, {"session", "S2"}, {"kind", "file"}, {"query", "read"}});
    EXPECT_EQ(other.next("completions")["items"], json::parse(R"([{"text":"README.md"}])"));

    // 44 answers in rotation are 11 per connection, as many as each sent. This stays in step
    // because both counts are multiples of the 4 connections.
    for (int i = 0; i < long_queries + command_completions; ++i) {
        const json answer = flooders[i % connections]->next("completions");
        ASSERT_TRUE(answer.is_object()) << i << " answered";
        const std::string id = answer["id"];
        // Answers on a connection may come in any order, so the id tells which kind of request
        // each one belongs to.
        if (id.starts_with("q")) {
            EXPECT_TRUE(answer["items"].empty()) << "a query longer than a path matches nothing";
            EXPECT_EQ(answer.value("error", ""), "too-large") << answer.dump();
        } else {
            // All 2000 commands match an empty query and 30 are sent. "c0" leads, as the shortest
            // names come first and bytes decide among "c0" to "c9".
            ASSERT_EQ(answer["items"].size(), 30u) << id;
            EXPECT_EQ(answer["items"][0], json::parse(R"({"text":"c0","detail":"command 0"})")) << id;
        }
    }
}
