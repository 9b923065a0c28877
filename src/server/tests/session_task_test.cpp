/*
 * Runs a real session whose shell is a script written by the test, and checks it from two sides:
 * the reports that reach the host and the output that reaches attached clients. The test thread
 * sends requests through the session's sender, while the runtime's threads drive the session and
 * call RecordingHost, whose list of lines is shared under a mutex. Answers to attach and key
 * requests come back over oneshot channels that the fixture blocks on. A test starts a session,
 * attaches a client, waits for output that proves the script has reached a known point, and only
 * then sends the request under test. Waiting on a client uses up its output, so the order of those
 * waits matters.
 */
#include "server/session/session.h"

#include "TestSupport/Waiting.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <thread>

namespace server::session {
namespace {

using namespace std::chrono_literals;
using namespace boost::asio::experimental::awaitable_operators;

// Records what the session reports, for the test thread to wait on.
class RecordingHost : public SessionHost {
public:
    // A cleared title and an empty one both become "title " with nothing after it, so a test can't
    // tell them apart.
    void title_changed(const std::string&, std::optional<std::string> title) override {
        add("title " + title.value_or(""));
    }
    void directory_changed(const std::string&, std::string path) override { add("directory " + path); }
    void foreground_changed(const std::string&, std::optional<std::int32_t>,
                            std::optional<protocol::ProcessInfo>) override {}
    void driver_changed(const std::string&, std::optional<std::string> device, bool kept) override {
        add("driver " + device.value_or("none") + (kept ? " kept" : ""));
    }
    void progress_changed(const std::string&, bool active) override { add(active ? "progress on" : "progress off"); }
    void session_ended(const std::string&, std::optional<std::int32_t> status) override {
        add("ended " + (status ? std::to_string(*status) : std::string("none")));
    }
    void prompt_answered(const std::string& id, std::optional<std::string> error) override {
        add("prompted " + id + " " + error.value_or("ok"));
    }
    void key_typed(const std::string&, const std::string&) override {}
    bool keep_phone_size() override { return keep_size; }
    server::runtime::OutputBudget& output_budget() override { return *budget_; }

    // Waits until some report equals `line`.
    bool saw(const std::string& line, std::chrono::milliseconds limit = Testing::patience) {
        std::unique_lock lock(mutex);
        // The predicate looks through everything recorded so far before it sleeps, so a report
        // that arrived before the call still counts. Lines are never removed: waiting for the same
        // text twice succeeds at once the second time. A timeout gives false.
        return changed.wait_for(lock, limit,
                                [&] { return std::find(lines.begin(), lines.end(), line) != lines.end(); });
    }

    // The directory reports so far, in order.
    std::vector<std::string> directories() {
        std::lock_guard lock(mutex);
        std::vector<std::string> found;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                     [](const std::string& line) { return line.starts_with("directory "); });
        return found;
    }

    // Atomic because the test thread sets it while the session may read it through keep_phone_size
    // on a runtime thread.
    std::atomic<bool> keep_size = false;

private:
    std::shared_ptr<server::runtime::OutputBudget> budget_ = server::runtime::OutputBudget::make();
    void add(std::string line) {
        std::lock_guard lock(mutex);
        lines.push_back(std::move(line));
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;
};

void no_op(int) {}

class SessionTask : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        struct sigaction action{};
        action.sa_handler = no_op;
        // By default SIGUSR2 ends the process; even an empty handler prevents that. The flags are
        // zero, so SA_RESTART is off and a blocking call that the signal interrupts can return
        // EINTR instead of resuming.
        sigaction(SIGUSR2, &action, nullptr);
    }

    // The session's "shell" is a script written for the test.
    SessionSender start(const std::string& script, std::optional<std::string> startup = std::nullopt) {
        protocol::CreateSession request{.cwd = "/", .env = {{"PATH", "/usr/bin:/bin"}}, .startup = std::move(startup)};
        // The process id keeps test processes that run side by side apart, and the counter keeps
        // the scripts of one test apart. The counter has already moved on when the session is
        // named: the first script ends in "-0.sh" and its session is "S1".
        const std::string path = ::testing::TempDir() + "tolva-session-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(counter++) + ".sh";
        {
            FILE* file = std::fopen(path.c_str(), "w");
            std::fputs(script.c_str(), file);
            // The file must be closed before spawn: closing flushes the buffered text, and Linux
            // refuses to execute a file that is still open for writing.
            std::fclose(file);
            ::chmod(path.c_str(), 0700);
        }
        scripts.push_back(path);
        request.env["TOLVA_SHELL"] = path;
        auto sender = spawn("S" + std::to_string(counter), request, 80, 24, "/nonexistent/hooks.sock", host,
                            runtime.executor(), timings);
        EXPECT_TRUE(sender) << (sender ? "" : sender.error().text());
        return std::move(sender->requests);
    }

