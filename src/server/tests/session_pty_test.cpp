#include "server/session/pty.h"
#include "server/session/threads.h"
#include "daemon_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace server::session {
namespace {

using namespace std::chrono_literals;

// Polls the session channel and runs its context from the test thread; a real session
// task would wait on it.
struct SessionChannel {
    runtime::asio::io_context context;
    runtime::Channel<SessionCommand> channel = runtime::unbounded_channel<SessionCommand>(context.get_executor());

    std::optional<SessionCommand> next(std::chrono::milliseconds limit = 120s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            context.poll();  // the wait for the child's end runs here
            context.restart();
            std::optional<SessionCommand> out;
            if (channel.receiver.try_receive(out) == runtime::Poll::ready) return out;
            std::this_thread::sleep_for(2ms);
        }
        return std::nullopt;
    }

    // Output until it holds `text`; false when the output ended or took too long.
    bool output_contains(const std::string& text) {
        std::string output;
        while (output.find(text) == std::string::npos) {
            auto command = next();
            if (!command || std::holds_alternative<ReaderEnded>(*command)) return false;
            if (auto* chunk = std::get_if<Output>(&*command)) output += chunk->bytes;
        }
        return true;
    }

    // Output until the command of type T arrives.
    template <typename T>
    std::pair<std::string, std::optional<T>> collect_until() {
        std::string output;
        while (auto command = next()) {
            if (auto* chunk = std::get_if<Output>(&*command))
                output += chunk->bytes;
            else if (auto* wanted = std::get_if<T>(&*command))
                return {output, std::move(*wanted)};
        }
        return {output, std::nullopt};
    }
};

void ignore_usr2(int) {}

class PtyThreads : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        struct sigaction action{};
        action.sa_handler = ignore_usr2;  // no SA_RESTART: a blocked read returns EINTR
        sigaction(SIGUSR2, &action, nullptr);
        signal(SIGPIPE, SIG_IGN);
    }

    StartedChild start(std::vector<std::string> args, Environment env = {}) {
        auto child = start_child({std::move(args), "/", std::move(env)}, 80, 24);
        EXPECT_TRUE(child) << (child ? "" : child.error().text());
        return std::move(*child);
    }

    void run_threads(const StartedChild& child) {
        ASSERT_TRUE(start_pty_threads("TEST", child.master.get(), child.pid, control, input, channel.channel.sender,
                                      channel.context.get_executor()));
    }

    SessionChannel channel;
    std::shared_ptr<ReaderControl> control = std::make_shared<ReaderControl>();
    std::shared_ptr<InputQueue> input = std::make_shared<InputQueue>();
};

TEST_F(PtyThreads, ChildSeesExactlyTheBuiltEnvironmentAndDirectory) {
    auto child = start({"/bin/sh", "-c", "pwd; env"}, {{"ONLY", "this"}});
    InputSender keep(input);
    run_threads(child);
    auto [output, ended] = channel.collect_until<ReaderEnded>();
    ASSERT_TRUE(ended);
    EXPECT_EQ(output.substr(0, 3), "/\r\n");
    EXPECT_NE(output.find("ONLY=this"), std::string::npos) << output;
    EXPECT_EQ(output.find("PATH="), std::string::npos) << output;
}

TEST_F(PtyThreads, ExitStatusesOfCodeAndSignal) {
    for (const auto& [script, status] : std::vector<std::pair<std::string, int>>{{"exit 3", 3}, {"kill -9 $$", 137}}) {
        SessionChannel local;
        auto child = start({"/bin/sh", "-c", script});
        InputSender keep(input);
        ASSERT_TRUE(start_pty_threads("T", child.master.get(), child.pid, control, input, local.channel.sender,
                                      local.context.get_executor()));
        auto [output, exited] = local.collect_until<ChildExited>();
        ASSERT_TRUE(exited);
        EXPECT_EQ(exited->status, status) << script;
    }
}

