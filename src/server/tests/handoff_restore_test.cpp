// Rebuilding a handed-over session in this process from its record and its pseudo-terminal:
// children started here stand in for the shells an earlier build left running.

#include "base/base64.h"
#include "server/session/nudge.h"
#include "server/session/session.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

namespace server::session {
namespace {

using namespace std::chrono_literals;
using namespace boost::asio::experimental::awaitable_operators;

// Only the end of a session matters here.
class EndRecorder : public SessionHost {
public:
    void title_changed(const std::string&, std::optional<std::string>) override {}
    void directory_changed(const std::string&, std::string) override {}
    void foreground_changed(const std::string&, std::optional<std::int32_t>,
                            std::optional<protocol::ProcessInfo>) override {}
    void driver_changed(const std::string&, std::optional<std::string>, bool) override {}
    void progress_changed(const std::string&, bool) override {}
    // The call may come from a thread of the runtime while the test waits in end(), hence the
    // lock. "none" stands for an end without a status, to tell it from no end at all, which leaves
    // `ended` empty.
    void session_ended(const std::string&, std::optional<std::int32_t> status) override {
        std::lock_guard lock(mutex);
        ended = status ? std::to_string(*status) : "none";
        changed.notify_all();
    }
    void prompt_answered(const std::string&, std::optional<std::string>) override {}
    void key_typed(const std::string&, const std::string&) override {}
    bool keep_phone_size() override { return false; }
    server::runtime::OutputBudget& output_budget() override { return *budget_; }

    // How the session ended, once it has (within 20 s).
    std::optional<std::string> end() {
        std::unique_lock lock(mutex);
        // The predicate is checked before waiting, so an end that came earlier is not missed.
        // After the time limit the result is empty and fails the caller's comparison instead of
        // hanging the test.
        changed.wait_for(lock, 20s, [&] { return ended.has_value(); });
        return ended;
    }

private:
    std::shared_ptr<server::runtime::OutputBudget> budget_ = server::runtime::OutputBudget::make();
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::string> ended;
};

// The default action of SIGUSR2 ends the process. With this handler the signal does nothing, yet,
// unlike an ignored one, it still interrupts a blocking system call, as it is installed without
// SA_RESTART.
void no_op(int) {}

// Tells only whether the number is in use: after a close, a descriptor opened since may have taken
// the same number.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) >= 0; }

protocol::Size window_size(int fd) {
    winsize size{};
    ::ioctl(fd, TIOCGWINSZ, &size);
    return {size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
}

// The tests start a process with child(), describe it with record() and pass both to restore(). A
// test that changes `host` or `timings` does so before restore(), which hands over their current
// values. child() and attach() throw on failure, because the ASSERT macros only work in functions
// that return void.
class HandoffRestore : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        struct sigaction action{};
        action.sa_handler = no_op;
        sigaction(SIGUSR2, &action, nullptr);
    }

    // A shell as an earlier build would have left it: running `script` in a pseudo-terminal.
    StartedChild child(const std::string& script) {
        auto started = start_child(ChildCommand{{"/bin/sh", "-c", script}, "/", {{"PATH", "/usr/bin:/bin"}}}, 80, 24);
        if (!started) throw std::runtime_error(started.error().text());
        return std::move(*started);
    }