    void TearDown() override {
        for (const auto& path : scripts) std::remove(path.c_str());
    }

    // Only base has a request type of its own. claim and watcher both go out as AttachClaim, and
    // what sets them apart is the device: the tests name one for a claim and leave it out for a
    // watcher.
    enum class As { base, claim, watcher };

    AttachAnswer attach(SessionSender& session, As as = As::base, std::optional<std::string> device = std::nullopt,
                        Size size = {80, 24}) {
        auto reply = runtime::oneshot_channel<AttachAnswer>(runtime.executor());
        if (as != As::base)
            session.try_send(AttachClaim{std::move(reply.sender), size, device});
        else
            session.try_send(AttachBase{size, std::move(reply.sender)});
        // The coroutine reads its captures through the lambda object, a temporary that lives until
        // the end of this statement. That is long enough because block_on returns only when the
        // coroutine is done.
        auto answer = runtime.block_on(
            [&]() -> runtime::Task<std::optional<AttachAnswer>> { co_return co_await reply.receiver.receive(); }());
        EXPECT_TRUE(answer);
        return std::move(*answer);
    }

    // The screen a client was given and its output, until they hold `text`.
    bool client_sees(AttachAnswer& client, const std::string& text, std::optional<std::int32_t>* exit = nullptr) {
        // Each call starts with an empty buffer and takes messages off the client's channel, so
        // text used up by one call is not found by the next. Messages after the match stay queued
        // for later calls.
        return runtime.block_on([&]() -> runtime::Task<bool> {
            auto watch = [&]() -> runtime::Task<bool> {
                std::string seen;
                while (auto message = co_await client.output.receive()) {
                    // Output is joined before searching because the text may be split over several
                    // messages.
                    if (auto* output = std::get_if<ClientOutput>(&*message)) seen += *output->bytes;
                    // The status is stored even though the call then returns false, so a caller
                    // can wait for text that never comes just to collect it.
                    if (auto* ended = std::get_if<ClientExit>(&*message); ended && exit) *exit = ended->status;
                    if (seen.find(text) != std::string::npos) co_return true;
                    if (std::holds_alternative<ClientExit>(*message)) co_return false;
                }
                co_return false;
            };
            // Whichever side finishes first cancels the other. Index 0 means the watch ended, by
            // match, exit or closed channel; index 1 means the time ran out, and the index test
            // then keeps std::get<0> from throwing.
            auto outcome = co_await (watch() || runtime::sleep_for(20s));
            co_return outcome.index() == 0 && std::get<0>(outcome);
        }());
    }

    // Gives nullopt when the keys were accepted, otherwise the reason for the refusal. The channel
    // adds an outer optional, empty when no answer came, which is turned into "dropped".
    std::optional<std::string> keys(SessionSender& session, std::vector<Key> keys, std::vector<std::string> screen = {},
                                    std::optional<std::int32_t> expect = std::nullopt) {
        auto reply = runtime::oneshot_channel<std::optional<std::string>>(runtime.executor());
        session.try_send(Keys{std::move(reply.sender), std::move(keys), std::move(screen), expect});
        auto answer = runtime.block_on([&]() -> runtime::Task<std::optional<std::optional<std::string>>> {
            co_return co_await reply.receiver.receive();
        }());
        EXPECT_TRUE(answer);
        return answer ? *answer : std::optional<std::string>("dropped");
    }

    runtime::Runtime runtime{2, 2};
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    // Short delays keep the tests quick. start hands these to spawn, so a test that needs other
    // values must set them before it calls start.
    SessionTimings timings{.kill_after_hangup = 300ms, .settle = 100ms};
    std::vector<std::string> scripts;
    int counter = 0;
};

TEST_F(SessionTask, ExitStatusReachesTheServerAndTheClients) {
    auto session = start("#!/bin/sh\nread line\necho \"got $line\"\nexit 3\n");
    auto client = attach(session);
    session.try_send(Input{client.client, "hi\r"});
    std::optional<std::int32_t> status;
    // The terminal may echo the typed "hi" by itself; "got hi" can only come from the script after
    // its read returned.
    EXPECT_TRUE(client_sees(client, "got hi"));
    // "never" is not printed, so this call drains the channel up to the exit message and picks up
    // the status.
    EXPECT_FALSE(client_sees(client, "never", &status));
    EXPECT_EQ(status, 3);
    EXPECT_TRUE(host->saw("ended 3"));
}

