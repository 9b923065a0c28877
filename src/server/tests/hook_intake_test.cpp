// Hook messages through the daemon's own hooks.sock handling, sent by the real hook program.
#include "daemon_process.h"

#include "base/base64.h"
#include "server/daemon/answer_keys.h"
#include "server/daemon/connection.h"
#include "server/hooks/conversation.h"
#include "server/hooks/hook_intake.h"
#include "server/daemon/registry.h"
#include "server/daemon/run.h"
#include "server/protocol/bounds.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace server;
using namespace std::chrono_literals;

namespace {

// Serves as the registry key, as the session in message headers and as TOLVA_SESSION_ID for the
// hook program. All three must agree or the message finds no session.
constexpr const char* session_id = "0A1B2C3D-4E5F-6789-ABCD-EF0123456789";
using Event = protocol::ControlEvent;

// Gives each test a fresh ServerState holding one registered session. Messages reach it in one of
// two ways: listen() with run_agent() goes through the socket and the real hook program, and
// handle() calls the intake directly on the test's thread. Results are read from event
// subscriptions, from replay() or from the registry entry itself.
class HookIntake : public ::testing::Test {
protected:
    HookIntake() {
        auto upgrades = runtime::unbounded_channel<UpgradeRequest>(runtime.executor());
        state = std::make_shared<ServerState>(runtime.executor(), dir.path(), hooks_path().string(), std::nullopt,
                                              std::move(upgrades.sender));
        add_session(session_id);
    }
    // The accept loop has no exit of its own, so it is aborted before the runtime that drives it
    // is shut down. Tests that never called listen() abort a default-constructed handle here.
    ~HookIntake() override {
        acceptor.abort();
        runtime.shutdown();
    }

    std::filesystem::path hooks_path() const { return dir.path() / "hooks.sock"; }

    void add_session(const std::string& id) {
        SessionEntry entry;
        entry.id = id;
        // Only the sender is kept. The receiver goes away with the temporary channel, so no
        // session task reads commands sent to this entry.
        entry.requests = runtime::unbounded_channel<session::SessionCommand>(runtime.executor()).sender;
        Lock lock(state->registry_mutex);
        state->registry.sessions.emplace(id, std::move(entry));
    }

    // The daemon's accept loop for hooks.sock, as the main loop runs it.
    void listen() {
        // The socket is bound here, before the loop is spawned, so an agent started straight after
        // listen() finds it even if the loop has not run yet.
        auto listener = bind_listener(runtime.executor(), hooks_path());
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_TRUE(listener.has_value());
        acceptor = runtime::spawn(runtime.executor(), accept(state, std::move(*listener)));
    }
    // The state and listener are taken by value because a coroutine copies its parameters into its
    // frame, where they outlive the call to listen().
    static runtime::Task<void> accept(std::shared_ptr<ServerState> state, UnixListener listener) {
        for (;;) {
            auto socket = co_await listener.async_accept(runtime::use_awaitable);
            // Every connection gets a task of its own, so the loop can go back to accepting while
            // earlier connections are still being served.
            runtime::spawn(state->executor,
                           serve_hook_connection(state, std::move(socket), *state->hook_accepts.enter()));
        }
    }

    // A fake agent: a shell script that pipes its event into the hook program.
    void run_agent(const std::string& agent, const std::string& payload) {
        // The payload travels in an environment variable, so the shell does not interpret its
        // quotes or brackets, and printf with %s adds no line feed. The agent name is part of the
        // script text and must be a plain word. CLAUDE_PID is set empty, in line with the expected
        // header of the first test, which has no pid.
        tolvad_test::Process script({"-c", "printf '%s' \"$EVENT\" | \"$HOOK\" " + agent},
                                    {"EVENT=" + payload, "HOOK=" TOLVA_BUILD_DIR "/libexec/tolva/tolva-hook",
                                     "TOLVA_SOCKET=" + hooks_path().string(),
                                     std::string("TOLVA_SESSION_ID=") + session_id,
                                     "CLAUDE_PID=", "CURSOR_VERSION=", "GROK_HOOK_EVENT=", "DEVIN_PROJECT_DIR="},
                                    "/bin/sh");
        auto finished = script.wait();
        ASSERT_TRUE(finished.has_value());
        // The exit status of a pipeline is that of its last command, so this checks the hook
        // program and not printf.
        ASSERT_EQ(finished->status, 0);
    }

