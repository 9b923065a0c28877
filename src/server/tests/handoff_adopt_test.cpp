// Adopting handed-over sessions into the registry of a server state in this process, with
// children started here as the shells an earlier build left running.

#include "base/base64.h"
#include "server/handoff/adopt.h"
#include "server/session/pty.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace server::handoff {
namespace {

using namespace std::chrono_literals;

void no_op(int) {}

class HandoffAdopt : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        struct sigaction action{};
        action.sa_handler = no_op;
        sigaction(SIGUSR2, &action, nullptr);
    }

    HandoffAdopt() {
        std::filesystem::create_directories(dir);
        auto upgrades = runtime::unbounded_channel<UpgradeRequest>(runtime.executor());
        state = std::make_shared<ServerState>(runtime.executor(), dir, (dir / "hooks.sock").string(), "build",
                                              std::move(upgrades.sender));
    }
    ~HandoffAdopt() override {
        for (pid_t pid : children) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    // A record of a shell running `sleep`, whose master this process no longer knows of
    // except by its number, as after an exec.
    protocol::SessionHandoff running(const std::string& id) {
        auto started = session::start_child({{"/bin/sh", "-c", "sleep 30"}, "/", {{"PATH", "/usr/bin:/bin"}}}, 80, 24);
        if (!started) throw std::runtime_error(started.error().text());
        children.push_back(started->pid);
        protocol::SessionHandoff record;
        record.id = id;
        record.master_fd = started->master.release();
        record.pid = started->pid;
        record.size = {80, 24, 0, 0};
        return record;
    }

    // Enters the records from a file as an earlier build wrote it, whole, read a session at a
    // time; the task that rebuilds them.
    runtime::Task<void> enter(std::vector<protocol::SessionHandoff> records) {
        const auto path = (dir / "handoff.json").string();
        std::ofstream(path) << protocol::encode_document(protocol::Handoff{1, -1, -1, -1, std::move(records)}, false);
        auto file = protocol::HandoffReader::open(path);
        if (!file) throw std::runtime_error(file.error().text());
        return adopt_sessions(state, std::move(*file));
    }
    void adopt(std::vector<protocol::SessionHandoff> records) { runtime.block_on(enter(std::move(records))); }

    bool registered(const std::string& id) {
        Lock lock(state->registry_mutex);
        return state->registry.sessions.contains(id);
    }

    // How the child ended, once it has: its signal, or -1 when it is still running at the limit.
    int end_signal(pid_t pid) {
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0)
            if (std::chrono::steady_clock::now() > deadline)
                return -1;
            else
                std::this_thread::sleep_for(2ms);
        std::erase(children, pid);
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }

    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tolvad-adopt-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    runtime::Runtime runtime{2, 2};
    std::shared_ptr<ServerState> state;
    std::vector<pid_t> children;
};

TEST_F(HandoffAdopt, AnAdoptedSessionKeepsWhatTheRegistryShowedAndItsAgent) {
    auto record = running("A");
    record.project = "P";
    record.directory = "/work";
    record.foreground = record.pid;
    const std::string claude = R"({"version":1,"agent":"claude","session":"A"})"
                               "\n"
                               R"({"hook_event_name":"Stop","session_id":"C1","transcript_path":"/t/c1.jsonl"})";
    const std::string codex = R"({"version":1,"agent":"codex","session":"A"})"
                              "\n"
                              R"({"hook_event_name":"Stop","session_id":"X1","transcript_path":"/t/x1.jsonl"})";
    // The newest hook message that names an agent decides; control events are passed over.
    record.hooks = {base::base64_encode(codex), base::base64_encode(claude),
                    R"({"type":"signal","session":"A","progress":true})"};
    record.hook_times = {1, 2, std::nullopt};
    adopt({record});

    Lock lock(state->registry_mutex);
    ASSERT_TRUE(state->registry.sessions.contains("A"));
    SessionEntry& entry = state->registry.sessions.at("A");
    EXPECT_EQ(entry.project, "P");
    EXPECT_EQ(entry.directory, "/work");
    EXPECT_EQ(entry.foreground_pid, record.pid);
    ASSERT_TRUE(entry.agent);
    EXPECT_EQ(entry.agent->agent, "claude");
    EXPECT_EQ(entry.agent->conversation, "C1");
    EXPECT_FALSE(entry.requests.try_send(session::Close{})) << "the restored session takes requests";
}

TEST_F(HandoffAdopt, EverySessionIsListedAtOnceAndWhatIsSentBeforeItRunsWaitsForIt) {
    auto first = running("FIRST");
    first.snapshot = base::base64_encode("first screen");
    auto second = running("SECOND");
    second.snapshot = base::base64_encode("second screen");
    auto rebuilding = enter({first, second});

    // Nothing is rebuilt yet: the daemon serves while it is.
    std::vector<runtime::OneshotReceiver<std::string>> screens;
    for (const char* id : {"FIRST", "SECOND"}) {
        ASSERT_TRUE(registered(id));
        auto reply = runtime::oneshot_channel<std::string>(runtime.executor());
        Lock lock(state->registry_mutex);
        EXPECT_FALSE(state->registry.sessions.at(id).requests.try_send(session::ReadScreen{std::move(reply.sender)}));
        screens.push_back(std::move(reply.receiver));
    }
    runtime.block_on(std::move(rebuilding));
    for (auto& [screen, text] : {std::pair{&screens[0], "first screen"}, std::pair{&screens[1], "second screen"}}) {
        auto answer = runtime.block_on(screen->receive());
        ASSERT_TRUE(answer);
        EXPECT_NE(answer->find(text), std::string::npos) << *answer;
    }
}

TEST_F(HandoffAdopt, ARecordThatCannotBeAdoptedLeavesTheOthers) {
    auto unusable = running("NO-TERMINAL");
    ::close(unusable.master_fd);
    unusable.master_fd = 999;  // not open in the new image
    ASSERT_LT(::fcntl(unusable.master_fd, F_GETFD), 0);
    auto spoiled = running("BAD-SNAPSHOT");
    spoiled.snapshot = "not base64!";
    auto good = running("GOOD");
    adopt({unusable, spoiled, good});

    EXPECT_FALSE(registered("NO-TERMINAL"));
    EXPECT_FALSE(registered("BAD-SNAPSHOT"));
    EXPECT_TRUE(registered("GOOD"));
    EXPECT_EQ(end_signal(spoiled.pid), SIGHUP);
    EXPECT_EQ(::fcntl(good.master_fd, F_GETFD), FD_CLOEXEC);
}

TEST_F(HandoffAdopt, AShellThatIsNotAChildOfThisProcessIsNeverSignalled) {
    // The file names the test's own parent: not ours to serve or to hang up. The session
    // ends at once instead, without a status.
    auto record = running("STRANGER");
    record.pid = ::getppid();
    adopt({record});
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (registered("STRANGER") && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
    EXPECT_FALSE(registered("STRANGER"));
    EXPECT_EQ(::kill(::getppid(), 0), 0);
}

}  // namespace
}  // namespace server::handoff