TEST_F(SessionTask, StartupCommandIsTypedOnceTheShellReportsItsDirectory) {
    // The shell's printf turns %% into %, so the report carries /tmp/a%20b, which decodes to
    // "/tmp/a b". The last read keeps the script alive until Close.
    auto session = start(
        "#!/bin/sh\nprintf '\\033]7;file://host/tmp/a%%20b\\007'\nread line\necho \"got $line\"\nread more\n", "hello");
    auto client = attach(session);
    EXPECT_TRUE(client_sees(client, "got hello"));
    EXPECT_TRUE(host->saw("directory /tmp/a b"));
    session.try_send(Close{});
}

// A report whose path decodes to control characters names no directory; the next plain one does.
// The title set after the bad report tells when the session has looked at it.
TEST_F(SessionTask, AReportedDirectoryHoldingControlCharactersIsRefused) {
    // After printf the first path ends in %1B%5D52%3Bc%3Bx%07. As sent it is plain text; the
    // escape and bell characters appear only once the percent codes are decoded, so the check has
    // to look at the decoded path.
    auto session =
        start("#!/bin/sh\nprintf '\\033]7;file://host/tmp/repo%%1B%%5D52%%3Bc%%3Bx%%07\\007\\033]2;seen\\007'\n"
              "read line\nprintf '\\033]7;file://host/tmp/ok\\007'\nread more\n");
    auto client = attach(session);
    ASSERT_TRUE(host->saw("title seen"));
    session.try_send(Input{client.client, "go\r"});
    EXPECT_TRUE(host->saw("directory /tmp/ok"));
    // Comparing the whole list shows that the first path was not reported under any spelling.
    EXPECT_EQ(host->directories(), std::vector<std::string>{"directory /tmp/ok"});
    session.try_send(Close{});
}

TEST_F(SessionTask, CloseKillsAChildThatIgnoresHangUp) {
    auto session = start("#!/bin/sh\ntrap '' HUP\necho ready\nwhile :; do sleep 1; done\n");
    auto client = attach(session);
    // "ready" is printed after the trap is set. Closing earlier could let the hang-up itself end
    // the shell, and the kill would go untested.
    ASSERT_TRUE(client_sees(client, "ready"));
    session.try_send(Close{});
    // 137 is 128 + 9, the shell convention for a process ended by SIGKILL.
    EXPECT_TRUE(host->saw("ended 137"));
}

TEST_F(SessionTask, SecondClientGetsTheScreenThenLiveOutput) {
    auto session = start("#!/bin/sh\necho first screen\nread line\necho \"live $line\"\nread more\n");
    auto base = attach(session);
    ASSERT_TRUE(client_sees(base, "first screen"));
    // The text was printed before this client attached, so it can only come from the screen it is
    // handed; "live x" below then has to arrive as new output.
    auto watcher = attach(session, As::watcher);
    EXPECT_TRUE(client_sees(watcher, "first screen"));
    session.try_send(Input{base.client, "x\r"});
    EXPECT_TRUE(client_sees(watcher, "live x"));
    session.try_send(Close{});
}