    // Reads the child's terminal until it wrote `text`: it has got that far.
    static bool wrote(const StartedChild& started, const std::string& text) {
        // Gathered over several reads, since the text may arrive split. What is read here is gone
        // from the terminal, and a session restored afterwards will not see it.
        std::string seen;
        char buffer[4096];
        while (seen.find(text) == std::string::npos) {
            pollfd readable{started.master.get(), POLLIN, 0};
            if (::poll(&readable, 1, 20000) <= 0) return false;
            const ssize_t got = ::read(started.master.get(), buffer, sizeof buffer);
            if (got <= 0) return false;
            seen.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }

    protocol::SessionHandoff record(const StartedChild& started, const std::string& screen) {
        protocol::SessionHandoff record;
        record.id = "R" + std::to_string(++counter);
        // Only the number is written down; `started` goes on owning the descriptor until restore()
        // gives it away.
        record.master_fd = started.master.get();
        record.pid = started.pid;
        record.size = {80, 24, 0, 0};
        record.snapshot = base::base64_encode(screen);
        return record;
    }

    base::Result<SessionSender> restore(const protocol::SessionHandoff& handed, StartedChild& started) {
        // Gives the terminal away, so a test that still needs it takes its number or a duplicate
        // beforehand.
        auto restored = session::restore(handed, std::move(started.master), host,
                                         session::open_session(runtime.executor()), timings);
        if (!restored) return base::fail(std::move(restored.error()));
        return std::move(restored->requests);
    }

    AttachAnswer attach(SessionSender& session) {
        auto reply = runtime::oneshot_channel<AttachAnswer>(runtime.executor());
        session.try_send(AttachBase{{80, 24}, std::move(reply.sender)});
        // The lambda is a coroutine that uses its captures by reference. It may be a temporary
        // only because block_on finishes it before the statement ends.
        auto answer = runtime.block_on(
            [&]() -> runtime::Task<std::optional<AttachAnswer>> { co_return co_await reply.receiver.receive(); }());
        if (!answer) throw std::runtime_error("no attach answer");
        return std::move(*answer);
    }

    // The client's output until it holds `text`.
    bool client_sees(AttachAnswer& client, const std::string& text) {
        return runtime.block_on([&]() -> runtime::Task<bool> {
            auto watch = [&]() -> runtime::Task<bool> {
                // Starts empty at each call, so output that an earlier call consumed is not found
                // again.
                std::string seen;
                while (auto message = co_await client.output.receive()) {
                    if (auto* output = std::get_if<ClientOutput>(&*message)) seen += *output->bytes;
                    if (seen.find(text) != std::string::npos) co_return true;
                }
                co_return false;
            };
            // Runs both and cancels the one that is left when the first finishes. Index 0 means
            // the watch finished, with true for the text found or false for an output that ended;
            // index 1 means 20 s went by.
            auto outcome = co_await (watch() || runtime::sleep_for(20s));
            co_return outcome.index() == 0 && std::get<0>(outcome);
        }());
    }

    std::string screen_text(SessionSender& session) {
        auto reply = runtime::oneshot_channel<std::string>(runtime.executor());
        session.try_send(ReadScreen{std::move(reply.sender)});
        return runtime
            .block_on(
                [&]() -> runtime::Task<std::optional<std::string>> { co_return co_await reply.receiver.receive(); }())
            .value_or("");
    }

    runtime::Runtime runtime{2, 2};
    std::shared_ptr<EndRecorder> host = std::make_shared<EndRecorder>();
    SessionTimings timings{.startup_limit = 60s, .kill_after_hangup = 300ms};
    int counter = 0;
};

TEST_F(HandoffRestore, TheScreenComesBackAndTheShellGoesOn) {
    auto started = child("read line; echo \"got $line\"; read more");
    auto session = restore(record(started, "first line\r\nsecond line"), started);
    ASSERT_TRUE(session) << session.error().text();
    EXPECT_EQ(screen_text(*session), "first line\nsecond line");
    auto client = attach(*session);
    EXPECT_TRUE(client_sees(client, "second line"));
    // The terminal turns the carriage return into the newline that `read` waits for.
    session->try_send(Input{client.client, "typed\r"});
    EXPECT_TRUE(client_sees(client, "got typed"));
    session->try_send(Close{});
    // 128 plus the number of SIGHUP, 1: the close hung the shell up.
    EXPECT_EQ(host->end(), "129");
}

TEST_F(HandoffRestore, ARecordThatCannotBeRestoredIsRefusedAndItsTerminalClosed) {
    const struct {
        const char* name;
        std::function<void(protocol::SessionHandoff&)> spoil;
        std::string error;
    } cases[] = {
        {"snapshot", [](auto& handed) { handed.snapshot = "not base64!"; }, "快照不是 base64"},
    };
    for (const auto& [name, spoil, error] : cases) {
        SCOPED_TRACE(name);
        auto started = child("sleep 30");
        const int master = started.master.get();
        const pid_t pid = started.pid;
        auto handed = record(started, "screen");
        spoil(handed);
        auto session = restore(handed, started);
        ASSERT_FALSE(session);
        EXPECT_EQ(session.error().text(), error);
        // A refused restore must not leave the descriptor open, or each bad record would leak a
        // terminal.
        EXPECT_FALSE(is_open(master));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

TEST_F(HandoffRestore, AProcessThatIsNotAChildHereEndsTheSessionAtOnceWithoutAStatusOrASignal) {
    // Reaped by the earlier build, or a number that was never this daemon's child.
    auto reaped = child("exit 7");
    ASSERT_EQ(::waitpid(reaped.pid, nullptr, 0), reaped.pid);
    // A session that is closing gets its process hung up and then killed, so `closing` is set for
    // the two live processes that must not be signalled: init and the test's parent.
    const struct {
        const char* name;
        pid_t pid;
        bool closing;
    } cases[] = {{"reaped", reaped.pid, false}, {"init", 1, true}, {"parent", ::getppid(), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host = std::make_shared<EndRecorder>();
        auto bystander = child("sleep 30");  // holds the terminal: it must not be what ends it
        const pid_t bystander_pid = bystander.pid;
        auto handed = record(bystander, "screen");
        handed.pid = c.pid;
        handed.closing = c.closing;
        auto session = restore(handed, bystander);
        ASSERT_TRUE(session) << session.error().text();
        EXPECT_EQ(host->end(), "none");
        // waitpid gives 0 here only for a child that has not ended, so the bystander outlived the
        // session's end.
        EXPECT_EQ(::waitpid(bystander_pid, nullptr, WNOHANG), 0);
        ::kill(bystander_pid, SIGKILL);
        ::waitpid(bystander_pid, nullptr, 0);
    }
}

TEST_F(HandoffRestore, AChildThatEndedWithoutAStatusIsHandedOnAsNull) {
    auto reaped = child("exit 7");
    ASSERT_EQ(::waitpid(reaped.pid, nullptr, 0), reaped.pid);
    auto holder = child("sleep 30");  // keeps the terminal open, so the session waits for its end deadline
    const pid_t holder_pid = holder.pid;
    auto handed = record(holder, "screen");
    handed.pid = reaped.pid;
    timings.end_after_exit = 60s;
    auto session = restore(handed, holder);
    ASSERT_TRUE(session);
    auto reply = runtime::oneshot_channel<protocol::SessionHandoff>(runtime.executor());
    session->try_send(HandoffBegin{std::move(reply.sender)});
    auto again = runtime.block_on([&]() -> runtime::Task<std::optional<protocol::SessionHandoff>> {
        co_return co_await reply.receiver.receive();
    }());
    ASSERT_TRUE(again);
    // The first waitpid took the exit status 7, so the session cannot know it and the next record
    // carries none.
    EXPECT_EQ(again->exited, std::nullopt);
    session->try_send(HandoffCancel{});
    ::kill(holder_pid, SIGKILL);
    ::waitpid(holder_pid, nullptr, 0);
}

TEST_F(HandoffRestore, APendingStartupCommandIsTypedSoonerOnceThePromptWasSeen) {
    for (const bool prompt_seen : {true, false}) {
        SCOPED_TRACE(prompt_seen);
        // With the prompt seen, the 60 s limit outlasts the 20 s that client_sees() waits, so only
        // the early typing can pass. Without it, the command has to come from the limit, cut to
        // 300 ms to keep the test short.
        timings.startup_limit = prompt_seen ? 60s : 300ms;
        auto started = child("read line; echo \"ran $line\"; read more");
        auto handed = record(started, "");
        handed.startup = "make";
        handed.prompt_seen = prompt_seen;
        auto session = restore(handed, started);
        ASSERT_TRUE(session);
        auto client = attach(*session);
        EXPECT_TRUE(client_sees(client, "ran make"));
        session->try_send(Close{});
    }
}

TEST_F(HandoffRestore, ASessionThatWasClosingIsHungUpAndKilled) {
    for (const bool ignores_hang_up : {false, true}) {
        SCOPED_TRACE(ignores_hang_up);
        host = std::make_shared<EndRecorder>();
        // `ready` is printed after the trap is set, so a hang-up that follows it is surely ignored
        // in that case. An ignored signal stays ignored in `sleep` too.
        auto started = child(std::string(ignores_hang_up ? "trap '' HUP; " : "") + "echo ready; sleep 30");
        ASSERT_TRUE(wrote(started, "ready"));
        auto handed = record(started, "");
        handed.closing = true;
        // The returned sender is dropped at once: the hang-up comes from the record alone, with no
        // request.
        ASSERT_TRUE(restore(handed, started));
        // 129 is 128 plus SIGHUP, 1; 137 is 128 plus SIGKILL, 9, sent once the 300 ms after the
        // hang-up are over.
        EXPECT_EQ(host->end(), ignores_hang_up ? "137" : "129");
    }
}

TEST_F(HandoffRestore, AnExitedSessionEndsWithTheStatusHandedOver) {
    // The earlier build's waiter already reaped the child.
    auto started = child("exit 5");
    ASSERT_EQ(::waitpid(started.pid, nullptr, 0), started.pid);
    // Its process id has since been given to another process, which a close must not reach.
    auto other = child("sleep 30");
    auto handed = record(started, "last words");
    handed.exited = 5;
    // A live child of this process, so a signal sent to the recorded id would reach it.
    handed.pid = other.pid;
    auto session = restore(handed, started);
    ASSERT_TRUE(session);
    session->try_send(Close{});
    EXPECT_EQ(host->end(), "5");
    EXPECT_EQ(::waitpid(other.pid, nullptr, WNOHANG), 0);
    ::kill(other.pid, SIGKILL);
    ::waitpid(other.pid, nullptr, 0);
}

TEST_F(HandoffRestore, AFullScreenProgramSeesTheWindowShrinkAndComeBack) {
    timings.redraw_pause = 2s;
    auto started = child("sleep 30");
    // Refers to the same terminal, so its size can still be read after restore() has taken the
    // master.
    auto probe = duplicate(started.master.get());
    ASSERT_TRUE(probe);
    // The sequence switches to the alternate screen, which is what marks a full-screen program.
    auto handed = record(started, "\x1b[?1049hfull screen");
    auto session = restore(handed, started);
    ASSERT_TRUE(session);
    auto seen = [&](protocol::Size wanted) {
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (window_size(probe->get()) != wanted)
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            else
                std::this_thread::sleep_for(1ms);
        return true;
    };
    EXPECT_TRUE(seen({80, 23, 0, 0}));
    // The terminal started at 24 rows, so this proves a return only because 23 was seen first.
    EXPECT_TRUE(seen({80, 24, 0, 0}));
    session->try_send(Close{});
}

TEST_F(HandoffRestore, NothingIsTypedAfterTheRecordWentOutUntilTheHandOffIsCancelled) {
    auto started = child("while read line; do echo \"got $line\"; done");
    auto session = restore(record(started, ""), started);
    ASSERT_TRUE(session);
    auto client = attach(*session);
    auto handed = runtime::oneshot_channel<protocol::SessionHandoff>(runtime.executor());
    session->try_send(HandoffBegin{std::move(handed.sender)});
    auto record = runtime.block_on([&]() -> runtime::Task<std::optional<protocol::SessionHandoff>> {
        co_return co_await handed.receiver.receive();
    }());
    ASSERT_TRUE(record);
    auto typed = runtime::oneshot_channel<std::optional<std::string>>(runtime.executor());
    session->try_send(Keys{std::move(typed.sender), {{Key::Kind::Char, 'k'}}, {}, std::nullopt});
    screen_text(*session);  // the session has taken the keys by now
    std::optional<std::optional<std::string>> answer;
    // Empty means that the request is neither answered nor dropped: the key is held back, not
    // refused.
    EXPECT_EQ(typed.receiver.try_receive(answer), runtime::Poll::empty);
    session->try_send(HandoffCancel{});
    session->try_send(Input{client.client, "\r"});
    // The held k comes before the return that was sent after the cancel; had it been dropped, the
    // line would be empty.
    EXPECT_TRUE(client_sees(client, "got k"));
    session->try_send(Close{});
}

// One row less comes first, as 24 to 23, with columns and pixels left alone. In the cases of one
// or two rows the columns change instead, to one less but not under 4: 80 gives 79, 5 gives 4, and
// both 3 and 4 give 4.
TEST(HandoffNudge, TheWindowShrinksByARowOrElseByAColumn) {
    const struct {
        protocol::Size size, shrunk;
    } cases[] = {
        {{80, 24, 640, 480}, {80, 23, 640, 480}},
        {{80, 2, 0, 0}, {79, 2, 0, 0}},
        {{5, 2, 0, 0}, {4, 2, 0, 0}},
        {{3, 1, 0, 0}, {4, 1, 0, 0}},  // wider than the real size
        {{4, 2, 0, 0}, {4, 2, 0, 0}},  // no change at all
    };
    for (const auto& [size, shrunk] : cases) {
        SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
        EXPECT_EQ(nudge_size(size), shrunk);
    }
}

}  // namespace
}  // namespace server::session