    // The next event of a subscription, waiting a generous while for it.
    static std::optional<Event> next(runtime::Subscription<Event>& subscription,
                                     std::chrono::milliseconds limit = 120s) {
        // Polls until the limit on the steady clock, which changes to the wall clock do not
        // affect. An empty result means that the time ran out.
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            auto received = subscription.try_receive();
            // Any other kind, not just empty, keeps the loop going until the deadline.
            if (received.kind == runtime::Received<Event>::Kind::value) return *received.value;
            std::this_thread::sleep_for(2ms);
        }
        return std::nullopt;
    }

    // What a control connection opened now is replayed.
    std::vector<Event> replay() {
        // The lock is held for the whole walk, so no message can change the registry while its
        // records are turned into events.
        Lock lock(state->registry_mutex);
        std::vector<Event> events;
        const auto hold = std::make_shared<ReplayHold>(state->output_budget);
        // The loop binds to a member of the temporary snapshot, which keeps the whole snapshot
        // alive until the loop ends. Records for which replay_event gives nothing are left out.
        for (const auto& [session, records] : take_snapshot(state->registry, false, hold).records)
            for (const auto& record : records)
                if (auto event = replay_event(session, *record)) events.push_back(std::move(*event));
        return events;
    }

    // Returns the live entry without taking registry_mutex. That works because the tests using it
    // never call listen(), so nothing else touches the registry meanwhile.
    SessionEntry& entry() { return state->registry.sessions.at(session_id); }

    // The pid is spliced in as a bare JSON number, and an empty string leaves the member out. The
    // effects are visible once this returns, so callers can use try_receive() without waiting.
    void handle(const std::string& payload, const std::string& agent = "claude", const std::string& pid = "") {
        std::string header = R"({"version":1,"agent":")" + agent + R"(","session":")" + session_id + "\"" +
                             (pid.empty() ? "" : ",\"pid\":" + pid) + "}";
        hooks::handle_message(*state, session_id, header + "\n" + payload);
    }

    // Members are destroyed in reverse order: the state goes before the runtime whose executor it
    // uses, and the directory with the socket goes last.
    tolvad_test::TempDir dir;
    runtime::Runtime runtime{2, 2};
    std::shared_ptr<ServerState> state;
    runtime::TaskHandle acceptor;
};

TEST_F(HookIntake, EveryControlConnectionGetsTheExactMessageAndLaterOnesTheReplay) {
    listen();
    // Both subscriptions must exist before the agent runs, since they receive the live event. A
    // connection opened later is covered by replay() below.
    auto first = state->events.subscribe(runtime.executor());
    auto second = state->events.subscribe(runtime.executor());
    std::string payload = R"({"hook_event_name":"UserPromptSubmit","session_id":"c1","prompt":"fix it"})";
    run_agent("claude", payload);
    // This is the header the hook program is expected to write, byte for byte: member order and
    // spacing matter because the decoded data is compared as text.
    std::string message = std::string(R"({"version":1,"agent":"claude","session":")") + session_id + "\"}\n" + payload;
    for (auto* subscription : {&first, &second}) {
        auto event = next(*subscription);
        ASSERT_TRUE(event.has_value());
        auto* hook = std::get_if<Event::Hook>(&event->value);
        ASSERT_NE(hook, nullptr);
        EXPECT_EQ(hook->session, session_id);
        EXPECT_EQ(base::base64_decode(hook->data), message);
        EXPECT_TRUE(hook->at.has_value());
    }
    auto replayed = replay();
    ASSERT_EQ(replayed.size(), 1u);
    auto* hook = std::get_if<Event::Hook>(&replayed[0].value);
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(base::base64_decode(hook->data), message);
}