// A process descriptor that says the child ended while it runs on (a descriptor lost, its
// number another's) leaves the wait's executor free for the other sessions on it, and the
// child's end still reaches the session.
TEST_F(PtyThreads, AWaitFailedByItsDescriptorLeavesTheExecutorFreeAndStillTellsTheEnd) {
    auto child = start({"/bin/sh", "-c", "exec sleep 1000"});
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    base::Fd read_end(ends[0]), write_end(ends[1]);
    ASSERT_EQ(::write(write_end.get(), "x", 1), 1);  // readable at once, as an ended child's is
    runtime::asio::io_context context;
    auto exits = runtime::unbounded_channel<SessionCommand>(context.get_executor());
    runtime::spawn_on(context.get_executor(), wait_for_exit(child.pid, std::move(read_end), exits.sender));
    auto work = runtime::asio::make_work_guard(context);
    std::thread running([&] { context.run(); });

    // The wait closes the descriptor once it has seen it readable: the pipe's writer sees that.
    const bool closed = Testing::until([&] {
        pollfd writer{write_end.get(), 0, 0};
        return ::poll(&writer, 1, 0) == 1 && (writer.revents & POLLERR);
    });
    std::atomic<bool> served = false;
    runtime::asio::post(context, [&] { served = true; });
    const bool free = Testing::until([&] { return served.load(); });
    ::kill(child.pid, SIGKILL);
    std::optional<SessionCommand> exited;
    Testing::until([&] { return exits.receiver.try_receive(exited) == runtime::Poll::ready; });
    work.reset();
    context.stop();
    running.join();

    EXPECT_TRUE(closed);
    EXPECT_TRUE(free) << "the executor waited for the child";
    ASSERT_TRUE(exited && std::holds_alternative<ChildExited>(*exited));
    EXPECT_EQ(std::get<ChildExited>(*exited).status, 137);
}

TEST_F(PtyThreads, UnknownProgramFailsTheStart) {
    auto child = start_child({{"/no/such/program"}, "/", {}}, 80, 24);
    ASSERT_FALSE(child);
    EXPECT_NE(child.error().text().find("起不了 /no/such/program"), std::string::npos);
}

TEST_F(PtyThreads, WriterFeedsTheChildAndAnswersDrainMarkers) {
    auto child = start({"/bin/cat"});
    InputSender sender(input);
    run_threads(child);
    sender.send("hello\r");
    sender.send_drain_marker();
    auto [output, drained] = channel.collect_until<WriterDrained>();
    ASSERT_TRUE(drained);
    // The echo may come before the marker's answer or after it.
    EXPECT_TRUE(output.find("hello") != std::string::npos || channel.output_contains("hello")) << output;
    kill(child.pid, SIGKILL);
}

// Threads of this process whose name is `name`.
int threads_named(const std::string& name) {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        count += comm == name;
    }
    return count;
}

// Keys the program takes go to it at once: neither an idle session nor one typed into has a
// writer thread.
TEST_F(PtyThreads, TypedInputReachesTheProgramWithoutAWriter) {
    auto child = start({"/bin/cat"});
    InputSender sender(input);
    ASSERT_TRUE(start_pty_threads("IDLE", child.master.get(), child.pid, control, input, channel.channel.sender,
                                  channel.context.get_executor()));
    EXPECT_EQ(threads_named("pty-write-IDLE"), 0);
    for (const std::string typed : {"first", "second"}) {
        sender.send(typed + "\r");
        EXPECT_TRUE(channel.output_contains(typed));
        EXPECT_EQ(threads_named("pty-write-IDLE"), 0);
    }
    kill(child.pid, SIGKILL);
}