// A screen captured for attaching clients counts in the daemon's output budget: an idle session
// keeps none once the clients took their replay.
TEST_F(SessionTask, AnIdleSessionLetsGoOfTheScreenItsClientsWereGiven) {
    auto session = start("#!/bin/sh\necho first screen\nread line\n");
    auto base = attach(session);
    ASSERT_TRUE(client_sees(base, "first screen"));
    auto watcher = attach(session, As::watcher);
    ASSERT_TRUE(client_sees(watcher, "first screen"));
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // The budget is released on the session's side some time after the client has read its replay,
    // so the test polls rather than checking once.
    while (host->output_budget().used() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(host->output_budget().used(), 0u);
    session.try_send(Close{});
}

TEST_F(SessionTask, SizeFollowsTheLastClaimThenTheBaseSize) {
    auto session = start("#!/bin/sh\nwhile read line; do stty size; done\n");
    // Sizes here are columns then rows, but stty prints rows first: {40, 20} shows as "20 40" and
    // {100, 30} as "30 100".
    auto base = attach(session, As::base, std::nullopt, {100, 30});
    auto phone = attach(session, As::claim, std::string("phone"), {40, 20});
    EXPECT_EQ(phone.cols, 40);
    EXPECT_TRUE(host->saw("driver phone"));
    session.try_send(Input{base.client, "\r"});
    EXPECT_TRUE(client_sees(base, "20 40"));
    session.try_send(Detach{phone.client});
    EXPECT_TRUE(host->saw("driver none"));
    session.try_send(Input{base.client, "\r"});
    EXPECT_TRUE(client_sees(base, "30 100"));
    session.try_send(Close{});
}

TEST_F(SessionTask, KeptPhoneSizeStaysUntilTheBaseClientTypes) {
    host->keep_size = true;
    auto session = start("#!/bin/sh\nwhile read line; do stty size; done\n");
    auto base = attach(session, As::base, std::nullopt, {100, 30});
    auto phone = attach(session, As::claim, std::string("phone"), {40, 20});
    session.try_send(Detach{phone.client});
    EXPECT_TRUE(host->saw("driver phone kept"));
    // One key press does two jobs: it gives the size back to the base client and makes the script
    // run stty. Seeing "30 100" therefore means the resize took effect before the script measured.
    session.try_send(Input{base.client, "\r"});
    EXPECT_TRUE(client_sees(base, "30 100"));
    EXPECT_TRUE(host->saw("driver none"));
    session.try_send(Close{});
}

TEST_F(SessionTask, PromptRefusals) {
    auto session = start("#!/bin/sh\necho ready\nwhile read line; do echo \"line $line\"; done\n");
    auto client = attach(session);
    ASSERT_TRUE(client_sees(client, "ready"));
    session.try_send(Prompt{"1", "", false, std::nullopt});
    EXPECT_TRUE(host->saw("prompted 1 empty"));
    // The script has not switched on bracketed paste, so a text with a line feed is refused.
    session.try_send(Prompt{"2", "two\nlines", false, std::nullopt});
    EXPECT_TRUE(host->saw("prompted 2 not-bracketed"));
    session.try_send(Prompt{"3", "x", false, 999999});
    EXPECT_TRUE(host->saw("prompted 3 foreground-changed"));
    session.try_send(Prompt{"4", "typed", true, std::nullopt});
    EXPECT_TRUE(host->saw("prompted 4 ok"));
    EXPECT_TRUE(client_sees(client, "line typed"));
    session.try_send(Close{});
}

TEST_F(SessionTask, BracketedPromptMayHoldLines) {
    // The sequence that switches on bracketed paste precedes "ready" in the same output, so the
    // prompt is sent only after the mode was requested.
    auto session = start("#!/bin/sh\nprintf '\\033[?2004hready\\n'\nread a\nread b\necho \"got $a|$b\"\nread c\n");
    auto client = attach(session);
    ASSERT_TRUE(client_sees(client, "ready"));
    session.try_send(Prompt{"1", "one\ntwo", true, std::nullopt});
    EXPECT_TRUE(host->saw("prompted 1 ok"));
    // "got" is printed after both reads return, so the text's own line feed ended one line and the
    // submission ended the other.
    EXPECT_TRUE(client_sees(client, "got"));
    session.try_send(Close{});
}

TEST_F(SessionTask, KeysCheckTheScreenAndRunInOrder) {
    auto session =
        start("#!/bin/sh\necho 'Do you trust   this folder?'\nwhile read line; do echo \"key $line\"; done\n");
    auto client = attach(session);
    ASSERT_TRUE(client_sees(client, "trust"));
    EXPECT_EQ(keys(session, {}), "empty");
    EXPECT_EQ(keys(session, {Key{Key::Kind::Char, 'y'}}, {"not on screen"}), "screen-changed");
    // Both conditions fail here, since 999999 is not on the screen either. The answer shows that
    // the foreground is checked before the screen.
    EXPECT_EQ(keys(session, {Key{Key::Kind::Char, 'y'}}, {"999999"}, 999999), "foreground-changed");
    // The screen has three spaces where the expected text has one, and a line feed where the
    // screen has a space; runs of white space still match. An empty expected text is no obstacle.
    EXPECT_EQ(keys(session, {Key{Key::Kind::Char, 'y'}, Key{Key::Kind::Enter}}, {"trust this\nfolder", ""}),
              std::nullopt);
    EXPECT_TRUE(client_sees(client, "key y"));
    session.try_send(Close{});
}

TEST_F(SessionTask, ExitedShellRefusesTypingUntilTheSessionEnds) {
    // A background child that ignores the hang-up keeps the terminal open, so the session
    // outlives its shell until the end delay.
    timings.end_after_exit = 60s;
    auto session = start("#!/bin/sh\ntrap '' HUP\nsleep 100 &\necho ready\nexit 5\n");
    auto client = attach(session);
    ASSERT_TRUE(client_sees(client, "ready"));
    std::optional<std::string> answer;
    // Until the session notices the exit, Enter is accepted and the answer is nullopt, so the test
    // retries for about 20 seconds (400 times 50 ms). The script reads no input, so the extra keys
    // change nothing.
    for (int i = 0; i < 400 && answer != "ended"; ++i) {
        answer = keys(session, {Key{Key::Kind::Enter}});
        if (answer != "ended") std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(answer, "ended");
    session.try_send(Prompt{"p", "late", false, std::nullopt});
    EXPECT_TRUE(host->saw("prompted p ended"));
    session.try_send(Close{});  // the kill that follows the hang-up ends the background child
    // The status is still the shell's own 5, not that of the background child killed later.
    EXPECT_TRUE(host->saw("ended 5"));
}

}  // namespace
}  // namespace server::session