TEST_F(HookIntake, HostileMessagesNeitherCrashNorStopTheNextOne) {
    listen();
    auto events = state->events.subscribe(runtime.executor());
    // Linux limits a single environment string to 128 KiB, so 100,000 brackets still fit into
    // EVENT. The closing quote opens a string that never ends.
    run_agent("claude", std::string(100'000, '[') + "\"");
    run_agent("claude", R"({"hook_event_name":"Stop","session_id":"c1"})");
    // Both messages are forwarded, the unreadable one included, so two hook events must arrive.
    for (int i = 0; i < 2; ++i) {
        auto event = next(events);
        ASSERT_TRUE(event.has_value()) << i;
        EXPECT_TRUE(std::holds_alternative<Event::Hook>(event->value));
    }
}

TEST_F(HookIntake, UnknownSessionsGetNothing) {
    auto events = state->events.subscribe(runtime.executor());
    hooks::handle_message(*state, "not-a-session",
                          R"({"agent":"claude","session":"x"})"
                          "\n{}");
    // No wait is needed because the call above has already returned: a message for an unregistered
    // session is not even forwarded.
    EXPECT_EQ(events.try_receive().kind, runtime::Received<Event>::Kind::empty);
}

TEST_F(HookIntake, AMessageNotTakenInIsForwardedButChangesNothing) {
    auto events = state->events.subscribe(runtime.executor());
    // The pid of the test process itself belongs to a process that is surely running while the
    // next message is handled.
    handle(R"({"hook_event_name":"SessionStart","session_id":"c1","cwd":"/work/a"})", "claude",
           std::to_string(getpid()));
    // Another pid and another conversation for the same session: subscribers still see the
    // message, but the log, directory and conversation stay with the first one.
    handle(R"({"hook_event_name":"SessionStart","session_id":"c2","cwd":"/work/b"})", "claude", "999999");
    int forwarded = 0;
    while (events.try_receive().kind == runtime::Received<Event>::Kind::value) ++forwarded;
    EXPECT_EQ(forwarded, 2);
    EXPECT_EQ(entry().hook.log.records().size(), 1u);
    EXPECT_EQ(entry().agent_directory, "/work/a");
    EXPECT_EQ(entry().agent->conversation, "c1");
}

TEST_F(HookIntake, TakesAbsoluteWorkingDirectoriesAndTranscriptPaths) {
    handle(R"({"hook_event_name":"PreToolUse","cwd":"/srv/p","transcript_path":"/t/one.jsonl"})");
    // Each member is judged alone: the relative folder is ignored while the transcript path beside
    // it is still recorded. The empty folder in the next message does not clear the earlier one
    // either.
    handle(R"({"hook_event_name":"PreToolUse","cwd":"relative/p","transcript_path":"/t/two.jsonl"})");
    handle(R"({"hook_event_name":"PreToolUse","cwd":""})");
    EXPECT_EQ(entry().agent_directory, "/srv/p");
    EXPECT_EQ(entry().hook.transcript_paths, (server::runtime::Queue<std::string>{"/t/one.jsonl", "/t/two.jsonl"}));
}

// A path, folder or conversation id is taken up to the length a path can be, and passed over
// past it: a program cannot make the daemon keep its texts of any length.
TEST_F(HookIntake, PathsFoldersAndConversationIdsPastAPathsLengthArePassedOver) {
    const std::size_t limit = hooks::path_limit;
    // The leading slash counts towards the length, so the result has exactly the requested number
    // of bytes.
    auto path_of = [](std::size_t bytes) { return "/" + std::string(bytes - 1, 'p'); };
    const struct {
        const char* name;
        std::size_t bytes;
        // With the limit itself taken and one byte more refused, the bound is inclusive. The last
        // case is 8 MiB, or 8,388,608 bytes.
        bool taken;
    } cases[] = {{"at the limit", limit, true}, {"past it", limit + 1, false}, {"far past it", 8u << 20, false}};
    for (const auto& [name, bytes, taken] : cases) {
        SCOPED_TRACE(name);
        // Without these resets, the values taken in the first case would still be there and make
        // the refused ones look taken.
        entry().hook.transcript_paths.clear();
        entry().agent_directory.reset();
        entry().agent.reset();
        entry().hook.reporting.reset();
        const std::string text = path_of(bytes);
        const nlohmann::json payload = {
            {"hook_event_name", "SessionStart"}, {"session_id", text}, {"cwd", text}, {"transcript_path", text}};
        handle(payload.dump());
        EXPECT_EQ(entry().hook.transcript_paths.size(), taken ? 1u : 0u);
        EXPECT_EQ(entry().agent_directory.has_value(), taken);
        EXPECT_EQ(entry().agent.has_value(), taken);
        if (entry().agent) {
            EXPECT_EQ(entry().agent->transcript_path, text);
        }
        // An unset reporting counts as not taken, and the check before && keeps conversation from
        // being read through it.
        EXPECT_EQ(entry().hook.reporting && entry().hook.reporting->conversation, taken);
    }
}

TEST_F(HookIntake, ConversationTitlesFollowTurnBoundaries) {
    auto transcript = dir.path() / "c.jsonl";
    // The temporary stream closes at the end of the statement, so the line is on disk before the
    // first message is handled.
    std::ofstream(transcript) << R"({"type":"ai-title","aiTitle":"First title"})"
                                 "\n";
    auto events = state->events.subscribe(runtime.executor());
    // Empties the queue and keeps only the titles, so each expectation covers what was sent since
    // the previous call.
    auto titles = [&] {
        std::vector<std::string> found;
        while (true) {
            auto received = events.try_receive();
            if (received.kind != runtime::Received<Event>::Kind::value) return found;
            if (auto* title = std::get_if<Event::AgentTitle>(&received.value->value)) found.push_back(title->title);
        }
    };
    // A fragment of an object without braces; each message adds its event name in front and the
    // closing brace behind.
    std::string base = R"("session_id":"c1","transcript_path":")" + transcript.string() + "\"";
    handle(R"({"hook_event_name":"SessionStart",)" + base + "}");
    EXPECT_EQ(titles(), (std::vector<std::string>{"First title"}));

    std::ofstream(transcript, std::ios::app) << R"({"type":"ai-title","aiTitle":"Second title"})"
                                                "\n";
    handle(R"({"hook_event_name":"PreToolUse",)" + base + "}");
    // The new title is already in the transcript, but a tool call in the middle of a turn does not
    // announce it. The Stop that follows does.
    EXPECT_EQ(titles(), std::vector<std::string>{});
    handle(R"({"hook_event_name":"Stop",)" + base + "}");
    EXPECT_EQ(titles(), (std::vector<std::string>{"Second title"}));

    // A title carried by the message wins and stays when later messages carry none.
    handle(R"({"hook_event_name":"PreToolUse","session_title":"  Named  ",)" + base + "}");
    // The spaces around the title are trimmed, and the transcript's "Second title" no longer
    // applies.
    EXPECT_EQ(titles(), (std::vector<std::string>{"Named"}));
    handle(R"({"hook_event_name":"PreToolUse",)" + base + "}");
    EXPECT_EQ(entry().agent->session_title, "Named");
}

// The application sends an agent's title back in its layout: the daemon sends none longer
// than a layout's name may be, nor a conversation id longer than an id.
TEST_F(HookIntake, AnAgentsTitleAndConversationAreCutToWhatALayoutTakesBack) {
    auto events = state->events.subscribe(runtime.executor());
    std::string title;
    // Each character takes three bytes in UTF-8, which makes a title of 3000 bytes.
    for (int i = 0; i < 1000; ++i) title += "题";
    const nlohmann::json payload = {
        {"hook_event_name", "SessionStart"}, {"session_id", std::string(1000, 'c')}, {"session_title", title}};
    handle(payload.dump());
    std::optional<Event::AgentTitle> sent;
    // Runs until the queue is empty and keeps the last title event, passing over the other kinds.
    for (auto received = events.try_receive(); received.value; received = events.try_receive())
        if (auto* agent_title = std::get_if<Event::AgentTitle>(&received.value->value)) sent = *agent_title;
    ASSERT_TRUE(sent.has_value());
    EXPECT_LE(sent->title.size(), protocol::bounds::name.bytes);
    // The ellipsis is part of the measured title, so its three bytes have to fit within the bound
    // as well.
    EXPECT_TRUE(sent->title.ends_with("…"));
    EXPECT_LE(sent->conversation.size(), protocol::bounds::id.bytes);
}

TEST_F(HookIntake, NotificationsAreStampedAndNotRepeated) {
    auto notifications = state->notifications.channel.subscribe(runtime.executor());
    handle(R"({"hook_event_name":"Stop","last_assistant_message":"Done"})");
    // Same session and same kind directly after the first. The different text does not make it a
    // new notification, so only "Done" is delivered.
    handle(R"({"hook_event_name":"Stop","last_assistant_message":"Done again"})");
    auto received = notifications.try_receive();
    ASSERT_EQ(received.kind, runtime::Received<hooks::AgentNotification>::Kind::value);
    EXPECT_EQ(received.value->kind, "finished");
    EXPECT_EQ(received.value->detail, "Done");
    EXPECT_TRUE(received.value->at.has_value());
    EXPECT_EQ(notifications.try_receive().kind, runtime::Received<hooks::AgentNotification>::Kind::empty);
}

TEST_F(HookIntake, HandOffEntriesRebuildTheHistory) {
    std::string message = R"({"agent":"claude","session":"S"})"
                          "\n"
                          R"({"hook_event_name":"SessionStart","transcript_path":"/t/x.jsonl"})";
    std::string recorded = R"({"type":"signal","session":"S","progress":true})";
    HookState restored;
    // Times are matched to entries by position: the signal has none, the start message has 42, and
    // the third entry lies past the end of the shorter list. Recorded signals are plain JSON,
    // while hook messages are base64.
    hooks::restore_hook_state(restored, {recorded, base::base64_encode(message), "not base64!"}, {std::nullopt, 42});
    // The start record clears what came before it; the broken entry is kept as it is.
    ASSERT_EQ(restored.log.records().size(), 2u);
    // The start message has moved from index 1 to index 0, and its time moved with it.
    EXPECT_EQ(restored.log.records()[0]->time, 42u);
    EXPECT_EQ(base::base64_decode(restored.log.records()[0]->payload), message);
    EXPECT_EQ(restored.log.records()[1]->payload, "not base64!");
    EXPECT_EQ(restored.transcript_paths, server::runtime::Queue<std::string>{"/t/x.jsonl"});
}

}  // namespace

TEST_F(HookIntake, TheFirstAnswerKeySinceTheLastHookMessageIsSignalledOnce) {
    // Drains the queue and collects the keys of the signal events, skipping hook events. A signal
    // without a key would show up as "?" and fail the comparison.
    auto signals = [&](runtime::Subscription<Event>& events) {
        std::vector<std::string> keys;
        while (true) {
            auto received = events.try_receive();
            if (received.kind != runtime::Received<Event>::Kind::value) return keys;
            if (auto* signal = std::get_if<Event::Signal>(&received.value->value))
                keys.push_back(signal->key.value_or("?"));
        }
    };
    // What counts as an answer depends on the agent. For codex the first y is signalled and the
    // later y and n are not. For claude, y and escape pass unnoticed, 2 is signalled, and the
    // return after it is not. For gemini, escape is signalled once and still leaves room for one
    // space, after which 1 is ignored.
    struct Case {
        std::string agent;
        std::vector<std::string> typed;
        std::vector<std::string> signalled;
    } cases[] = {
        {"codex", {"y", "y", "n"}, {"y"}},
        {"claude", {"y", "\x1b", "2", "\r"}, {"2"}},
        {"", {"\r"}, {"\r"}},
        {"gemini", {"\x1b", "\x1b", " ", " ", "1"}, {"\x1b", " "}},
        {"codex", {"\x1b", "é", "0"}, {}},
    };
    for (const auto& c : cases) {
        // A hook message starts a new waiting period; without it, the answer from the previous
        // case would silence this one.
        handle(R"({"hook_event_name":"Notification"})");
        // Set after the message, so that the keys are judged by the agent of this case and not by
        // the claude header that handle() writes.
        if (c.agent.empty())
            entry().agent.reset();
        else
            entry().agent = AgentIdentity{c.agent, "c1", std::nullopt, std::nullopt};
        auto events = state->events.subscribe(runtime.executor());
        for (const auto& key : c.typed) session::note_user_answer(*state, session_id, key);
        EXPECT_EQ(signals(events), c.signalled) << c.agent;
    }

    // A hook message opens the next waiting period; the signal is in the session's history.
    auto events = state->events.subscribe(runtime.executor());
    entry().agent = AgentIdentity{"codex", "c1", std::nullopt, std::nullopt};
    handle(R"({"hook_event_name":"Notification"})");
    // The message above names claude in its header, so codex is put in place again before the key
    // is typed.
    entry().agent = AgentIdentity{"codex", "c1", std::nullopt, std::nullopt};
    session::note_user_answer(*state, session_id, "y");
    // A key for an unregistered session is ignored, so the expected list still has a single entry.
    session::note_user_answer(*state, "no-such-session", "y");
    EXPECT_EQ(signals(events), std::vector<std::string>{"y"});
    auto replayed = replay();
    ASSERT_FALSE(replayed.empty());
    // The signal was recorded after the hook message, so it comes last when the history is
    // replayed.
    EXPECT_TRUE(std::holds_alternative<Event::Signal>(replayed.back().value));
}