// Input beyond what the program takes waits in the writer, which starts for it; the program
// then gets every byte in order, the part written at once first.
TEST_F(PtyThreads, InputTheProgramDoesNotTakeYetWaitsForItInTheWriter) {
    const tolvad_test::TempDir temp;
    const std::filesystem::path dir = temp.path();
    std::string bytes;
    for (int line = 0; bytes.size() < 300000; ++line) bytes += "line " + std::to_string(line) + " of the input\n";
    auto child =
        start({"/bin/sh", "-c",
               "stty raw -echo; printf READY; while [ ! -e '" + dir.string() + "/go' ]; do sleep 0.01; done; " +
                   "head -c " + std::to_string(bytes.size()) + " > '" + dir.string() + "/got'; printf DONE"});
    InputSender sender(input);
    ASSERT_TRUE(start_pty_threads("WAITS", child.master.get(), child.pid, control, input, channel.channel.sender,
                                  channel.context.get_executor()));
    ASSERT_TRUE(channel.output_contains("READY"));
    sender.send(bytes);
    // The program reads nothing until it is told to: the pseudo-terminal fills, the rest waits.
    for (int i = 0; i < 24000 && threads_named("pty-write-WAITS") == 0; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(threads_named("pty-write-WAITS"), 1);
    std::ofstream(dir / "go").put('\n');
    ASSERT_TRUE(channel.output_contains("DONE"));
    std::ifstream got(dir / "got", std::ios::binary);
    const std::string received((std::istreambuf_iterator<char>(got)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(received == bytes) << received.size() << " of " << bytes.size() << " bytes";
}

TEST_F(PtyThreads, PauseInterruptsABlockedRead) {
    auto child = start({"/bin/cat"});
    InputSender sender(input);
    run_threads(child);
    control->request_pause();
    // The reader may not have recorded itself yet; nudge until it reports the pause.
    std::optional<SessionCommand> command;
    for (int i = 0; i < 2000 && !command; ++i) {
        control->interrupt();
        command = channel.next(10ms);
    }
    ASSERT_TRUE(command);
    ASSERT_TRUE(std::holds_alternative<ReaderPaused>(*command));
    sender.send("typed\r");
    EXPECT_FALSE(channel.next(200ms)) << "the reader read while paused";
    control->resume();
    EXPECT_TRUE(channel.output_contains("typed"));
    kill(child.pid, SIGKILL);
}

TEST_F(PtyThreads, ReaderWaitsWhileItsOutputIsNotTakenIn) {
    auto child = start({"/usr/bin/yes"});
    InputSender keep(input);
    run_threads(child);
    std::size_t handed = 0;
    while (auto command = channel.next(1s))
        if (auto* chunk = std::get_if<Output>(&*command)) handed += chunk->bytes.size();
    EXPECT_GE(handed, reader_output_limit);
    EXPECT_LT(handed, reader_output_limit + 65536);

    control->consumed(handed);
    auto more = channel.next();
    ASSERT_TRUE(more);
    EXPECT_TRUE(std::holds_alternative<Output>(*more));

    // Once the session has gone, the reader no longer waits for it and sees the child's end.
    control->release();
    kill(child.pid, SIGKILL);
    auto [output, ended] = channel.collect_until<ReaderEnded>();
    EXPECT_TRUE(ended);
}

TEST(PtyWriter, AfterAFailedWriteLaterChunksAreDroppedAndMarkersStillAnswered) {
    signal(SIGPIPE, SIG_IGN);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    close(pipe_fds[0]);
    SessionChannel channel;
    auto input = std::make_shared<InputQueue>();
    std::thread writer;
    {
        InputSender sender(input);
        writer = std::thread(write_thread, input, channel.channel.sender, base::Fd(pipe_fds[1]));
        sender.send("lost");
        sender.send("");
        sender.send("also lost");
        sender.send_drain_marker();
        auto command = channel.next();
        ASSERT_TRUE(command);
        EXPECT_TRUE(std::holds_alternative<WriterDrained>(*command));
    }
    writer.join();  // the last sender is gone: the writer ends
}

}  // namespace
}  // namespace server::session
